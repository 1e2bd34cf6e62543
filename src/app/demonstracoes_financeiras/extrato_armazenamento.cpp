// How a ledger is held: each line a record of 32 bytes (the amount and six numbers), every text
// once in a TabelaTextos, the records in fixed blocks (growing never copies them, so a million
// lines never need twice their room), and an index by account built once at the end.

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "app/codigos_conta.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"

namespace corvalis {

namespace {

constexpr std::int32_t SEM_DATA = std::numeric_limits<std::int32_t>::min();
constexpr std::size_t BITS_BLOCO = 15;
constexpr std::size_t LINHAS_POR_BLOCO = std::size_t{1} << BITS_BLOCO;

// One line. An account and its name travel together: a ledger has few such pairs.
struct Registo {
  double saldo;
  std::uint32_t par;  // (account, account name)
  std::uint32_t descricao;
  std::uint32_t documento;
  std::uint32_t movimento;
  std::uint32_t diario;
  std::int32_t dia;  // days since 1970-01-01, SEM_DATA when absent
};
static_assert(sizeof(Registo) == 32);

std::int32_t dia_de(const std::optional<Data>& data) noexcept {
  if (!data) return SEM_DATA;
  return static_cast<std::int32_t>(std::chrono::sys_days(*data).time_since_epoch().count());
}

std::optional<Data> data_de(std::int32_t dia) noexcept {
  if (dia == SEM_DATA) return std::nullopt;
  return Data(std::chrono::sys_days(std::chrono::days(dia)));
}

}  // namespace

struct Extrato::Dados {
  TabelaTextos textos;
  std::vector<std::unique_ptr<Registo[]>> blocos;
  std::size_t quantidade = 0;
  std::int32_t ultimo_dia = SEM_DATA;

  struct Par {
    std::uint32_t conta;
    std::uint32_t nome;
  };
  std::vector<Par> pares;

  // The index: accounts in text order; the lines of the k-th are linhas_por_conta[inicio[k],
  // inicio[k + 1]), in ledger order, so the accounts under a prefix own one contiguous run.
  std::vector<std::uint32_t> contas;  // text numbers
  std::vector<std::uint32_t> inicio;
  std::vector<std::uint32_t> linhas_por_conta;

  const Registo& registo(std::size_t i) const noexcept { return blocos[i >> BITS_BLOCO][i & (LINHAS_POR_BLOCO - 1)]; }

