#pragma once

#include <string>

namespace corvalis {

// Amounts as the auditor reads them: "1 234 567,89".
// Not a number or infinite: "N/A". An exact zero (also -0.0) has no sign. Otherwise fixed point
// with `casas` decimals, rounded from the exact binary value with ties to even (0.125 -> "0,12"),
// thousands grouped by a space, a decimal comma; a tiny negative keeps its sign ("-0,00").
std::string format_number(double valor, int casas = 2);

// The double nearest to the value rounded to cents from its exact binary value, ties to even.
double arredondar_centimos(double valor);

// The value rounded to cents, as a whole number of cents; the way amounts from a sheet and from
// a new ledger are compared.
long long centimos(double valor);

}  // namespace corvalis
