#pragma once

// The risk-analysis working paper AnaliseRisco.xlsx: who posts and how much (one sheet per
// preparer), which accounts move, how sales and postings spread over the days of the year, the
// monthly gross margin, the cash movements, the transactions worth a look (date gaps, round
// amounts, sales without customers, receipts without cash) and the significant sales on each side
// of a year end, from the journal lines of N, N-1 and N+1; and the trivial threshold the
// transaction tests compare against.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/excel_writer/analise_risco_leitura.hpp"
#include "app/excel_writer/teste.hpp"

namespace ooxml {
class Workbook;
class Worksheet;
}  // namespace ooxml

namespace corvalis {

class AnaliseRisco : public Teste {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "AnaliseRisco.xlsx";

  static constexpr std::string_view INDICE = "Índice";
  static constexpr std::string_view ANALISE_UTILIZADORES = "Análise Utilizadores";
  static constexpr std::string_view UTILIZADOR_TEMPLATE = "Utilizador";
  static constexpr std::string_view ANALISE_CONTAS = "Análise Contas";
  static constexpr std::string_view VALOR_VENDAS_POR_DIA = "Valor vendas por dia";
  static constexpr std::string_view TOTAL_LANCAMENTOS_POR_DIA = "Total lançamentos por dia";
  static constexpr std::string_view LANCAMENTOS_CAIXA = "Lançamentos Caixa";
  static constexpr std::string_view ANALISE_MARGEM = "Análise Margem";
  static constexpr std::string_view COMPARACAO_DATAS = "Comparação datas";
  static constexpr std::string_view NUMEROS_REDONDOS = "Números Redondos";
  static constexpr std::string_view RELACAO_CLIENTES_VENDAS_BANCOS = "Relação Clientes-Vendas-Bancos";
  static constexpr std::string_view CUTOFF_N_MENOS_1_N = "Cut-off entre N-1 e N";
  static constexpr std::string_view CUTOFF_N_N_MAIS_1 = "Cut-off entre N e N+1";

  // The analysed accounts, in the order of the sheets' row pairs (N, then N-1).
  static constexpr const std::array<std::string_view, 66>& CONTAS_ANALISADAS = corvalis::CONTAS_ANALISADAS;

  static constexpr std::string_view MATERIALIDADE_SHEET = "Materialidade";
  static constexpr std::string_view MATERIALIDADE_CELULA_FINAL = "G48";
  static constexpr std::string_view MATERIALIDADE_CELULA_PRELIMINAR = "G47";
  static constexpr double PERCENTAGEM_TRIVIALIDADE_FALLBACK = 0.0005;
  static constexpr std::string_view SEM_SITUACOES_A_REPORTAR = "Não existe nenhuma situação a reportar.";
  static constexpr std::string_view COR_HIPERLIGACAO = "FF1155CC";
  static constexpr std::string_view COR_FIM_DE_SEMANA = "FFC0C0C0";  // WEEKEND_FILL
  static constexpr std::string_view COR_FERIADO = "FFFCE4D6";