  void indexar();
};

void Extrato::Dados::indexar() {
  std::vector<std::uint32_t> codigos;
  codigos.reserve(pares.size());
  for (const Par& par : pares) codigos.push_back(par.conta);
  std::sort(codigos.begin(), codigos.end(),
            [this](std::uint32_t a, std::uint32_t b) { return textos.texto(a) < textos.texto(b); });
  codigos.erase(std::unique(codigos.begin(), codigos.end()), codigos.end());
  contas = std::move(codigos);

  std::unordered_map<std::uint32_t, std::uint32_t> posicao;
  for (std::uint32_t k = 0; k < contas.size(); ++k) posicao.emplace(contas[k], k);
  std::vector<std::uint32_t> conta_do_par(pares.size());
  for (std::size_t p = 0; p < pares.size(); ++p) conta_do_par[p] = posicao.at(pares[p].conta);

  inicio.assign(contas.size() + 1, 0);
  for (std::size_t i = 0; i < quantidade; ++i) ++inicio[conta_do_par[registo(i).par] + 1];
  for (std::size_t k = 1; k < inicio.size(); ++k) inicio[k] += inicio[k - 1];
  linhas_por_conta.resize(quantidade);
  std::vector<std::uint32_t> proxima(inicio.begin(), inicio.end() - 1);
  for (std::size_t i = 0; i < quantidade; ++i) {
    linhas_por_conta[proxima[conta_do_par[registo(i).par]]++] = static_cast<std::uint32_t>(i);
  }
}

struct Extrato::Construtor::Anterior {
  std::string_view conta, nome, descricao, documento, movimento, diario;  // views into the table
  std::uint32_t par = 0, n_descricao = 0, n_documento = 0, n_movimento = 0, n_diario = 0;
  bool algum = false;
  std::unordered_map<std::uint64_t, std::uint32_t> pares;  // (account, name) numbers -> pair
  // Lines alternate between a handful of accounts: a small cache by account code finds the pair
  // without hashing the texts into the table.
  struct ParRecente {
    std::string_view conta, nome;
    std::uint32_t par = 0;
  };
  std::array<ParRecente, 1024> recentes{};
};

namespace {

std::size_t lugar_recente(std::string_view conta) noexcept {
  std::size_t h = 14695981039346656037ull;
  for (const char c : conta) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h & 1023;
}

}  // namespace

Extrato::Construtor::Construtor() : _dados(std::make_unique<Dados>()), _anterior(std::make_unique<Anterior>()) {}

Extrato::Construtor::~Construtor() = default;

void Extrato::Construtor::acrescentar(std::string_view conta, std::string_view descricao_conta, double saldo,
                                      std::optional<Data> data, std::string_view descricao,
                                      std::string_view documento, std::string_view movimento,
                                      std::string_view diario) {
  Dados& d = *_dados;
  Anterior& a = *_anterior;
  if (d.quantidade >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("extrato demasiado longo");
  // Compare with the previous line's text before looking anything up. Entries and documents are
  // new on each entry and shared by its lines: they are stored without a lookup.
  const auto numero = [&](std::string_view texto, std::string_view& visto, std::uint32_t& n, bool procurar) {
    if (!a.algum || texto != visto) {
      n = procurar ? d.textos.internar(texto) : d.textos.acrescentar(texto);
      visto = d.textos.texto(n);
    }
    return n;
  };
  if (!a.algum || conta != a.conta || descricao_conta != a.nome) {
    Anterior::ParRecente& recente = a.recentes[lugar_recente(conta)];
    if (recente.conta.data() == nullptr || recente.conta != conta || recente.nome != descricao_conta) {
      const std::uint32_t n_conta = d.textos.internar(conta);
      const std::uint32_t n_nome = d.textos.internar(descricao_conta);
      const std::uint64_t chave = (std::uint64_t{n_conta} << 32) | n_nome;
      const auto [par, novo] = a.pares.try_emplace(chave, static_cast<std::uint32_t>(d.pares.size()));
      if (novo) d.pares.push_back({n_conta, n_nome});
      recente = {d.textos.texto(n_conta), d.textos.texto(n_nome), par->second};
    }
    a.par = recente.par;
    a.conta = recente.conta;
    a.nome = recente.nome;
  }
  Registo r{saldo,
            a.par,
            numero(descricao, a.descricao, a.n_descricao, true),
            numero(documento, a.documento, a.n_documento, false),
            numero(movimento, a.movimento, a.n_movimento, false),
            numero(diario, a.diario, a.n_diario, true),
            dia_de(data)};
  a.algum = true;
  if ((d.quantidade & (LINHAS_POR_BLOCO - 1)) == 0) {
    d.blocos.push_back(std::make_unique_for_overwrite<Registo[]>(LINHAS_POR_BLOCO));
  }
  d.blocos.back()[d.quantidade & (LINHAS_POR_BLOCO - 1)] = r;
  ++d.quantidade;
  if (r.dia != SEM_DATA && (d.ultimo_dia == SEM_DATA || r.dia > d.ultimo_dia)) d.ultimo_dia = r.dia;
}

Extrato Extrato::Construtor::terminar() && {
  _dados->indexar();
  Extrato extrato;
  extrato._dados = std::move(_dados);
  _dados = std::make_unique<Dados>();
  _anterior = std::make_unique<Anterior>();
  return extrato;
}

Extrato::Extrato() : _dados(std::make_unique<Dados>()) {}

Extrato::Extrato(const std::vector<LinhaExtrato>& linhas) {
  Construtor construtor;
  for (const LinhaExtrato& linha : linhas) construtor.acrescentar(linha);
  *this = std::move(construtor).terminar();
}

Extrato::Extrato(Extrato&&) noexcept = default;
Extrato& Extrato::operator=(Extrato&&) noexcept = default;
Extrato::~Extrato() = default;

std::size_t Extrato::Linhas::size() const noexcept {
  return _extrato->_dados ? _extrato->_dados->quantidade : 0;
}

LinhaExtrato Extrato::_linha(std::size_t i) const noexcept {
  const Dados& d = *_dados;
  const Registo& r = d.registo(i);
  const Dados::Par& par = d.pares[r.par];
  return LinhaExtrato{d.textos.texto(par.conta), d.textos.texto(par.nome), r.saldo,
                      data_de(r.dia),            d.textos.texto(r.descricao), d.textos.texto(r.documento),
                      d.textos.texto(r.movimento), d.textos.texto(r.diario)};
}

std::optional<Data> Extrato::data_extrato() const { return _dados ? data_de(_dados->ultimo_dia) : std::nullopt; }

std::vector<LinhaExtrato> Extrato::_linhas_das_contas(std::size_t primeira, std::size_t fim) const {
  if (primeira == fim) return {};
  const Dados& d = *_dados;
  std::vector<std::uint32_t> indices(d.linhas_por_conta.begin() + d.inicio[primeira],
                                     d.linhas_por_conta.begin() + d.inicio[fim]);
  // Each account's run is in ledger order already; several accounts need merging.
  if (fim - primeira > 1) std::sort(indices.begin(), indices.end());
  std::vector<LinhaExtrato> resultado;
  resultado.reserve(indices.size());
  for (const std::uint32_t i : indices) resultado.push_back(_linha(i));
  return resultado;
}

std::vector<LinhaExtrato> Extrato::get_subcontas(std::string_view prefixo) const {
  if (!_dados) return {};
  const Dados& d = *_dados;
  const auto texto = [&d](std::uint32_t n) { return d.textos.texto(n); };
  const auto primeira = std::lower_bound(d.contas.begin(), d.contas.end(), prefixo,
                                         [&](std::uint32_t n, std::string_view p) { return texto(n) < p; });
  auto fim = primeira;
  while (fim != d.contas.end() && e_subconta_de(texto(*fim), prefixo)) ++fim;
  return _linhas_das_contas(primeira - d.contas.begin(), fim - d.contas.begin());
}

std::vector<LinhaExtrato> Extrato::get_linhas_conta(std::string_view codigo) const {
  if (!_dados) return {};
  const Dados& d = *_dados;
  const auto conta = std::lower_bound(d.contas.begin(), d.contas.end(), codigo,
                                      [&d](std::uint32_t n, std::string_view c) { return d.textos.texto(n) < c; });
  if (conta == d.contas.end() || d.textos.texto(*conta) != codigo) return {};
  const std::size_t k = conta - d.contas.begin();
  return _linhas_das_contas(k, k + 1);
}

Extrato::Memoria Extrato::memoria() const noexcept {
  if (!_dados) return {};
  const Dados& d = *_dados;
  Memoria m;
  m.linhas = d.blocos.size() * LINHAS_POR_BLOCO * sizeof(Registo) + d.blocos.capacity() * sizeof(void*) +
             d.pares.capacity() * sizeof(Dados::Par) +
             (d.contas.capacity() + d.inicio.capacity() + d.linhas_por_conta.capacity()) * sizeof(std::uint32_t);
  m.textos = d.textos.bytes_dos_textos() + d.textos.bytes_de_indice();
  return m;
}

}  // namespace corvalis
