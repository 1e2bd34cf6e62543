#include "app/excel_writer/analise_risco_leitura.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "app/erros.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "parsing/text.hpp"

namespace corvalis {

using namespace std::chrono;

namespace {

// The prefixes by their first two digits, so a line looks at one or two candidates only.
struct IndicePrefixos {
  std::array<std::vector<std::uint8_t>, 100> por_dois_digitos;
  IndicePrefixos() {
    for (std::size_t i = 0; i < CONTAS_ANALISADAS.size(); ++i) {
      const std::string_view p = CONTAS_ANALISADAS[i];
      por_dois_digitos[static_cast<std::size_t>((p[0] - '0') * 10 + (p[1] - '0'))].push_back(static_cast<std::uint8_t>(i));
    }
  }
};

bool digito(char c) noexcept { return c >= '0' && c <= '9'; }

unsigned numero(std::string_view texto) noexcept {
  unsigned n = 0;
  for (char c : texto) n = n * 10 + static_cast<unsigned>(c - '0');
  return n;
}

bool e_venda(std::string_view conta) noexcept {
  return std::any_of(CONTAS_VENDAS.begin(), CONTAS_VENDAS.end(), [&](std::string_view p) { return conta.starts_with(p); });
}

// Where a line's amount goes in the cash tables.
enum class Natureza : std::uint8_t { caixa, gasto, rendimento, outra };

Natureza natureza(std::string_view conta) noexcept {
  if (conta.starts_with("11")) return Natureza::caixa;
  if (conta.starts_with('6')) return Natureza::gasto;
  if (conta.starts_with('7')) return Natureza::rendimento;
  return Natureza::outra;
}

// Heterogeneous lookup of preparers by the reader's views.
struct HashTexto {
  using is_transparent = void;
  std::size_t operator()(std::string_view t) const noexcept { return std::hash<std::string_view>{}(t); }
};

// One period's pass: lines go in one by one, each transaction's figures are settled when the next
// one starts.
class Passagem {
 public:
  Passagem(const PeriodoFiscal& periodo, LeituraPeriodo& leitura) : _periodo(periodo), _l(leitura) {}

  void linha(const RegistoDiario& r) {
    const std::string_view id = parsing::trim(r.TransactionID);
    if (id.empty()) return;
    ++_l.linhas;
    const std::size_t preparador = _preparador(parsing::trim(r.SourceID));
    const std::string_view conta = parsing::trim(r.Account);
    const std::optional<year_month_day> data = data_iso(r.Date);
    if (!_em_curso || id != _transacao) _nova_transacao(id, preparador, data);

    if (const auto i = conta_analisada(conta)) {
      ContagensPreparador& c = _l.por_preparador[preparador];
      c.contas.set(*i);
      if (data) ++c.linhas[*i][static_cast<unsigned>(data->month()) - 1];
      ContaAnaliseContas& total = _l.contas[*i];
      ++total.linhas;
      total.debito += r.Debit;
      total.credito += r.Credit;
    }
    if (e_venda(conta)) {
      if (const auto documento = data_iso(r.TransactionDate)) _l.vendas.somar(*documento, r.Credit - r.Debit, _periodo);
    }
    if (const auto sistema = data_hora_iso(r.SystemEntryDate)) {
      if (!_data_sistema || *sistema > *_data_sistema) _data_sistema = sistema;
    }
    const Natureza n = natureza(conta);
    _tem_caixa |= n == Natureza::caixa;
    _tem_gasto |= n == Natureza::gasto;
    _tem_rendimento |= n == Natureza::rendimento;
    _linhas.push_back({n, r.Debit - r.Credit});
  }

  void fim() {
    if (_em_curso) _fechar_transacao();
  }

 private:
  std::size_t _preparador(std::string_view source_id) {
    if (_ultimo && _l.preparadores[*_ultimo] == source_id) return *_ultimo;
    auto it = _indices.find(source_id);
    if (it == _indices.end()) {
      _l.preparadores.emplace_back(source_id);
      _l.por_preparador.emplace_back();
      it = _indices.emplace(std::string(source_id), _l.preparadores.size() - 1).first;
    }
    _ultimo = it->second;
    return it->second;
  }

  void _nova_transacao(std::string_view id, std::size_t preparador, const std::optional<year_month_day>& data) {
    if (_em_curso) _fechar_transacao();
    _em_curso = true;
    _transacao.assign(id);
    // Counted once in the file, for the preparer of its first line.
    if (_vistas.insert(_transacao).second) ++_l.por_preparador[preparador].transacoes;
    _mes = data ? std::optional<unsigned>(static_cast<unsigned>(data->month())) : std::nullopt;
    _data_sistema.reset();
    _tem_caixa = _tem_gasto = _tem_rendimento = false;
    _linhas.clear();
  }

  void _fechar_transacao() {
    if (_data_sistema) _l.lancamentos.somar(*_data_sistema, 1, _periodo);
    if (!_mes || !_tem_caixa) return;
    const std::size_t m = *_mes - 1;
    MovimentosCaixa& c = _l.caixa;
    for (const auto& [n, saldo] : _linhas) {
      if (_tem_rendimento) {
        (n == Natureza::caixa ? c.caixa_rendimentos : n == Natureza::rendimento ? c.rendimentos : c.outros_rendimentos)[m] += saldo;
      }
      if (_tem_gasto) {
        (n == Natureza::caixa ? c.caixa_despesas : n == Natureza::gasto ? c.despesas : c.outros_despesas)[m] += saldo;
      }
    }
  }