  // Análise Contas.
  static constexpr std::uint32_t CONTAS_PRIMEIRA_LINHA = 12;
  static constexpr std::uint32_t CONTAS_COLUNA_PREPARADORES = 5, CONTAS_COLUNA_ENTRADAS = 6, CONTAS_COLUNA_SALDO = 7,
                                 CONTAS_COLUNA_DEBITO = 8, CONTAS_COLUNA_CREDITO = 9;
  // Análise Utilizadores.
  static constexpr std::uint32_t UTILIZADORES_PRIMEIRA_LINHA = 11;
  static constexpr std::uint32_t UTILIZADORES_COLUNA_PREPARADOR = 3, UTILIZADORES_COLUNA_TIPO = 4,
                                 UTILIZADORES_COLUNA_ENTRADAS_N = 5, UTILIZADORES_COLUNA_ENTRADAS_NMENOS1 = 6,
                                 UTILIZADORES_COLUNA_VARIACAO = 7;
  // Índice.
  static constexpr std::uint32_t INDICE_PRIMEIRA_LINHA_UTILIZADOR = 12, INDICE_COLUNA_UTILIZADOR = 3;
  // Utilizador and its clones.
  static constexpr std::uint32_t UTILIZADOR_LINHA_ID = 8, UTILIZADOR_COLUNA_ID = 3;
  static constexpr std::uint32_t UTILIZADOR_PRIMEIRA_LINHA_CY = 12, UTILIZADOR_PRIMEIRA_LINHA_PY = 13,
                                 UTILIZADOR_PRIMEIRA_COLUNA = 5;
  // Valor vendas por dia: the year, the grid, and below it the sales dated outside N's period.
  static constexpr std::uint32_t VENDAS_LINHA_ANO = 10, VENDAS_COLUNA_ANO = 2;
  static constexpr std::uint32_t VENDAS_PRIMEIRA_LINHA = 11, VENDAS_PRIMEIRA_COLUNA = 4;
  static constexpr std::uint32_t VENDAS_LINHA_ANTES = 44, VENDAS_LINHA_DEPOIS = 45;
  // Total lançamentos por dia, likewise.
  static constexpr std::uint32_t LANCAMENTOS_LINHA_ANO = 11, LANCAMENTOS_COLUNA_ANO = 2;
  static constexpr std::uint32_t LANCAMENTOS_PRIMEIRA_LINHA = 12, LANCAMENTOS_PRIMEIRA_COLUNA = 4;
  static constexpr std::uint32_t LANCAMENTOS_LINHA_ANTES = 45, LANCAMENTOS_LINHA_DEPOIS = 46;
  // Lançamentos Caixa.
  static constexpr std::uint32_t CAIXA_PRIMEIRA_LINHA = 10;
  static constexpr std::uint32_t CAIXA_COLUNA_DESPESAS = 3, CAIXA_COLUNA_CAIXA_DESPESAS = 4,
                                 CAIXA_COLUNA_OUTROS_DESPESAS = 5;
  static constexpr std::uint32_t CAIXA_COLUNA_RENDIMENTOS = 9, CAIXA_COLUNA_CAIXA_RENDIMENTOS = 10,
                                 CAIXA_COLUNA_OUTROS_RENDIMENTOS = 11;

