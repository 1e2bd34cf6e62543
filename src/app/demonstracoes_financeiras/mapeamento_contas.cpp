/*
 * Decides which posted accounts land on a terminal row of the SNC chart, and moves the others
 * before the roll-up. The terminal set is the chart minus its aggregator and "DNA" rows, and it is
 * cached once per process. The suggestion table from the CSV is also cached, and each of its
 * targets is checked against that set while it loads. `redirecionar_contas_nao_atribuidas` walks
 * the trial balance once. An unattributed account takes the auditor's non-blank designation;
 * otherwise it is listed with a suggestion, found by longest-prefix lookup and formatted by
 * `nome_formatado`. Accounts that end up with the same code are then merged.
 */
#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/codigos_conta.hpp"
#include "app/csv.hpp"
#include "app/erros.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

constexpr std::string_view COLUNA_CONTA = "Conta";
constexpr std::array<std::string_view, 3> COLUNAS_ALVO = {
    "Conta sugerida", "Conta sugerida se saldo Devedor", "Conta sugerida se saldo Credor"};

// Compares each header cell after trimming, so " Conta " still matches, and the first matching
// cell wins. A missing column throws out_of_range naming the file, before any record is read.
std::size_t posicao_da_coluna(const std::vector<std::string>& cabecalho, std::string_view nome,
                              const std::string& caminho) {
  for (std::size_t i = 0; i < cabecalho.size(); ++i) {
    if (parsing::trim(cabecalho[i]) == nome) return i;
  }
  throw std::out_of_range("'" + caminho + "' não tem a coluna '" + std::string(nome) + "'");
}

// A record shorter than the header and a blank cell both read as absent, so callers treat them
// alike.
std::optional<std::string> celula(const std::vector<std::string>& registo, std::size_t i) {
  if (i >= registo.size()) return std::nullopt;
  const std::string_view texto = parsing::trim(registo[i]);
  if (texto.empty()) return std::nullopt;
  return std::string(texto);
}

}  // namespace

ConjuntoCodigos codigos_terminais(const PlanoSnc& plano) {
  const ConjuntoCodigos agregadores = codigos_agregadores(plano);
  ConjuntoCodigos terminais;
  for (const LinhaPlano& linha : plano.linhas) {
    const std::string& codigo = PlanoSnc::codigo(linha);
    // Only codes that are neither "DNA" residuals nor aggregators count as terminal.
    if (!codigo.starts_with("DNA") && !agregadores.contains(codigo)) terminais.insert(codigo);
  }
  return terminais;
}

const ConjuntoCodigos& codigos_terminais() {
  // Function-local static: the chart is loaded and reduced on first use only. If that throws,
  // initialisation runs again on the next call.
  static const ConjuntoCodigos terminais = codigos_terminais(load_accounts_chart());
  return terminais;
}

bool conta_esta_atribuida(std::string_view codigo, const ConjuntoCodigos& terminais) {
  // A terminal prefix of the code is one of its leading substrings.
  for (std::size_t n = codigo.size(); n > 0; --n) {
    // Tries prefixes longest first and stops at the first hit. For example, "2211" is attributed
    // when "221" is terminal: it checks "2211", then "221".
    if (terminais.contains(codigo.substr(0, n))) return true;
  }
  return terminais.contains(std::string_view());
}

std::string nome_formatado(std::string_view codigo, const PlanoSnc& plano) {
  const LinhaPlano* propria = nullptr;
  const LinhaPlano* agregador = nullptr;
  // One pass does two things: it finds the code's own row (the first one, if the code repeats),
  // and among the other non-"DNA" codes that `e_subconta_de` accepts, it keeps the longest, which
  // supplies the middle description.
  for (const LinhaPlano& linha : plano.linhas) {
    const std::string& outro = PlanoSnc::codigo(linha);
    if (outro == codigo) {
      if (!propria) propria = &linha;
    } else if (!outro.starts_with("DNA") && e_subconta_de(codigo, outro) &&
               (!agregador || outro.size() > PlanoSnc::codigo(*agregador).size())) {
      agregador = &linha;
    }
  }
  if (!propria) throw std::out_of_range("o código '" + std::string(codigo) + "' não consta de 'Contas SNC.csv'");
  const auto descricao = [](const LinhaPlano& linha) {
    const auto valor = linha.find("Descricao");
    // A row without a "Descricao" field gives an empty description instead of failing.
    return valor == linha.end() ? std::string() : std::string(parsing::trim(valor->second));
  };
  std::string texto = std::string(codigo) + " - ";
  if (agregador) texto += descricao(*agregador) + " - ";
  return texto + descricao(*propria);
}

