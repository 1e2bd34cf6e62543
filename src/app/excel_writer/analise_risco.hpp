#pragma once

// The risk-analysis working paper AnaliseRisco.xlsx: who posts and how much (one sheet per
// preparer), which accounts move, how sales and postings spread over the days of the year, and
// the cash movements, from the journal lines of N, N-1 and N+1; and the trivial threshold the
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
};

}  // namespace corvalis