  // Análise Margem: N on row 13, N-1 on row 14; the note over B11:O11.
  static constexpr std::uint32_t MARGEM_PRIMEIRA_LINHA = 13, MARGEM_COLUNA_ANO = 2, MARGEM_PRIMEIRA_COLUNA = 3;
  static constexpr std::uint32_t MARGEM_LINHA_NOTA = 11, MARGEM_NOTA_PRIMEIRA_COLUNA = 2, MARGEM_NOTA_ULTIMA_COLUNA = 15;
  static constexpr std::string_view NOTA_INVENTARIO_INTERMITENTE =
      "Nota: a Entidade utiliza o Sistema de Inventário Intermitente, pelo que as Margens Brutas são estimadas com "
      "base nas Compras do mês.";
  // Comparação datas: two tables of six columns from row 13, the note in I11.
  static constexpr std::int64_t DIAS_LIMITE_COMPARACAO_DATAS = corvalis::DIAS_LIMITE_COMPARACAO_DATAS;
  static constexpr std::uint32_t COMPARACAO_DATAS_PRIMEIRA_LINHA = 13, COMPARACAO_DATAS_LINHA_NOTA = 11;
  static constexpr std::uint32_t COMPARACAO_DATAS_COLUNA_DOCUMENTO_EXTRATO = 2, COMPARACAO_DATAS_COLUNA_LANCAMENTO_EXTRATO = 9;
  static constexpr std::uint32_t COMPARACAO_DATAS_OFFSET_DESCRICAO = 3, COMPARACAO_DATAS_OFFSET_DIFERENCA = 4,
                                 COMPARACAO_DATAS_OFFSET_VALOR = 5;
  // Números Redondos: the summary of the three kinds, the detail from row 16.
  static constexpr std::uint32_t NUMEROS_REDONDOS_PRIMEIRA_LINHA_RESUMO = 10;
  static constexpr std::uint32_t NUMEROS_REDONDOS_COLUNA_LINHAS = 6, NUMEROS_REDONDOS_COLUNA_TRANSACOES = 7,
                                 NUMEROS_REDONDOS_COLUNA_VALOR_ABSOLUTO = 8;
  static constexpr std::uint32_t NUMEROS_REDONDOS_PRIMEIRA_LINHA_DETALHE = 16;
  static constexpr std::uint32_t NUMEROS_REDONDOS_COLUNA_ID = 4, NUMEROS_REDONDOS_COLUNA_DESCRICAO = 5,
                                 NUMEROS_REDONDOS_COLUNA_DATA = 6, NUMEROS_REDONDOS_COLUNA_CONTA_DEBITO = 7,
                                 NUMEROS_REDONDOS_COLUNA_CONTA_CREDITO = 8, NUMEROS_REDONDOS_COLUNA_VALOR = 9;
  // Relação Clientes-Vendas-Bancos: the four totals in F, two tables from row 13.
  static constexpr std::uint32_t RELACAO_COLUNA_RACIOS = 6;
  static constexpr std::uint32_t RELACAO_LINHA_DEBITO_CLIENTES = 9, RELACAO_LINHA_CREDITO_VENDAS = 10,
                                 RELACAO_LINHA_CREDITO_CLIENTES_RECONHECIDO = 12,
                                 RELACAO_LINHA_CREDITO_CLIENTES_NAO_RECONHECIDO = 13;
  static constexpr std::uint32_t RELACAO_PRIMEIRA_LINHA_TABELA = 13;
  static constexpr std::uint32_t RELACAO_COLUNA_ID = 8, RELACAO_COLUNA_DESCRICAO = 10, RELACAO_COLUNA_DATA = 11,
                                 RELACAO_COLUNA_VALOR = 12;
  static constexpr std::uint32_t RELACAO_CLIENTES_SEM_CAIXA_COLUNA_ID = 14, RELACAO_CLIENTES_SEM_CAIXA_COLUNA_DESCRICAO = 16,
                                 RELACAO_CLIENTES_SEM_CAIXA_COLUNA_DATA = 17, RELACAO_CLIENTES_SEM_CAIXA_COLUNA_VALOR = 18;
  // The cut-off sheets: 21 day columns from D, the counts on row 13, blocks of three rows from 14.
  static constexpr std::uint32_t CUTOFF_LINHA_CABECALHO_DATAS = 12, CUTOFF_LINHA_TOTAL = 13,
                                 CUTOFF_PRIMEIRA_LINHA_DETALHE = 14, CUTOFF_LINHAS_POR_SITUACAO = 3;
  static constexpr std::uint32_t CUTOFF_OFFSET_ID = 0, CUTOFF_OFFSET_DESCRICAO = 1, CUTOFF_OFFSET_VALOR = 2;
  static constexpr std::uint32_t CUTOFF_COLUNA_SITUACAO = 2, CUTOFF_COLUNA_LABEL = 3, CUTOFF_PRIMEIRA_COLUNA = 4,
                                 CUTOFF_N_POSICOES = 21;

  // The hidden sheet-scoped name that marks a per-preparer sheet as this program's, so a refill
  // deletes only those and never a sheet the auditor named by a number.
  static constexpr std::string_view MARCA_UTILIZADOR = "Corvalis_Utilizador";

  // The working file (UTF-8), normally <engagement>/AnaliseRisco.xlsx; the SAF-T slots and the
  // planning workbook are set before the fill.
  explicit AnaliseRisco(std::string caminho = std::string(NOME_FICHEIRO)) : Teste(std::move(caminho)) {}

  void fill_excel_file() override;

