#pragma once

// The analytical review of N against N-1: for each area of the financial statements, how its line
// items moved, which sub-accounts explain the movement, what they are made of and how the key
// ratios evolved, as Portuguese texts ready for the planning workbook. Every figure is read off the
// two SNC trial balances (`get_balancete_01`) and the statements built on them; every number is
// written by `format_number`. Reads no workbook and prints nothing.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/numeros.hpp"

namespace corvalis {

// What one line item's analysis gives, every text ready to write.
struct LineItemGrowth {
  std::string growth_narrative;  // the paragraph(s) about the line item
  std::string opening_balance;   // "{line_name}: {N-1 total}€"
  std::string closing_balance;   // "{line_name}: {N total}€"
  std::string percentage;        // "{line_name}: {|change| × 100}%", or "…: N/A" from an opening of 0
  std::string subaccounts;       // a line per significant sub-account, "N/A" or empty
  std::string ratios;            // a line per significant sub-account with its share, "N/A" or empty

  bool operator==(const LineItemGrowth&) const = default;
};

// The line items of a section put together: balances and percentages, explanations, narrative.
struct RegistoSecao {
  std::array<std::string, 3> line_evolution;         // N-1 balances, N balances, percentages
  std::array<std::string, 2> difference_explanation;  // sub-accounts, shares
  std::string comment;                                // the narratives
};

// A ratio of both periods with its texts.
struct RacioRevisao {
  double abertura = 0.0;  // N-1
  double fecho = 0.0;     // N
  double variacao = 0.0;  // relative change; not a number where there is none to give
  std::string frase;      // the evolution sentence (ends in two line breaks), or empty
  std::array<std::string, 3> celulas;  // N-1 value, N value, change, as written in the cells
};

// A field of a section: one text (the comment) or a fixed tuple of 2 or 3 texts.
using ValorCampo = std::variant<std::string, std::vector<std::string>>;

struct CampoRevisao {
  std::string nome;  // "line_evolution", "pmr_ratio", "comment", …
  ValorCampo valor;
};

struct SecaoRevisao {
  std::string nome;  // "Ativo Fixo Tangível", …
  std::vector<CampoRevisao> campos;

  // The field of this name, nullptr when the section has none.
  const ValorCampo* campo(std::string_view nome_campo) const;
};

// The fifteen sections, in order.
using ResultadoRevisao = std::vector<SecaoRevisao>;

// The review's line item: its account references, expected balance and label.
struct RubricaRevisao {
  std::vector<std::string> contas;
  int saldo_esperado = 0;
  std::string nome;
};

class RevisaoAnalitica {
 public:
  static constexpr int EXPECTED_BALANCE_DEBIT = 1;
  static constexpr int EXPECTED_BALANCE_CREDIT = 2;
  // Neither: figures debit-positive, no contra-balance remark.
  static constexpr int SEM_SALDO_ESPERADO = 0;
  static constexpr double SIGNIFICANT_VARIATION = 0.1;

  // The one message of any failure of the review; the failure is nested as its cause.
  static constexpr std::string_view MENSAGEM_FALHA =
      "Não foi possível calcular a Revisão Analítica. Verifique se os ficheiros SAF-T do ano corrente e do ano "
      "anterior foram corretamente selecionados e não estão corrompidos.";

  // Either path may be absent when the caller hands ready trial balances to the review.
  RevisaoAnalitica(std::optional<std::string> saft_n, std::optional<std::string> saft_n_minus_1);

  std::optional<std::string> saft_n;
  std::optional<std::string> saft_n_minus_1;
  // SNC code -> description, from the chart.
  const std::map<std::string, std::string, std::less<>>& snc_accounts() const noexcept { return _snc_accounts; }

  // The fifteen sections of N against N-1. A ready trial balance of a period spares reading its
  // SAF-T. Any failure is rethrown as std::runtime_error(MENSAGEM_FALHA) with the failure nested.
  ResultadoRevisao perform_analytical_review(const Balancete* balancete_n = nullptr,
                                             const Balancete* balancete_n_minus_1 = nullptr) const;

  // The number format of every text here (the program's own).
  static std::string format_number(double valor, int casas = 2) { return corvalis::format_number(valor, casas); }

  // --- Building blocks, public for the planning workbook and the tests. ---

