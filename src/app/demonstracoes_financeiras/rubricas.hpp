#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvalis {

// The rubric trees of the financial statements ("Rubricas Balanco.json", "Rubricas DR.json"):
// a JSON object whose keys are rubric names and whose values are sub-rubrics (an object) or a
// list of leaf codes of "Contas SNC.csv", with side prefixes.

// One value of the tree, in file order.
struct NoRubricas {
  enum class Tipo { OBJETO, LISTA, FOLHA };

  // One (name, value) of an object. Not a std::pair: a pair of this still incomplete type is
  // undefined, and clang refuses it.
  struct Membro;

  Tipo tipo = Tipo::OBJETO;
  std::vector<Membro> rubricas;   // OBJETO: (name, value) in file order
  std::vector<NoRubricas> itens;  // LISTA
  std::string codigo;             // FOLHA: the leaf code as text
};

struct NoRubricas::Membro {
  std::string nome;
  NoRubricas valor;
};

// Reads a rubric tree; a missing or malformed file throws.
NoRubricas carregar_arvore_rubricas(const std::string& caminho);

// A rubric tree from JSON text.
NoRubricas arvore_de_json(std::string_view json);

// The resource paths of the two trees.
std::string caminho_rubricas_balanco();
std::string caminho_rubricas_dr();

// Every leaf of both trees that names an account, longest code first.
class IndiceRubricas {
 public:
  IndiceRubricas(const NoRubricas& balanco, const NoRubricas& dr);

  // The rubric an account rolls into, given its closing pair: the most specific leaf of either
  // tree that covers the code, the side of the balance settling a code listed on both sides;
  // "" when no leaf covers it.
  std::string rubrica(std::string_view codigo, double saldo_devedor, double saldo_credor) const;

  enum class Lado { NENHUM, DEVEDOR, CREDOR };
  struct Entrada {
    std::string codigo;
    std::string rubrica;
    Lado lado = Lado::NENHUM;
    bool da_dr = false;
  };

 private:
  std::vector<Entrada> _entradas;
};

// The same on the program's own two trees, whose index is built once per process.
std::string rubrica_da_conta(std::string_view codigo, double saldo_devedor, double saldo_credor);

}  // namespace corvalis