  std::string caminho_planeamento;  // Planeamento.xlsx of the engagement; "" for none

  // The threshold this run resolved (after fill_excel_file).
  double TRIVIALIDADE = 0;
  // Rows this run wrote to the lists of flagged transactions and the cut-off blocks.
  std::size_t linhas_assinaladas = 0;

 private:
  double _resolver_trivialidade();
  std::optional<double> _ler_celula_materialidade(std::string_view celula);

  void _verificar_folhas(ooxml::Workbook& wb) const;
  void _fill_analise_utilizadores(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n,
                                  const std::optional<LeituraPeriodo>& n_minus_1);
  void _limpar_utilizadores_anteriores(ooxml::Workbook& wb);
  void _fill_analise_contas(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n,
                            const std::optional<LeituraPeriodo>& n_minus_1);
  void _fill_valor_vendas_por_dia(ooxml::Workbook& wb, const LeituraPeriodo& n, const PeriodoFiscal& periodo);
  void _fill_total_lancamentos_por_dia(ooxml::Workbook& wb, const LeituraPeriodo& n, const PeriodoFiscal& periodo);
  void _fill_lancamentos_caixa(ooxml::Workbook& wb, const LeituraPeriodo& n);
  void _write_day_month_grid(ooxml::Worksheet& ws, std::uint32_t primeira_linha, std::uint32_t primeira_coluna,
                             const GrelhaDiaMes& grelha, const PeriodoFiscal& periodo, std::string_view formato,
                             std::uint32_t linha_antes, std::uint32_t linha_depois, bool inteiros);

  void _fill_analise_margem(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n,
                            const std::optional<LeituraPeriodo>& n_minus_1, const std::optional<PeriodoFiscal>& periodo_n,
                            const std::optional<PeriodoFiscal>& periodo_n_minus_1);
  void _fill_comparacao_datas(ooxml::Workbook& wb, const LeituraPeriodo& n);
  void _fill_numeros_redondos(ooxml::Workbook& wb, const LeituraPeriodo& n);
  void _fill_relacao_clientes_vendas_bancos(ooxml::Workbook& wb, const LeituraPeriodo& n);
  void _fill_valores_significativos_cutoff(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n_minus_1,
                                           const std::optional<LeituraPeriodo>& n,
                                           const std::optional<LeituraPeriodo>& n_plus_1,
                                           const std::optional<PeriodoFiscal>& periodo_n_minus_1,
                                           const std::optional<PeriodoFiscal>& periodo_n,
                                           const std::optional<PeriodoFiscal>& periodo_n_plus_1);
  void _fill_cutoff_sheet(ooxml::Worksheet& ws, const LeituraPeriodo* dezembro, const LeituraPeriodo* janeiro,
                          std::optional<int> ano_dezembro, std::optional<int> ano_janeiro);
  void _limpar_cutoff_anterior(ooxml::Worksheet& ws);
  void _restaurar_situacao_1_cutoff(ooxml::Worksheet& ws);
  void _escrever_nota_sem_situacoes_cutoff(ooxml::Worksheet& ws);
  void _criar_linha_cutoff(ooxml::Worksheet& ws, std::uint32_t k);

  // Empties a list of flagged transactions (values, and the merges inside it) from `primeira_linha`
  // down to the first row where all `colunas` are empty.
  static void _limpar_tabela_detalhe(ooxml::Worksheet& ws, std::uint32_t primeira_linha,
                                     const std::vector<std::uint32_t>& colunas);
  // "Não existe nenhuma situação a reportar." over one row of a table.
  void _write_nota_sem_situacoes(ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t primeira_coluna,
                                 std::uint32_t ultima_coluna);
  // A row past the template's styled ones takes the style of the table's first row.
  static void _estilo_da_primeira_linha(ooxml::Worksheet& ws, std::uint32_t primeira_linha, std::uint32_t linha,
                                        const std::vector<std::uint32_t>& colunas);
};

}  // namespace corvalis
