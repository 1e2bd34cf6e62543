#pragma once

// Sheet names: the application's rules for them, comparing them, and references to them in formulas.

#include <string>
#include <string_view>

namespace ooxml {

// A sheet name folded for comparison (the application ignores case, accented letters included).
std::string fold_sheet_name(std::string_view name);
// Throws Error unless `name` is a valid sheet name (1 to 31 characters, none of : \ / ? * [ ],
// not starting or ending with an apostrophe, not "History").
void check_sheet_name(std::string_view name);
// The sheet name as a formula writes it before "!": quoted when needed ('Folha 1').
std::string formula_sheet_name(std::string_view name);
// The formula with references to sheet `old_name` pointing at `new_name`, or made #REF! when
// `new_name` is empty (text literals and other workbooks' sheets untouched).
std::string rename_sheet_in_formula(std::string_view formula, std::string_view old_name, std::string_view new_name);

}  // namespace ooxml
