/*
 * Checks the Decimal type used for money: which texts ler accepts and how it normalises them, that
 * sums and differences stay exact at any size, and how comparisons behave at the half-cent
 * boundary.
 */
#include "app/decimal.hpp"

#include <gtest/gtest.h>

using namespace corvalis;

namespace {

// Parses a literal that must be valid. A failure is recorded with the text, but a default Decimal
// is returned so the test keeps running.
Decimal d(const char* texto) {
  auto valor = Decimal::ler(texto);
  EXPECT_TRUE(valor.has_value()) << texto;
  return valor.value_or(Decimal());
}

TEST(Decimal, LeSoANotacaoDecimalSimples) {
  struct Caso {
    const char* texto;
    const char* esperado;  // nullptr: rejected
  };
  const Caso casos[] = {
      {"123.45", "123.45"}, {"-0.5", "-0.5"},   {"+7", "7"},         {".5", "0.5"},
      {"5.", "5"},          {"-0.00", "0.00"},  {"000123.4500", "123.4500"},
      {"1E3", nullptr},     {"1,5", nullptr},   {"NaN", nullptr},    {"", nullptr},
      {".", nullptr},       {"-", nullptr},     {" 1", nullptr},     {"1 000", nullptr},
      {"1.2.3", nullptr},   {"inf", nullptr},   {"0x10", nullptr},
  };
  for (const Caso& caso : casos) {
    const auto valor = Decimal::ler(caso.texto);
    if (caso.esperado == nullptr) {
      EXPECT_FALSE(valor.has_value()) << caso.texto;
    } else {
      ASSERT_TRUE(valor.has_value()) << caso.texto;
      EXPECT_EQ(valor->texto(), caso.esperado) << caso.texto;
    }
  }
}

TEST(Decimal, SomasExatasDeQualquerGrandeza) {
  Decimal soma;
  // A hundred thousand additions of 0.01 must land exactly on 1000, and the result keeps the two
  // decimal places of its operands.
  for (int i = 0; i < 100000; ++i) soma += d("0.01");
  EXPECT_EQ(soma, d("1000"));
  EXPECT_EQ(soma.texto(), "1000.00");

  const Decimal grande = d("123456789012345678901234567890.123456789");
  EXPECT_EQ((grande + d("0.000000001")).texto(), "123456789012345678901234567890.123456790");
  EXPECT_EQ((grande - grande).texto(), "0.000000000");
  EXPECT_EQ((d("1.5") - d("2.25")).texto(), "-0.75");
  EXPECT_EQ((d("-1.5") + d("-2.25")).texto(), "-3.75");
  // The carry must run through all nine integer and all nine fractional digits.
  EXPECT_EQ((d("999999999.999999999") + d("0.000000001")).texto(), "1000000000.000000000");
  EXPECT_EQ(Decimal::de_inteiro(-1234567890123LL).texto(), "-1234567890123");
}

TEST(Decimal, ComparaComMeioCentimo) {
  const Decimal meio = d("0.005");
  EXPECT_LT((d("1000.004") - d("1000.000")).abs(), meio);
  EXPECT_GE((d("1000.005") - d("1000.000")).abs(), meio);
  // Even with twenty integer digits, the 0.005 difference must stay exact and reach the half-cent
  // bound.
  EXPECT_GE((d("99999999999999999999.00") - d("99999999999999999999.005")).abs(), meio);
  EXPECT_LT(d("-3"), d("-2.5"));
  EXPECT_GT(d("0.1"), d("-0.1"));
  EXPECT_EQ(d("1.10"), d("1.1"));
  EXPECT_EQ(d("-0"), Decimal());
  EXPECT_DOUBLE_EQ(d("-1234.56").para_double(), -1234.56);
}

}  // namespace
