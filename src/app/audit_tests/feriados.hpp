#pragma once

// The national holidays of Portugal (Código do Trabalho, art. 234.º), for marking the days on
// which postings are unusual.

#include <chrono>

namespace corvalis {

// Easter Sunday of `ano` (Gregorian calendar).
std::chrono::year_month_day domingo_de_pascoa(std::chrono::year ano);

// Whether `data` is a mandatory national holiday: 1 January, Good Friday, Easter Sunday,
// 25 April, 1 May, Corpus Christi, 10 June, 15 August, 5 October, 1 November, 1 December,
// 8 December and 25 December. Corpus Christi, 5 October, 1 November and 1 December were
// suspended in 2013, 2014 and 2015.
bool e_feriado_nacional(std::chrono::year_month_day data);

}  // namespace corvalis
