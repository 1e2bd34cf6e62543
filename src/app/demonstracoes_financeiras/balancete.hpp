#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"

namespace corvalis {

struct RegistoDiario;

// Trial balances in two layers: `Balancete`, the turnover of each posted account, and
// `get_balancete_01`, that turnover rolled up onto the rows of the SNC chart ("Contas SNC.csv"),
// each row netted by its nature, with the "Diferença não atribuída" ("DNA") rows as residuals.

// One account of a trial balance; opening balances are folded into both sides.
struct Conta {
  std::string numero;
  std::string descricao;
  double debito = 0.0;
  double credito = 0.0;

  // Debit minus credit.
  double saldo() const noexcept { return debito - credito; }
  bool operator==(const Conta&) const = default;
};

// The turnover of one period, one `Conta` per posted account code, sorted by code.
class Balancete {
 public:
  Balancete() = default;

  // The turnover of a ledger: each line rounded to cents, on its own side.
  explicit Balancete(const Extrato& extrato);

  // The turnover of the ledger of a SAF-T file.
  static Balancete from_saft(const std::string& saft_path);
  // The same, `observar` seeing each journal-line record as it streams by: a caller that needs
  // more of the file reads it once.
  static Balancete from_saft(const std::string& saft_path, const std::function<void(const RegistoDiario&)>& observar);

  // From aggregated rows (code, name, debit, credit), one per account; ErroDeValor naming the
  // codes that repeat.
  static Balancete from_rows(std::vector<Conta> rows);

  // From an analytic trial balance read back from its sheet: movement rows only, opening plus
  // movement unless a typed closing balance disagrees by more than TOLERANCIA_DO_FECHO.
  static Balancete from_balancete_analitico(const std::vector<LinhaBalanceteAnalitico>& linhas);

  // Every account, sorted by code in text order.
  const std::vector<Conta>& contas() const noexcept { return _contas; }

  // The accounts whose code starts with `prefixo`, in code order.
  std::span<const Conta> get_contas(std::string_view prefixo) const;

  // The account with exactly this code, nullopt when it was never posted to.
  std::optional<Conta> get_conta(std::string_view codigo) const;

  // The period's own (debit, credit) movement per account; only for a trial balance built from
  // an analytic trial balance, whose `contas` include the opening balance.
  const std::optional<ParesPorConta>& movimentos_por_conta() const noexcept { return _movimentos_por_conta; }

 private:
  std::vector<Conta> _contas;
  std::optional<ParesPorConta> _movimentos_por_conta;
};

// Chart rows that detail another, shorter row of the same base: never subtracted again from a
// residual, and they do not make their parent an aggregator.
inline constexpr std::array<std::string_view, 13> ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA = {
    "269", "279", "428", "429", "448", "449", "571", "622", "623", "624", "625", "626", "7915"};

// One row of the chart: its text by column name.
using LinhaPlano = std::map<std::string, std::string, std::less<>>;

// The chart file: its column names in file order and its rows in file order.
struct PlanoSnc {
  std::vector<std::string> colunas;
  std::vector<LinhaPlano> linhas;

  // The row's "Codigo" ("" when the file has no such column).
  static const std::string& codigo(const LinhaPlano& linha);
};

// A chart read from CSV text (";" separated, first line the column names, cleaned of quotes and
// surrounding spaces).
PlanoSnc ler_plano_snc(std::istream& entrada);

// "Contas SNC.csv" of the resource folder, read once per process; a failed read caches nothing.
const PlanoSnc& load_accounts_chart();

// The sides of a chart row that carry a figure, (has debit, has credit): "D" debit only, "C"
// credit only, anything else both.
std::pair<bool, bool> columns_for_dc(std::string_view dc);

using ConjuntoCodigos = std::set<std::string, std::less<>>;

// The real aggregators of a chart: non-"DNA" codes that another non-"DNA" code outside
// ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA starts with.
ConjuntoCodigos codigos_agregadores(const PlanoSnc& plano);

// The same for the program's chart, computed once per process.
const ConjuntoCodigos& codigos_agregadores();

// A value of the roll-up: the chart's text columns, or the computed "Debit" and "Credit".
using ValorSnc = std::variant<std::string, double>;

// The roll-up onto the chart: `header` is the chart's columns followed by "Debit" and "Credit";
// `rows` one per chart row, in chart order, with its values in header order.
struct BalanceteSnc {
  std::vector<std::string> header;
  std::vector<std::vector<ValorSnc>> rows;

  // Position of a column in `header`; std::out_of_range naming it when absent.
  std::size_t coluna(std::string_view nome) const;
};

// The roll-up of the trial balance of the SAF-T at `xml_path`.
BalanceteSnc get_balancete_01(const std::string& xml_path);

// The roll-up of a trial balance already built.
BalanceteSnc get_balancete_01(const Balancete& balancete);

// The roll-up of plain aggregated rows, through `Balancete::from_rows`.
BalanceteSnc get_balancete_01(const std::vector<Conta>& rows);

// The roll-up onto a given chart.
BalanceteSnc get_balancete_01(const Balancete& balancete, const PlanoSnc& plano);

}  // namespace corvalis
