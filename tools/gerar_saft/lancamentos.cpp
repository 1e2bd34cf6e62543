/*
 * Draws one journal's transactions from a seeded random stream, so a second run with the same
 * seed, context and budget yields the same entries. proxima resets a reused Transacao, numbers it
 * and dates it in proportion to the budget already spent. It then hands the transaction to the
 * journal's template for exactly the line count _numero_linhas chose, may swap in a formula-like
 * description, and shuffles the lines. Every draw comes from the one _aleatorio in a fixed order,
 * so adding, removing or reordering a draw anywhere changes every later transaction of that
 * journal. _usadas counts lines spent; it both ends the journal and spreads its dates over the
 * year.
 */
#include "lancamentos.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

#include "terceiros.hpp"

namespace {

// Line counts 2..8 of an ordinary transaction, in thousandths: short entries dominate.
constexpr std::array<int, 7> PESOS_LINHAS = {300, 250, 150, 100, 80, 60, 60};

// Benford's law for the first digit, cumulative, in thousandths.
constexpr std::array<int, 9> BENFORD = {301, 477, 602, 699, 778, 845, 903, 954, 1000};

// Descriptions a spreadsheet would take for formulas if they were written carelessly.
constexpr std::array<const char*, 5> DESCRICOES_FORMULA = {
    "=SOMA(A1:A3) lançamento", "=HOJE() regularização de datas", "=A1*2 correção manual",
    "+351 chamadas internacionais", "-5% desconto comercial"};

}  // namespace

// Indexes by the enum's declared order, so these eight IDs must stay in the order of Diario; the
// same holds for the names below.
const char* id_diario(Diario diario) {
  static constexpr const char* IDS[] = {"VND", "CMP", "BCO", "CXA", "PES", "DIV", "ANL", "APR"};
  return IDS[static_cast<int>(diario)];
}

const char* descricao_diario(Diario diario) {
  static constexpr const char* NOMES[] = {"Vendas", "Compras", "Bancos", "Caixa", "Pessoal",
                                          "Operações diversas", "Contabilidade analítica",
                                          "Apuramento de resultados"};
  return NOMES[static_cast<int>(diario)];
}

// Reuses a slot left by an earlier transaction when there is one. Only the description and
// document are cleared, so callers must set account, side and amount on every line, as _linha and
// the closing's lambda do.
Linha& Transacao::nova_linha() {
  if (_usadas == _linhas.size()) _linhas.emplace_back();
  Linha& l = _linhas[_usadas++];
  l.descricao.clear();
  l.documento.clear();
  return l;
}

// Sets _usadas to zero without shrinking _linhas, so the Linha strings keep their capacity across
// transactions. The invoice type is emptied, so only a transaction that went through
// _sortear_fatura carries a sales document.
void Transacao::limpar() {
  _usadas = 0;
  tipo = 'N';
  cliente = fornecedor = -1;
  descricao.clear();
  fatura.tipo.clear();
  fatura.referencia.clear();
  fatura.itens.clear();
}

GeradorDiario::GeradorDiario(Diario diario, const Contexto& contexto, std::uint64_t semente, std::int64_t orcamento)
    : _diario(diario), _contexto(contexto), _aleatorio(semente), _orcamento(orcamento) {}

// Dates are drawn before the template runs because the bank, payroll and cost-accounting templates
// read data_lancamento.mes. When the previous result is non-zero, the first transaction of the
// miscellaneous journal is the result application, and its two or three lines bypass
// _numero_linhas.
bool GeradorDiario::proxima(Transacao& t) {
  if (_usadas >= _orcamento) return false;
  t.limpar();
  t.diario = _diario;
  t.numero = ++_numero;
  t.utilizador = static_cast<int>(_aleatorio.indice(quantos_utilizadores(_contexto.utilizadores)));
  _datas(t);
  if (_diario == Diario::diversos && _numero == 1 && _contexto.resultado_anterior != 0) {
    _aplicacao_resultado(t);
  } else {
    const int n = _numero_linhas();
    switch (_diario) {
      case Diario::vendas: _venda(t, n); break;
      case Diario::compras: _compra(t, n); break;
      case Diario::bancos: _banco(t, n); break;
      case Diario::caixa: _caixa(t, n); break;
      case Diario::pessoal: _pessoal(t, n); break;
      case Diario::diversos: _diversos(t, n); break;
      case Diario::analitica: _analitica(t, n); break;
      case Diario::apuramento: throw std::logic_error("o apuramento não se sorteia");
    }
    // Templates must emit exactly n lines. Otherwise the budget could overshoot or leave a lone
    // line at the end, and the replayed totals would drift.
    if (static_cast<int>(t.linhas().size()) != n) throw std::logic_error("modelo de lançamento com linhas a mais ou a menos");
  }
  _usadas += static_cast<std::int64_t>(t.linhas().size());
  if (_diario != Diario::analitica) {
    // Cost-accounting entries are left as drawn. For the others, the formula-like text replaces
    // both the transaction's description and its first line's description, before the shuffle
    // moves that line.
    if (_aleatorio.chance(12)) {
      t.descricao = DESCRICOES_FORMULA[_aleatorio.indice(DESCRICOES_FORMULA.size())];
      t.linhas()[0].descricao = t.descricao;
    }
    _baralhar(t);
  }
  return true;
}

