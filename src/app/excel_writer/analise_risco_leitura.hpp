#pragma once

// What the risk analysis takes from one SAF-T, gathered in one pass over its journal lines: each
// section's totals kept as the lines go by, the per-transaction figures worked out on the lines
// of the transaction in hand. Only the set of TransactionIDs already seen grows with the file.
// Reads no workbook.

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalis {

// The analysed account prefixes, in the order of the sheets' row pairs. None is a prefix of
// another, so a line's account matches at most one.
inline constexpr std::array<std::string_view, 66> CONTAS_ANALISADAS = {
    "11",  "12",  "13",  "14",  "21",   "22",   "23",   "24",   "25",   "26",   "2711", "2712", "2721", "2722",
    "273", "2741", "2742", "275", "276", "278", "281", "282", "31",  "32",  "33",  "34",  "35",  "36",
    "37",  "38",  "41",  "42",  "43",  "44",  "45",  "46",  "51",  "52",  "53",  "54",  "55",  "56",
    "57",  "58",  "59",  "61",  "62",  "63",  "64",  "65",  "66",  "67",  "68",  "69",  "71",  "72",
    "73",  "74",  "75",  "76",  "77",  "78",  "79",  "8121", "8122", "89"};

// Sales and services.
inline constexpr std::array<std::string_view, 2> CONTAS_VENDAS = {"71", "72"};

// Position in CONTAS_ANALISADAS of the prefix `conta` starts with, or nullopt.
std::optional<std::size_t> conta_analisada(std::string_view conta) noexcept;

// "YYYY-MM-DD" as an ISO 8601 calendar date; anything else (empty, malformed, impossible) is none.
std::optional<std::chrono::year_month_day> data_iso(std::string_view texto) noexcept;
// The date part of "YYYY-MM-DDTHH:MM:SS"; empty or malformed is none.
std::optional<std::chrono::year_month_day> data_hora_iso(std::string_view texto) noexcept;

// The days a period's grids stand for: its fiscal year and the Header's StartDate and EndDate
// (1 January to 31 December of the fiscal year when the Header lacks them).
struct PeriodoFiscal {
  int ano = 0;
  std::chrono::year_month_day inicio;
  std::chrono::year_month_day fim;

  // The date inside the period that the grid cell of `dia` and `mes` stands for, or none (30
  // February, or a day and month the period does not reach).
  std::optional<std::chrono::year_month_day> data_da_celula(unsigned dia, unsigned mes) const noexcept;
};

// The Header's fiscal year and dates; a FiscalYear that is not a whole number stops the run.
PeriodoFiscal ler_periodo_fiscal(const std::string& saft);

// A 31-day by 12-month grid of a period, and what fell outside the period.
struct GrelhaDiaMes {
  std::array<std::array<double, 12>, 31> valores{};  // [day - 1][month - 1]
  double antes = 0;   // dated before the period's start
  double depois = 0;  // dated after its end

  void somar(std::chrono::year_month_day data, double valor, const PeriodoFiscal& periodo) noexcept;
};

// What one preparer (SourceID) did in a period.
struct ContagensPreparador {
  std::uint64_t transacoes = 0;  // distinct TransactionIDs first seen under this preparer
  // Lines per analysed account and month of the posting date.
  std::array<std::array<std::uint32_t, 12>, CONTAS_ANALISADAS.size()> linhas{};
  std::bitset<CONTAS_ANALISADAS.size()> contas;  // the accounts with a line of this preparer
};

// Running totals of one analysed account.
struct ContaAnaliseContas {
  std::uint64_t linhas = 0;
  double debito = 0;
  double credito = 0;
};

// Cash movements per month, debit minus credit: transactions with cash and expenses (6) in the
// first three series, with cash and income (7) in the last three.
struct MovimentosCaixa {
  std::array<double, 12> despesas{}, caixa_despesas{}, outros_despesas{};
  std::array<double, 12> rendimentos{}, caixa_rendimentos{}, outros_rendimentos{};
};

// Everything the sheets take from one period.
struct LeituraPeriodo {
  std::vector<std::string> preparadores;          // SourceIDs in order of appearance
  std::vector<ContagensPreparador> por_preparador;  // same order
  std::array<ContaAnaliseContas, CONTAS_ANALISADAS.size()> contas{};
  GrelhaDiaMes vendas;       // Credit - Debit of 71/72 lines by document date
  GrelhaDiaMes lancamentos;  // transactions by system entry date
  MovimentosCaixa caixa;
  std::uint64_t linhas = 0;  // journal lines with a TransactionID

  // Preparers of an analysed account.
  std::size_t preparadores_da_conta(std::size_t conta) const noexcept;
};

// Reads the journal lines of `saft` (those with a TransactionID) once. The grids use `periodo`.
LeituraPeriodo ler_periodo(const std::string& saft, const PeriodoFiscal& periodo);

// The Credit of the lines on sales and services (71, 72) that have a TransactionID.
double creditos_de_vendas(const std::string& saft);

}  // namespace corvalis
