#include "app/demonstracoes_financeiras/balancete_analitico.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <unordered_map>

#include "app/csv.hpp"
#include "app/erros.hpp"
#include "app/numeros.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "app/demonstracoes_financeiras/rubricas.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

// Side by side addition.
void somar(ParDC& destino, const ParDC& parcela) {
  destino.devedor += parcela.devedor;
  destino.credor += parcela.credor;
}

// A signed amount, rounded to cents, on its own side.
void lancar(ParDC& par, double saldo) {
  const double arredondado = arredondar_centimos(saldo);
  if (arredondado > 0) par.devedor += arredondado;
  else if (arredondado < 0) par.credor += -arredondado;
}

// The first `MAXIMO_CONTAS_NOMEADAS` codes joined by ", ", and what follows when there are more.
std::string nomear(const std::vector<std::string>& codigos, const std::string& quando_ha_mais) {
  std::string texto;
  for (std::size_t i = 0; i < codigos.size() && i < MAXIMO_CONTAS_NOMEADAS; ++i) {
    if (i > 0) texto += ", ";
    texto += codigos[i];
  }
  if (codigos.size() > MAXIMO_CONTAS_NOMEADAS) texto += quando_ha_mais;
  return texto;
}

struct Resolvido {
  ParDC abertura, movimento, fecho;
};

// Resolves every kept account once, children before parents, without recursion (a hostile chart
// could nest deeper than the stack allows).
class Resolucao {
 public:
  Resolucao(const std::vector<const ContaSaft*>& contas, const ParesPorConta& movimentos, const Avisar& avisar)
      : _contas(contas), _movimentos(movimentos), _avisar(avisar) {
    for (std::size_t i = 0; i < contas.size(); ++i) _indice.emplace(contas[i]->codigo, i);
    _filhos.resize(contas.size());
    for (std::size_t i = 0; i < contas.size(); ++i) {
      const auto pai = _indice.find(contas[i]->codigo_agregadora);
      if (!contas[i]->codigo_agregadora.empty() && pai != _indice.end()) _filhos[pai->second].push_back(i);
    }
    _estado.assign(contas.size(), Estado::POR_RESOLVER);
    _resolvidos.resize(contas.size());
  }

  const Resolvido& resolver(std::size_t raiz) {
    std::vector<std::pair<std::size_t, std::size_t>> pilha;  // (account, next child to visit)
    entrar(raiz, pilha);
    while (!pilha.empty()) {
      auto& [conta, proximo] = pilha.back();
      if (proximo < _filhos[conta].size()) {
        const std::size_t filho = _filhos[conta][proximo++];
        entrar(filho, pilha);
        continue;
      }
      concluir(conta);
      pilha.pop_back();
    }
    return _resolvidos[raiz];
  }

 private:
  enum class Estado { POR_RESOLVER, EM_CURSO, RESOLVIDO };

  void entrar(std::size_t conta, std::vector<std::pair<std::size_t, std::size_t>>& pilha) {
    if (_estado[conta] == Estado::RESOLVIDO) return;
    if (_estado[conta] == Estado::EM_CURSO) {
      throw ErroDeValor("Conta '" + _contas[conta]->codigo +
                        "': o GroupingCode do SAF-T forma um ciclo na hierarquia de contas.");
    }
    _estado[conta] = Estado::EM_CURSO;
    pilha.emplace_back(conta, 0);
  }

  void concluir(std::size_t i) {
    const ContaSaft& conta = *_contas[i];
    Resolvido& r = _resolvidos[i];
    ParDC proprio;
    if (const auto m = _movimentos.find(conta.codigo); m != _movimentos.end()) proprio = m->second;
    r.movimento = proprio;
    if (_filhos[i].empty()) {
      r.abertura = {arredondar_centimos(conta.abertura_devedora), arredondar_centimos(conta.abertura_credora)};
      lancar(r.fecho, r.abertura.devedor - r.abertura.credor + proprio.devedor - proprio.credor);
    } else {
      for (std::size_t filho : _filhos[i]) {
        somar(r.movimento, _resolvidos[filho].movimento);
        somar(r.abertura, _resolvidos[filho].abertura);
        somar(r.fecho, _resolvidos[filho].fecho);
      }
      if ((proprio.devedor != 0 || proprio.credor != 0) && _avisar) {
        _avisar("Conta '" + conta.codigo + "' (" + conta.descricao +
                "): é uma conta agregadora mas tem movimentos próprios - a abertura e o saldo apresentados somam "
                "apenas as suas subcontas.");
      }
    }
    _estado[i] = Estado::RESOLVIDO;
  }

