#include "app/excel_writer/analise_risco.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "app/audit_tests/feriados.hpp"
#include "app/erros.hpp"
#include "app/numeros.hpp"
#include "app/plataforma.hpp"
#include "ooxml/error.hpp"
#include "ooxml/sheet_names.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

using namespace std::chrono;

namespace {

constexpr std::array<std::string_view, 13> FOLHAS_DO_MODELO = {
    AnaliseRisco::INDICE,           AnaliseRisco::ANALISE_UTILIZADORES,
    AnaliseRisco::UTILIZADOR_TEMPLATE, AnaliseRisco::ANALISE_CONTAS,
    AnaliseRisco::VALOR_VENDAS_POR_DIA, AnaliseRisco::TOTAL_LANCAMENTOS_POR_DIA,
    AnaliseRisco::ANALISE_MARGEM,   AnaliseRisco::LANCAMENTOS_CAIXA,
    AnaliseRisco::COMPARACAO_DATAS, AnaliseRisco::NUMEROS_REDONDOS,
    AnaliseRisco::RELACAO_CLIENTES_VENDAS_BANCOS, AnaliseRisco::CUTOFF_N_MENOS_1_N,
    AnaliseRisco::CUTOFF_N_N_MAIS_1};

bool so_digitos(std::string_view nome) {
  return !nome.empty() && std::all_of(nome.begin(), nome.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ref(std::uint32_t linha, std::uint32_t coluna) { return ooxml::CellRef{linha, coluna}.to_string(); }

// The per-preparer sheets an earlier run made: named by digits and carrying the mark.
std::vector<std::string> clones_anteriores(const ooxml::Workbook& wb) {
  const std::vector<std::string> nomes = wb.sheet_names();
  std::vector<std::string> clones;
  for (const ooxml::DefinedName& d : wb.defined_names()) {
    if (d.name != AnaliseRisco::MARCA_UTILIZADOR || !d.local_sheet || *d.local_sheet >= nomes.size()) continue;
    if (so_digitos(nomes[*d.local_sheet])) clones.push_back(nomes[*d.local_sheet]);
  }
  return clones;
}

// A cell's format with its fill and number format set, found once per template format.
class FormatosDaGrelha {
 public:
  explicit FormatosDaGrelha(ooxml::Styles& estilos, std::string_view formato) : _estilos(estilos), _formato(formato) {}

  std::uint32_t com_fundo(std::uint32_t original, std::string_view cor) {
    const auto chave = std::make_pair(original, std::string(cor));
    if (const auto it = _feitos.find(chave); it != _feitos.end()) return it->second;
    ooxml::CellFormat f = _estilos.resolve(original);
    f.number_format = std::string(_formato);
    f.number_format_id = _estilos.number_format_id(_formato);
    if (cor.empty()) {
      f.fill = ooxml::Fill{};
      f.fill.pattern = "none";
    } else {
      f.fill = ooxml::Fill::solid(cor);
    }
    const std::uint32_t indice = _estilos.find_or_add(f);
    _feitos.emplace(chave, indice);
    return indice;
  }

 private:
  ooxml::Styles& _estilos;
  std::string_view _formato;
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> _feitos;
};

const ooxml::Font& fonte_hiperligacao() {
  static const ooxml::Font fonte = [] {
    ooxml::Font f;
    f.name = std::string(Teste::DEFAULT_FONT_NAME);
    f.size = Teste::DEFAULT_FONT_SIZE;
    f.color = ooxml::Color::argb(AnaliseRisco::COR_HIPERLIGACAO);
    f.underline = "single";
    return f;
  }();
  return fonte;
}

bool vazia(const ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t coluna) {
  const ooxml::CellValue v = ws.value({linha, coluna});
  if (std::holds_alternative<std::monostate>(v)) return true;
  const auto* texto = std::get_if<std::string>(&v);
  return texto != nullptr && texto->empty();
}

// Sets a cell's alignment, keeping the rest of its format.
void alinhar(ooxml::Worksheet& ws, const ooxml::CellRef& celula, std::string_view horizontal, std::string_view vertical,
             bool quebra = false) {
  ooxml::Alignment a = ws.workbook().styles().resolve(ws.style(celula)).alignment;
  a.horizontal = std::string(horizontal);
  a.vertical = std::string(vertical);
  a.wrap_text = quebra;
  ws.set_style(celula, ws.workbook().styles().with_alignment(ws.style(celula), a));
}

void formatar(ooxml::Worksheet& ws, const ooxml::CellRef& celula, std::string_view formato) {
  ws.set_style(celula, ws.workbook().styles().with_number_format(ws.style(celula), formato));
}

// Merges a range unless it is merged already (a refill must not add it twice).
void fundir(ooxml::Worksheet& ws, const ooxml::RangeRef& intervalo) {
  const auto fundidos = ws.merged_ranges();
  if (std::find(fundidos.begin(), fundidos.end(), intervalo) == fundidos.end()) ws.merge(intervalo);
}

double euros(std::int64_t centimos) { return static_cast<double>(centimos) / 100.0; }

constexpr std::string_view FORMATO_DATA = "DD-MM-YYYY";
constexpr std::string_view FORMATO_VALOR = "#,##0.00";
constexpr std::string_view FORMATO_INTEIRO = "#,##0";

// Columns first..last.
std::vector<std::uint32_t> colunas_de(std::uint32_t primeira, std::uint32_t ultima) {
  std::vector<std::uint32_t> colunas;
  for (std::uint32_t c = primeira; c <= ultima; ++c) colunas.push_back(c);
  return colunas;
}

}  // namespace

void AnaliseRisco::fill_excel_file() {
  auto wb = _load_workbook();
  _verificar_folhas(*wb);

  std::cout << "A ler os ficheiros SAF-T..." << std::endl;
  // Every header first: a fiscal year that is not a year stops the run before a long read.
  std::optional<PeriodoFiscal> periodo_n, periodo_n_minus_1, periodo_n_plus_1;
  if (!saft_n.empty()) periodo_n = ler_periodo_fiscal(saft_n);
  if (!saft_n_minus_1.empty()) periodo_n_minus_1 = ler_periodo_fiscal(saft_n_minus_1);
  if (!saft_n_plus_1.empty()) periodo_n_plus_1 = ler_periodo_fiscal(saft_n_plus_1);
  TRIVIALIDADE = _resolver_trivialidade();
  linhas_assinaladas = 0;

  std::optional<LeituraPeriodo> n, n_minus_1, n_plus_1;
  if (periodo_n) n = ler_periodo(saft_n, *periodo_n, TRIVIALIDADE);
  if (periodo_n_minus_1) n_minus_1 = ler_periodo(saft_n_minus_1, *periodo_n_minus_1, TRIVIALIDADE);
  // N+1 feeds only the cut-off; read before any write, so a damaged file stops the run first.
  if (periodo_n_plus_1) n_plus_1 = ler_periodo(saft_n_plus_1, *periodo_n_plus_1, TRIVIALIDADE);

  std::cout << "A preencher Análise Utilizadores..." << std::endl;
  _fill_analise_utilizadores(*wb, n, n_minus_1);
  std::cout << "A preencher Análise Contas..." << std::endl;
  _fill_analise_contas(*wb, n, n_minus_1);
  if (n) {
    std::cout << "A preencher Valor de Vendas por Dia..." << std::endl;
    _fill_valor_vendas_por_dia(*wb, *n, *periodo_n);
    std::cout << "A preencher Total de Lançamentos por Dia..." << std::endl;
    _fill_total_lancamentos_por_dia(*wb, *n, *periodo_n);
  }
  std::cout << "A preencher Análise Margem Bruta Mensal..." << std::endl;
  _fill_analise_margem(*wb, n, n_minus_1, periodo_n, periodo_n_minus_1);
  if (n) {
    std::cout << "A preencher Movimentos de Caixa..." << std::endl;
    _fill_lancamentos_caixa(*wb, *n);
    std::cout << "A preencher Comparação de Datas..." << std::endl;
    _fill_comparacao_datas(*wb, *n);
    std::cout << "A preencher Números Redondos..." << std::endl;
    _fill_numeros_redondos(*wb, *n);
    std::cout << "A preencher Relação Clientes-Vendas-Bancos..." << std::endl;
    _fill_relacao_clientes_vendas_bancos(*wb, *n);
  }
  std::cout << "A preencher Valores Significativos Cut-off..." << std::endl;
  _fill_valores_significativos_cutoff(*wb, n_minus_1, n, n_plus_1, periodo_n_minus_1, periodo_n, periodo_n_plus_1);
  _save(*wb);
}

void AnaliseRisco::_verificar_folhas(ooxml::Workbook& wb) const {
  for (std::string_view folha : FOLHAS_DO_MODELO) {
    if (!wb.sheet_index(folha)) {
      throw ErroEsperado(_ficheiro() + ": falta a folha '" + std::string(folha) +
                         "' do modelo - nada foi alterado; reponha o ficheiro a partir do modelo (Editar ▸ Limpar Folha).");
    }
  }
}

// ---- Trivial threshold

double AnaliseRisco::_resolver_trivialidade() {
  std::optional<double> valor = _ler_celula_materialidade(MATERIALIDADE_CELULA_FINAL);
  if (!valor) valor = _ler_celula_materialidade(MATERIALIDADE_CELULA_PRELIMINAR);
  if (valor) return *valor;
  // The fallback reads N once more, before the pass whose tests compare against the threshold.
  const double vendas = saft_n.empty() ? 0.0 : creditos_de_vendas(saft_n);
  const double trivialidade = arredondar_centimos(vendas * PERCENTAGEM_TRIVIALIDADE_FALLBACK);
  std::string aviso = "Nível de distorções pouco significativas não está definido em Planeamento.xlsx - a usar 0.05% ";
  aviso += "de Vendas e Prestações de Serviços como trivialidade: ";
  aviso += format_number(trivialidade);
  aviso += "€";
  _avisar(std::move(aviso));
  return trivialidade;
}

std::optional<double> AnaliseRisco::_ler_celula_materialidade(std::string_view celula) {
  std::error_code erro_fs;
  if (caminho_planeamento.empty() || !std::filesystem::exists(plataforma::caminho_utf8(caminho_planeamento), erro_fs)) {
    return std::nullopt;
  }
  const bool final = celula == MATERIALIDADE_CELULA_FINAL;
  const ooxml::CellRef alvo = ooxml::CellRef::parse(celula);
  const ooxml::CellRef entrada = ooxml::CellRef::parse(final ? "D33" : "D32");
  const ooxml::CellRef taxa = ooxml::CellRef::parse("G46");
  std::map<ooxml::CellRef, ooxml::SheetCell> lidas;
  try {
    ooxml::SheetReader leitor(plataforma::caminho_utf8(caminho_planeamento), MATERIALIDADE_SHEET, {.formulas = true});
    while (const ooxml::SheetRow* linha = leitor.next()) {
      if (linha->number > alvo.row) break;
      for (const ooxml::CellRef& c : {alvo, entrada, taxa}) {
        if (c.row != linha->number) continue;
        if (const ooxml::SheetCell* lida = linha->find(c.column)) lidas[c] = *lida;
      }
    }
  } catch (const ooxml::Error& erro) {
    const std::string sem_folha = "folha \"" + std::string(MATERIALIDADE_SHEET) + "\" não existe";
    if (erro.message() != sem_folha) {
      _avisar("Planeamento.xlsx não pôde ser lido (" + erro.message() + ") - a trivialidade não foi lida de Materialidade!" +
              std::string(celula) + ".");
    }
    return std::nullopt;
  }
  const auto numero = [](const ooxml::SheetCell* c) -> std::optional<double> {
    if (c == nullptr) return std::nullopt;
    if (const auto* d = std::get_if<double>(&c->value)) return *d;
    return std::nullopt;
  };
  const auto celula_em = [&](const ooxml::CellRef& c) -> const ooxml::SheetCell* {
    const auto it = lidas.find(c);
    return it == lidas.end() ? nullptr : &it->second;
  };
  const auto so_positivo = [](std::optional<double> v) -> std::optional<double> {
    // 0 means the materiality is not filled in yet; a negative threshold means nothing either.
    if (v && *v > 0) return v;
    return std::nullopt;
  };

  const ooxml::SheetCell* c = celula_em(alvo);
  if (c != nullptr && !std::holds_alternative<std::monostate>(c->value)) return so_positivo(numero(c));
  // No cached result: a formula this program wrote is recomputed from its inputs.
  if (c == nullptr || c->formula.empty()) return std::nullopt;
  std::string formula = "=" + c->formula;
  std::erase(formula, ' ');
  const std::string esperada = final ? "=D33*G46" : "=D32*G46";
  const std::string sem_valor = " ainda sem valor calculado - abra e grave o ficheiro no Excel para que as fórmulas sejam calculadas.";
  if (formula != esperada) {
    _avisar("Planeamento.xlsx: Materialidade!" + std::string(celula) + " é uma fórmula" + sem_valor);
    return std::nullopt;
  }
  for (const ooxml::CellRef& e : {entrada, taxa}) {
    const ooxml::SheetCell* ce = celula_em(e);
    if (ce != nullptr && std::holds_alternative<std::monostate>(ce->value) && !ce->formula.empty()) {
      _avisar("Planeamento.xlsx: Materialidade!" + std::string(celula) + " depende de " + e.to_string() +
              ", que é uma fórmula" + sem_valor);
      return std::nullopt;
    }
  }
  return so_positivo(numero(celula_em(entrada)).value_or(0.0) * numero(celula_em(taxa)).value_or(0.0));
}

// ---- Users

void AnaliseRisco::_fill_analise_utilizadores(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n,
                                              const std::optional<LeituraPeriodo>& n_minus_1) {
  if (!n_minus_1) {
    _avisar("Análise Utilizadores: sem SAF-T de N-1 - a folha ficou como estava (a classificação Novo/Comum/Inativo "
            "precisa dos períodos N e N-1).");
    return;
  }
  // Entries of each preparer in N and N-1, sorted by SourceID as text.
  struct Entradas {
    std::int64_t n = 0, n_minus_1 = 0;
    const ContagensPreparador* contagens_n = nullptr;
    const ContagensPreparador* contagens_n_minus_1 = nullptr;
  };
  std::map<std::string, Entradas> preparadores;
  const auto juntar = [&](const LeituraPeriodo& l, bool atual) {
    for (std::size_t i = 0; i < l.preparadores.size(); ++i) {
      Entradas& e = preparadores[l.preparadores[i]];
      (atual ? e.n : e.n_minus_1) = static_cast<std::int64_t>(l.por_preparador[i].transacoes);
      (atual ? e.contagens_n : e.contagens_n_minus_1) = &l.por_preparador[i];
    }
  };
  if (n) juntar(*n, true);
  juntar(*n_minus_1, false);

  // A sheet of the auditor's under a number this run needs stops the run before anything changes.
  const std::vector<std::string> anteriores = clones_anteriores(wb);
  for (const std::string& nome : wb.sheet_names()) {
    if (!so_digitos(nome) || std::find(anteriores.begin(), anteriores.end(), nome) != anteriores.end()) continue;
    if (nome.size() > 6 || nome[0] == '0' || std::stoul(nome) > preparadores.size()) continue;
    throw ErroEsperado(_ficheiro() + ": a folha '" + nome + "' não foi criada pelo Corvalis, mas o nome '" + nome +
                       "' é preciso para a folha do utilizador " + nome +
                       " - mude o nome dessa folha e volte a correr a ação (nada foi alterado).");
  }
  _limpar_utilizadores_anteriores(wb);

  ooxml::Worksheet& analise = wb.sheet(ANALISE_UTILIZADORES);
  ooxml::Worksheet& indice = wb.sheet(INDICE);
  const std::vector<std::uint32_t> colunas = {UTILIZADORES_COLUNA_PREPARADOR, UTILIZADORES_COLUNA_TIPO,
                                              UTILIZADORES_COLUNA_ENTRADAS_N, UTILIZADORES_COLUNA_ENTRADAS_NMENOS1,
                                              UTILIZADORES_COLUNA_VARIACAO};
  std::uint32_t k = 0;
  for (const auto& [source_id, e] : preparadores) {
    ++k;
    const std::uint32_t linha = UTILIZADORES_PRIMEIRA_LINHA + k - 1;
    // Rows past the template's styled ones take the first row's style; a styled row keeps its own.
    for (std::uint32_t coluna : colunas) {
      if (analise.style({linha, coluna}) == 0) _copy_cell_style(analise, {UTILIZADORES_PRIMEIRA_LINHA, coluna}, analise, {linha, coluna});
    }
    const std::string_view tipo = e.n == 0 ? "3. Inativo" : e.n_minus_1 == 0 ? "1. Novo" : "2. Comum";
    _write(analise, linha, UTILIZADORES_COLUNA_PREPARADOR, source_id);
    _write(analise, linha, UTILIZADORES_COLUNA_TIPO, std::string(tipo));
    _write(analise, linha, UTILIZADORES_COLUNA_ENTRADAS_N, e.n);
    _write(analise, linha, UTILIZADORES_COLUNA_ENTRADAS_NMENOS1, e.n_minus_1);
    _write(analise, linha, UTILIZADORES_COLUNA_VARIACAO, e.n - e.n_minus_1);

    const std::string nome = std::to_string(k);
    ooxml::Worksheet& folha = _clone_sheet(wb, UTILIZADOR_TEMPLATE, nome, 2 + k);
    wb.set_defined_name({std::string(MARCA_UTILIZADOR), ooxml::formula_sheet_name(nome) + "!$C$8", *wb.sheet_index(nome), true, {}});
    _write(folha, UTILIZADOR_LINHA_ID, UTILIZADOR_COLUNA_ID, source_id);
    for (const auto& [contagens, primeira] : {std::pair(e.contagens_n, UTILIZADOR_PRIMEIRA_LINHA_CY),
                                              std::pair(e.contagens_n_minus_1, UTILIZADOR_PRIMEIRA_LINHA_PY)}) {
      if (contagens == nullptr) continue;
      for (std::size_t i = 0; i < CONTAS_ANALISADAS.size(); ++i) {
        for (std::uint32_t mes = 1; mes <= 12; ++mes) {
          const std::uint32_t quantas = contagens->linhas[i][mes - 1];
          if (quantas == 0) continue;
          _write(folha, primeira + 2 * static_cast<std::uint32_t>(i), UTILIZADOR_PRIMEIRA_COLUNA + mes - 1,
                 static_cast<std::int64_t>(quantas));
        }
      }
    }

    const std::uint32_t linha_indice = INDICE_PRIMEIRA_LINHA_UTILIZADOR + k - 1;
    if (indice.style({linha_indice, INDICE_COLUNA_UTILIZADOR}) == 0) {
      _copy_cell_style(indice, {INDICE_PRIMEIRA_LINHA_UTILIZADOR, INDICE_COLUNA_UTILIZADOR}, indice,
                       {linha_indice, INDICE_COLUNA_UTILIZADOR});
    }
    const ooxml::CellRef ligacao = _write(indice, linha_indice, INDICE_COLUNA_UTILIZADOR, "Utilizador " + nome);
    indice.set_style(ligacao, wb.styles().with_font(indice.style(ligacao), fonte_hiperligacao()));
    indice.add_hyperlink({ligacao.to_string(), "", ooxml::formula_sheet_name(nome) + "!A1", "", source_id});
  }
  // The rows of an earlier run with more preparers.
  for (std::uint32_t linha = UTILIZADORES_PRIMEIRA_LINHA + k; !vazia(analise, linha, UTILIZADORES_COLUNA_PREPARADOR); ++linha) {
    for (std::uint32_t coluna : colunas) _write(analise, linha, coluna, std::monostate{});
  }
  wb.set_sheet_state(UTILIZADOR_TEMPLATE, ooxml::SheetState::hidden);
}

void AnaliseRisco::_limpar_utilizadores_anteriores(ooxml::Workbook& wb) {
  for (const std::string& nome : clones_anteriores(wb)) wb.delete_sheet(nome);
  ooxml::Worksheet& indice = wb.sheet(INDICE);
  for (std::uint32_t linha = INDICE_PRIMEIRA_LINHA_UTILIZADOR; !vazia(indice, linha, INDICE_COLUNA_UTILIZADOR); ++linha) {
    indice.clear({linha, INDICE_COLUNA_UTILIZADOR});
    indice.remove_hyperlink(ref(linha, INDICE_COLUNA_UTILIZADOR));
  }
}

// ---- Accounts

void AnaliseRisco::_fill_analise_contas(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n,
                                        const std::optional<LeituraPeriodo>& n_minus_1) {
  ooxml::Worksheet& ws = wb.sheet(ANALISE_CONTAS);
  std::vector<std::uint32_t> linhas;
  for (const auto& [leitura, deslocamento] : {std::pair(&n, 0U), std::pair(&n_minus_1, 1U)}) {
    if (!*leitura) continue;
    const LeituraPeriodo& l = **leitura;
    for (std::size_t i = 0; i < CONTAS_ANALISADAS.size(); ++i) {
      const std::uint32_t linha = CONTAS_PRIMEIRA_LINHA + 2 * static_cast<std::uint32_t>(i) + deslocamento;
      linhas.push_back(linha);
      const ContaAnaliseContas& conta = l.contas[i];
      if (conta.linhas == 0) {
        for (std::uint32_t coluna = CONTAS_COLUNA_PREPARADORES; coluna <= CONTAS_COLUNA_CREDITO; ++coluna) {
          _write(ws, linha, coluna, std::monostate{});
        }
        continue;
      }
      _write(ws, linha, CONTAS_COLUNA_PREPARADORES, static_cast<std::int64_t>(l.preparadores_da_conta(i)));
      _write(ws, linha, CONTAS_COLUNA_ENTRADAS, static_cast<std::int64_t>(conta.linhas));
      _write(ws, linha, CONTAS_COLUNA_SALDO, conta.debito - conta.credito);
      _write(ws, linha, CONTAS_COLUNA_DEBITO, conta.debito);
      _write(ws, linha, CONTAS_COLUNA_CREDITO, conta.credito);
    }
  }
  // Never narrower than the template made them.
  for (std::uint32_t coluna : {CONTAS_COLUNA_SALDO, CONTAS_COLUNA_DEBITO, CONTAS_COLUNA_CREDITO}) {
    _autofit_column(ws, coluna, linhas, ws.column_width(coluna).value_or(8));
  }
}

// ---- Day grids

void AnaliseRisco::_fill_valor_vendas_por_dia(ooxml::Workbook& wb, const LeituraPeriodo& n, const PeriodoFiscal& periodo) {
  ooxml::Worksheet& ws = wb.sheet(VALOR_VENDAS_POR_DIA);
  _write(ws, VENDAS_LINHA_ANO, VENDAS_COLUNA_ANO, static_cast<std::int64_t>(periodo.ano));
  _write_day_month_grid(ws, VENDAS_PRIMEIRA_LINHA, VENDAS_PRIMEIRA_COLUNA, n.vendas, periodo, "#,##0.00",
                        VENDAS_LINHA_ANTES, VENDAS_LINHA_DEPOIS, false);
}

void AnaliseRisco::_fill_total_lancamentos_por_dia(ooxml::Workbook& wb, const LeituraPeriodo& n,
                                                   const PeriodoFiscal& periodo) {
  ooxml::Worksheet& ws = wb.sheet(TOTAL_LANCAMENTOS_POR_DIA);
  _write(ws, LANCAMENTOS_LINHA_ANO, LANCAMENTOS_COLUNA_ANO, static_cast<std::int64_t>(periodo.ano));
  _write_day_month_grid(ws, LANCAMENTOS_PRIMEIRA_LINHA, LANCAMENTOS_PRIMEIRA_COLUNA, n.lancamentos, periodo, "#,##0",
                        LANCAMENTOS_LINHA_ANTES, LANCAMENTOS_LINHA_DEPOIS, true);
}

void AnaliseRisco::_write_day_month_grid(ooxml::Worksheet& ws, std::uint32_t primeira_linha, std::uint32_t primeira_coluna,
                                         const GrelhaDiaMes& grelha, const PeriodoFiscal& periodo,
                                         std::string_view formato, std::uint32_t linha_antes,
                                         std::uint32_t linha_depois, bool inteiros) {
  FormatosDaGrelha formatos(ws.workbook().styles(), formato);
  const auto valor = [&](double v) -> ValorEscrito {
    if (inteiros) return static_cast<std::int64_t>(v);
    return v;
  };
  for (unsigned dia = 1; dia <= 31; ++dia) {
    for (unsigned mes = 1; mes <= 12; ++mes) {
      const ooxml::CellRef celula = _write(ws, primeira_linha + dia - 1, primeira_coluna + mes - 1,
                                           valor(grelha.valores[dia - 1][mes - 1]));
      // Every cell's fill is set on every run, so a change of year leaves no stale grey.
      std::string_view cor;
      if (const auto data = periodo.data_da_celula(dia, mes)) {
        const weekday semana{sys_days(*data)};
        if (e_feriado_nacional(*data)) {
          cor = COR_FERIADO;
        } else if (semana == Saturday || semana == Sunday) {
          cor = COR_FIM_DE_SEMANA;
        }
      }
      ws.set_style(celula, formatos.com_fundo(ws.style(celula), cor));
    }
  }
  for (const auto& [linha, v] : {std::pair(linha_antes, grelha.antes), std::pair(linha_depois, grelha.depois)}) {
    const ooxml::CellRef celula = _write(ws, linha, primeira_coluna, valor(v));
    ws.set_style(celula, ws.workbook().styles().with_number_format(ws.style(celula), formato));
  }
}

// ---- Cash

void AnaliseRisco::_fill_lancamentos_caixa(ooxml::Workbook& wb, const LeituraPeriodo& n) {
  ooxml::Worksheet& ws = wb.sheet(LANCAMENTOS_CAIXA);
  const MovimentosCaixa& c = n.caixa;
  for (std::uint32_t mes = 1; mes <= 12; ++mes) {
    const std::uint32_t linha = CAIXA_PRIMEIRA_LINHA + mes - 1;
    const std::size_t m = mes - 1;
    _write(ws, linha, CAIXA_COLUNA_DESPESAS, c.despesas[m]);
    _write(ws, linha, CAIXA_COLUNA_CAIXA_DESPESAS, c.caixa_despesas[m]);
    _write(ws, linha, CAIXA_COLUNA_OUTROS_DESPESAS, c.outros_despesas[m]);
    _write(ws, linha, CAIXA_COLUNA_RENDIMENTOS, c.rendimentos[m]);
    _write(ws, linha, CAIXA_COLUNA_CAIXA_RENDIMENTOS, c.caixa_rendimentos[m]);
    _write(ws, linha, CAIXA_COLUNA_OUTROS_RENDIMENTOS, c.outros_rendimentos[m]);
  }
}

// ---- Flagged-transaction tables

void AnaliseRisco::_limpar_tabela_detalhe(ooxml::Worksheet& ws, std::uint32_t primeira_linha,
                                          const std::vector<std::uint32_t>& colunas) {
  const auto linha_vazia = [&](std::uint32_t linha) {
    return std::all_of(colunas.begin(), colunas.end(), [&](std::uint32_t c) { return vazia(ws, linha, c); });
  };
  std::uint32_t fim = primeira_linha;
  while (fim <= ooxml::MAX_ROWS && !linha_vazia(fim)) ++fim;
  if (fim == primeira_linha) return;
  const auto [minima, maxima] = std::minmax_element(colunas.begin(), colunas.end());
  // A merge goes before its covered cells can be emptied.
  for (const ooxml::RangeRef& m : ws.merged_ranges()) {
    if (m.first.row >= primeira_linha && m.last.row < fim && m.first.column >= *minima && m.last.column <= *maxima) {
      ws.unmerge(m);
    }
  }
  for (std::uint32_t linha = primeira_linha; linha < fim; ++linha) {
    for (std::uint32_t c : colunas) {
      if (ws.has_cell({linha, c})) ws.clear({linha, c});
    }
  }
}

void AnaliseRisco::_write_nota_sem_situacoes(ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t primeira_coluna,
                                             std::uint32_t ultima_coluna) {
  const ooxml::CellRef celula = _write(ws, linha, primeira_coluna, std::string(SEM_SITUACOES_A_REPORTAR));
  fundir(ws, {celula, {linha, ultima_coluna}});
  alinhar(ws, celula, "center", ws.workbook().styles().resolve(ws.style(celula)).alignment.vertical);
}

void AnaliseRisco::_estilo_da_primeira_linha(ooxml::Worksheet& ws, std::uint32_t primeira_linha, std::uint32_t linha,
                                             const std::vector<std::uint32_t>& colunas) {
  if (linha == primeira_linha) return;
  for (std::uint32_t c : colunas) {
    if (ws.style({linha, c}) == 0) _copy_cell_style(ws, {primeira_linha, c}, ws, {linha, c});
  }
}

// ---- Gross margin

void AnaliseRisco::_fill_analise_margem(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n,
                                        const std::optional<LeituraPeriodo>& n_minus_1,
                                        const std::optional<PeriodoFiscal>& periodo_n,
                                        const std::optional<PeriodoFiscal>& periodo_n_minus_1) {
  ooxml::Worksheet& ws = wb.sheet(ANALISE_MARGEM);
  bool nota = false;
  for (const auto& [leitura, periodo, linha] : {std::tuple(&n, &periodo_n, MARGEM_PRIMEIRA_LINHA),
                                                std::tuple(&n_minus_1, &periodo_n_minus_1, MARGEM_PRIMEIRA_LINHA + 1)}) {
    if (!*leitura) continue;
    const MargemBrutaMensal margem = margem_bruta_mensal((*leitura)->margem);
    nota |= margem.usa_inventario_intermitente_sem_movimento;
    // Straight to the cells: the template's percentage format shows the unrounded fractions.
    ws.set_number({linha, MARGEM_COLUNA_ANO}, static_cast<double>((*periodo)->ano));
    for (std::uint32_t mes = 0; mes < 12; ++mes) {
      const ooxml::CellRef celula{linha, MARGEM_PRIMEIRA_COLUNA + mes};
      if (margem.margens[mes]) {
        ws.set_number(celula, *margem.margens[mes]);
      } else if (ws.has_cell(celula)) {
        ws.clear(celula);
      }
    }
  }
  const ooxml::RangeRef zona{{MARGEM_LINHA_NOTA, MARGEM_NOTA_PRIMEIRA_COLUNA}, {MARGEM_LINHA_NOTA, MARGEM_NOTA_ULTIMA_COLUNA}};
  if (nota) {
    const ooxml::CellRef celula = _write(ws, MARGEM_LINHA_NOTA, MARGEM_NOTA_PRIMEIRA_COLUNA, std::string(NOTA_INVENTARIO_INTERMITENTE));
    fundir(ws, zona);
    alinhar(ws, celula, "center", "center", true);
  } else {
    ws.unmerge(zona);
    _write(ws, MARGEM_LINHA_NOTA, MARGEM_NOTA_PRIMEIRA_COLUNA, std::monostate{});
  }
}

// ---- Date comparison

void AnaliseRisco::_fill_comparacao_datas(ooxml::Workbook& wb, const LeituraPeriodo& n) {
  ooxml::Worksheet& ws = wb.sheet(COMPARACAO_DATAS);
  const std::uint32_t primeira = COMPARACAO_DATAS_PRIMEIRA_LINHA;
  for (std::uint32_t inicio : {COMPARACAO_DATAS_COLUNA_DOCUMENTO_EXTRATO, COMPARACAO_DATAS_COLUNA_LANCAMENTO_EXTRATO}) {
    _limpar_tabela_detalhe(ws, primeira, colunas_de(inicio, inicio + COMPARACAO_DATAS_OFFSET_VALOR));
  }
  _write(ws, COMPARACAO_DATAS_LINHA_NOTA, COMPARACAO_DATAS_COLUNA_LANCAMENTO_EXTRATO, std::monostate{});

  for (const auto& [tabela, inicio] : {std::pair(&n.comparacao.documento, COMPARACAO_DATAS_COLUNA_DOCUMENTO_EXTRATO),
                                       std::pair(&n.comparacao.sistema, COMPARACAO_DATAS_COLUNA_LANCAMENTO_EXTRATO)}) {
    const std::vector<std::uint32_t> colunas = colunas_de(inicio, inicio + COMPARACAO_DATAS_OFFSET_VALOR);
    if (tabela->empty()) {
      _write_nota_sem_situacoes(ws, primeira, inicio, inicio + COMPARACAO_DATAS_OFFSET_VALOR);
      continue;
    }
    std::uint32_t linha = primeira;
    for (const LinhaComparacaoDatas& l : *tabela) {
      _estilo_da_primeira_linha(ws, primeira, linha, colunas);
      alinhar(ws, _write(ws, linha, inicio, std::string(n.texto(l.id))), "left", "");
      formatar(ws, _write(ws, linha, inicio + 1, l.outra), FORMATO_DATA);
      formatar(ws, _write(ws, linha, inicio + 2, l.lancamento), FORMATO_DATA);
      _write(ws, linha, inicio + COMPARACAO_DATAS_OFFSET_DESCRICAO, std::string(n.texto(l.descricao)));
      formatar(ws, _write(ws, linha, inicio + COMPARACAO_DATAS_OFFSET_DIFERENCA, l.dias), FORMATO_INTEIRO);
      formatar(ws, _write(ws, linha, inicio + COMPARACAO_DATAS_OFFSET_VALOR, euros(l.valor)), FORMATO_VALOR);
      ++linha;
      ++linhas_assinaladas;
    }
    std::vector<std::uint32_t> linhas;
    for (std::uint32_t r = primeira; r < linha; ++r) linhas.push_back(r);
    const std::uint32_t descricao = inicio + COMPARACAO_DATAS_OFFSET_DESCRICAO;
    _autofit_column(ws, descricao, linhas, ws.column_width(descricao).value_or(8));
  }

  const ComparacaoDatas& c = n.comparacao;
  if (c.sem_data_sistema * 10 > c.vendas) {
    char percentagem[32];
    std::snprintf(percentagem, sizeof percentagem, "%.2f%%", 100.0 * static_cast<double>(c.sem_data_sistema) /
                                                                   static_cast<double>(c.vendas));
    std::string nota = "Nota: ";
    nota += percentagem;
    nota += " das entradas referentes à data de lançamento são nulas.";
    _write(ws, COMPARACAO_DATAS_LINHA_NOTA, COMPARACAO_DATAS_COLUNA_LANCAMENTO_EXTRATO, nota);
  }
}

// ---- Round numbers

void AnaliseRisco::_fill_numeros_redondos(ooxml::Workbook& wb, const LeituraPeriodo& n) {
  ooxml::Worksheet& ws = wb.sheet(NUMEROS_REDONDOS);
  const std::uint32_t primeira = NUMEROS_REDONDOS_PRIMEIRA_LINHA_DETALHE;
  const std::vector<std::uint32_t> colunas = colunas_de(NUMEROS_REDONDOS_COLUNA_ID, NUMEROS_REDONDOS_COLUNA_VALOR);
  _limpar_tabela_detalhe(ws, primeira, colunas);

  const NumerosRedondos& r = n.redondos;
  for (std::uint32_t tipo = 0; tipo < TIPOS_REDONDOS; ++tipo) {
    const std::uint32_t linha = NUMEROS_REDONDOS_PRIMEIRA_LINHA_RESUMO + tipo;
    for (const auto& [coluna, valor] :
         {std::pair<std::uint32_t, ValorEscrito>(NUMEROS_REDONDOS_COLUNA_LINHAS, static_cast<std::int64_t>(r.linhas[tipo])),
          std::pair<std::uint32_t, ValorEscrito>(NUMEROS_REDONDOS_COLUNA_TRANSACOES, static_cast<std::int64_t>(r.transacoes[tipo])),
          std::pair<std::uint32_t, ValorEscrito>(NUMEROS_REDONDOS_COLUNA_VALOR_ABSOLUTO, euros(r.valor[tipo]))}) {
      const ooxml::CellRef celula = _write(ws, linha, coluna, valor);
      alinhar(ws, celula, ws.workbook().styles().resolve(ws.style(celula)).alignment.horizontal, "top");
    }
  }

  std::uint32_t linha = primeira;
  for (const TransacaoRedonda& t : r.assinaladas) {
    const std::uint32_t bloco = linha;
    for (std::uint32_t i = 0; i < t.quantas; ++i, ++linha) {
      const LinhaRedonda& l = r.linhas_assinaladas[t.primeira + i];
      _estilo_da_primeira_linha(ws, primeira, linha, colunas);
      const std::uint32_t coluna_conta = l.debito ? NUMEROS_REDONDOS_COLUNA_CONTA_DEBITO : NUMEROS_REDONDOS_COLUNA_CONTA_CREDITO;
      alinhar(ws, _write(ws, linha, coluna_conta, std::string(n.texto(l.conta))), "left", "top");
      const ooxml::CellRef valor = _write(ws, linha, NUMEROS_REDONDOS_COLUNA_VALOR, euros(l.valor));
      formatar(ws, valor, FORMATO_VALOR);
      alinhar(ws, valor, "", "top");
      ++linhas_assinaladas;
    }
    alinhar(ws, _write(ws, bloco, NUMEROS_REDONDOS_COLUNA_ID, std::string(n.texto(t.id))), "left", "top");
    alinhar(ws, _write(ws, bloco, NUMEROS_REDONDOS_COLUNA_DESCRICAO, std::string(n.texto(t.descricao))), "left", "top");
    const ooxml::CellRef data = t.data ? _write(ws, bloco, NUMEROS_REDONDOS_COLUNA_DATA, *t.data)
                                       : _write(ws, bloco, NUMEROS_REDONDOS_COLUNA_DATA, std::monostate{});
    formatar(ws, data, FORMATO_DATA);
    alinhar(ws, data, "center", "top");
    if (linha - bloco > 1) {
      for (std::uint32_t c : {NUMEROS_REDONDOS_COLUNA_ID, NUMEROS_REDONDOS_COLUNA_DESCRICAO, NUMEROS_REDONDOS_COLUNA_DATA}) {
        ws.merge({{bloco, c}, {linha - 1, c}});
      }
    }
  }
  if (linha == primeira) {
    _write_nota_sem_situacoes(ws, primeira, NUMEROS_REDONDOS_COLUNA_ID, NUMEROS_REDONDOS_COLUNA_VALOR);
    return;
  }
  std::vector<std::uint32_t> linhas;
  for (std::uint32_t l = primeira; l < linha; ++l) linhas.push_back(l);
  for (std::uint32_t c : {NUMEROS_REDONDOS_COLUNA_ID, NUMEROS_REDONDOS_COLUNA_DESCRICAO}) {
    _autofit_column(ws, c, linhas, ws.column_width(c).value_or(8));
  }
}

// ---- Customers, sales and banks

void AnaliseRisco::_fill_relacao_clientes_vendas_bancos(ooxml::Workbook& wb, const LeituraPeriodo& n) {
  ooxml::Worksheet& ws = wb.sheet(RELACAO_CLIENTES_VENDAS_BANCOS);
  const std::uint32_t primeira = RELACAO_PRIMEIRA_LINHA_TABELA;
  struct Tabela {
    const std::vector<LinhaRelacao>* linhas;
    std::uint32_t id, descricao, data, valor;
  };
  const RelacaoClientesVendasBancos& r = n.relacao;
  const Tabela tabelas[] = {
      {&r.vendas_sem_clientes, RELACAO_COLUNA_ID, RELACAO_COLUNA_DESCRICAO, RELACAO_COLUNA_DATA, RELACAO_COLUNA_VALOR},
      {&r.clientes_sem_caixa, RELACAO_CLIENTES_SEM_CAIXA_COLUNA_ID, RELACAO_CLIENTES_SEM_CAIXA_COLUNA_DESCRICAO,
       RELACAO_CLIENTES_SEM_CAIXA_COLUNA_DATA, RELACAO_CLIENTES_SEM_CAIXA_COLUNA_VALOR}};
  for (const Tabela& t : tabelas) _limpar_tabela_detalhe(ws, primeira, colunas_de(t.id, t.valor));

  _write(ws, RELACAO_LINHA_DEBITO_CLIENTES, RELACAO_COLUNA_RACIOS, euros(r.debito_clientes));
  _write(ws, RELACAO_LINHA_CREDITO_VENDAS, RELACAO_COLUNA_RACIOS, euros(r.credito_vendas));
  _write(ws, RELACAO_LINHA_CREDITO_CLIENTES_RECONHECIDO, RELACAO_COLUNA_RACIOS, euros(r.credito_clientes_reconhecido));
  _write(ws, RELACAO_LINHA_CREDITO_CLIENTES_NAO_RECONHECIDO, RELACAO_COLUNA_RACIOS, euros(r.credito_clientes_nao_reconhecido));

  for (const Tabela& t : tabelas) {
    if (t.linhas->empty()) {
      _write_nota_sem_situacoes(ws, primeira, t.id, t.valor);
      continue;
    }
    const std::vector<std::uint32_t> colunas = colunas_de(t.id, t.valor);
    std::uint32_t linha = primeira;
    for (const LinhaRelacao& l : *t.linhas) {
      _estilo_da_primeira_linha(ws, primeira, linha, colunas);
      alinhar(ws, _write(ws, linha, t.id, std::string(n.texto(l.id))), "left", "");
      _write(ws, linha, t.descricao, std::string(n.texto(l.descricao)));
      const ooxml::CellRef data = l.data ? _write(ws, linha, t.data, *l.data) : _write(ws, linha, t.data, std::monostate{});
      formatar(ws, data, FORMATO_DATA);
      formatar(ws, _write(ws, linha, t.valor, euros(l.valor)), FORMATO_VALOR);
      ++linha;
      ++linhas_assinaladas;
    }
    std::vector<std::uint32_t> linhas;
    for (std::uint32_t l = primeira; l < linha; ++l) linhas.push_back(l);
    _autofit_column(ws, t.descricao, linhas, ws.column_width(t.descricao).value_or(8));
  }
}

// ---- Cut-off

void AnaliseRisco::_fill_valores_significativos_cutoff(ooxml::Workbook& wb, const std::optional<LeituraPeriodo>& n_minus_1,
                                                       const std::optional<LeituraPeriodo>& n,
                                                       const std::optional<LeituraPeriodo>& n_plus_1,
                                                       const std::optional<PeriodoFiscal>& periodo_n_minus_1,
                                                       const std::optional<PeriodoFiscal>& periodo_n,
                                                       const std::optional<PeriodoFiscal>& periodo_n_plus_1) {
  const auto ponteiro = [](const std::optional<LeituraPeriodo>& l) { return l ? &*l : nullptr; };
  const auto ano = [](const std::optional<PeriodoFiscal>& p) { return p ? std::optional<int>(p->ano) : std::nullopt; };
  _fill_cutoff_sheet(wb.sheet(CUTOFF_N_MENOS_1_N), ponteiro(n_minus_1), ponteiro(n), ano(periodo_n_minus_1), ano(periodo_n));
  _fill_cutoff_sheet(wb.sheet(CUTOFF_N_N_MAIS_1), ponteiro(n), ponteiro(n_plus_1), ano(periodo_n), ano(periodo_n_plus_1));
}

void AnaliseRisco::_fill_cutoff_sheet(ooxml::Worksheet& ws, const LeituraPeriodo* dezembro, const LeituraPeriodo* janeiro,
                                      std::optional<int> ano_dezembro, std::optional<int> ano_janeiro) {
  if (dezembro == nullptr && janeiro == nullptr) return;
  _limpar_cutoff_anterior(ws);

  // The header dates of each side with a file.
  for (unsigned p = 0; p < CUTOFF_N_POSICOES; ++p) {
    const bool de_dezembro = p <= 10;
    const std::optional<int> ano = de_dezembro ? ano_dezembro : ano_janeiro;
    if (!ano || (de_dezembro ? dezembro : janeiro) == nullptr) continue;
    const Data data = de_dezembro ? Data{year(*ano), December, day(21 + p)} : Data{year(*ano), January, day(p - 10)};
    formatar(ws, _write(ws, CUTOFF_LINHA_CABECALHO_DATAS, CUTOFF_PRIMEIRA_COLUNA + p, data), FORMATO_DATA);
  }

  std::array<std::uint32_t, CUTOFF_N_POSICOES> contagens{};
  std::uint32_t blocos = 1;
  // Blocks an earlier run added are there already, labelled.
  std::uint32_t existentes = 1;
  while (!vazia(ws, CUTOFF_PRIMEIRA_LINHA_DETALHE + existentes * CUTOFF_LINHAS_POR_SITUACAO, CUTOFF_COLUNA_SITUACAO)) ++existentes;
  for (const auto& [leitura, vendas] : {std::pair(dezembro, dezembro ? &dezembro->cutoff.dezembro : nullptr),
                                         std::pair(janeiro, janeiro ? &janeiro->cutoff.janeiro : nullptr)}) {
    if (leitura == nullptr) continue;
    for (const VendaCutoff& v : *vendas) {
      const std::uint32_t k = ++contagens[v.posicao];
      if (k > blocos) {
        ++blocos;
        if (blocos > existentes) _criar_linha_cutoff(ws, blocos);
      }
      const std::uint32_t topo = CUTOFF_PRIMEIRA_LINHA_DETALHE + (k - 1) * CUTOFF_LINHAS_POR_SITUACAO;
      const std::uint32_t coluna = CUTOFF_PRIMEIRA_COLUNA + v.posicao;
      alinhar(ws, _write(ws, topo + CUTOFF_OFFSET_ID, coluna, std::string(leitura->texto(v.id))), "left", "");
      _write(ws, topo + CUTOFF_OFFSET_DESCRICAO, coluna, std::string(leitura->texto(v.descricao)));
      const ooxml::CellRef valor = _write(ws, topo + CUTOFF_OFFSET_VALOR, coluna, euros(v.valor));
      formatar(ws, valor, FORMATO_INTEIRO);
      alinhar(ws, valor, "left", "");
      ++linhas_assinaladas;
    }
  }
  if (std::all_of(contagens.begin(), contagens.end(), [](std::uint32_t c) { return c == 0; })) {
    _escrever_nota_sem_situacoes_cutoff(ws);
    return;
  }

  ooxml::Styles& estilos = ws.workbook().styles();
  ooxml::Font negrito;  // CUTOFF_TOTAL_FONT
  negrito.name = std::string(DEFAULT_FONT_NAME);
  negrito.size = DEFAULT_FONT_SIZE;
  negrito.bold = true;
  for (std::uint32_t p = 0; p < CUTOFF_N_POSICOES; ++p) {
    const ooxml::CellRef celula{CUTOFF_LINHA_TOTAL, CUTOFF_PRIMEIRA_COLUNA + p};
    ws.set_number(celula, contagens[p]);
    ws.set_style(celula, estilos.with_font(ws.style(celula), negrito));
    formatar(ws, celula, FORMATO_INTEIRO);
    alinhar(ws, celula, "center", "center");
  }
  for (std::uint32_t p = 0; p < CUTOFF_N_POSICOES; ++p) {
    const std::uint32_t coluna = CUTOFF_PRIMEIRA_COLUNA + p;
    std::vector<std::uint32_t> linhas;
    for (std::uint32_t k = 0; k < blocos; ++k) {
      const std::uint32_t topo = CUTOFF_PRIMEIRA_LINHA_DETALHE + k * CUTOFF_LINHAS_POR_SITUACAO;
      linhas.push_back(topo + CUTOFF_OFFSET_ID);
      linhas.push_back(topo + CUTOFF_OFFSET_VALOR);
      alinhar(ws, {topo + CUTOFF_OFFSET_DESCRICAO, coluna}, "left", "center", true);
    }
    _autofit_column(ws, coluna, linhas, ws.column_width(coluna).value_or(8));
  }
}

void AnaliseRisco::_limpar_cutoff_anterior(ooxml::Worksheet& ws) {
  if (vazia(ws, CUTOFF_PRIMEIRA_LINHA_DETALHE, CUTOFF_COLUNA_SITUACAO)) _restaurar_situacao_1_cutoff(ws);
  const std::uint32_t ultima = CUTOFF_PRIMEIRA_COLUNA + CUTOFF_N_POSICOES - 1;
  for (std::uint32_t c = CUTOFF_PRIMEIRA_COLUNA; c <= ultima; ++c) _write(ws, CUTOFF_LINHA_TOTAL, c, std::monostate{});
  for (std::uint32_t topo = CUTOFF_PRIMEIRA_LINHA_DETALHE; !vazia(ws, topo, CUTOFF_COLUNA_SITUACAO);
       topo += CUTOFF_LINHAS_POR_SITUACAO) {
    for (std::uint32_t linha = topo; linha < topo + CUTOFF_LINHAS_POR_SITUACAO; ++linha) {
      for (std::uint32_t c = CUTOFF_PRIMEIRA_COLUNA; c <= ultima; ++c) {
        if (ws.has_cell({linha, c})) ws.clear({linha, c});
      }
    }
  }
}

void AnaliseRisco::_restaurar_situacao_1_cutoff(ooxml::Worksheet& ws) {
  const std::uint32_t topo = CUTOFF_PRIMEIRA_LINHA_DETALHE;
  ws.set_text({CUTOFF_LINHA_TOTAL, CUTOFF_COLUNA_SITUACAO}, "Total");
  fundir(ws, {{CUTOFF_LINHA_TOTAL, CUTOFF_COLUNA_SITUACAO}, {CUTOFF_LINHA_TOTAL, CUTOFF_COLUNA_LABEL}});
  ws.set_number({topo, CUTOFF_COLUNA_SITUACAO}, 1);
  fundir(ws, {{topo, CUTOFF_COLUNA_SITUACAO}, {topo + CUTOFF_LINHAS_POR_SITUACAO - 1, CUTOFF_COLUNA_SITUACAO}});
  ws.set_text({topo + CUTOFF_OFFSET_ID, CUTOFF_COLUNA_LABEL}, "ID");
  ws.set_text({topo + CUTOFF_OFFSET_DESCRICAO, CUTOFF_COLUNA_LABEL}, "Descrição");
  ws.set_text({topo + CUTOFF_OFFSET_VALOR, CUTOFF_COLUNA_LABEL}, "Valor");
  if (ws.has_cell({CUTOFF_LINHA_TOTAL, CUTOFF_PRIMEIRA_COLUNA})) ws.clear({CUTOFF_LINHA_TOTAL, CUTOFF_PRIMEIRA_COLUNA});
}

void AnaliseRisco::_escrever_nota_sem_situacoes_cutoff(ooxml::Worksheet& ws) {
  const std::uint32_t topo = CUTOFF_PRIMEIRA_LINHA_DETALHE;
  ws.unmerge({{CUTOFF_LINHA_TOTAL, CUTOFF_COLUNA_SITUACAO}, {CUTOFF_LINHA_TOTAL, CUTOFF_COLUNA_LABEL}});
  ws.unmerge({{topo, CUTOFF_COLUNA_SITUACAO}, {topo + CUTOFF_LINHAS_POR_SITUACAO - 1, CUTOFF_COLUNA_SITUACAO}});
  for (std::uint32_t linha = CUTOFF_LINHA_TOTAL; linha < topo + CUTOFF_LINHAS_POR_SITUACAO; ++linha) {
    for (std::uint32_t c : {CUTOFF_COLUNA_SITUACAO, CUTOFF_COLUNA_LABEL}) {
      if (ws.has_cell({linha, c})) ws.clear({linha, c});
    }
  }
  const ooxml::CellRef nota = _write(ws, CUTOFF_LINHA_TOTAL, CUTOFF_PRIMEIRA_COLUNA, std::string(SEM_SITUACOES_A_REPORTAR));
  alinhar(ws, nota, "left", "center");
}

void AnaliseRisco::_criar_linha_cutoff(ooxml::Worksheet& ws, std::uint32_t k) {
  const std::uint32_t topo = CUTOFF_PRIMEIRA_LINHA_DETALHE + (k - 1) * CUTOFF_LINHAS_POR_SITUACAO;
  const std::uint32_t anterior = topo - CUTOFF_LINHAS_POR_SITUACAO;
  // Block k - 1's look: its number, labels and day cells.
  for (std::uint32_t d = 0; d < CUTOFF_LINHAS_POR_SITUACAO; ++d) {
    for (std::uint32_t c = CUTOFF_COLUNA_SITUACAO; c < CUTOFF_PRIMEIRA_COLUNA + CUTOFF_N_POSICOES; ++c) {
      _copy_cell_style(ws, {anterior + d, c}, ws, {topo + d, c});
    }
  }
  ws.set_number({topo, CUTOFF_COLUNA_SITUACAO}, k);
  ws.set_text({topo + CUTOFF_OFFSET_ID, CUTOFF_COLUNA_LABEL}, "ID");
  ws.set_text({topo + CUTOFF_OFFSET_DESCRICAO, CUTOFF_COLUNA_LABEL}, "Descrição");
  ws.set_text({topo + CUTOFF_OFFSET_VALOR, CUTOFF_COLUNA_LABEL}, "Valor");
  fundir(ws, {{topo, CUTOFF_COLUNA_SITUACAO}, {topo + CUTOFF_LINHAS_POR_SITUACAO - 1, CUTOFF_COLUNA_SITUACAO}});
  if (const auto altura = ws.row_info(anterior + CUTOFF_OFFSET_DESCRICAO); altura && altura->height) {
    ws.set_row_height(topo + CUTOFF_OFFSET_DESCRICAO, altura->height);
  }
}

}  // namespace corvalis
