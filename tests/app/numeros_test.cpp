/*
 * Checks the text format_number gives for a value and a count of decimals, and the whole cents
 * that arredondar_centimos and centimos give for a double. The expected strings show a comma
 * before the decimals, a space between groups of three digits, a minus kept when a negative rounds
 * to zero digits but not for negative zero, and N/A for NaN or either infinity. Rounding is judged
 * on the exact binary value: a true tie goes to the even digit, while a decimal stored just under
 * or over the half goes that way.
 */
#include "app/numeros.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvalis;

namespace {

struct CasoFormato {
  const char* nome;
  double valor;
  int casas;
  const char* esperado;
};

TEST(FormatNumber, TabelaDeCasos) {
  const double inf = std::numeric_limits<double>::infinity();
  // 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 cents goes to the even 12 and
  // 37.5 to 38, and 1234.5 with no decimals goes to 1234.
  const CasoFormato casos[] = {
      {"empate vai para o par", 0.125, 2, "0,12"},
      {"empate impar sobe", 0.375, 2, "0,38"},
      {"meio sem decimais desce para o par", 1234.5, 0, "1 234"},
      {"arredonda sem decimais", 1234.6, 0, "1 235"},
      {"negativo minusculo guarda o sinal", -0.001, 2, "-0,00"},
      {"zero", 0.0, 2, "0,00"},
      {"zero negativo sem sinal", -0.0, 2, "0,00"},
      {"negativo com milhares", -1234.56, 2, "-1 234,56"},
      {"milhoes", 1234567.891, 2, "1 234 567,89"},
      {"valor binario abaixo do empate", 2.675, 2, "2,67"},
      {"tres digitos sem separador", 999.994, 2, "999,99"},
      {"acima do empate sobe para novo grupo", 999.995, 2, "1 000,00"},
      {"quatro casas", 1.23456, 4, "1,2346"},
      {"grande", 1e15, 2, "1 000 000 000 000 000,00"},
      {"zero sem decimais", 0.0, 0, "0"},
      {"negativo sem decimais", -1234.5, 0, "-1 234"},
  };
  for (const CasoFormato& caso : casos) {
    EXPECT_EQ(format_number(caso.valor, caso.casas), caso.esperado) << caso.nome;
  }
  EXPECT_EQ(format_number(std::nan("")), "N/A");
  EXPECT_EQ(format_number(inf), "N/A");
  EXPECT_EQ(format_number(-inf), "N/A");
  EXPECT_EQ(format_number(1.5), "1,50") << "duas casas por omissão";
}

TEST(ArredondarCentimos, DoValorBinarioExatoComEmpateParaOPar) {
  struct Caso {
    double valor;
    double esperado;
  };
  const Caso casos[] = {
      {0.125, 0.12},     // exact tie in binary: to even
      {0.375, 0.38},
      {2.675, 2.67},     // 2.675 is 2.67499999... in binary
      {1.005, 1.0},      // 1.00499999...
      {-0.125, -0.12},
      {1234567.891, 1234567.89},
      {0.1 + 0.2, 0.3},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(arredondar_centimos(caso.valor), caso.esperado) << caso.valor;
  }
  // 0.1 + 0.2 is stored a little above 0.3 and still gives 30 whole cents.
  EXPECT_EQ(centimos(0.1 + 0.2), 30);
  EXPECT_EQ(centimos(-2.675), -267);  // -2.67499999...
  EXPECT_EQ(centimos(-1234.565), -123457);  // -1234.56500000000005...
  EXPECT_EQ(centimos(19.99), 1999);
}

// Beside half a cent the scaled amount may round otherwise than the exact binary value does;
// past a billion centimos goes through the text.
TEST(Centimos, DoValorBinarioExatoJuntoAoMeioCentimo) {
  struct Caso {
    const char* nome;
    double valor;
    long long esperado;
  };
  // 999999999.995 carries into a new digit, 100000000000 cents; 1e12 + 0.125 lies above the limit
  // and its tie still goes to the even 12.
  const Caso casos[] = {
      {"0,005 esta acima do meio", 0.005, 1},
      {"0,015 esta abaixo do meio", 0.015, 1},
      {"1,005 esta abaixo do meio", 1.005, 100},
      {"8,345 esta acima do meio", 8.345, 835},
      {"0,285 esta abaixo do meio", 0.285, 28},
      {"empate exato vai para o par", 0.125, 12},
      {"empate exato impar sobe", 0.375, 38},
      {"empate negativo", -0.125, -12},
      {"junto ao limite", 999999999.995, 100000000000},
      {"junto ao limite, negativo", -999999999.985, -99999999999},
      {"acima do limite, empate exato", 1e12 + 0.125, 100000000000012},
      {"sem centimos", 62.0, 6200},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(centimos(caso.valor), caso.esperado) << caso.nome;
  }
  // Every amount of three decimals up to 20 and the doubles either side of it, against the text.
  for (int milesimos = -20000; milesimos <= 20000; ++milesimos) {
    const double valor = milesimos / 1000.0;
    for (const double x : {std::nextafter(valor, -1.0e300), valor, std::nextafter(valor, 1.0e300)}) {
      // Three neighbours for each of the 40001 amounts make 120003 checks; ASSERT stops at the
      // first that differs instead of printing thousands.
      ASSERT_EQ(centimos(x), std::llround(arredondar_centimos(x) * 100.0)) << x;
    }
  }
}

}  // namespace
