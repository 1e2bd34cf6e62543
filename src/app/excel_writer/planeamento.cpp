#include "app/excel_writer/planeamento.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "app/audit_tests/revisao_analitica.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/balancetes_analiticos.hpp"
#include "app/plataforma.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace {

// Verdana 8 as the spreadsheet lays it out: points per line, characters per unit of width.
constexpr double PONTOS_POR_LINHA = 11.0;
constexpr double MARGEM_PONTOS = 3.0;
constexpr double CARACTERES_POR_UNIDADE = 1.1;
constexpr double LARGURA_PADRAO = 8.43;
constexpr double ALTURA_PADRAO = 12.75;

std::size_t caracteres(std::string_view texto) {
  return static_cast<std::size_t>(
      std::count_if(texto.begin(), texto.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Lines a text takes in a box `largura` wide, each of its own lines wrapped.
std::size_t linhas_do_texto(std::string_view texto, double largura) {
  const auto por_linha = static_cast<std::size_t>(std::max(1.0, std::floor(largura * CARACTERES_POR_UNIDADE)));
  std::size_t total = 0;
  std::size_t inicio = 0;
  while (true) {
    const std::size_t fim = texto.find('\n', inicio);
    const std::size_t n = caracteres(texto.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio));
    total += std::max<std::size_t>(1, (n + por_linha - 1) / por_linha);
    if (fim == std::string_view::npos) break;
    inicio = fim + 1;
  }
  return total;
}

double altura_da_linha(const ooxml::Worksheet& ws, std::uint32_t linha) {
  const auto info = ws.row_info(linha);
  return info && info->height ? *info->height : ALTURA_PADRAO;
}

// Grows the rows under the cell (its merged area, if any) until the text fits; never shrinks
// them, so a row the auditor made taller stays so and a second fill changes nothing.
void ajustar_altura(ooxml::Worksheet& ws, const ooxml::CellRef& celula, std::string_view texto) {
  ooxml::RangeRef area{celula, celula};
  for (const ooxml::RangeRef& fundida : ws.merged_ranges()) {
    if (fundida.contains(celula)) {
      area = fundida;
      break;
    }
  }
  double largura = 0;
  for (std::uint32_t c = area.first.column; c <= area.last.column; ++c) largura += ws.column_width(c).value_or(LARGURA_PADRAO);
  double disponivel = 0;
  for (std::uint32_t r = area.first.row; r <= area.last.row; ++r) disponivel += altura_da_linha(ws, r);
  const double precisa = static_cast<double>(linhas_do_texto(texto, largura)) * PONTOS_POR_LINHA + MARGEM_PONTOS;
  if (precisa <= disponivel + 0.01) return;
  // The whole growth on the area's last row: the heading rows of a merged item keep their look.
  const double nova = altura_da_linha(ws, area.last.row) + (precisa - disponivel);
  ws.set_row_height(area.last.row, std::min(409.0, std::ceil(nova)));
}

ooxml::Worksheet& folha(ooxml::Workbook& wb, std::string_view nome, const std::string& ficheiro) {
  if (!wb.sheet_index(nome)) {
    throw ErroEsperado(ficheiro + ": falta a folha '" + std::string(nome) +
                       "' do modelo - nada foi alterado; reponha o ficheiro a partir do modelo (Editar ▸ Limpar Folha).");
  }
  return wb.sheet(nome);
}

// The columns of a field of the review, by its kind.
std::vector<std::uint32_t> colunas_do_campo(std::string_view campo) {
  if (campo == "difference_explanation") return {Planeamento::COLS_DIFERENCA.begin(), Planeamento::COLS_DIFERENCA.end()};
  if (campo == "main_balances") return {Planeamento::COLS_SALDOS.begin(), Planeamento::COLS_SALDOS.end()};
  return {Planeamento::COLS_COM_VALOR_E_PERCENTAGEM.begin(), Planeamento::COLS_COM_VALOR_E_PERCENTAGEM.end()};
}

std::string aviso_a_preencher(std::string_view o_que, std::string_view causa) {
  std::string aviso(o_que);
  aviso += " (";
  aviso += causa;
  aviso += ") - preencha manualmente.";
  return aviso;
}

}  // namespace

void atribuir_texto(ooxml::Worksheet& ws, const ooxml::CellRef& celula, const std::string& texto) {
  if (texto.empty()) {
    if (ws.has_cell(celula)) ws.clear(celula);
    return;
  }
  ws.set_text(celula, texto);
  ajustar_altura(ws, celula, texto);
}

const std::vector<Planeamento::Secao>& Planeamento::SECTIONS() {
  static const std::vector<Secao> secoes = {
      {"Ativo Fixo Tangível", AFT_EVOLUCAO_RUBRICA,
       {{"line_evolution", AFT_EVOLUCAO_RUBRICA}, {"difference_explanation", AFT_EXPLICACAO_DIFERENCA},
        {"main_balances", AFT_PRINCIPAIS_SALDOS}}},
      {"Ativo Intangível e Goodwill", AI_EVOLUCAO_RUBRICA,
       {{"line_evolution", AI_EVOLUCAO_RUBRICA}, {"difference_explanation", AI_EXPLICACAO_DIFERENCA},
        {"main_balances", AI_PRINCIPAIS_SALDOS}}},
      {"Propriedades de Investimento", PI_EVOLUCAO_RUBRICA,
       {{"line_evolution", PI_EVOLUCAO_RUBRICA}, {"difference_explanation", PI_EXPLICACAO_DIFERENCA},
        {"main_balances", PI_PRINCIPAIS_SALDOS}}},
      {"Investimentos Financeiros", IF_EVOLUCAO_RUBRICA,
       {{"line_evolution", IF_EVOLUCAO_RUBRICA}, {"difference_explanation", IF_EXPLICACAO_DIFERENCA}}},
      {"Inventários e Ativos Biológicos", INV_EVOLUCAO_RUBRICA,
       {{"line_evolution", INV_EVOLUCAO_RUBRICA}, {"difference_explanation", INV_EXPLICACAO_DIFERENCA},
        {"main_balances", INV_PRINCIPAIS_SALDOS}, {"dme", INV_DME}}},
      {"Contas a Receber", CONTAS_A_RECEBER_PMR, {{"pmr_ratio", CONTAS_A_RECEBER_PMR}}},
      {"Caixa e Depósitos Bancários", CAIXA_EVOLUCAO_RUBRICA,
       {{"line_evolution", CAIXA_EVOLUCAO_RUBRICA}, {"difference_explanation", CAIXA_EXPLICACAO_DIFERENCA}}},
      {"Capital Próprio", CP_EVOLUCAO_RUBRICA,
       {{"line_evolution", CP_EVOLUCAO_RUBRICA}, {"difference_explanation", CP_EXPLICACAO_DIFERENCA},
        {"autonomia_financeira_ratio", CP_AUTONOMIA_FINANCEIRA}, {"fundo_maneio_ratio", CP_FUNDO_MANEIO},
        {"working_capital_ratio", CP_WORKING_CAPITAL}, {"tesouraria_liquida_ratio", CP_TESOURARIA_LIQUIDA}}},
      {"Provisões", PROV_EVOLUCAO_RUBRICA,
       {{"line_evolution", PROV_EVOLUCAO_RUBRICA}, {"difference_explanation", PROV_EXPLICACAO_DIFERENCA}}},
      {"Contas A Pagar", CONTAS_A_PAGAR_PMP,
       {{"pmp_ratio", CONTAS_A_PAGAR_PMP}, {"liquidez_geral", CONTAS_A_PAGAR_LG}, {"liquidez_reduzida", CONTAS_A_PAGAR_LR}}},
      {"Financiamentos Obtidos", FIN_OBT_EVOLUCAO_RUBRICA,
       {{"line_evolution", FIN_OBT_EVOLUCAO_RUBRICA}, {"difference_explanation", FIN_OBT_EXPLICACAO_DIFERENCA},
        {"average_financing_rate", FIN_OBT_TAXA_MEDIA_FINANCIAMENTO}, {"iaf", FIN_OBT_IAF}}},
      {"Diferimentos", DIF_EVOLUCAO_RUBRICA,
       {{"line_evolution", DIF_EVOLUCAO_RUBRICA}, {"difference_explanation", DIF_EXPLICACAO_DIFERENCA}}},
      {"Rendimentos", REND_EVOLUCAO_RUBRICA,
       {{"line_evolution", REND_EVOLUCAO_RUBRICA}, {"difference_explanation", REND_EXPLICACAO_DIFERENCA}}},
      {"Gastos Operacionais", GASTOS_EVOLUCAO_RUBRICA,
       {{"line_evolution", GASTOS_EVOLUCAO_RUBRICA}, {"difference_explanation", GASTOS_EXPLICACAO_DIFERENCA},
        {"rbv_ratio", GASTOS_RBV}}},
      {"Impostos Diferidos", IMP_DIF_EVOLUCAO_RUBRICA,
       {{"line_evolution", IMP_DIF_EVOLUCAO_RUBRICA}, {"difference_explanation", IMP_DIF_EXPLICACAO_DIFERENCA}}},
  };
  return secoes;
}

Planeamento::Planeamento(std::string saft_n_, std::string saft_n_minus_1_, std::string ledger_workbook_, std::string fonte_)
    : Teste(std::string(NOME_FICHEIRO)), ledger_workbook(std::move(ledger_workbook_)), fonte(std::move(fonte_)) {
  exigir_fonte_valida(fonte);
  // The auditor chose the trial balances: whatever SAF-T was loaded is not read.
  if (!_balancetes()) {
    saft_n = std::move(saft_n_);
    saft_n_minus_1 = std::move(saft_n_minus_1_);
  }
}

std::string Planeamento::_livro() const { return nome_de_ficheiro(ledger_workbook); }

std::shared_ptr<const Extrato> Planeamento::_extrato_do_periodo(std::string_view folha_extrato) const {
  std::error_code erro;
  if (!std::filesystem::exists(plataforma::caminho_utf8(ledger_workbook), erro)) return nullptr;
  auto extrato = std::make_shared<const Extrato>(Extrato::from_ledger_sheet(ledger_workbook, std::string(folha_extrato)));
  if (extrato->linhas().empty()) return nullptr;
  return extrato;
}

Planeamento::DadosPeriodo Planeamento::_balancete_do_periodo(const std::string& saft, std::string_view folha_extrato,
                                                             std::string_view folha_analitica, bool com_receita) {
  DadosPeriodo dados;
  if (_balancetes()) {
    const auto linhas =
        ler_balancete_analitico(ledger_workbook, std::string(folha_analitica), [this](const std::string& aviso) { _avisar(aviso); });
    if (linhas && !linhas->empty()) dados.balancete = Balancete::from_balancete_analitico(*linhas);
    return dados;
  }
  if (!saft.empty()) {
    // One read gives the trial balance and, for the current period, the monthly revenue.
    SomaReceitaMensal receita;
    std::function<void(const RegistoDiario&)> observar;
    if (com_receita) observar = [&receita](const RegistoDiario& registo) { receita.acrescentar(registo); };
    dados.balancete = Balancete::from_saft(saft, observar);
    if (com_receita) dados.receita = receita.meses();
    return dados;
  }
  dados.extrato = _extrato_do_periodo(folha_extrato);
  if (dados.extrato) dados.balancete = Balancete(*dados.extrato);
  return dados;
}

Planeamento::DadosPeriodo Planeamento::_balancete_do_periodo_corrente() {
  DadosPeriodo dados = _balancete_do_periodo(saft_n, "Extrato N", "N", true);
  if (dados.balancete) return dados;
  DadosPeriodo interinos = _balancete_do_periodo("", "Extrato Interinos", "Interinos", false);
  if (interinos.balancete) {
    _avisar(_ficheiro() +
            ": sem dados em 'N' - o período corrente foi lido de 'Interinos'. Os crescimentos e rácios comparam um "
            "período parcial com N-1.");
  }
  return interinos;
}

void Planeamento::fill_excel_file() {
  auto wb = _load_workbook();
  for (std::string_view nome : {sheet_business_knowledge, sheet_analytic_review, sheet_ega}) folha(*wb, nome, _ficheiro());

  if (_balancetes()) {
    std::cout << "A ler os balancetes analíticos de " << _livro() << "..." << std::endl;
  } else if (!saft_n.empty()) {
    std::cout << "A ler os ficheiros SAF-T..." << std::endl;
  } else {
    std::cout << "A ler os extratos de " << _livro() << "..." << std::endl;
  }
  const DadosPeriodo corrente = _balancete_do_periodo_corrente();
  const DadosPeriodo anterior = _balancete_do_periodo(saft_n_minus_1, "Extrato N-1", "N-1", false);
  if (!corrente.balancete || !anterior.balancete) {
    if (_balancetes()) {
      _avisar(_ficheiro() + ": a folha do balancete analítico 'N' (ou 'Interinos') e/ou 'N-1' de " + _livro() +
              " não tem dados - Planeamento não foi preenchido.");
    } else {
      _avisar(_ficheiro() + ": sem SAF-T e a folha 'Extrato N' (ou 'Extrato Interinos') e/ou 'Extrato N-1' de " + _livro() +
              " está vazia - Planeamento não foi preenchido.");
    }
    return;
  }

  _fill_conhecimento_negocio(*wb, corrente);
  std::cout << "A preencher Revisão Analítica..." << std::endl;
  _fill_revisao_analitica(*wb, corrente, anterior);
  _fill_ega(*wb);
  _save(*wb);
}

void Planeamento::_fill_conhecimento_negocio(ooxml::Workbook& wb, const DadosPeriodo& corrente) {
  const bool com_saft = !saft_n.empty();
  std::cout << (com_saft ? "A preencher Conhecimento do Negócio (inclui consulta do CAE online)..."
                         : "A preencher Conhecimento do Negócio...")
            << std::endl;
  ConhecimentoNegocio conhecimento(com_saft ? std::optional<std::string>(saft_n) : std::nullopt, corrente.balancete,
                                   com_saft ? nullptr : corrente.extrato);
  conhecimento.receita_mensal = corrente.receita;
  conhecimento.tempo_limite = tempo_limite_cae;
  const ConhecimentoDoNegocio textos = conhecimento.perform_business_knowledge();

  ooxml::Worksheet& ws = folha(wb, sheet_business_knowledge, _ficheiro());
  const auto celula = [](std::string_view ref) { return ooxml::CellRef::parse(ref); };
  if (!com_saft) {
    _avisar(
        "Conhecimento do Negócio: CAE não preenchido - sem SAF-T (é obtido a partir do NIF no cabeçalho do SAF-T) - "
        "preencha manualmente.");
  } else if (textos.caes.empty()) {
    // What the auditor typed there stays: an empty lookup is no news about the entity.
    _avisar(aviso_a_preencher("Conhecimento do Negócio: CAE não obtido", conhecimento.causa_caes()));
  } else {
    atribuir_texto(ws, celula(CAES), textos.caes);
  }
  if (textos.seasonality) {
    atribuir_texto(ws, celula(SAZONALIDADE), *textos.seasonality);
  } else {
    _avisar(
        "Conhecimento do Negócio: sazonalidade não preenchida - sem SAF-T nem extrato com linhas datadas (o balancete "
        "analítico não tem essa informação) - preencha manualmente.");
  }
  atribuir_texto(ws, celula(DEPENDENCIA_CLIENTES_FORNECEDORES), textos.dependencia_clientes_fornecedores);
  atribuir_texto(ws, celula(DATAS_RELEVANTES), textos.datas_relevantes);
}

void Planeamento::_fill_revisao_analitica(ooxml::Workbook& wb, const DadosPeriodo& corrente, const DadosPeriodo& anterior) {
  const auto caminho = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
  const RevisaoAnalitica revisao(caminho(saft_n), caminho(saft_n_minus_1));
  const ResultadoRevisao resultado = revisao.perform_analytical_review(&*corrente.balancete, &*anterior.balancete);
  ooxml::Worksheet& ws = folha(wb, sheet_analytic_review, _ficheiro());
  for (const Secao& secao : SECTIONS()) {
    const auto encontrada = std::find_if(resultado.begin(), resultado.end(),
                                         [&](const SecaoRevisao& s) { return s.nome == secao.nome; });
    if (encontrada == resultado.end()) throw std::logic_error("a revisão analítica não tem a secção " + std::string(secao.nome));
    for (const auto& [campo, linha] : secao.campos) {
      const ValorCampo* valor = encontrada->campo(campo);
      const std::vector<std::string> textos = valor ? textos_do_campo(*valor) : std::vector<std::string>();
      const std::vector<std::uint32_t> colunas = colunas_do_campo(campo);
      if (textos.size() != colunas.size()) {
        throw std::logic_error("o campo " + std::string(campo) + " da secção " + std::string(secao.nome) +
                               " não tem um texto por coluna");
      }
      for (std::size_t i = 0; i < colunas.size(); ++i) atribuir_texto(ws, {linha, colunas[i]}, textos[i]);
    }
    const ValorCampo* comentario = encontrada->campo("comment");
    const std::vector<std::string> texto = comentario ? textos_do_campo(*comentario) : std::vector<std::string>();
    atribuir_texto(ws, {secao.linha_comentario, COMENTARIO}, texto.empty() ? std::string() : texto.front());
  }
}

void Planeamento::_fill_ega(ooxml::Workbook& wb) {
  if (saft_n.empty()) {
    _avisar(
        "Estratégia Global de Auditoria: tipo de sociedade e referencial contabilístico não preenchidos - sem SAF-T - "
        "preencha manualmente.");
    return;
  }
  std::cout << "A preencher Estratégia Global de Auditoria..." << std::endl;
  const FactosEga factos = EGA(saft_n).perform_ega();
  ooxml::Worksheet& ws = folha(wb, sheet_ega, _ficheiro());
  // An empty fact is no news: the cell keeps what the auditor typed.
  if (factos.company_type.empty()) {
    _avisar(aviso_a_preencher("Estratégia Global de Auditoria: tipo de sociedade não obtido",
                              "a designação da entidade no SAF-T não termina em SA nem em Lda"));
  } else {
    atribuir_texto(ws, ooxml::CellRef::parse(COMPANY_TYPE), factos.company_type);
  }
  if (factos.reporting_framework.empty()) {
    _avisar(aviso_a_preencher("Estratégia Global de Auditoria: referencial contabilístico não obtido",
                              "o TaxonomyReference do SAF-T não é S, N nem M"));
  } else {
    atribuir_texto(ws, ooxml::CellRef::parse(REPORTING_FRAMEWORK), factos.reporting_framework);
  }
}

}  // namespace corvalis
