#pragma once

// Moving a formula from one cell to another as filling does: relative parts of references shift,
// $-anchored parts stay, text literals and quoted names are never touched.

#include <string>
#include <string_view>

#include "ooxml/cell.hpp"

namespace ooxml {

// The formula `text` written at `from` as it reads when copied to `to`. A reference pushed off
// the sheet becomes #REF!.
std::string translate_formula(std::string_view text, const CellRef& from, const CellRef& to);

}  // namespace ooxml
