#include "app/demonstracoes_financeiras/balancete.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "app/codigos_conta.hpp"
#include "app/csv.hpp"
#include "app/erros.hpp"
#include "app/numeros.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

bool por_numero(const Conta& a, const Conta& b) { return a.numero < b.numero; }

bool e_residual(std::string_view codigo) { return codigo.starts_with("DNA"); }

bool fora_dos_residuais(std::string_view codigo) {
  return std::find(ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.begin(), ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end(), codigo) !=
         ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end();
}

// A column name without its quotes and the blanks around it.
std::string nome_de_coluna(std::string_view texto) {
  std::string limpo;
  for (char c : texto) {
    if (c != '"') limpo += c;
  }
  return std::string(parsing::trim(limpo));
}

// The closing rule: (debit, credit) of a movement row of an analytic trial balance.
std::pair<double, double> pelo_fecho(const LinhaBalanceteAnalitico& linha) {
  const double debito = linha.abertura_devedora + linha.movimento_devedor;
  const double credito = linha.abertura_credora + linha.movimento_credor;
  if (!linha.fecho_lido) return {debito, credito};
  const double fecho = linha.saldo_devedor - linha.saldo_credor;
  const double diferenca = fecho - (debito - credito);
  if (std::abs(diferenca) <= TOLERANCIA_DO_FECHO) return {debito, credito};
  // The typed closing balance wins; with no movement it is all there is.
  if (linha.movimento_devedor == 0.0 && linha.movimento_credor == 0.0) {
    return fecho > 0 ? std::pair{fecho, 0.0} : std::pair{0.0, -fecho};
  }
  return diferenca > 0 ? std::pair{debito + diferenca, credito} : std::pair{debito, credito - diferenca};
}

// A posted account netted: its balance on one side only.
struct Liquido {
  std::string_view codigo;
  double debito = 0.0;
  double credito = 0.0;
};

using Figuras = std::pair<double, double>;  // (Debit, Credit) of a chart row

// Step 3 of the roll-up: the netted accounts under `codigo`, by the row's nature.
Figuras somar_sob(std::string_view codigo, std::string_view dc, const std::vector<Liquido>& liquidos) {
  double debitos = 0.0;
  double creditos = 0.0;
  // Accounts are sorted, so those starting with the code are one run from its lower bound.
  auto it = std::lower_bound(liquidos.begin(), liquidos.end(), codigo,
                             [](const Liquido& l, std::string_view c) { return l.codigo < c; });
  for (; it != liquidos.end() && e_subconta_de(it->codigo, codigo); ++it) {
    debitos += it->debito;
    creditos += it->credito;
  }
  const auto [tem_debito, tem_credito] = columns_for_dc(dc);
  if (tem_debito && !tem_credito) return {arredondar_centimos(debitos - creditos), 0.0};
  if (!tem_debito && tem_credito) return {0.0, arredondar_centimos(creditos - debitos)};
  return {arredondar_centimos(debitos), arredondar_centimos(creditos)};
}

// Step 4: what was posted under the base that no more specific row explains, on one side.
// `subtrair`: the rows that may be subtracted from a residual (neither "DNA" nor excluded).
Figuras residual(std::size_t base, const std::vector<std::string_view>& codigos, const std::vector<bool>& subtrair,
                 const std::vector<Figuras>& figuras) {
  const std::string_view codigo_base = codigos[base];
  double debito = figuras[base].first;
  double credito = figuras[base].second;
  for (std::size_t j = 0; j < codigos.size(); ++j) {
    if (j == base || !subtrair[j] || !e_subconta_de(codigos[j], codigo_base)) continue;
    debito -= figuras[j].first;
    credito -= figuras[j].second;
  }
  const double saldo = arredondar_centimos(arredondar_centimos(debito) - arredondar_centimos(credito));
  if (saldo > 0) return {saldo, 0.0};
  return {0.0, -saldo + 0.0};  // + 0.0: no negative zero
}

const std::string& texto_da_coluna(const LinhaPlano& linha, std::string_view coluna) {
  static const std::string vazio;
  const auto valor = linha.find(coluna);
  return valor == linha.end() ? vazio : valor->second;
}

}  // namespace

Balancete::Balancete(const Extrato& extrato) {
  std::unordered_map<std::string_view, std::size_t> indice;
  for (const LinhaExtrato& linha : extrato.linhas()) {
    auto [posicao, nova] = indice.try_emplace(linha.conta, _contas.size());
    if (nova) _contas.push_back(Conta{std::string(linha.conta), std::string(linha.descricao_conta), 0.0, 0.0});
    Conta& conta = _contas[posicao->second];
    const double saldo = arredondar_centimos(linha.saldo);
    if (saldo > 0) conta.debito += saldo;
    else if (saldo < 0) conta.credito += -saldo;
  }
  std::sort(_contas.begin(), _contas.end(), por_numero);
}

