#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/saft_parser/saft_parser.hpp"

namespace corvalis {

// Load-time checks of a SAF-T file's control totals: warnings, never a refusal.

// The warnings for `totais` of the slot labelled `periodo` ("N", "N-1", "N+1", "Interinos"):
// declared totals that differ, then opening balances that do not balance; possibly none.
std::vector<std::string> avisos_dos_totais(const TotaisSaft& totais, std::string_view periodo);

}  // namespace corvalis