  const PeriodoFiscal& _periodo;
  LeituraPeriodo& _l;
  std::unordered_map<std::string, std::size_t, HashTexto, std::equal_to<>> _indices;
  std::optional<std::size_t> _ultimo;
  std::unordered_set<std::string> _vistas;

  // The transaction in hand.
  bool _em_curso = false;
  std::string _transacao;
  std::optional<unsigned> _mes;
  std::optional<year_month_day> _data_sistema;
  bool _tem_caixa = false, _tem_gasto = false, _tem_rendimento = false;
  std::vector<std::pair<Natureza, double>> _linhas;
};

}  // namespace

std::optional<std::size_t> conta_analisada(std::string_view conta) noexcept {
  static const IndicePrefixos indice;
  if (conta.size() < 2 || !digito(conta[0]) || !digito(conta[1])) return std::nullopt;
  for (std::uint8_t i : indice.por_dois_digitos[static_cast<std::size_t>((conta[0] - '0') * 10 + (conta[1] - '0'))]) {
    if (conta.starts_with(CONTAS_ANALISADAS[i])) return i;
  }
  return std::nullopt;
}

std::optional<year_month_day> data_iso(std::string_view texto) noexcept {
  texto = parsing::trim(texto);
  if (texto.size() != 10 || texto[4] != '-' || texto[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!digito(texto[i])) return std::nullopt;
  }
  const year_month_day data{year(static_cast<int>(numero(texto.substr(0, 4)))), month(numero(texto.substr(5, 2))),
                            day(numero(texto.substr(8, 2)))};
  if (!data.ok()) return std::nullopt;
  return data;
}

std::optional<year_month_day> data_hora_iso(std::string_view texto) noexcept {
  texto = parsing::trim(texto);
  if (texto.size() < 19 || texto[10] != 'T' || texto[13] != ':' || texto[16] != ':') return std::nullopt;
  for (std::size_t i : {11, 12, 14, 15, 17, 18}) {
    if (!digito(texto[i])) return std::nullopt;
  }
  if (numero(texto.substr(11, 2)) > 23 || numero(texto.substr(14, 2)) > 59 || numero(texto.substr(17, 2)) > 60) {
    return std::nullopt;
  }
  // Fractions of a second and a zone may follow.
  const std::string_view resto = texto.substr(19);
  if (!resto.empty() && resto[0] != '.' && resto[0] != 'Z' && resto[0] != '+' && resto[0] != '-') return std::nullopt;
  return data_iso(texto.substr(0, 10));
}

std::optional<year_month_day> PeriodoFiscal::data_da_celula(unsigned dia, unsigned mes) const noexcept {
  for (year y = inicio.year(); y <= fim.year(); ++y) {
    const year_month_day data{y, month(mes), day(dia)};
    if (data.ok() && sys_days(data) >= sys_days(inicio) && sys_days(data) <= sys_days(fim)) return data;
  }
  return std::nullopt;
}

PeriodoFiscal ler_periodo_fiscal(const std::string& saft) {
  const auto cabecalho = read_saft_header(saft);
  const auto campo = [&](const char* nome) {
    const auto it = cabecalho.find(nome);
    return it != cabecalho.end() && it->second ? std::string(parsing::trim(*it->second)) : std::string();
  };
  const std::string texto_ano = campo("FiscalYear");
  const std::optional<int> ano = parsing::parse_whole<int>(texto_ano);
  if (!ano || *ano < 1 || *ano > 9999) {
    throw ErroDeDados("SAF-T '" + saft + "': o exercício do cabeçalho (FiscalYear='" + texto_ano +
                      "') não é um ano - a análise de risco não foi feita.");
  }
  PeriodoFiscal periodo;
  periodo.ano = *ano;
  periodo.inicio = year_month_day{year(*ano), January, day(1)};
  periodo.fim = year_month_day{year(*ano), December, day(31)};
  const auto inicio = data_iso(campo("StartDate"));
  const auto fim = data_iso(campo("EndDate"));
  if (inicio && fim && sys_days(*inicio) <= sys_days(*fim)) {
    periodo.inicio = *inicio;
    periodo.fim = *fim;
  }
  return periodo;
}

void GrelhaDiaMes::somar(year_month_day data, double valor, const PeriodoFiscal& periodo) noexcept {
  if (sys_days(data) < sys_days(periodo.inicio)) {
    antes += valor;
  } else if (sys_days(data) > sys_days(periodo.fim)) {
    depois += valor;
  } else {
    valores[static_cast<unsigned>(data.day()) - 1][static_cast<unsigned>(data.month()) - 1] += valor;
  }
}

std::size_t LeituraPeriodo::preparadores_da_conta(std::size_t conta) const noexcept {
  return static_cast<std::size_t>(std::count_if(por_preparador.begin(), por_preparador.end(),
                                                [&](const ContagensPreparador& p) { return p.contas.test(conta); }));
}

LeituraPeriodo ler_periodo(const std::string& saft, const PeriodoFiscal& periodo) {
  LeituraPeriodo leitura;
  Passagem passagem(periodo, leitura);
  for (const RegistoDiario& r : get_journal_entries(saft)) passagem.linha(r);
  passagem.fim();
  return leitura;
}

double creditos_de_vendas(const std::string& saft) {
  double total = 0;
  const std::vector<std::string> vendas(CONTAS_VENDAS.begin(), CONTAS_VENDAS.end());
  for (const RegistoDiario& r : get_journal_entries(saft, vendas)) {
    if (!parsing::trim(r.TransactionID).empty()) total += r.Credit;
  }
  return total;
}

}  // namespace corvalis
