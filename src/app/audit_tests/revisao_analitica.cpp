#include "app/audit_tests/revisao_analitica.hpp"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"

namespace corvalis {

namespace {

constexpr int DEBITO = RevisaoAnalitica::EXPECTED_BALANCE_DEBIT;
constexpr int CREDITO = RevisaoAnalitica::EXPECTED_BALANCE_CREDIT;
constexpr int NENHUM = RevisaoAnalitica::SEM_SALDO_ESPERADO;
constexpr double SIGNIFICATIVO = RevisaoAnalitica::SIGNIFICANT_VARIATION;
constexpr std::string_view PARAGRAFO = "\n\n";

std::string numero(double valor) { return format_number(valor); }

// A roll-up value as a real: the computed columns are doubles, a text column is read as a number.
double real(const ValorSnc& valor) {
  if (const double* d = std::get_if<double>(&valor)) return *d;
  const std::string& texto = std::get<std::string>(valor);
  double lido = 0.0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), lido);
  if (erro != std::errc() || fim != texto.data() + texto.size()) {
    throw std::invalid_argument("valor não numérico no balancete: '" + texto + "'");
  }
  return lido;
}

// (c − o) ÷ |o|, 0 from an opening of 0.
double taxa(double abertura, double fecho) { return abertura != 0.0 ? (fecho - abertura) / std::abs(abertura) : 0.0; }

// x ÷ y, 0 when y is 0.
double ou_zero(double x, double y) { return y != 0.0 ? x / y : 0.0; }

// A sentence built by pieces, ended ", " trimmed and "." with a paragraph break.
std::string terminada(std::string frase) {
  if (frase.ends_with(", ")) frase.resize(frase.size() - 2);
  frase += '.';
  frase += PARAGRAFO;
  return frase;
}

std::string sem_ultima_quebra(std::string texto) {
  if (texto.ends_with('\n')) texto.pop_back();
  return texto;
}

std::string juntar(const std::vector<std::string>& partes, std::string_view separador) {
  std::string texto;
  for (std::size_t i = 0; i < partes.size(); ++i) {
    if (i > 0) texto += separador;
    texto += partes[i];
  }
  return texto;
}

std::vector<std::string> intervalo(int primeiro, int ultimo) {
  std::vector<std::string> codigos;
  for (int c = primeiro; c <= ultimo; ++c) codigos.push_back(std::to_string(c));
  return codigos;
}

CampoRevisao campo_tuplo(std::string nome, const auto& textos) {
  return {std::move(nome), std::vector<std::string>(textos.begin(), textos.end())};
}

CampoRevisao campo_racio(std::string nome, const RacioRevisao& racio) { return campo_tuplo(std::move(nome), racio.celulas); }

// --- The line items of each section. ---

const std::vector<RubricaRevisao>& rubricas_ativo_fixo_tangivel() {
  static const std::vector<RubricaRevisao> r{
      {intervalo(431, 437), DEBITO, "Ativos Fixos Tangíveis, excluindo depreciações"},
      {intervalo(4381, 4387), CREDITO, "Depreciações Acumuladas"}};
  return r;
}

// The chart numbers the accumulated amortisation of other intangibles 4485, not 4486.
const std::vector<RubricaRevisao>& rubricas_ativo_intangivel() {
  static const std::vector<RubricaRevisao> r{
      {{"441", "442", "443", "444", "446"}, DEBITO, "Ativos Intangíveis, excluindo amortizações"},
      {{"4481", "4482", "4483", "4484", "4485"}, CREDITO, "Amortizações Acumuladas"}};
  return r;
}

