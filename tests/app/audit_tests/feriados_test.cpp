// The national holidays, movable ones and the years some were suspended.
#include "app/audit_tests/feriados.hpp"

#include <gtest/gtest.h>

using namespace corvalis;
using namespace std::chrono;

namespace {

TEST(Feriados, Casos) {
  struct Caso {
    year_month_day data;
    bool feriado;
  };
  const Caso casos[] = {
      {2022y / January / 1, true},     {2022y / January / 3, false},
      {2024y / March / 29, true},      {2024y / March / 31, true},     // Good Friday, Easter Sunday 2024
      {2024y / April / 1, false},      {2024y / May / 30, true},       // Easter Monday no; Corpus Christi
      {2025y / April / 18, true},      {2025y / June / 19, true},      // Good Friday, Corpus Christi 2025
      {2014y / June / 19, false},      {2014y / October / 5, false},   // suspended 2013-2015
      {2014y / November / 1, false},   {2015y / December / 1, false},
      {2014y / April / 18, true},      {2014y / December / 8, true},   // kept then
      {2016y / October / 5, true},     {2012y / December / 1, true},
      {2024y / April / 25, true},      {2024y / June / 10, true},
      {2024y / August / 15, true},     {2024y / December / 25, true},
      {2024y / February / 13, false},  // Carnival is not mandatory
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(e_feriado_nacional(c.data), c.feriado)
        << static_cast<int>(c.data.year()) << "-" << static_cast<unsigned>(c.data.month()) << "-"
        << static_cast<unsigned>(c.data.day());
  }
  EXPECT_EQ(domingo_de_pascoa(2000y), 2000y / April / 23);
}

}  // namespace
