#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalis {

// An exact decimal number of any magnitude and any number of decimals, for control totals:
// sums of hundreds of thousands of amounts stay exact to the last digit.
class Decimal {
 public:
  Decimal() = default;

  // Reads the plain decimal notation [+-]?(\d+(\.\d*)?|\.\d+), nothing else (no exponent, no
  // separators, no surrounding blanks); nullopt when the text does not match in full.
  static std::optional<Decimal> ler(std::string_view texto);
  static Decimal de_inteiro(long long valor);

  Decimal operator-() const;
  Decimal operator+(const Decimal& outro) const;
  Decimal operator-(const Decimal& outro) const;
  Decimal& operator+=(const Decimal& outro);
  Decimal& operator-=(const Decimal& outro);

  std::strong_ordering operator<=>(const Decimal& outro) const;
  bool operator==(const Decimal& outro) const { return (*this <=> outro) == 0; }

  Decimal abs() const;
  bool e_zero() const { return _magnitude.empty(); }
  bool negativo() const { return _negativo; }

  // Plain notation keeping the scale ("-1234.50"); "0" style zeros carry no sign.
  std::string texto() const;
  // The double nearest to the exact value.
  double para_double() const;

 private:
  using Magnitude = std::vector<std::uint32_t>;  // base 10^9, least significant limb first

  Decimal com_escala(int escala) const;

  bool _negativo = false;
  Magnitude _magnitude;  // no leading zero limbs; empty means zero
  int _escala = 0;       // number of decimal places
};

}  // namespace corvalis
