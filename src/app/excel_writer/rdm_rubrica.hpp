#pragma once

// The rubric risk matrix of Planeamento.xlsx, "Risco das rúbricas": every situation of
// increased risk the auditor flagged on the planning sheets (a rubric and an impact on a row),
// gathered by rubric. Each rubric owns two rows, a link to the flagged cell above its impact,
// and each situation one column from F rightward. A run rebuilds F onward from the flags alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/excel_writer/teste.hpp"
#include "ooxml/cell.hpp"
#include "ooxml/styles.hpp"

namespace ooxml {
class Workbook;
class Worksheet;
}  // namespace ooxml

namespace corvalis {

inline constexpr std::string_view RDM_SHEET = "Risco das rúbricas";

// The canonical rubric names in slot order: slot s owns rows 11 + 2s (links) and 12 + 2s (impacts).
inline constexpr std::array<std::string_view, 17> RUBRICAS = {
    "DF como um todo",          "Ativo Fixo Tangível",          "Ativo Intangível e Goodwill",
    "Ativos Biológicos",        "Caixa e Depósitos Bancários",  "Capital Próprio",
    "Contas a pagar",           "Contas a receber",             "Diferimentos",
    "Financiamentos Obtidos",   "Gastos",                       "Impostos Diferidos",
    "Inventários",              "Investimentos Financeiros",    "Propriedades de Investimento",
    "Provisões",                "Rendimentos"};

// Each canonical name case-folded, and the two halves of "Ativo Intangível e Goodwill", to its slot.
const std::map<std::string, std::size_t, std::less<>>& SLOT_BY_RUBRICA();

inline constexpr std::uint32_t HEADER_ROW = 10;  // the situation numbers
inline constexpr std::uint32_t FIRST_SITUACAO_ROW = 11;
inline constexpr std::uint32_t LAST_SITUACAO_ROW = FIRST_SITUACAO_ROW + 2 * RUBRICAS.size() - 1;  // 44
inline constexpr std::uint32_t FIRST_SITUACAO_COLUMN = 6;                                          // F
inline constexpr std::uint32_t PREMADE_SITUACAO_COLUMNS = 4;  // F to I come styled and numbered

// The house font, single underline, the usual link blue.
const ooxml::Font& HYPERLINK_FONT();

// A sheet's own wording of a rubric, as written, to the canonical name.
using AliasesRubrica = std::vector<std::pair<std::string_view, std::string_view>>;
extern const AliasesRubrica REVISAO_ANALITICA_ALIASES;
extern const AliasesRubrica POLITICAS_CONTABILISTICAS_ALIASES;

// One sheet the flags are gathered from. Columns are numbers (A = 1).
struct SourceSheet {
  std::string_view name;
  std::uint32_t rubrica_column;
  std::uint32_t impacto_column;
  std::uint32_t link_column;  // the cell of the row the matrix links to
  std::uint32_t first_row, last_row;  // the candidate rows
  const AliasesRubrica* rubrica_aliases;  // null: the cells hold canonical names
};
// In gathering order.
extern const std::array<SourceSheet, 6> SOURCE_SHEETS;

// One flagged situation.
struct Situacao {
  std::size_t slot = 0;
  std::string sheet_name;
  std::string target_cell;  // "B12"
  std::string impacto;      // trimmed
  friend bool operator==(const Situacao&, const Situacao&) = default;
};

class RDMRubrica : public Teste {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "Planeamento.xlsx";

  RDMRubrica();

  void fill_excel_file() override;

 protected:
  // The slot of a rubric cell's text: trimmed, the sheet's alias (exact text) replaced by its
  // canonical name, then looked up case-folded.
  static std::optional<std::size_t> _slot_for(std::string_view rubrica, const AliasesRubrica* aliases);
  // A text holding something besides white space.
  static bool _is_filled(const ooxml::CellValue& valor);
  // Every flagged row of the source sheets, in sheet and row order; warns about rows whose
  // rubric is not recognised but that carry an impact.
  std::vector<Situacao> _collect_situacoes(ooxml::Workbook& wb);
  // Empties F rightward on rows 10 to 44 (links included), but for the numbers of F10 to I10.
  static void _clear_previous_run(ooxml::Worksheet& ws);
  void _write_situacao(ooxml::Worksheet& ws, std::uint32_t coluna, const Situacao& situacao);
  // Brings column F + k - 1 into use: number k on row 10, the styles of the column to its left.
  static void _add_situacao_column(ooxml::Worksheet& ws, std::uint32_t k);

 private:
  std::string _ficheiro() const;
};

}  // namespace corvalis
