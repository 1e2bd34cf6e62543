#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The built-in chart of accounts of the fictitious company: a curated part of the SNC chart
// (taxonomy "S") with its customers' and suppliers' sub-accounts, plus a small cost-accounting
// chart in class 9.

struct ContaPlano {
  std::string codigo;
  std::string descricao;
  std::string categoria;   // GroupingCategory: GR, GA, GM, AR, AA or AM
  std::string agregadora;  // GroupingCode, the parent's code; empty at the top
  int taxonomia = 0;       // TaxonomyCode of general-ledger movement accounts; 0 when none
  int pai = -1;            // index of the parent account

  // A movement account of either chart (the only kind that takes postings).
  bool de_movimento() const { return categoria == "GM" || categoria == "AM"; }
  // An account of the cost-accounting chart.
  bool analitica() const { return categoria[0] == 'A'; }
  // The SNC class, its first digit.
  char classe() const { return codigo[0]; }
};

class PlanoContas {
 public:
  // The chart, built once.
  static const PlanoContas& snc();

  // Every account in plain text order of its code ("1" before "11" before "111" before "12").
  const std::vector<ContaPlano>& contas() const { return _contas; }
  // The account at a position of contas().
  const ContaPlano& operator[](int indice) const { return _contas[static_cast<std::size_t>(indice)]; }
  // Number of accounts.
  int tamanho() const { return static_cast<int>(_contas.size()); }

  // Index of an account of the chart; std::logic_error for a code it lacks.
  int indice(std::string_view codigo) const;

 private:
  PlanoContas();

  std::vector<ContaPlano> _contas;
  std::unordered_map<std::string, int> _por_codigo;
};