  const std::vector<const ContaSaft*>& _contas;
  const ParesPorConta& _movimentos;
  const Avisar& _avisar;
  std::unordered_map<std::string, std::size_t> _indice;
  std::vector<std::vector<std::size_t>> _filhos;
  std::vector<Estado> _estado;
  std::vector<Resolvido> _resolvidos;
};

void avisar_categorias_desconhecidas(const std::vector<ContaSaft>& contas, const Avisar& avisar) {
  std::set<std::string> desconhecidas;
  for (const ContaSaft& conta : contas) {
    if (!TIPO_POR_CATEGORIA().contains(conta.categoria) && !e_categoria_analitica(conta.categoria)) {
      desconhecidas.insert(conta.categoria);
    }
  }
  if (desconhecidas.empty()) return;
  std::string lista;
  for (const std::string& categoria : desconhecidas) lista += (lista.empty() ? "'" : ", '") + categoria + "'";
  avisar("O SAF-T declara contas com GroupingCategory desconhecido (" + lista +
         ") - essas contas ficaram de fora do balancete analítico.");
}

void avisar_movimentos_sem_conta(const std::vector<ContaSaft>& contas, const ParesPorConta& movimentos,
                                 const Avisar& avisar) {
  std::set<std::string, std::less<>> declaradas;
  for (const ContaSaft& conta : contas) declaradas.insert(conta.codigo);
  std::vector<std::string> orfas;
  for (const auto& [codigo, par] : movimentos) {
    if (!declaradas.contains(codigo)) orfas.push_back(codigo);
  }
  if (orfas.empty()) return;
  avisar(std::to_string(orfas.size()) +
         " conta(s) com movimentos no SAF-T não constam do plano de contas (GeneralLedgerAccounts) e ficaram de "
         "fora do balancete analítico: " + nomear(orfas, "...") + ".");
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& TIPO_POR_CATEGORIA() {
  static const std::map<std::string, std::string, std::less<>> tipos = {
      {"GM", std::string(TIPO_MOVIMENTO)}, {"GA", std::string(TIPO_AGREGADORA)}, {"GR", std::string(TIPO_AGREGADORA)}};
  return tipos;
}

bool LinhaBalanceteAnalitico::esta_toda_a_zero() const noexcept {
  return abertura_devedora == 0 && abertura_credora == 0 && movimento_devedor == 0 && movimento_credor == 0 &&
         saldo_devedor == 0 && saldo_credor == 0;
}

std::vector<LinhaBalanceteAnalitico> balancete_analitico(const std::vector<ContaSaft>& contas,
                                                         const ParesPorConta& movimentos, const Avisar& avisar) {
  if (avisar) {
    avisar_categorias_desconhecidas(contas, avisar);
    avisar_movimentos_sem_conta(contas, movimentos, avisar);
  }
  std::vector<const ContaSaft*> mantidas;
  for (const ContaSaft& conta : contas) {
    if (TIPO_POR_CATEGORIA().contains(conta.categoria)) mantidas.push_back(&conta);
  }

  Resolucao resolucao(mantidas, movimentos, avisar);
  std::vector<LinhaBalanceteAnalitico> linhas;
  for (std::size_t i = 0; i < mantidas.size(); ++i) {
    const ContaSaft& conta = *mantidas[i];
    const Resolvido& r = resolucao.resolver(i);
    LinhaBalanceteAnalitico linha;
    linha.codigo = conta.codigo;
    linha.descricao = conta.descricao;
    linha.tipo = TIPO_POR_CATEGORIA().find(conta.categoria)->second;
    linha.abertura_devedora = arredondar_centimos(r.abertura.devedor);
    linha.abertura_credora = arredondar_centimos(r.abertura.credor);
    linha.movimento_devedor = arredondar_centimos(r.movimento.devedor);
    linha.movimento_credor = arredondar_centimos(r.movimento.credor);
    linha.saldo_devedor = arredondar_centimos(r.fecho.devedor);
    linha.saldo_credor = arredondar_centimos(r.fecho.credor);
    if (linha.esta_toda_a_zero()) continue;
    linha.rubrica = rubrica_da_conta(linha.codigo, linha.saldo_devedor, linha.saldo_credor);
    linhas.push_back(std::move(linha));
  }
  std::stable_sort(linhas.begin(), linhas.end(),
                   [](const LinhaBalanceteAnalitico& a, const LinhaBalanceteAnalitico& b) { return a.codigo < b.codigo; });
  return linhas;
}

std::vector<LinhaBalanceteAnalitico> balancete_analitico_de_saft(const std::string& saft_path,
                                                                 const Avisar& avisar) {
  std::vector<ContaSaft> contas;
  for (ContaSaft& conta : get_general_ledger_accounts(saft_path)) contas.push_back(std::move(conta));

  ParesPorConta movimentos;
  for (const RegistoDiario& registo : get_journal_entries(saft_path)) {
    if (registo.JournalID.empty() && registo.Description == DESCRICAO_SALDO_ABERTURA) continue;
    ParDC& par = movimentos[std::string(parsing::trim(registo.Account))];
    par.devedor += arredondar_centimos(registo.Debit);
    par.credor += arredondar_centimos(registo.Credit);
  }
  return balancete_analitico(contas, movimentos, avisar);
}

std::pair<ParesPorConta, ParesPorConta> movimentos_e_abertura_por_extrato(const Extrato& extrato) {
  ParesPorConta aberturas;
  ParesPorConta movimentos;
  for (const LinhaExtrato& linha : extrato.linhas()) {
    ParesPorConta& destino = linha.descricao == DESCRICAO_SALDO_ABERTURA ? aberturas : movimentos;
    auto par = destino.find(linha.conta);
    if (par == destino.end()) par = destino.emplace(std::string(linha.conta), ParDC{}).first;
    lancar(par->second, linha.saldo);
  }
  return {std::move(aberturas), std::move(movimentos)};
}

const std::vector<std::pair<std::string, std::string>>& carregar_plano_contas_oficial() {
  static const std::vector<std::pair<std::string, std::string>> plano = [] {
    const std::string caminho = caminho_recurso({"data", "resources", "Plano de Contas Oficial.json"});
    std::ifstream entrada(plataforma::caminho_utf8(caminho), std::ios::binary);
    if (!entrada) {
      throw std::system_error(errno, std::generic_category(), "Não foi possível abrir '" + caminho + "'");
    }
    std::vector<std::pair<std::string, std::string>> pares;
    try {
      for (const nlohmann::json& conta : nlohmann::json::parse(entrada)) {
        const nlohmann::json& numero = conta.at("number");
        pares.emplace_back(numero.is_string() ? numero.get<std::string>() : numero.dump(),
                           conta.at("name").get<std::string>());
      }
    } catch (const nlohmann::json::exception& erro) {
      recurso_danificado(caminho, erro.what());
    }
    std::sort(pares.begin(), pares.end());
    return pares;
  }();
  return plano;
}

namespace {

bool e_codigo_oficial(const std::vector<std::pair<std::string, std::string>>& plano, std::string_view codigo) {
  const auto it = std::lower_bound(plano.begin(), plano.end(), codigo,
                                   [](const auto& par, std::string_view c) { return par.first < c; });
  return it != plano.end() && it->first == codigo;
}

// The longest official code, other than the code itself, that the code starts with.
std::optional<std::string> pai_oficial(const std::vector<std::pair<std::string, std::string>>& plano,
                                       std::string_view codigo) {
  for (std::size_t tamanho = codigo.size(); tamanho-- > 1;) {
    if (e_codigo_oficial(plano, codigo.substr(0, tamanho))) return std::string(codigo.substr(0, tamanho));
  }
  return std::nullopt;
}

std::string nome_oficial(const std::vector<std::pair<std::string, std::string>>& plano, std::string_view codigo) {
  const auto it = std::lower_bound(plano.begin(), plano.end(), codigo,
                                   [](const auto& par, std::string_view c) { return par.first < c; });
  return it != plano.end() && it->first == codigo ? it->second : std::string();
}

}  // namespace

std::vector<ContaSaft> _contas_do_extrato(const Extrato& extrato, const ParesPorConta& aberturas,
                                          const ParesPorConta& movimentos, const Avisar& avisar) {
  const auto& plano = carregar_plano_contas_oficial();
  std::set<std::string, std::less<>> lancadas;
  for (const auto& [codigo, par] : aberturas) lancadas.insert(codigo);
  for (const auto& [codigo, par] : movimentos) lancadas.insert(codigo);

  if (avisar) {
    std::vector<std::string> fora;
    for (const std::string& codigo : lancadas) {
      if (!e_codigo_oficial(plano, codigo) && !pai_oficial(plano, codigo)) fora.push_back(codigo);
    }
    if (!fora.empty()) {
      avisar(std::to_string(fora.size()) +
             " conta(s) do extrato não pertencem ao plano de contas oficial e aparecem no balancete analítico como "
             "contas próprias: " +
             nomear(fora, " e mais " + std::to_string(fora.size() - std::min(fora.size(), MAXIMO_CONTAS_NOMEADAS))) +
             ". Se forem da contabilidade analítica (um extrato preenchido por uma versão anterior do Corvalis ainda "
             "as trazia), volte a correr o botão 2 para preencher o extrato de novo a partir do SAF-T; se não, são "
             "contas da própria entidade fora do plano oficial - confirme a que rubrica pertencem.");
    }
  }

  // Each posted code and every official ancestor, with its parent.
  std::map<std::string, std::string, std::less<>> pai_de;
  std::vector<std::string> por_ligar(lancadas.begin(), lancadas.end());
  while (!por_ligar.empty()) {
    const std::string codigo = std::move(por_ligar.back());
    por_ligar.pop_back();
    if (pai_de.contains(codigo)) continue;
    const std::optional<std::string> pai = pai_oficial(plano, codigo);
    pai_de.emplace(codigo, pai.value_or(""));
    if (pai) por_ligar.push_back(*pai);
  }
  std::set<std::string, std::less<>> com_filhos;
  for (const auto& [codigo, pai] : pai_de) {
    if (!pai.empty()) com_filhos.insert(pai);
  }

  std::map<std::string, std::string, std::less<>> nomes;
  for (const LinhaExtrato& linha : extrato.linhas()) {
    if (!linha.descricao_conta.empty() && !nomes.contains(linha.conta)) nomes.emplace(linha.conta, linha.descricao_conta);
  }

  std::vector<ContaSaft> contas;
  for (const auto& [codigo, pai] : pai_de) {
    ContaSaft conta;
    conta.codigo = codigo;
    const auto nome = nomes.find(codigo);
    conta.descricao = nome != nomes.end() ? nome->second : nome_oficial(plano, codigo);
    conta.categoria = com_filhos.contains(codigo) ? "GA" : "GM";
    conta.codigo_agregadora = pai;
    if (const auto a = aberturas.find(codigo); a != aberturas.end()) {
      conta.abertura_devedora = a->second.devedor;
      conta.abertura_credora = a->second.credor;
    }
    contas.push_back(std::move(conta));
  }
  return contas;
}

std::vector<LinhaBalanceteAnalitico> balancete_analitico_de_extrato(const Extrato& extrato,
                                                                    const Avisar& avisar) {
  const auto [aberturas, movimentos] = movimentos_e_abertura_por_extrato(extrato);
  return balancete_analitico(_contas_do_extrato(extrato, aberturas, movimentos, avisar), movimentos, avisar);
}

}  // namespace corvalis