// The chart numbers the depreciation of other investment property 4283, not 4286.
const std::vector<RubricaRevisao>& rubricas_propriedades_investimento() {
  static const std::vector<RubricaRevisao> r{{{"421", "422", "426"}, DEBITO, "Propriedades de Investimento"},
                                             {{"4281", "4282", "4283"}, CREDITO, "Depreciações Acumuladas"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_investimentos_financeiros() {
  static const std::vector<RubricaRevisao> r{{intervalo(411, 415), DEBITO, "Investimentos Financeiros"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_inventarios() {
  static const std::vector<RubricaRevisao> r{{intervalo(31, 39), DEBITO, "Inventários"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_caixa() {
  static const std::vector<RubricaRevisao> r{{{"12"}, DEBITO, "Depósitos à Ordem"}, {{"11"}, DEBITO, "Caixa"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_capital_proprio() {
  static const std::vector<RubricaRevisao> r{{intervalo(51, 59), CREDITO, "Capital Próprio"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_provisoes() {
  static const std::vector<RubricaRevisao> r{{{"29"}, CREDITO, "Provisões"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_contas_a_pagar() {
  static const std::vector<RubricaRevisao> r{{intervalo(242, 245), NENHUM, "EOEP"},
                                             {{"2711", "2712"}, NENHUM, "Fornecedores de Investimentos"},
                                             {{"2721"}, DEBITO, "Acréscimos de Rendimentos"},
                                             {{"2722"}, CREDITO, "Acréscimos de Gastos"},
                                             {{"278"}, NENHUM, "Outros Devedores e Credores"}};
  return r;
}

// All the balance sheet's "Financiamentos obtidos" holds: 2514 and the residual of 25 too.
const std::vector<RubricaRevisao>& rubricas_financiamentos_obtidos() {
  static const std::vector<RubricaRevisao> r{{{"25111", "25112", "2512", "25131", "25132", "2514", "252", "253",
                                               "254", "258", "DNA25", "C12", "C13"},
                                              CREDITO,
                                              "Financiamentos Obtidos"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_diferimentos() {
  static const std::vector<RubricaRevisao> r{{{"281"}, DEBITO, "Gastos a Reconhecer"},
                                             {{"282"}, CREDITO, "Rendimentos a Reconhecer"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_rendimentos() {
  static const std::vector<RubricaRevisao> r{{intervalo(71, 79), CREDITO, "Rendimentos"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_gastos_operacionais() {
  static const std::vector<RubricaRevisao> r{{intervalo(61, 69), DEBITO, "Gastos Operacionais"}};
  return r;
}

const std::vector<RubricaRevisao>& rubricas_impostos_diferidos() {
  static const std::vector<RubricaRevisao> r{{{"2741"}, DEBITO, "Activos por Impostos Diferidos"},
                                             {{"2742"}, CREDITO, "Passivos por Impostos Diferidos"}};
  return r;
}

// The references read straight off the trial balances by the ratios.
const std::vector<std::string> CONTAS_DOS_RACIOS{"371", "D24", "C24"};

}  // namespace

const std::array<std::string_view, 15> SECOES_REVISAO_ANALITICA = {
    "Ativo Fixo Tangível",         "Ativo Intangível e Goodwill",    "Propriedades de Investimento",
    "Investimentos Financeiros",   "Inventários e Ativos Biológicos", "Contas a Receber",
    "Caixa e Depósitos Bancários", "Capital Próprio",                 "Provisões",
    "Contas A Pagar",              "Financiamentos Obtidos",          "Diferimentos",
    "Rendimentos",                 "Gastos Operacionais",             "Impostos Diferidos"};

const ValorCampo* SecaoRevisao::campo(std::string_view nome_campo) const {
  for (const CampoRevisao& c : campos) {
    if (c.nome == nome_campo) return &c.valor;
  }
  return nullptr;
}

// What one review reads of both periods: the trial balances and the statements on them.
struct RevisaoAnalitica::Periodos {
  BalanceteSnc abertura;
  BalanceteSnc fecho;
  Balanco balanco_abertura;
  Balanco balanco_fecho;
  DemonstracaoResultados dr_abertura;
  DemonstracaoResultados dr_fecho;
  double vendas_abertura;
  double vendas_fecho;

  Periodos(BalanceteSnc o, BalanceteSnc c)
      : abertura(std::move(o)),
        fecho(std::move(c)),
        balanco_abertura("", abertura),
        balanco_fecho("", fecho),
        dr_abertura("", abertura),
        dr_fecho("", fecho),
        vendas_abertura(dr_abertura.get_line_value("Vendas e serviços prestados")),
        vendas_fecho(dr_fecho.get_line_value("Vendas e serviços prestados")) {}

  std::pair<double, double> b(std::string_view rubrica) const {
    return {balanco_abertura.get_line_value(rubrica), balanco_fecho.get_line_value(rubrica)};
  }
  std::pair<double, double> d(std::string_view rubrica) const {
    return {dr_abertura.get_line_value(rubrica), dr_fecho.get_line_value(rubrica)};
  }
  std::pair<double, double> t(std::string_view referencia) const {
    return {_get_balance(abertura, referencia), _get_balance(fecho, referencia)};
  }
};

RevisaoAnalitica::RevisaoAnalitica(std::optional<std::string> saft_n_, std::optional<std::string> saft_n_minus_1_)
    : saft_n(std::move(saft_n_)), saft_n_minus_1(std::move(saft_n_minus_1_)) {
  for (const LinhaPlano& linha : load_accounts_chart().linhas) {
    const auto descricao = linha.find("Descricao");
    _snc_accounts.emplace(PlanoSnc::codigo(linha), descricao != linha.end() ? descricao->second : std::string());
  }
}

double RevisaoAnalitica::_safe_ratio(double numerador, double denominador) {
  if (denominador != 0.0) return numerador / denominador;
  if (numerador > 0) return std::numeric_limits<double>::infinity();
  if (numerador < 0) return -std::numeric_limits<double>::infinity();
  return std::numeric_limits<double>::quiet_NaN();
}

std::pair<std::string, std::optional<char>> RevisaoAnalitica::_split_marcador(std::string_view referencia) {
  // The residual rows are codes of their own: "DNA25" is not the debit side of "NA25".
  if (!referencia.starts_with("DNA") && !referencia.empty() && (referencia[0] == 'C' || referencia[0] == 'D')) {
    return {std::string(referencia.substr(1)), referencia[0]};
  }
  return {std::string(referencia), std::nullopt};
}

std::optional<std::string> RevisaoAnalitica::_get_snc_account_name(std::string_view referencia) const {
  const auto [codigo, marcador] = _split_marcador(referencia);
  const auto conta = _snc_accounts.find(codigo);
  if (conta == _snc_accounts.end()) return std::nullopt;
  if (!marcador) return conta->second;
  return conta->second + (*marcador == 'C' ? " (saldo credor)" : " (saldo devedor)");
}

double RevisaoAnalitica::_get_balance(const BalanceteSnc& balancete, std::string_view referencia) {
  const std::size_t col_codigo = balancete.coluna("Codigo");
  const std::size_t col_debito = balancete.coluna("Debit");
  const std::size_t col_credito = balancete.coluna("Credit");
  const auto [codigo, marcador] = _split_marcador(referencia);
  for (const auto& linha : balancete.rows) {
    const std::string* texto = std::get_if<std::string>(&linha.at(col_codigo));
    if (texto == nullptr || *texto != codigo) continue;
    if (marcador == 'C') return -real(linha.at(col_credito));
    if (marcador == 'D') return real(linha.at(col_debito));
    return real(linha.at(col_debito)) - real(linha.at(col_credito));
  }
  return 0.0;
}

std::pair<double, double> RevisaoAnalitica::_calculate_total_balance(
    const std::pair<const BalanceteSnc*, const BalanceteSnc*>& balancetes, const std::vector<std::string>& contas,
    int saldo_esperado) {
  double abertura = 0.0;
  double fecho = 0.0;
  for (const std::string& conta : contas) {
    abertura += _get_balance(*balancetes.first, conta);
    fecho += _get_balance(*balancetes.second, conta);
  }
  if (saldo_esperado == CREDITO) return {-abertura, -fecho};
  return {abertura, fecho};
}

std::string RevisaoAnalitica::_format_balance_string(std::string_view nome, double montante) {
  std::string texto(nome);
  texto += ": ";
  texto += numero(montante);
  texto += "€";
  return texto;
}

std::string RevisaoAnalitica::_format_percentage_string(std::string_view nome, double variacao) {
  std::string texto(nome);
  texto += ": ";
  texto += numero(std::abs(variacao) * 100);
  texto += "%";
  return texto;
}

std::string RevisaoAnalitica::_build_growth_text(double variacao, double diferenca) {
  std::string texto;
  if (variacao > SIGNIFICATIVO) {
    texto = "cresceu ";
    texto += numero(variacao * 100);
  } else if (variacao < -SIGNIFICATIVO) {
    texto = "diminuiu ";
    texto += numero(std::abs(variacao) * 100);
  } else {
    return "manteve-se sensivelmente constante, evoluindo";
  }
  texto += "% (";
  texto += numero(diferenca);
  texto += " euros)";
  return texto;
}

LineItemGrowth RevisaoAnalitica::_line_item_growth(const BalanceteSnc& abertura, const BalanceteSnc& fecho,
                                                   const std::vector<std::string>& contas, int saldo_esperado,
                                                   std::string_view nome) const {
  const auto [o, c] = _calculate_total_balance({&abertura, &fecho}, contas, saldo_esperado);
  LineItemGrowth g;
  g.opening_balance = _format_balance_string(nome, o);
  g.closing_balance = _format_balance_string(nome, c);
  const double p = taxa(o, c);
  g.percentage = _format_percentage_string(nome, p);
  const std::string rubrica = std::string("A rúbrica de ").append(nome);
  if (o == 0.0 && c == 0.0) return g;
  if (o == 0.0) {
    // No change can be told from nothing: not 0 %.
    g.percentage = std::string(nome).append(": N/A");
    g.growth_narrative = rubrica;
    g.growth_narrative += " não apresenta qualquer saldo de abertura, registando agora um saldo de ";
    g.growth_narrative += numero(c);
    g.growth_narrative += " euros.";
    g.growth_narrative += PARAGRAFO;
    return g;
  }
  if (c == 0.0) {
    g.growth_narrative = rubrica;
    g.growth_narrative += " apresenta um saldo de abertura de ";
    g.growth_narrative += numero(o);
    g.growth_narrative += " euros, estando agora totalmente saldada.";
    g.growth_narrative += PARAGRAFO;
    return g;
  }
  std::string& narrativa = g.growth_narrative;
  if (saldo_esperado == DEBITO || saldo_esperado == CREDITO) {
    if (o < 0) {
      narrativa += rubrica;
      narrativa += " apresenta um saldo de abertura contranatura - ";
      narrativa += numero(o);
      narrativa += " euros.\n";
    }
    if (c < 0) {
      narrativa += rubrica;
      narrativa += " apresenta um saldo de fecho contranatura - ";
      narrativa += numero(c);
      narrativa += " euros.\n";
    }
  }
  const double diferenca = c - o;
  narrativa += rubrica;
  narrativa += ' ';
  if (p == 0.0) {
    narrativa += "manteve-se constante";
  } else {
    narrativa += _build_growth_text(p, diferenca);
    narrativa += " de ";
    narrativa += numero(o);
    narrativa += " euros para ";
    narrativa += numero(c);
    narrativa += " euros";
  }
  narrativa += '.';
  if (contas.size() > 1) {
    auto [subcontas, partes, frase] = _subaccounts_contribution(abertura, fecho, contas, diferenca, saldo_esperado);
    narrativa += frase;
    g.subaccounts = std::move(subcontas);
    g.ratios = std::move(partes);
  }
  return g;
}

std::tuple<std::string, std::string, std::string> RevisaoAnalitica::_subaccounts_contribution(
    const BalanceteSnc& abertura, const BalanceteSnc& fecho, const std::vector<std::string>& contas,
    double diferenca, int saldo_esperado) const {
  if (diferenca == 0.0) return {"N/A", "N/A", ""};
  std::string subcontas, partes, frase;
  bool alguma = false;
  for (const std::string& conta : contas) {
    auto [o, c] = _calculate_total_balance({&abertura, &fecho}, {conta}, saldo_esperado);
    const double parte = (c - o) / diferenca;
    if (!(std::abs(parte) > SIGNIFICATIVO)) continue;
    const std::string codigo = _split_marcador(conta).first;
    const std::optional<std::string> nome = _get_snc_account_name(conta);
    frase += alguma ? ", da subconta " : " da subconta ";
    frase += nome.value_or(codigo);
    frase += ", que contribuiu em ";
    frase += numero(parte * 100);
    frase += "% para a variação da rúbrica, de ";
    frase += numero(o);
    frase += " Euros para ";
    frase += numero(c);
    frase += " Euros";
    subcontas += codigo;
    if (nome) subcontas.append(" - ").append(*nome);
    subcontas += '\n';
    partes += numero(parte * 100);
    partes += "%\n";
    alguma = true;
  }
  if (!alguma) return {"N/A", "N/A", ""};
  return {std::move(subcontas), std::move(partes),
          std::string(" A diferença é sobretudo explicada pela variação").append(frase).append(".").append(PARAGRAFO)};
}

std::tuple<std::string, std::string, std::string> RevisaoAnalitica::_line_item_composition(
    const BalanceteSnc& abertura, const BalanceteSnc& fecho, const std::vector<std::string>& contas,
    std::string_view nome) const {
  const auto [o, c] = _calculate_total_balance({&abertura, &fecho}, contas, NENHUM);
  std::string frase_abertura = std::string("O saldo de ").append(nome).append(" em N-1 era composto ");
  std::string frase_fecho = std::string("O saldo de ").append(nome).append(" agora é composto ");
  std::string lista_abertura, lista_fecho;
  const auto acrescentar = [&](const std::string& conta, double parte, std::string& frase, std::string& lista) {
    const std::string nome_conta = _get_snc_account_name(conta).value_or(conta);
    const std::string percentagem = numero(parte * 100);
    frase.append("em ").append(percentagem).append("% pela subconta ").append(nome_conta).append(", ");
    lista.append(conta).append(" - ").append(nome_conta).append(": ").append(percentagem).append("%\n");
  };
  for (const std::string& conta : contas) {
    const auto [bo, bc] = _calculate_total_balance({&abertura, &fecho}, {conta}, NENHUM);
    const double parte_abertura = ou_zero(bo, o);
    const double parte_fecho = ou_zero(bc, c);
    if (parte_abertura > SIGNIFICATIVO) acrescentar(conta, parte_abertura, frase_abertura, lista_abertura);
    if (parte_fecho > SIGNIFICATIVO) acrescentar(conta, parte_fecho, frase_fecho, lista_fecho);
  }
  const bool tem_abertura = !lista_abertura.empty();
  const bool tem_fecho = !lista_fecho.empty();
  if (!tem_abertura && !tem_fecho) return {"", "", ""};
  if (!tem_abertura) return {"", std::move(lista_fecho), terminada(std::move(frase_fecho))};
  if (!tem_fecho) return {std::move(lista_abertura), "", terminada(std::move(frase_abertura))};
  return {sem_ultima_quebra(std::move(lista_abertura)), sem_ultima_quebra(std::move(lista_fecho)),
          terminada(std::move(frase_abertura)) + terminada(std::move(frase_fecho))};
}

std::pair<double, std::string> RevisaoAnalitica::_growth_ratio_analysis(std::string_view nome_racio,
                                                                         std::string_view unidade, double abertura,
                                                                         double fecho) {
  constexpr double NENHUMA = std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(abertura) || !std::isfinite(fecho)) return {NENHUMA, ""};
  const auto valor = [&](double v) { return numero(v).append(unidade); };
  std::string frase = std::string("O ").append(nome_racio);
  if (abertura == 0.0 && fecho != 0.0) {
    // From nothing there is no rate of change: say where it went.
    frase.append(" passou de ").append(valor(abertura)).append(" em N-1 para ").append(valor(fecho)).append(" em N.");
    return {NENHUMA, frase.append(PARAGRAFO)};
  }
  const double g = taxa(abertura, fecho);
  if (g == 0.0) return {g, frase.append(" manteve-se constante entre N-1 e N.").append(PARAGRAFO)};
  if (g > SIGNIFICATIVO) {
    frase.append(" aumentou ").append(numero(g * 100)).append("%");
  } else if (g < -SIGNIFICATIVO) {
    frase.append(" diminuiu ").append(numero(std::abs(g) * 100)).append("%");
  } else {
    frase.append(" manteve-se aproximadamente constante");
  }
  frase.append(" entre N-1 e N — evoluiu de ").append(valor(abertura)).append(" para ").append(valor(fecho)).append(".");
  return {g, frase.append(PARAGRAFO)};
}

RacioRevisao RevisaoAnalitica::_racio(std::string_view nome_racio, std::string_view unidade_frase,
                                      std::string_view unidade_celula, double abertura, double fecho) {
  RacioRevisao racio;
  racio.abertura = abertura;
  racio.fecho = fecho;
  std::tie(racio.variacao, racio.frase) = _growth_ratio_analysis(nome_racio, unidade_frase, abertura, fecho);
  const auto celula = [&](double v) { return std::isfinite(v) ? numero(v).append(unidade_celula) : numero(v); };
  racio.celulas = {celula(abertura), celula(fecho), numero(racio.variacao * 100).append("%")};
  if (!std::isfinite(racio.variacao)) racio.celulas[2] = numero(racio.variacao);
  return racio;
}

RegistoSecao RevisaoAnalitica::_concat_growth_fields(const std::vector<LineItemGrowth>& crescimentos) {
  std::vector<std::string> aberturas, fechos, percentagens, subcontas, partes;
  for (const LineItemGrowth& g : crescimentos) {
    aberturas.push_back(g.opening_balance);
    fechos.push_back(g.closing_balance);
    percentagens.push_back(g.percentage);
    subcontas.push_back(g.subaccounts);
    partes.push_back(g.ratios);
  }
  RegistoSecao registo;
  registo.line_evolution = {juntar(aberturas, "\n"), juntar(fechos, "\n"), juntar(percentagens, "\n")};
  registo.difference_explanation = {juntar(subcontas, "\n"), juntar(partes, "\n")};
  return registo;
}

RegistoSecao RevisaoAnalitica::_section_growth(const BalanceteSnc& abertura, const BalanceteSnc& fecho,
                                               const std::vector<RubricaRevisao>& rubricas) const {
  std::vector<LineItemGrowth> crescimentos;
  std::vector<std::string> narrativas;
  for (const RubricaRevisao& r : rubricas) {
    crescimentos.push_back(_line_item_growth(abertura, fecho, r.contas, r.saldo_esperado, r.nome));
    narrativas.push_back(crescimentos.back().growth_narrative);
  }
  RegistoSecao registo = _concat_growth_fields(crescimentos);
  registo.comment = juntar(narrativas, PARAGRAFO);
  return registo;
}

std::string RevisaoAnalitica::_fundo_maneio_narrative(double fecho) {
  if (fecho < 0) {
    return "A entidade tem atualmente um fundo de maneio negativo, o que significa que está a financiar Ativo Não "
           "Corrente com Passivo Corrente, situação em teoria não desejável.\n\n";
  }
  return "A entidade tem atualmente um fundo de maneio positivo, o que denota uma situação de equilíbrio financeiro "
         "adequada, já que a totalidade do Passivo Corrente está a financiar Ativo Corrente.\n\n";
}

std::string RevisaoAnalitica::_working_capital_narrative(double fecho) {
  if (fecho > 0) {
    return "O Working Capital é positivo, o que significa que o ciclo de exploração consome recursos "
           "financeiros.\n\n";
  }
  if (fecho < 0) {
    return "O Working Capital é negativo, o que significa que o ciclo de exploração gera excedentes financeiros.\n\n";
  }
  return "O Working Capital é nulo, o que significa que o ciclo de exploração não gera excedentes nem consome "
         "recursos financeiros.\n\n";
}

std::string RevisaoAnalitica::_tesouraria_liquida_narrative(double fecho) {
  if (fecho < 0) {
    return "A Entidade apresenta uma situação de Tesouraria Líquida negativa, pelo que se encontra numa situação de "
           "desequilíbrio financeiro. \n\n";
  }
  return "A Entidade apresenta uma situação de Tesouraria Líquida sólida. \n\n";
}

std::string RevisaoAnalitica::_autonomia_financeira_growth_narrative(double abertura, double fecho) {
  const double t = taxa(abertura, fecho);
  if (t > SIGNIFICATIVO) {
    return "O aumento da autonomia financeira traduz-se numa melhoria do equilíbrio financeiro da Entidade.\n\n";
  }
  if (t < -SIGNIFICATIVO) {
    return "A diminuição da autonomia financeira traduz-se num pior equilíbrio financeiro da Entidade.\n\n";
  }
  return "";
}

std::string RevisaoAnalitica::_iaf_level_narrative(double fecho) {
  if (fecho > 1) return "Um IAF superior a 1 significa que a empresa está a criar valor com o Passivo.";
  if (fecho < 1) return "Um IAF inferior a 1 significa que a empresa está a destruir valor com o Passivo.";
  return "IAF = 1 significa que a empresa não está a criar nem a destruir valor com o Passivo.";
}

std::string RevisaoAnalitica::_iaf_transition_narrative(double abertura, double fecho) {
  if (fecho > 1 && abertura < 1) {
    return " De ressalvar também que a empresa transitou de uma situação de destruição de valor para uma de "
           "criação de valor, entre N-1 e N.";
  }
  if (fecho < 1 && abertura > 1) {
    return " De ressalvar também que a empresa transitou de uma situação de criação de valor para uma de "
           "destruição de valor, entre N-1 e N.";
  }
  return "";
}

std::vector<std::string> RevisaoAnalitica::contas_referidas() {
  std::vector<std::string> contas = CONTAS_DOS_RACIOS;
  for (const auto* lista :
       {&rubricas_ativo_fixo_tangivel(), &rubricas_ativo_intangivel(), &rubricas_propriedades_investimento(),
        &rubricas_investimentos_financeiros(), &rubricas_inventarios(), &rubricas_caixa(), &rubricas_capital_proprio(),
        &rubricas_provisoes(), &rubricas_contas_a_pagar(), &rubricas_financiamentos_obtidos(), &rubricas_diferimentos(),
        &rubricas_rendimentos(), &rubricas_gastos_operacionais(), &rubricas_impostos_diferidos()}) {
    for (const RubricaRevisao& r : *lista) contas.insert(contas.end(), r.contas.begin(), r.contas.end());
  }
  return contas;
}

// --- Sections. ---

namespace {

// line_evolution and difference_explanation of a section record.
void campos_de_evolucao(SecaoRevisao& secao, const RegistoSecao& registo) {
  secao.campos.push_back(campo_tuplo("line_evolution", registo.line_evolution));
  secao.campos.push_back(campo_tuplo("difference_explanation", registo.difference_explanation));
}

}  // namespace

SecaoRevisao RevisaoAnalitica::_section_simples(const Periodos& p, std::string nome,
                                                const std::vector<RubricaRevisao>& rubricas) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas);
  SecaoRevisao secao{std::move(nome), {}};
  campos_de_evolucao(secao, registo);
  secao.campos.push_back({"comment", registo.comment});
  return secao;
}

namespace {

// A section of line items with the composition of its first one.
SecaoRevisao com_composicao(std::string nome, const RegistoSecao& registo,
                            const std::tuple<std::string, std::string, std::string>& composicao,
                            std::string comentario) {
  SecaoRevisao secao{std::move(nome), {}};
  campos_de_evolucao(secao, registo);
  secao.campos.push_back(
      {"main_balances", std::vector<std::string>{std::get<0>(composicao), std::get<1>(composicao)}});
  secao.campos.push_back({"comment", std::move(comentario)});
  return secao;
}

}  // namespace

SecaoRevisao RevisaoAnalitica::_section_ativo_fixo_tangivel(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_ativo_fixo_tangivel());
  const auto composicao = _line_item_composition(p.abertura, p.fecho, rubricas_ativo_fixo_tangivel()[0].contas,
                                                 "Ativos Fixos Tangíveis, excluindo depreciações");
  return com_composicao("Ativo Fixo Tangível", registo, composicao, registo.comment + std::get<2>(composicao));
}

SecaoRevisao RevisaoAnalitica::_section_ativo_intangivel(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_ativo_intangivel());
  const auto composicao = _line_item_composition(p.abertura, p.fecho, rubricas_ativo_intangivel()[0].contas,
                                                 "Ativos Intangíveis, excluindo amortizações");
  return com_composicao("Ativo Intangível e Goodwill", registo, composicao, registo.comment + std::get<2>(composicao));
}

SecaoRevisao RevisaoAnalitica::_section_propriedades_investimento(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_propriedades_investimento());
  const auto composicao = _line_item_composition(p.abertura, p.fecho, rubricas_propriedades_investimento()[0].contas,
                                                 "Propriedades de Investimento, excluindo depreciações");
  return com_composicao("Propriedades de Investimento", registo, composicao,
                        registo.comment + std::get<2>(composicao));
}

SecaoRevisao RevisaoAnalitica::_section_inventarios(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_inventarios());
  const std::vector<std::string> sem_31(rubricas_inventarios()[0].contas.begin() + 1,
                                        rubricas_inventarios()[0].contas.end());
  const auto composicao = _line_item_composition(p.abertura, p.fecho, sem_31, "Inventários");
  const auto [inv_o, inv_c] = p.b("Inventários");
  const auto [cmv_o, cmv_c] = p.d("Custo das mercadorias vendidas e das matérias consumidas");
  const RacioRevisao dme = _racio("rácio da Duração Média de Existências", " dias", " dias", ou_zero(inv_o, -cmv_o) * 365,
                                  ou_zero(inv_c, -cmv_c) * 365);
  std::string comentario = registo.comment + std::get<2>(composicao);
  if (inv_o != 0.0 || inv_c != 0.0) comentario.append(PARAGRAFO).append(dme.frase);
  SecaoRevisao secao = com_composicao("Inventários e Ativos Biológicos", registo, composicao, std::move(comentario));
  secao.campos.insert(secao.campos.end() - 1, campo_racio("dme", dme));
  return secao;
}

SecaoRevisao RevisaoAnalitica::_section_contas_a_receber(const Periodos& p) const {
  const auto [cli_o, cli_c] = p.b("Clientes");
  const RacioRevisao pmr = _racio("Prazo Médio de Recebimento", " dias", " dias", ou_zero(cli_o * 365, p.vendas_abertura),
                                  ou_zero(cli_c * 365, p.vendas_fecho));
  return {"Contas a Receber", {campo_racio("pmr_ratio", pmr), {"comment", pmr.frase}}};
}

std::array<RacioRevisao, 4> RevisaoAnalitica::_calculate_financial_ratios(const Periodos& p) const {
  const auto [cp_o, cp_c] = p.b("Total do CAPITAL PRÓPRIO");
  const auto [ativo_o, ativo_c] = p.b("Total do ACTIVO");
  const auto [ac_o, ac_c] = p.b("Activo corrente");
  const auto [pc_o, pc_c] = p.b("Passivo corrente");
  const auto [inv_o, inv_c] = p.b("Inventários");
  const auto [cli_o, cli_c] = p.b("Clientes");
  const auto [forn_o, forn_c] = p.b("Fornecedores");
  const auto [c371_o, c371_c] = p.t("371");
  const auto [d24_o, d24_c] = p.t("D24");
  const auto [c24_o, c24_c] = p.t("C24");
  const double fm_o = ac_o + pc_o, fm_c = ac_c + pc_c;
  const double wc_o = (inv_o + c371_o + cli_o + d24_o) - (-forn_o - c24_o);
  const double wc_c = (inv_c + c371_c + cli_c + d24_c) - (-forn_c - c24_c);
  return {_racio("rácio de Autonomia Financeira", "%", "%", ou_zero(-cp_o * 100, ativo_o), ou_zero(-cp_c * 100, ativo_c)),
          _racio("Fundo de Maneio", " €", "€", fm_o, fm_c), _racio("Working Capital", " €", "€", wc_o, wc_c),
          _racio("valor da Tesouraria Líquida", " €", "€", fm_o - wc_o, fm_c - wc_c)};
}

SecaoRevisao RevisaoAnalitica::_section_capital_proprio(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_capital_proprio());
  const auto [af, fm, wc, tl] = _calculate_financial_ratios(p);
  std::string comentario = registo.comment;
  comentario.append(PARAGRAFO)
      .append(af.frase)
      .append(_autonomia_financeira_growth_narrative(af.abertura, af.fecho))
      .append(fm.frase)
      .append(_fundo_maneio_narrative(fm.fecho))
      .append(wc.frase)
      .append(_working_capital_narrative(wc.fecho))
      .append(tl.frase)
      .append(_tesouraria_liquida_narrative(tl.fecho));
  SecaoRevisao secao{"Capital Próprio", {}};
  campos_de_evolucao(secao, registo);
  secao.campos.push_back(campo_racio("autonomia_financeira_ratio", af));
  secao.campos.push_back(campo_racio("fundo_maneio_ratio", fm));
  secao.campos.push_back(campo_racio("working_capital_ratio", wc));
  secao.campos.push_back(campo_racio("tesouraria_liquida_ratio", tl));
  secao.campos.push_back({"comment", std::move(comentario)});
  return secao;
}

SecaoRevisao RevisaoAnalitica::_section_contas_a_pagar(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_contas_a_pagar());
  const auto [forn_o, forn_c] = p.b("Fornecedores");
  const auto [cmv_o, cmv_c] = p.d("Custo das mercadorias vendidas e das matérias consumidas");
  const auto [fse_o, fse_c] = p.d("Fornecimentos e serviços externos");
  const auto [ac_o, ac_c] = p.b("Activo corrente");
  const auto [pc_o, pc_c] = p.b("Passivo corrente");
  const auto [inv_o, inv_c] = p.b("Inventários");
  const auto [c371_o, c371_c] = p.t("371");
  const RacioRevisao pmp = _racio("Prazo Médio de Pagamento", " dias", " dias", ou_zero(-forn_o * 365, -(cmv_o + fse_o)),
                                  ou_zero(-forn_c * 365, -(cmv_c + fse_c)));
  const RacioRevisao lg =
      _racio("Rácio de Liquidez Geral", "", "", _safe_ratio(ac_o, -pc_o), _safe_ratio(ac_c, -pc_c));
  const RacioRevisao lr = _racio("Rácio de Liquidez Reduzida", "", "", _safe_ratio(ac_o - inv_o - c371_o, -pc_o),
                                 _safe_ratio(ac_c - inv_c - c371_c, -pc_c));
  std::string comentario = registo.comment;
  comentario.append(PARAGRAFO).append(pmp.frase).append(lg.frase).append(lr.frase);
  return {"Contas A Pagar",
          {campo_racio("pmp_ratio", pmp), campo_racio("liquidez_geral", lg), campo_racio("liquidez_reduzida", lr),
           {"comment", std::move(comentario)}}};
}

SecaoRevisao RevisaoAnalitica::_section_financiamentos_obtidos(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_financiamentos_obtidos());
  const auto [obtidos_o, obtidos_c] = p.d("Juros e rendimentos similares obtidos");
  const auto [suportados_o, suportados_c] = p.d("Juros e gastos similares suportados");
  const auto [passivo_o, passivo_c] = p.b("Total do PASSIVO");
  const double tmf_o = ou_zero(-(obtidos_o + suportados_o), -passivo_o);
  const double tmf_c = ou_zero(-(obtidos_c + suportados_c), -passivo_c);
  const RacioRevisao tmf = _racio("rácio da Taxa Média de Financiamento", "%", "%", tmf_o * 100, tmf_c * 100);
  const auto [rai_o, rai_c] = p.d("Resultado antes de impostos");
  const auto [ro_o, ro_c] = p.d("Resultado operacional (antes de gastos de financiamento e impostos)");
  const auto [cp_o, cp_c] = p.b("Total do CAPITAL PRÓPRIO");
  const auto [ativo_o, ativo_c] = p.b("Total do ACTIVO");
  const auto iaf = [](double rai, double cp, double ro, double ativo) {
    return ou_zero(ou_zero(rai, -cp), ou_zero(ro, ativo));
  };
  const RacioRevisao alavanca = _racio("Índice de Alavanca Financeira", "", "", iaf(rai_o, cp_o, ro_o, ativo_o),
                                       iaf(rai_c, cp_c, ro_c, ativo_c));
  std::string comentario = registo.comment;
  if (tmf_o != 0.0 || tmf_c != 0.0) comentario.append(PARAGRAFO).append(tmf.frase);
  comentario.append(alavanca.frase)
      .append(_iaf_level_narrative(alavanca.fecho))
      .append(_iaf_transition_narrative(alavanca.abertura, alavanca.fecho));
  SecaoRevisao secao{"Financiamentos Obtidos", {}};
  campos_de_evolucao(secao, registo);
  secao.campos.push_back(campo_racio("average_financing_rate", tmf));
  secao.campos.push_back(campo_racio("iaf", alavanca));
  secao.campos.push_back({"comment", std::move(comentario)});
  return secao;
}

SecaoRevisao RevisaoAnalitica::_section_gastos_operacionais(const Periodos& p) const {
  const RegistoSecao registo = _section_growth(p.abertura, p.fecho, rubricas_gastos_operacionais());
  const auto [cmv_o, cmv_c] = p.d("Custo das mercadorias vendidas e das matérias consumidas");
  const auto rbv = [](double vendas, double cmvmc) { return ou_zero((vendas - cmvmc) * 100, vendas); };
  const RacioRevisao racio = _racio("rácio da Rendibilidade Bruta das Vendas", "%", "%", rbv(p.vendas_abertura, -cmv_o),
                                    rbv(p.vendas_fecho, -cmv_c));
  SecaoRevisao secao{"Gastos Operacionais", {campo_racio("rbv_ratio", racio)}};
  campos_de_evolucao(secao, registo);
  secao.campos.push_back({"comment", registo.comment + racio.frase});
  return secao;
}

ResultadoRevisao RevisaoAnalitica::_rever(const Balancete* balancete_n, const Balancete* balancete_n_minus_1) const {
  const auto balancete_de = [](const Balancete* pronto, const std::optional<std::string>& saft, const char* periodo) {
    if (pronto != nullptr) return get_balancete_01(*pronto);
    if (!saft) throw std::invalid_argument(std::string("sem balancete nem SAF-T de ") + periodo);
    return get_balancete_01(*saft);
  };
  BalanceteSnc abertura = balancete_de(balancete_n_minus_1, saft_n_minus_1, "N-1");
  BalanceteSnc fecho = balancete_de(balancete_n, saft_n, "N");
  const Periodos p(std::move(abertura), std::move(fecho));
  ResultadoRevisao r;
  r.push_back(_section_ativo_fixo_tangivel(p));
  r.push_back(_section_ativo_intangivel(p));
  r.push_back(_section_propriedades_investimento(p));
  r.push_back(_section_simples(p, "Investimentos Financeiros", rubricas_investimentos_financeiros()));
  r.push_back(_section_inventarios(p));
  r.push_back(_section_contas_a_receber(p));
  r.push_back(_section_simples(p, "Caixa e Depósitos Bancários", rubricas_caixa()));
  r.push_back(_section_capital_proprio(p));
  r.push_back(_section_simples(p, "Provisões", rubricas_provisoes()));
  r.push_back(_section_contas_a_pagar(p));
  r.push_back(_section_financiamentos_obtidos(p));
  r.push_back(_section_simples(p, "Diferimentos", rubricas_diferimentos()));
  r.push_back(_section_simples(p, "Rendimentos", rubricas_rendimentos()));
  r.push_back(_section_gastos_operacionais(p));
  r.push_back(_section_simples(p, "Impostos Diferidos", rubricas_impostos_diferidos()));
  return r;
}

ResultadoRevisao RevisaoAnalitica::perform_analytical_review(const Balancete* balancete_n,
                                                             const Balancete* balancete_n_minus_1) const {
  try {
    return _rever(balancete_n, balancete_n_minus_1);
  } catch (...) {
    std::throw_with_nested(std::runtime_error(std::string(MENSAGEM_FALHA)));
  }
}

}  // namespace corvalis
