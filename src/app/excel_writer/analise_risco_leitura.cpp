#include "app/excel_writer/analise_risco_leitura.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "app/erros.hpp"
#include "app/numeros.hpp"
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

bool comeca_por(std::string_view conta, std::initializer_list<std::string_view> prefixos) noexcept {
  return std::any_of(prefixos.begin(), prefixos.end(), [&](std::string_view p) { return conta.starts_with(p); });
}

bool dentro(const year_month_day& data, const PeriodoFiscal& periodo) noexcept {
  return sys_days(data) >= sys_days(periodo.inicio) && sys_days(data) <= sys_days(periodo.fim);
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
  Passagem(const PeriodoFiscal& periodo, LeituraPeriodo& leitura, double trivialidade)
      : _periodo(periodo), _l(leitura), _limite(centimos(trivialidade)) {}

  void linha(const RegistoDiario& r) {
    const std::string_view id = parsing::trim(r.TransactionID);
    if (id.empty()) return;
    ++_l.linhas;
    const std::size_t preparador = _preparador(parsing::trim(r.SourceID));
    const std::string_view conta = parsing::trim(r.Account);
    const std::optional<year_month_day> data = data_iso(r.Date);
    if (!_em_curso || id != _transacao) _nova_transacao(id, preparador, data, r);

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
    _linha_de_teste(r, conta, data);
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

  void _nova_transacao(std::string_view id, std::size_t preparador, const std::optional<year_month_day>& data,
                       const RegistoDiario& r) {
    if (_em_curso) _fechar_transacao();
    _em_curso = true;
    _transacao.assign(id);
    // Counted once in the file, for the preparer of its first line.
    if (_vistas.insert(_transacao).second) ++_l.por_preparador[preparador].transacoes;
    _mes = data ? std::optional<unsigned>(static_cast<unsigned>(data->month())) : std::nullopt;
    _data_sistema.reset();
    _tem_caixa = _tem_gasto = _tem_rendimento = false;
    _linhas.clear();
    _t = {};
    _t.data = data;
    _t.documento = data_iso(r.TransactionDate);
    _t.descricao.assign(parsing::trim(r.Description));
    _contas.clear();
    _redondas.clear();
  }

  // The margin's monthly sums, and what the transaction tests need of the line.
  void _linha_de_teste(const RegistoDiario& r, std::string_view conta, const std::optional<year_month_day>& data) {
    const std::int64_t debito = centimos(r.Debit), credito = centimos(r.Credit);
    SeriesMargem& s = _l.margem;
    std::array<std::int64_t, 12>* serie = nullptr;
    std::int64_t valor = debito - credito;
    if (e_venda(conta)) {
      serie = &s.vendas;
      valor = credito - debito;
    } else if (conta.starts_with("61")) {
      serie = &s.custo_61;
    } else if (comeca_por(conta, {"31", "38"})) {
      serie = &s.compras;
    } else if (comeca_por(conta, {"32", "33", "37"})) {
      serie = &s.movimento;
    }
    if (serie != nullptr) {
      // By the document's month; a document dated outside the period by the posting's.
      std::optional<year_month_day> documento = data_iso(r.TransactionDate);
      if (documento && !dentro(*documento, _periodo)) documento = data;
      if (documento) (*serie)[static_cast<unsigned>(documento->month()) - 1] += valor;
    }

    Transacao& t = _t;
    t.debitos += debito;
    if (e_venda(conta)) {
      t.vendas = true;
      t.credito_vendas += credito;
    } else if (conta.starts_with("21")) {
      t.clientes = true;
      t.debito_clientes += debito;
      t.credito_clientes += credito;
    } else if (comeca_por(conta, {"11", "12"})) {
      t.caixa = true;
      t.debito_caixa += debito;
    }
    if (debito != 0 && !t.descricao_debito) {
      t.descricao_debito = std::string(parsing::trim(r.Description));
      t.data_debito = data;
    }
    for (const std::int64_t montante : {debito, credito}) {
      if (const auto tipo = tipo_redondo(montante, _limite)) {
        ++_l.redondos.linhas[*tipo];
        t.tipos.set(*tipo);
      }
    }
    const std::uint32_t inicio = static_cast<std::uint32_t>(_contas.size());
    _contas.append(conta);
    _redondas.push_back({inicio, static_cast<std::uint32_t>(conta.size()), debito != 0 ? debito : credito, debito != 0});
  }

  void _fechar_transacao() {
    _testes();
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

  // The transaction tests, on the figures of the transaction in hand.
  void _testes() {
    const Transacao& t = _t;
    TextosCompactos& textos = _l.textos;
    const auto id = [&] { return textos.guardar(_transacao); };
    const auto descricao = [&] { return textos.guardar(t.descricao); };

    if (t.vendas) {
      ComparacaoDatas& c = _l.comparacao;
      ++c.vendas;
      if (!_data_sistema) ++c.sem_data_sistema;
      if (t.debitos > _limite && t.data) {
        const sys_days lancamento{*t.data};
        const auto longe = [&](const year_month_day& outra, std::vector<LinhaComparacaoDatas>& tabela) {
          const std::int64_t dias = (lancamento - sys_days(outra)).count();
          if (dias > DIAS_LIMITE_COMPARACAO_DATAS || dias < -DIAS_LIMITE_COMPARACAO_DATAS) {
            tabela.push_back({id(), descricao(), outra, *t.data, dias, t.debitos});
          }
        };
        if (t.documento) longe(*t.documento, c.documento);
        if (_data_sistema) longe(*_data_sistema, c.sistema);
      }
    }

    if (t.tipos.any()) {
      NumerosRedondos& n = _l.redondos;
      TransacaoRedonda assinalada{id(), {}, {}, static_cast<std::uint32_t>(n.linhas_assinaladas.size()),
                                  static_cast<std::uint32_t>(_redondas.size())};
      // Debit lines first, each group in the order its lines came.
      const bool com_debito = t.descricao_debito.has_value();
      assinalada.descricao = textos.guardar(com_debito ? *t.descricao_debito : t.descricao);
      assinalada.data = com_debito ? t.data_debito : t.data;
      for (const bool debito : {true, false}) {
        for (const LinhaEmCurso& l : _redondas) {
          if (l.debito != debito) continue;
          n.linhas_assinaladas.push_back({textos.guardar(std::string_view(_contas).substr(l.conta, l.tamanho)), l.valor, l.debito});
        }
      }
      n.assinaladas.push_back(assinalada);
      for (std::size_t k = 0; k < TIPOS_REDONDOS; ++k) {
        if (!t.tipos.test(k)) continue;
        ++n.transacoes[k];
        n.valor[k] += t.debitos;
      }
    }

    RelacaoClientesVendasBancos& r = _l.relacao;
    r.debito_clientes += t.debito_clientes;
    r.credito_vendas += t.credito_vendas;
    if (t.vendas && !t.clientes && t.credito_vendas > _limite) {
      r.vendas_sem_clientes.push_back({id(), descricao(), t.documento, t.credito_vendas});
    }
    const std::int64_t reconhecido = std::min(t.credito_clientes, t.debito_caixa);
    r.credito_clientes_reconhecido += reconhecido;
    r.credito_clientes_nao_reconhecido += t.credito_clientes - reconhecido;
    if (!t.caixa && t.credito_clientes > _limite) {
      r.clientes_sem_caixa.push_back({id(), descricao(), t.documento, t.credito_clientes});
    }

    if (t.vendas && t.data && t.debitos > _limite) {
      const unsigned mes = static_cast<unsigned>(t.data->month());
      if (const auto posicao = posicao_dia_cutoff(static_cast<unsigned>(t.data->day()), mes)) {
        (mes == 12 ? _l.cutoff.dezembro : _l.cutoff.janeiro).push_back({id(), descricao(), t.debitos, *posicao});
      }
    }
  }

  const PeriodoFiscal& _periodo;
  LeituraPeriodo& _l;
  const std::int64_t _limite;  // the threshold in cents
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
  // Its first line's dates and description, its sums in cents and the kinds of round amount it has.
  struct Transacao {
    std::optional<year_month_day> data, documento;
    std::string descricao;
    std::optional<std::string> descricao_debito;  // of its first debit line
    std::optional<year_month_day> data_debito;
    bool vendas = false, clientes = false, caixa = false;
    std::int64_t debitos = 0, credito_vendas = 0, debito_clientes = 0, credito_clientes = 0, debito_caixa = 0;
    std::bitset<TIPOS_REDONDOS> tipos;
  } _t;
  // Its lines' accounts (in one buffer) and amounts, for the round-number listing.
  struct LinhaEmCurso {
    std::uint32_t conta = 0, tamanho = 0;
    std::int64_t valor = 0;
    bool debito = false;
  };
  std::string _contas;
  std::vector<LinhaEmCurso> _redondas;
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

Texto TextosCompactos::guardar(std::string_view texto) {
  const Texto t{_bytes.size(), static_cast<std::uint32_t>(std::min<std::size_t>(texto.size(), UINT32_MAX))};
  _bytes.append(texto.substr(0, t.tamanho));
  return t;
}

std::optional<std::size_t> tipo_redondo(std::int64_t valor, std::int64_t limite) noexcept {
  if (valor <= limite) return std::nullopt;
  const std::int64_t euros = valor / 100;  // cents dropped
  switch (euros % 1000) {
    // A whole part under 1000 is no round thousand, whatever the threshold.
    case 0: return euros >= 1000 ? std::optional<std::size_t>(0) : std::nullopt;
    case 500: return 1;
    case 999: return 2;
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> posicao_dia_cutoff(unsigned dia, unsigned mes) noexcept {
  if (mes == 12 && dia >= 21 && dia <= 31) return static_cast<std::uint8_t>(dia - 21);
  if (mes == 1 && dia >= 1 && dia <= 10) return static_cast<std::uint8_t>(dia + 10);
  return std::nullopt;
}

namespace {

// Purchases without any inventory movement, the month `fora` (if any) left out of the movement.
bool sem_movimento_inventario(const SeriesMargem& s, std::optional<std::size_t> fora) noexcept {
  const bool compras = std::any_of(s.compras.begin(), s.compras.end(), [](std::int64_t v) { return v != 0; });
  for (std::size_t m = 0; m < 12; ++m) {
    if (m != fora && s.movimento[m] != 0) return false;
  }
  return compras;
}

}  // namespace

MargemBrutaMensal margem_bruta_mensal(const SeriesMargem& s) noexcept {
  std::array<std::int64_t, 12> estimativa{}, custo{};
  std::vector<std::size_t> meses_61;
  for (std::size_t m = 0; m < 12; ++m) {
    estimativa[m] = s.compras[m] - s.movimento[m];
    if (s.custo_61[m] != 0) meses_61.push_back(m);
  }
  MargemBrutaMensal r;
  custo = estimativa;
  if (meses_61.size() >= 2) {
    // Permanent inventory.
    for (std::size_t m = 0; m < 12; ++m) {
      if (s.custo_61[m] != 0) custo[m] = s.custo_61[m];
    }
  } else if (meses_61.size() == 1) {
    // Intermittent, the closing entry posted in one month: the year's cost less the other months'.
    const std::size_t fecho = meses_61.front();
    std::int64_t outros = 0;
    for (std::size_t m = 0; m < 12; ++m) {
      if (m != fecho) outros += estimativa[m];
    }
    custo[fecho] = s.custo_61[fecho] - outros;
    r.usa_inventario_intermitente_sem_movimento = sem_movimento_inventario(s, fecho);
  } else {
    r.usa_inventario_intermitente_sem_movimento = sem_movimento_inventario(s, std::nullopt);
  }
  for (std::size_t m = 0; m < 12; ++m) {
    if (s.vendas[m] != 0) r.margens[m] = static_cast<double>(s.vendas[m] - custo[m]) / static_cast<double>(s.vendas[m]);
  }
  return r;
}

std::size_t LeituraPeriodo::preparadores_da_conta(std::size_t conta) const noexcept {
  return static_cast<std::size_t>(std::count_if(por_preparador.begin(), por_preparador.end(),
                                                [&](const ContagensPreparador& p) { return p.contas.test(conta); }));
}

LeituraPeriodo ler_periodo(const std::string& saft, const PeriodoFiscal& periodo, double trivialidade) {
  LeituraPeriodo leitura;
  Passagem passagem(periodo, leitura, trivialidade);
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