Balancete Balancete::from_saft(const std::string& saft_path) { return from_saft(saft_path, {}); }

Balancete Balancete::from_saft(const std::string& saft_path, const std::function<void(const RegistoDiario&)>& observar) {
  // The same sums as a ledger's, line by line as the reader hands them out: no ledger is kept.
  std::map<std::string, std::string> nomes;
  std::unordered_map<std::string, std::size_t> indice;
  Balancete balancete;
  for (const RegistoDiario& registo : get_journal_entries(saft_path, {}, &nomes, false)) {
    auto [posicao, nova] = indice.try_emplace(std::string(registo.Account), balancete._contas.size());
    if (nova) {
      const auto nome = nomes.find(posicao->first);
      balancete._contas.push_back(Conta{posicao->first,
                                        nome != nomes.end() ? std::string(parsing::trim(nome->second)) : std::string(),
                                        0.0, 0.0});
    }
    Conta& conta = balancete._contas[posicao->second];
    const double saldo = arredondar_centimos(registo.Debit - registo.Credit);
    if (saldo > 0) conta.debito += saldo;
    else if (saldo < 0) conta.credito += -saldo;
    if (observar) observar(registo);
  }
  std::sort(balancete._contas.begin(), balancete._contas.end(), por_numero);
  return balancete;
}

Balancete Balancete::from_rows(std::vector<Conta> rows) {
  std::sort(rows.begin(), rows.end(), por_numero);
  std::vector<std::string> repetidos;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].numero == rows[i - 1].numero && (repetidos.empty() || repetidos.back() != rows[i].numero)) {
      repetidos.push_back(rows[i].numero);
    }
  }
  if (!repetidos.empty()) {
    std::string lista = "[";
    for (std::size_t i = 0; i < repetidos.size(); ++i) lista += (i > 0 ? ", '" : "'") + repetidos[i] + "'";
    throw ErroDeValor("from_rows recebeu códigos de conta repetidos: " + lista + "]");
  }
  Balancete balancete;
  balancete._contas = std::move(rows);
  return balancete;
}

Balancete Balancete::from_balancete_analitico(const std::vector<LinhaBalanceteAnalitico>& linhas) {
  std::vector<Conta> rows;
  ParesPorConta movimentos;
  for (const LinhaBalanceteAnalitico& linha : linhas) {
    // Aggregator rows would be counted twice by the prefix roll-up.
    if (linha.tipo != TIPO_MOVIMENTO) continue;
    const auto [debito, credito] = pelo_fecho(linha);
    rows.push_back(Conta{linha.codigo, linha.descricao, debito, credito});
    movimentos[linha.codigo] = ParDC{linha.movimento_devedor, linha.movimento_credor};
  }
  Balancete balancete = from_rows(std::move(rows));
  balancete._movimentos_por_conta = std::move(movimentos);
  return balancete;
}

std::span<const Conta> Balancete::get_contas(std::string_view prefixo) const {
  const auto inicio = std::lower_bound(_contas.begin(), _contas.end(), prefixo,
                                       [](const Conta& c, std::string_view p) { return c.numero < p; });
  auto fim = inicio;
  while (fim != _contas.end() && e_subconta_de(fim->numero, prefixo)) ++fim;
  return {inicio, fim};
}

std::optional<Conta> Balancete::get_conta(std::string_view codigo) const {
  const auto conta = std::lower_bound(_contas.begin(), _contas.end(), codigo,
                                      [](const Conta& c, std::string_view p) { return c.numero < p; });
  if (conta == _contas.end() || conta->numero != codigo) return std::nullopt;
  return *conta;
}

const std::string& PlanoSnc::codigo(const LinhaPlano& linha) { return texto_da_coluna(linha, "Codigo"); }

PlanoSnc ler_plano_snc(std::istream& entrada) {
  LeitorCsv leitor(entrada);
  PlanoSnc plano;
  auto cabecalho = leitor.proximo();
  if (!cabecalho) return plano;
  for (const std::string& nome : *cabecalho) plano.colunas.push_back(nome_de_coluna(nome));
  while (auto registo = leitor.proximo()) {
    if (registo->size() == 1 && registo->front().empty()) continue;  // a blank line
    LinhaPlano linha;
    for (std::size_t i = 0; i < plano.colunas.size(); ++i) {
      linha[plano.colunas[i]] = i < registo->size() ? (*registo)[i] : std::string();
    }
    plano.linhas.push_back(std::move(linha));
  }
  return plano;
}

