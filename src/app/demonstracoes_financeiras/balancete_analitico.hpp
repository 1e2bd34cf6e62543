#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/saft_parser/saft_parser.hpp"

namespace corvalis {

// The analytic trial balance of one period: the entity's own accounts level by level, each with
// its opening, movement and closing debit/credit pairs and the rubric it rolls into.

inline constexpr std::string_view TIPO_MOVIMENTO = "M";
inline constexpr std::string_view TIPO_AGREGADORA = "A";
// The largest difference between a typed closing balance and opening plus movement that still
// counts as agreement, in euros.
inline constexpr double TOLERANCIA_DO_FECHO = 1.0;
inline constexpr std::size_t MAXIMO_CONTAS_NOMEADAS = 10;

// Row type of each general-ledger grouping category ("GM" -> "M", "GA" and "GR" -> "A").
const std::map<std::string, std::string, std::less<>>& TIPO_POR_CATEGORIA();

// A debit/credit pair.
struct ParDC {
  double devedor = 0.0;
  double credor = 0.0;
  bool operator==(const ParDC&) const = default;
};

// One row of an analytic trial-balance sheet.
struct LinhaBalanceteAnalitico {
  std::string codigo;
  std::string descricao;
  std::string tipo;
  double abertura_devedora = 0.0;
  double abertura_credora = 0.0;
  double movimento_devedor = 0.0;
  double movimento_credor = 0.0;
  double saldo_devedor = 0.0;
  double saldo_credor = 0.0;
  std::string rubrica;
  bool fecho_lido = false;     // closing balance read from the sheet
  bool tipo_inferido = false;  // type cell was empty and the type was inferred
  int linha_na_folha = 0;

  // True when all six amounts are zero.
  bool esta_toda_a_zero() const noexcept;
  bool operator==(const LinhaBalanceteAnalitico&) const = default;
};

// Receives each warning text; empty drops them.
using Avisar = std::function<void(const std::string&)>;

using ParesPorConta = std::map<std::string, ParDC, std::less<>>;

// The sorted rows of the period from its SAF-T (chart and opening balances from the file).
std::vector<LinhaBalanceteAnalitico> balancete_analitico_de_saft(const std::string& saft_path,
                                                                 const Avisar& avisar = {});

// The sorted rows from a ledger; parents come from the official chart.
std::vector<LinhaBalanceteAnalitico> balancete_analitico_de_extrato(const Extrato& extrato,
                                                                    const Avisar& avisar = {});

// The engine both sources use: a chart and each account's movement pair.
std::vector<LinhaBalanceteAnalitico> balancete_analitico(const std::vector<ContaSaft>& contas,
                                                         const ParesPorConta& movimentos,
                                                         const Avisar& avisar = {});

// (opening, movement) per account of a ledger; "Saldo de abertura" lines are openings.
std::pair<ParesPorConta, ParesPorConta> movimentos_e_abertura_por_extrato(const Extrato& extrato);

// The official SNC chart, (code, name) sorted by code; read once per process.
const std::vector<std::pair<std::string, std::string>>& carregar_plano_contas_oficial();

// The chart a ledger implies: posted codes linked to their official ancestors.
std::vector<ContaSaft> _contas_do_extrato(const Extrato& extrato, const ParesPorConta& aberturas,
                                          const ParesPorConta& movimentos, const Avisar& avisar);

}  // namespace corvalis
