#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's ledger: one line per debit or credit posting, opening balances included (lines
// described "Saldo de abertura"). From a SAF-T, a ledger sheet of 01_BL.xlsx, or its CSV export.

using Data = std::chrono::year_month_day;

// One posting line.
struct LinhaExtrato {
  std::string conta;
  std::string descricao_conta;
  double saldo = 0.0;  // debit minus credit
  std::optional<Data> data;
  std::string descricao;
  std::string documento;
  std::string movimento;  // transaction id
  std::string diario;     // journal id

  bool operator==(const LinhaExtrato&) const = default;
};

// The four ledger sheets of 01_BL.xlsx, in this order.
inline constexpr std::array<std::string_view, 4> FOLHAS_DE_EXTRATO = {"Extrato N-1", "Extrato N", "Extrato N+1",
                                                                      "Extrato Interinos"};

// First data row of a ledger sheet (rows 1 and 2 are its header).
inline constexpr int PRIMEIRA_LINHA_DE_EXTRATO = 3;

class Extrato {
 public:
  Extrato() = default;
  explicit Extrato(std::vector<LinhaExtrato> linhas) : linhas(std::move(linhas)) {}

  // The ledger of a SAF-T file (opening balances first, then every posting line).
  static Extrato from_saft(const std::string& saft_path);

  // A ledger sheet of a workbook (cached values of formulas), read in one forward pass from row
  // PRIMEIRA_LINHA_DE_EXTRATO; rows without an account are skipped. Throws ErroDeValor when a
  // debit or credit cell is not a number.
  static Extrato from_ledger_sheet(const std::string& workbook_path, const std::string& sheet_name);

  // The ledger sheet exported as CSV: ";" separated, two header lines, Portuguese amounts.
  static Extrato from_csv(const std::string& csv_path);

  // The latest date among the lines, nullopt when no line has one.
  std::optional<Data> data_extrato() const;

  // The lines of `prefixo` and of every account under it, in ledger order.
  std::vector<LinhaExtrato> get_subcontas(std::string_view prefixo) const;

  // The lines posted to exactly `codigo`, in ledger order.
  std::vector<LinhaExtrato> get_linhas_conta(std::string_view codigo) const;

  std::vector<LinhaExtrato> linhas;
};

// The date rule for text: "yyyy-mm-dd" or "dd-mm-yyyy"; anything else, or an impossible date,
// is nullopt.
std::optional<Data> ler_data(std::string_view texto);

// A CSV amount: "1 234 567,89" -> 1234567.89, empty -> 0; nullopt when it does not convert.
std::optional<double> ler_montante_csv(std::string_view texto);