SugestoesMapeamento::SugestoesMapeamento(const std::string& caminho, const ConjuntoCodigos& terminais) {
  std::ifstream entrada(plataforma::caminho_utf8(caminho), std::ios::binary);
  if (!entrada) throw std::system_error(errno, std::generic_category(), "Não foi possível abrir '" + caminho + "'");
  LeitorCsv leitor(entrada);
  const auto cabecalho = leitor.proximo();
  if (!cabecalho) throw std::out_of_range("'" + caminho + "' não tem cabeçalho");
  // All four columns are located from the header before any record is read, so a file missing one
  // fails with nothing loaded.
  const std::size_t coluna_conta = posicao_da_coluna(*cabecalho, COLUNA_CONTA, caminho);
  std::array<std::size_t, COLUNAS_ALVO.size()> colunas_alvo{};
  for (std::size_t i = 0; i < COLUNAS_ALVO.size(); ++i) {
    colunas_alvo[i] = posicao_da_coluna(*cabecalho, COLUNAS_ALVO[i], caminho);
  }

  while (auto registo = leitor.proximo()) {
    const auto conta = celula(*registo, coluna_conta);
    // Records without an account code are skipped silently.
    if (!conta) continue;
    std::array<std::optional<std::string>, COLUNAS_ALVO.size()> alvos;
    for (std::size_t i = 0; i < COLUNAS_ALVO.size(); ++i) {
      alvos[i] = celula(*registo, colunas_alvo[i]);
      // Each non-empty target must be an exact terminal code. The error names the reader's current
      // line and the offending column.
      if (alvos[i] && !terminais.contains(*alvos[i])) {
        throw ErroDeValor(caminho + ", linha " + std::to_string(leitor.linha()) + ": a coluna '" +
                          std::string(COLUNAS_ALVO[i]) + "' da conta '" + *conta + "' aponta para '" + *alvos[i] +
                          "', que não é um código terminal válido de 'Contas SNC.csv'.");
      }
    }
    // A repeated source code overwrites the earlier record, so the last line wins.
    _por_fonte[*conta] = Alvos{std::move(alvos[0]), std::move(alvos[1]), std::move(alvos[2])};
  }
}

const SugestoesMapeamento& SugestoesMapeamento::do_programa() {
  static const SugestoesMapeamento sugestoes(caminho_recurso({"data", "resources", "Mapeamento de contas.csv"}),
                                             codigos_terminais());
  return sugestoes;
}

std::optional<std::string> SugestoesMapeamento::alvo(std::string_view codigo, double saldo) const {
  // Longest source first: with sources "62" and "622", code "6221" resolves to "622". The first
  // source that matches settles the answer even when its side has no target; shorter sources are
  // not tried after it.
  for (std::size_t n = codigo.size(); n > 0; --n) {
    const auto fonte = _por_fonte.find(codigo.substr(0, n));
    if (fonte == _por_fonte.end()) continue;
    const Alvos& alvos = fonte->second;
    if (alvos.simples) return alvos.simples;
    // A zero balance counts as debtor.
    return saldo >= 0 ? alvos.devedor : alvos.credor;
  }
  return std::nullopt;
}

RegrasAtribuicao RegrasAtribuicao::do_programa() {
  return RegrasAtribuicao{load_accounts_chart(), codigos_terminais(), SugestoesMapeamento::do_programa()};
}

std::optional<std::string> sugestao_para_conta(std::string_view codigo, double saldo, const RegrasAtribuicao& regras) {
  const auto alvo = regras.sugestoes.alvo(codigo, saldo);
  if (!alvo) return std::nullopt;
  return nome_formatado(*alvo, regras.plano);
}

Redirecionamento redirecionar_contas_nao_atribuidas(const Balancete& balancete, const Designacoes& designacoes,
                                                    const RegrasAtribuicao& regras) {
  Redirecionamento resultado;
  std::vector<Conta> fundidas;
  // Maps each effective code to its slot in `fundidas`, so the merged table keeps the order in
  // which each effective code first appears.
  std::map<std::string, std::size_t, std::less<>> por_codigo;
  for (const Conta& conta : balancete.contas()) {
    std::string efetivo = conta.numero;
    if (!conta_esta_atribuida(conta.numero, regras.terminais)) {
      const auto designada = designacoes.find(conta.numero);
      // A designation that is blank after trimming counts as none.
      if (designada != designacoes.end() && !parsing::trim(designada->second).empty()) {
        efetivo = std::string(parsing::trim(designada->second));
      } else if (!parsing::trim(conta.numero).empty()) {
        // A blank code would end the table on the mapping sheet and hide the rows after it.
        resultado.por_mapear.push_back(
            ContaPorMapear{conta.numero, conta.descricao, sugestao_para_conta(conta.numero, conta.saldo(), regras)});
      }
    }
    // Every account ends up in the merged table under its effective code, whether it was listed or
    // not. For example, designating "6211" to "622" when "622" is also posted adds 6211's debit
    // and credit to 622's row, under whichever name came first.
    const auto [posicao, nova] = por_codigo.try_emplace(efetivo, fundidas.size());
    if (nova) {
      fundidas.push_back(Conta{efetivo, conta.descricao, conta.debito, conta.credito});
    } else {
      fundidas[posicao->second].debito += conta.debito;
      fundidas[posicao->second].credito += conta.credito;
    }
  }
  resultado.balancete = Balancete::from_rows(std::move(fundidas));
  return resultado;
}

}  // namespace corvalis
