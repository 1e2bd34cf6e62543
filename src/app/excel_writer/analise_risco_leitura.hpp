#pragma once

// What the risk analysis takes from one SAF-T, gathered in one pass over its journal lines: each
// section's totals kept as the lines go by, the per-transaction figures worked out on the lines
// of the transaction in hand. Only the set of TransactionIDs already seen and the flagged
// transactions (kept compact) grow with the file. Amounts are compared in cents. Reads no workbook.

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

// The texts of the flagged rows, in one buffer until the sheets are written.
class TextosCompactos {
 public:
  struct Texto {
    std::uint64_t inicio = 0;
    std::uint32_t tamanho = 0;
  };
  Texto guardar(std::string_view texto);
  std::string_view ver(Texto t) const noexcept { return std::string_view(_bytes).substr(t.inicio, t.tamanho); }

 private:
  std::string _bytes;
};
using Texto = TextosCompactos::Texto;

// Monthly sums in cents for the gross margin, filed by the document date's month.
struct SeriesMargem {
  std::array<std::int64_t, 12> vendas{};      // 71, 72: credit - debit
  std::array<std::int64_t, 12> custo_61{};    // 61: debit - credit
  std::array<std::int64_t, 12> compras{};     // 31, 38: debit - credit
  std::array<std::int64_t, 12> movimento{};   // 32, 33, 37: debit - credit
};

// The gross margin of each month (none without sales), and whether the entity keeps no
// inventory movement while it buys (the margins are then estimated from the month's purchases).
struct MargemBrutaMensal {
  std::array<std::optional<double>, 12> margens;
  bool usa_inventario_intermitente_sem_movimento = false;
};
MargemBrutaMensal margem_bruta_mensal(const SeriesMargem& s) noexcept;

// Days between a sale's posting date and another of its dates beyond which it is listed.
inline constexpr std::int64_t DIAS_LIMITE_COMPARACAO_DATAS = 30;

// A sales transaction whose posting date is more than 30 days from another of its dates.
struct LinhaComparacaoDatas {
  Texto id, descricao;
  std::chrono::year_month_day outra, lancamento;
  std::int64_t dias = 0;     // posting date minus the other
  std::int64_t valor = 0;    // cents: the sum of its debits
};
struct ComparacaoDatas {
  std::vector<LinhaComparacaoDatas> documento, sistema;
  std::uint64_t vendas = 0;            // sales transactions, whatever their amount
  std::uint64_t sem_data_sistema = 0;  // of those, without a system entry date
};

// Kinds of round amount: thousands, ending in 500, ending in 999.
inline constexpr std::size_t TIPOS_REDONDOS = 3;
// The kind of an amount in cents above the threshold in cents, if any.
std::optional<std::size_t> tipo_redondo(std::int64_t centimos, std::int64_t limite) noexcept;

struct LinhaRedonda {
  Texto conta;
  std::int64_t valor = 0;  // cents: the debit of a debit line, else the credit
  bool debito = false;
};
// A transaction with a round amount: its lines, debit lines first, from `primeira` in `linhas`.
struct TransacaoRedonda {
  Texto id, descricao;
  std::optional<std::chrono::year_month_day> data;
  std::uint32_t primeira = 0, quantas = 0;
};
struct NumerosRedondos {
  std::array<std::uint64_t, TIPOS_REDONDOS> linhas{}, transacoes{};
  std::array<std::int64_t, TIPOS_REDONDOS> valor{};  // cents
  std::vector<TransacaoRedonda> assinaladas;
  std::vector<LinhaRedonda> linhas_assinaladas;
};

// Sales that bypass customers, customer credits that bypass cash and banks.
struct LinhaRelacao {
  Texto id, descricao;
  std::optional<std::chrono::year_month_day> data;  // the document date
  std::int64_t valor = 0;                           // cents
};
struct RelacaoClientesVendasBancos {
  std::int64_t debito_clientes = 0, credito_vendas = 0;  // cents
  std::int64_t credito_clientes_reconhecido = 0, credito_clientes_nao_reconhecido = 0;
  std::vector<LinhaRelacao> vendas_sem_clientes, clientes_sem_caixa;
};

// A significant sale posted from 21 December to 10 January: `posicao` 0-10 for the December
// days, 11-20 for the January ones.
struct VendaCutoff {
  Texto id, descricao;
  std::int64_t valor = 0;  // cents
  std::uint8_t posicao = 0;
};
struct VendasCutoff {
  std::vector<VendaCutoff> dezembro, janeiro;  // file order
};
// The day's column from 21 December (0) to 10 January (20), or none.
std::optional<std::uint8_t> posicao_dia_cutoff(unsigned dia, unsigned mes) noexcept;

// Everything the sheets take from one period.
struct LeituraPeriodo {
  std::vector<std::string> preparadores;          // SourceIDs in order of appearance
  std::vector<ContagensPreparador> por_preparador;  // same order
  std::array<ContaAnaliseContas, CONTAS_ANALISADAS.size()> contas{};
  GrelhaDiaMes vendas;       // Credit - Debit of 71/72 lines by document date
  GrelhaDiaMes lancamentos;  // transactions by system entry date
  MovimentosCaixa caixa;
  std::uint64_t linhas = 0;  // journal lines with a TransactionID
  SeriesMargem margem;
  ComparacaoDatas comparacao;
  NumerosRedondos redondos;
  RelacaoClientesVendasBancos relacao;
  VendasCutoff cutoff;
  TextosCompactos textos;  // of the flagged rows above

  std::string_view texto(Texto t) const noexcept { return textos.ver(t); }

  // Preparers of an analysed account.
  std::size_t preparadores_da_conta(std::size_t conta) const noexcept;
};

// Reads the journal lines of `saft` (those with a TransactionID) once. The grids and the margin
// use `periodo`; the transaction tests flag what is above `trivialidade`.
LeituraPeriodo ler_periodo(const std::string& saft, const PeriodoFiscal& periodo, double trivialidade);

// The Credit of the lines on sales and services (71, 72) that have a TransactionID.
double creditos_de_vendas(const std::string& saft);

}  // namespace corvalis
