#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/rubricas.hpp"

namespace corvalis {

// The financial statements: a rubric tree walked over the SNC trial balance of `get_balancete_01`,
// every leaf code resolved to a signed amount and every rubric given the sum of what lies below it.
// The balance sheet reads debit-positive, the income statement credit-positive.

// A statement's rubric totals, computed on construction by the subclasses.
class DemonstracaoFinanceira {
 public:
  virtual ~DemonstracaoFinanceira() = default;

  // (rubric name, total) in the order the walk completes them: inner rubrics before their parent,
  // siblings in file order.
  const std::vector<std::pair<std::string, double>>& rubricas() const noexcept { return _rubricas; }

  // The sum of the totals of every rubric with exactly this name; 0 when there is none.
  double get_line_value(std::string_view line_to_get) const;

  // One CSV record per rubric, in order: name and total rounded to a whole number (half to even);
  // "," separated, quoted only when needed, CR LF line ends, UTF-8. The file is replaced whole
  // (flushed, then renamed over the old one) or left as it was.
  void write_to_csv(const std::string& file_name) const;
  void write_to_csv(std::ostream& saida) const;

 protected:
  // Indexes the trial balance; std::out_of_range when it lacks "Codigo", "Debit" or "Credit".
  explicit DemonstracaoFinanceira(BalanceteSnc trial_balance);

  // Walks the tree; each subclass calls it once it can resolve leaves.
  void _calcular_rubricas(const NoRubricas& arvore);

  // The signed amount of one leaf code.
  virtual double _resolve_leaf(std::string_view account_number) = 0;

  // The text written for a total: the signed whole number.
  virtual std::string _csv_value(double total) const;

  // Debit and Credit of the chart row with this code; std::out_of_range naming it when absent.
  double _debito(std::string_view codigo) const;
  double _credito(std::string_view codigo) const;

  const BalanceteSnc& _trial_balance() const noexcept { return _tabela; }

 private:
  double _total(const NoRubricas& no);
  const std::vector<ValorSnc>& _linha(std::string_view codigo) const;

  BalanceteSnc _tabela;
  std::map<std::string, std::size_t, std::less<>> _idx;       // column name -> position
  std::map<std::string, std::size_t, std::less<>> _accounts;   // "Codigo" -> row (the first)
  std::vector<std::pair<std::string, double>> _rubricas;
};

// The income statement: income positive, expense negative.
class DemonstracaoResultados : public DemonstracaoFinanceira {
 public:
  static constexpr std::string_view ficheiro_rubricas = "Rubricas DR.json";

  // On the trial balance given, or on the one of `saft_file` when none is.
  explicit DemonstracaoResultados(const std::string& saft_file, std::optional<BalanceteSnc> trial_balance = {});

  // On a given tree.
  DemonstracaoResultados(BalanceteSnc trial_balance, const NoRubricas& arvore);

 protected:
  // Credit − Debit of the row; each leading "-" negates.
  double _resolve_leaf(std::string_view account_number) override;
};

// The balance sheet: assets positive, equity and liabilities negative; the year's result comes in
// through the leaf "RL_DR", so it balances.
class Balanco : public DemonstracaoFinanceira {
 public:
  static constexpr std::string_view ficheiro_rubricas = "Rubricas Balanco.json";

  // On the trial balance given, or on the one of `saft_file` when none is.
  explicit Balanco(const std::string& saft_file, std::optional<BalanceteSnc> trial_balance = {});

  // On given trees (`arvore_dr` serves "RL_DR").
  Balanco(BalanceteSnc trial_balance, const NoRubricas& arvore, NoRubricas arvore_dr);

 protected:
  double _resolve_leaf(std::string_view account_number) override;
  // The magnitude of the whole number.
  std::string _csv_value(double total) const override;

 private:
  // Minus the net result of the income statement on the same trial balance, computed once.
  double _resultado_liquido();

  std::optional<NoRubricas> _arvore_dr;  // read on the first "RL_DR" when not given
  std::optional<double> _rl_dr;
};

}  // namespace corvalis
