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

constexpr std::array<std::string_view, 7> FOLHAS_DO_MODELO = {
    AnaliseRisco::INDICE,         AnaliseRisco::ANALISE_UTILIZADORES,      AnaliseRisco::UTILIZADOR_TEMPLATE,
    AnaliseRisco::ANALISE_CONTAS, AnaliseRisco::VALOR_VENDAS_POR_DIA,      AnaliseRisco::TOTAL_LANCAMENTOS_POR_DIA,
    AnaliseRisco::LANCAMENTOS_CAIXA};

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

  std::optional<LeituraPeriodo> n, n_minus_1;
  if (periodo_n) n = ler_periodo(saft_n, *periodo_n);
  if (periodo_n_minus_1) n_minus_1 = ler_periodo(saft_n_minus_1, *periodo_n_minus_1);
  // N+1 feeds only the cut-off tests; read now, a damaged file stops the run before any write.
  if (periodo_n_plus_1) ler_periodo(saft_n_plus_1, *periodo_n_plus_1);

  std::cout << "A preencher Análise Utilizadores..." << std::endl;
  _fill_analise_utilizadores(*wb, n, n_minus_1);
  std::cout << "A preencher Análise Contas..." << std::endl;
  _fill_analise_contas(*wb, n, n_minus_1);
  if (n) {
    std::cout << "A preencher Valor de Vendas por Dia..." << std::endl;
    _fill_valor_vendas_por_dia(*wb, *n, *periodo_n);
    std::cout << "A preencher Total de Lançamentos por Dia..." << std::endl;
    _fill_total_lancamentos_por_dia(*wb, *n, *periodo_n);
    std::cout << "A preencher Movimentos de Caixa..." << std::endl;
    _fill_lancamentos_caixa(*wb, *n);
  }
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

}  // namespace corvalis