// PESOS_LINHAS sums to 1000 and is consumed by subtraction: a draw of 600 passes 300 (n becomes
// 3), then 250 (n becomes 4), leaving 50 below 150, so n is 4. With eight or fewer lines left, all
// of them go into this transaction. A draw that would leave exactly one line is cut by one: with 9
// left, 8 becomes 7, leaving 2. Cost accounting draws 1 to 4 lines and takes the whole remainder
// once it is 4 or less.
int GeradorDiario::_numero_linhas() {
  const std::int64_t resto = _orcamento - _usadas;
  if (_diario == Diario::analitica) return static_cast<int>(resto <= 4 ? resto : _aleatorio.entre(1, 4));
  if (resto <= 8) return static_cast<int>(resto);
  int sorteio = static_cast<int>(_aleatorio.entre(0, 999));
  int n = 2;
  while (sorteio >= PESOS_LINHAS[static_cast<std::size_t>(n - 2)]) sorteio -= PESOS_LINHAS[static_cast<std::size_t>(n++ - 2)];
  // Never leave a single line for the journal's last transaction.
  if (resto - n == 1) --n;
  return n;
}

// The document date advances linearly with the share of the budget spent: with a budget of 1000,
// 500 lines used and 365 days, dia is 182 days after 1 January. Weekday values 5 and 6 move one
// day back and one day forward unless chance(30) keeps them. The clamps keep the nudged day inside
// the year, and the posting date, sometimes later by up to twelve days, never passes 31 December.
void GeradorDiario::_datas(Transacao& t) {
  const std::int64_t inicio = dias_desde_epoca({_contexto.ano, 1, 1});
  const std::int64_t fim = dias_desde_epoca({_contexto.ano, 12, 31});
  const std::int64_t dias = fim - inicio + 1;
  std::int64_t dia = inicio + _usadas * dias / (_orcamento > 0 ? _orcamento : 1);
  // Few entries fall on a weekend; those that do are worth an auditor's look.
  const int semana = dia_da_semana(dia);
  if (semana >= 5 && !_aleatorio.chance(30)) dia += semana == 5 ? -1 : 1;
  if (dia < inicio) dia = inicio + 2;
  if (dia > fim) dia = fim - 2;
  t.data_documento = data_de_dias(dia);
  std::int64_t lancamento = dia;
  if (_aleatorio.chance(250)) lancamento += _aleatorio.entre(1, 12);
  t.data_lancamento = data_de_dias(lancamento > fim ? fim : lancamento);
  // One branch times entries from 20:00 to the last second of the day, the other from 08:00 to
  // 19:00.
  t.segundos = static_cast<int>(_aleatorio.chance(20) ? _aleatorio.entre(20 * 3600, 86399)
                                                      : _aleatorio.entre(8 * 3600, 19 * 3600));
}

// Amounts are in cents. The digit count is drawn first. The leading digit follows the cumulative
// Benford table: a draw of 350 passes 301 but not 477, giving 2. The remaining digits are uniform.
// With five digits, 34567 may be rounded to 34500, which is whole euros; with six or more digits
// the value can instead drop to a multiple of 10000 cents.
std::int64_t GeradorDiario::_valor(int digitos_min, int digitos_max) {
  const auto digitos = _aleatorio.entre(digitos_min, digitos_max);
  const auto sorteio = _aleatorio.entre(0, 999);
  std::int64_t valor = 1;
  while (sorteio >= BENFORD[static_cast<std::size_t>(valor - 1)]) ++valor;
  for (int k = 1; k < digitos; ++k) valor = valor * 10 + _aleatorio.entre(0, 9);
  // Some amounts are round: whole euros, now and then whole hundreds.
  if (digitos >= 4 && _aleatorio.chance(40)) valor -= valor % (digitos >= 6 && _aleatorio.chance(300) ? 10000 : 100);
  return valor;
}

// Splits total into partes amounts that sum to it exactly. Each part starts at 1, base = total -
// partes is shared by weights drawn per part, and the integer-division leftover goes to the first
// part. Total 100 in three parts weighted 10, 20 and 30 gives 18, 33 and 49. The weight array
// holds at most eight parts.
void GeradorDiario::_dividir(std::int64_t total, int partes, std::vector<std::int64_t>& saida) {
  saida.assign(static_cast<std::size_t>(partes), 1);
  if (partes <= 0) return;
  std::array<std::int64_t, 8> pesos{};
  std::int64_t soma = 0;
  for (int k = 0; k < partes; ++k) soma += pesos[static_cast<std::size_t>(k)] = _aleatorio.entre(1, 100);
  const std::int64_t base = total - partes;
  std::int64_t usado = 0;
  for (int k = 0; k < partes; ++k) {
    const std::int64_t parte = base * pesos[static_cast<std::size_t>(k)] / soma;
    saida[static_cast<std::size_t>(k)] += parte;
    usado += parte;
  }
  saida[0] += base - usado;
}

// The line takes _documento, which each template sets before adding lines. When chance(80) comes
// up, the document stays as nova_linha left it, empty.
Linha& GeradorDiario::_linha(Transacao& t, int conta, bool debito, std::int64_t centimos, std::string_view descricao) {
  Linha& l = t.nova_linha();
  l.conta = conta;
  l.debito = debito;
  l.centimos = centimos;
  l.descricao = descricao;
  // Some packages leave SourceDocumentID out of part of their lines.
  if (!_aleatorio.chance(80)) l.documento = _documento;
  return l;
}

// Fisher–Yates shuffle over the used lines only, so the counterpart line's position varies from
// entry to entry.
void GeradorDiario::_baralhar(Transacao& t) {
  auto linhas = t.linhas();
  for (std::size_t i = linhas.size(); i > 1; --i) std::swap(linhas[i - 1], linhas[_aleatorio.indice(i)]);
}