const PlanoSnc& load_accounts_chart() {
  static const PlanoSnc plano = [] {
    const std::string caminho = caminho_recurso({"data", "resources", "Contas SNC.csv"});
    std::ifstream entrada(plataforma::caminho_utf8(caminho), std::ios::binary);
    if (!entrada) throw std::system_error(errno, std::generic_category(), "Não foi possível abrir '" + caminho + "'");
    return ler_plano_snc(entrada);
  }();
  return plano;
}

std::pair<bool, bool> columns_for_dc(std::string_view dc) {
  if (dc == "D") return {true, false};
  if (dc == "C") return {false, true};
  return {true, true};
}

ConjuntoCodigos codigos_agregadores(const PlanoSnc& plano) {
  std::vector<std::string_view> reais;
  for (const LinhaPlano& linha : plano.linhas) {
    if (!e_residual(PlanoSnc::codigo(linha))) reais.push_back(PlanoSnc::codigo(linha));
  }
  ConjuntoCodigos agregadores;
  for (std::string_view codigo : reais) {
    const bool tem_filho = std::any_of(reais.begin(), reais.end(), [codigo](std::string_view outro) {
      return outro != codigo && e_subconta_de(outro, codigo) && !fora_dos_residuais(outro);
    });
    if (tem_filho) agregadores.emplace(codigo);
  }
  return agregadores;
}

const ConjuntoCodigos& codigos_agregadores() {
  static const ConjuntoCodigos agregadores = codigos_agregadores(load_accounts_chart());
  return agregadores;
}

std::size_t BalanceteSnc::coluna(std::string_view nome) const {
  const auto posicao = std::find(header.begin(), header.end(), nome);
  if (posicao == header.end()) throw std::out_of_range("coluna '" + std::string(nome) + "' ausente do balancete SNC");
  return static_cast<std::size_t>(posicao - header.begin());
}

BalanceteSnc get_balancete_01(const std::string& xml_path) { return get_balancete_01(Balancete::from_saft(xml_path)); }

BalanceteSnc get_balancete_01(const Balancete& balancete) { return get_balancete_01(balancete, load_accounts_chart()); }

BalanceteSnc get_balancete_01(const std::vector<Conta>& rows) { return get_balancete_01(Balancete::from_rows(rows)); }

BalanceteSnc get_balancete_01(const Balancete& balancete, const PlanoSnc& plano) {
  std::vector<Liquido> liquidos;
  liquidos.reserve(balancete.contas().size());
  for (const Conta& conta : balancete.contas()) {
    const double saldo = conta.debito - conta.credito;
    liquidos.push_back(Liquido{conta.numero, saldo > 0 ? saldo : 0.0, saldo < 0 ? -saldo : 0.0});
  }

  std::vector<std::string_view> codigos;
  std::vector<bool> subtrair;
  std::vector<Figuras> figuras;
  for (const LinhaPlano& linha : plano.linhas) {
    const std::string_view codigo = PlanoSnc::codigo(linha);
    codigos.push_back(codigo);
    subtrair.push_back(!e_residual(codigo) && !fora_dos_residuais(codigo));
    figuras.push_back(e_residual(codigo) ? Figuras{0.0, 0.0}
                                         : somar_sob(codigo, texto_da_coluna(linha, "DC"), liquidos));
  }
  for (std::size_t i = 0; i < codigos.size(); ++i) {
    if (!e_residual(codigos[i])) continue;
    const auto base = std::find(codigos.begin(), codigos.end(), codigos[i].substr(3));
    if (base != codigos.end()) {
      figuras[i] = residual(static_cast<std::size_t>(base - codigos.begin()), codigos, subtrair, figuras);
    }
  }

  BalanceteSnc resultado;
  resultado.header = plano.colunas;
  resultado.header.push_back("Debit");
  resultado.header.push_back("Credit");
  resultado.rows.reserve(plano.linhas.size());
  for (std::size_t i = 0; i < plano.linhas.size(); ++i) {
    std::vector<ValorSnc> valores;
    valores.reserve(resultado.header.size());
    for (const std::string& coluna : plano.colunas) valores.emplace_back(texto_da_coluna(plano.linhas[i], coluna));
    valores.emplace_back(figuras[i].first);
    valores.emplace_back(figuras[i].second);
    resultado.rows.push_back(std::move(valores));
  }
  return resultado;
}

}  // namespace corvalis
