/*
 * Loads the two rubric trees from JSON, keeping key order, and flattens their leaves into one
 * index from account-code prefix to rubric. Balance-sheet leaves carry a side prefix, which is
 * stripped into `Lado`; income-statement leaves are marked `da_dr`. The index is sorted longest
 * code first, so a lookup stops scanning as soon as codes get shorter than its match. Ties among
 * equally long matches are broken first by balance side, then by preferring the income statement.
 * `rubrica_da_conta` builds the program's index once per process.
 */
#include "app/demonstracoes_financeiras/rubricas.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "app/paths.hpp"
#include "app/plataforma.hpp"

namespace corvalis {

namespace {

// Recurses through the tree, keeping object key order through ordered_json. Any value that is
// neither an object nor an array becomes a leaf.
NoRubricas converter(const nlohmann::ordered_json& valor) {
  NoRubricas no;
  if (valor.is_object()) {
    no.tipo = NoRubricas::Tipo::OBJETO;
    for (const auto& [nome, filho] : valor.items()) no.rubricas.push_back({nome, converter(filho)});
  } else if (valor.is_array()) {
    no.tipo = NoRubricas::Tipo::LISTA;
    for (const auto& item : valor) no.itens.push_back(converter(item));
  } else {
    no.tipo = NoRubricas::Tipo::FOLHA;
    // A code written as a number stands for its digits.
    no.codigo = valor.is_string() ? valor.get<std::string>() : valor.dump();
  }
  return no;
}

}  // namespace

NoRubricas carregar_arvore_rubricas(const std::string& caminho) {
  std::ifstream entrada(plataforma::caminho_utf8(caminho), std::ios::binary);
  if (!entrada) throw std::system_error(errno, std::generic_category(), "Não foi possível abrir '" + caminho + "'");
  // JSON errors, from parsing or from reading values, are reported through `recurso_danificado`
  // together with the file path.
  try {
    const nlohmann::ordered_json arvore = nlohmann::ordered_json::parse(entrada);
    if (!arvore.is_object()) recurso_danificado(caminho, "não é um objeto JSON de rubricas");
    return converter(arvore);
  } catch (const nlohmann::json::exception& erro) {
    recurso_danificado(caminho, erro.what());
  }
}

// Unlike the file loader, this does not require a top-level object, and parse errors propagate as
// nlohmann exceptions.
NoRubricas arvore_de_json(std::string_view json) { return converter(nlohmann::ordered_json::parse(json)); }

namespace {

using Lado = IndiceRubricas::Lado;
using Entrada = IndiceRubricas::Entrada;

// A leaf of the balance sheet as an index entry; nullopt for leaves that name no account.
std::optional<Entrada> entrada_do_balanco(std::string_view folha) {
  if (folha == "RL_DR") return std::nullopt;
  // Tested in this order: "DNA42" is a residual row, not the debit side of "NA42".
  const std::pair<std::string_view, Lado> prefixos[] = {
      {"DNA", Lado::NENHUM}, {"CDNA", Lado::CREDOR}, {"DDNA", Lado::DEVEDOR}, {"-D", Lado::DEVEDOR},
      {"+C", Lado::CREDOR},  {"D", Lado::DEVEDOR},   {"C", Lado::CREDOR},
  };
  // A leaf with no matching prefix keeps its full text and side NENHUM. For example, "D2211"
  // becomes "2211" DEVEDOR, "CDNA42" becomes "42" CREDOR, and "-D12" becomes "12" DEVEDOR.
  Entrada e;
  e.codigo = std::string(folha);
  for (const auto& [prefixo, lado] : prefixos) {
    if (folha.starts_with(prefixo)) {
      e.codigo = std::string(folha.substr(prefixo.size()));
      e.lado = lado;
      break;
    }
  }
  return e;
}

std::optional<Entrada> entrada_da_dr(std::string_view folha) {
  // Leaves starting with "-" are dropped from the income-statement index. A "DNA" prefix is
  // stripped; other leaves are used as written, with no side.
  if (folha.starts_with("-")) return std::nullopt;
  Entrada e;
  e.codigo = std::string(folha.starts_with("DNA") ? folha.substr(3) : folha);
  e.da_dr = true;
  return e;
}

template <typename Converter>
void indexar(const NoRubricas& no, const std::string& rubrica, Converter converter, std::vector<Entrada>& indice) {
  // Depth-first in file order. A leaf takes the name of its nearest enclosing object key, because
  // lists pass their parent's name down.
  switch (no.tipo) {
    case NoRubricas::Tipo::OBJETO:
      for (const auto& [nome, filho] : no.rubricas) indexar(filho, nome, converter, indice);
      break;
    case NoRubricas::Tipo::LISTA:
      for (const NoRubricas& item : no.itens) indexar(item, rubrica, converter, indice);
      break;
    case NoRubricas::Tipo::FOLHA:
      if (auto entrada = converter(no.codigo)) {
        entrada->rubrica = rubrica;
        indice.push_back(std::move(*entrada));
      }
      break;
  }
}

}  // namespace

IndiceRubricas::IndiceRubricas(const NoRubricas& balanco, const NoRubricas& dr) {
  indexar(balanco, "", entrada_do_balanco, _entradas);
  indexar(dr, "", entrada_da_dr, _entradas);
  // stable_sort keeps file order among codes of equal length, with balance-sheet leaves before
  // income-statement ones. That order decides the last fallback in `rubrica`.
  std::stable_sort(_entradas.begin(), _entradas.end(),
                   [](const Entrada& a, const Entrada& b) { return a.codigo.size() > b.codigo.size(); });
}

std::string IndiceRubricas::rubrica(std::string_view codigo, double saldo_devedor, double saldo_credor) const {
  std::vector<const Entrada*> candidatos;
  for (const Entrada& entrada : _entradas) {
    // Entries run longest first. Once a match is found and entries get shorter, no longer match
    // can follow, so every candidate has the same length.
    if (!candidatos.empty() && entrada.codigo.size() < candidatos.front()->codigo.size()) break;
    if (codigo.starts_with(entrada.codigo)) candidatos.push_back(&entrada);
  }
  if (candidatos.empty()) return {};
  if (candidatos.size() == 1) return candidatos.front()->rubrica;

  // Equal debit and credit balances count as debtor.
  const Lado lado = saldo_devedor >= saldo_credor ? Lado::DEVEDOR : Lado::CREDOR;
  for (const Entrada* c : candidatos) {
    if (c->lado == lado) return c->rubrica;
  }
  // If no side matches, an income-statement leaf wins; failing that, the first candidate in index
  // order.
  for (const Entrada* c : candidatos) {
    if (c->da_dr) return c->rubrica;
  }
  return candidatos.front()->rubrica;
}

std::string rubrica_da_conta(std::string_view codigo, double saldo_devedor, double saldo_credor) {
  // Static: both files are read and the index is built on first use only, and again on the next
  // call if that throws.
  static const IndiceRubricas indice(carregar_arvore_rubricas(caminho_rubricas_balanco()),
                                     carregar_arvore_rubricas(caminho_rubricas_dr()));
  return indice.rubrica(codigo, saldo_devedor, saldo_credor);
}

std::string caminho_rubricas_balanco() { return caminho_recurso({"data", "resources", "Rubricas Balanco.json"}); }

std::string caminho_rubricas_dr() { return caminho_recurso({"data", "resources", "Rubricas DR.json"}); }

}  // namespace corvalis