  // numerador ÷ denominador; ±infinity or not-a-number when the denominator is 0.
  static double _safe_ratio(double numerador, double denominador);
  // (code, marker 'C' or 'D', or nullopt); "DNA…" is a code, never a "D" marker.
  static std::pair<std::string, std::optional<char>> _split_marcador(std::string_view referencia);
  // The chart's description, with " (saldo credor)" / " (saldo devedor)" after a marker.
  std::optional<std::string> _get_snc_account_name(std::string_view referencia) const;
  // The balance of the row with exactly this code: "C" minus its Credit, "D" its Debit, else
  // Debit − Credit; 0 without a row. Fails when the table lacks "Codigo", "Debit" or "Credit".
  static double _get_balance(const BalanceteSnc& balancete, std::string_view referencia);
  // (N-1 total, N total), negated for an expected credit.
  static std::pair<double, double> _calculate_total_balance(const std::pair<const BalanceteSnc*, const BalanceteSnc*>& balancetes,
                                                            const std::vector<std::string>& contas, int saldo_esperado);
  static std::string _format_balance_string(std::string_view nome, double montante);
  static std::string _format_percentage_string(std::string_view nome, double variacao);
  static std::string _build_growth_text(double variacao, double diferenca);
  LineItemGrowth _line_item_growth(const BalanceteSnc& abertura, const BalanceteSnc& fecho,
                                   const std::vector<std::string>& contas, int saldo_esperado,
                                   std::string_view nome) const;
  // (sub-account lines, share lines, sentence).
  std::tuple<std::string, std::string, std::string> _subaccounts_contribution(const BalanceteSnc& abertura,
                                                                              const BalanceteSnc& fecho,
                                                                              const std::vector<std::string>& contas,
                                                                              double diferenca,
                                                                              int saldo_esperado) const;
  // (N-1 composition lines, N composition lines, sentences).
  std::tuple<std::string, std::string, std::string> _line_item_composition(const BalanceteSnc& abertura,
                                                                           const BalanceteSnc& fecho,
                                                                           const std::vector<std::string>& contas,
                                                                           std::string_view nome) const;
  // (relative change, sentence); the change is not a number when there is none to give (a value
  // that is not finite, or an opening of 0 to another closing).
  static std::pair<double, std::string> _growth_ratio_analysis(std::string_view nome_racio, std::string_view unidade,
                                                               double abertura, double fecho);
  RegistoSecao _section_growth(const BalanceteSnc& abertura, const BalanceteSnc& fecho,
                               const std::vector<RubricaRevisao>& rubricas) const;
  static RegistoSecao _concat_growth_fields(const std::vector<LineItemGrowth>& crescimentos);

  // A ratio's texts: `unidade_frase` in its sentence, `unidade_celula` after its two values.
  static RacioRevisao _racio(std::string_view nome_racio, std::string_view unidade_frase,
                             std::string_view unidade_celula, double abertura, double fecho);

  static std::string _fundo_maneio_narrative(double fecho);
  static std::string _working_capital_narrative(double fecho);
  static std::string _tesouraria_liquida_narrative(double fecho);
  static std::string _autonomia_financeira_growth_narrative(double abertura, double fecho);
  static std::string _iaf_level_narrative(double fecho);
  static std::string _iaf_transition_narrative(double abertura, double fecho);

  // Every account reference the sections name (for checking them against the chart).
  static std::vector<std::string> contas_referidas();

 private:
  struct Periodos;
  ResultadoRevisao _rever(const Balancete* balancete_n, const Balancete* balancete_n_minus_1) const;

  SecaoRevisao _section_ativo_fixo_tangivel(const Periodos& p) const;
  SecaoRevisao _section_ativo_intangivel(const Periodos& p) const;
  SecaoRevisao _section_propriedades_investimento(const Periodos& p) const;
  SecaoRevisao _section_inventarios(const Periodos& p) const;
  SecaoRevisao _section_contas_a_receber(const Periodos& p) const;
  SecaoRevisao _section_capital_proprio(const Periodos& p) const;
  SecaoRevisao _section_contas_a_pagar(const Periodos& p) const;
  SecaoRevisao _section_financiamentos_obtidos(const Periodos& p) const;
  SecaoRevisao _section_gastos_operacionais(const Periodos& p) const;
  SecaoRevisao _section_simples(const Periodos& p, std::string nome, const std::vector<RubricaRevisao>& rubricas) const;
  // Autonomia Financeira, Fundo de Maneio, Working Capital, Tesouraria Líquida.
  std::array<RacioRevisao, 4> _calculate_financial_ratios(const Periodos& p) const;

  std::map<std::string, std::string, std::less<>> _snc_accounts;
};

// The sections' names, in order.
extern const std::array<std::string_view, 15> SECOES_REVISAO_ANALITICA;

}  // namespace corvalis
