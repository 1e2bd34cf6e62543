#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvalis {

// The four periods every filler and action knows. The current period is N, else Interinos.
enum class Periodo { N, N_MINUS_1, N_PLUS_1, INTERINOS };

inline constexpr std::array<Periodo, 4> PERIODOS = {Periodo::N, Periodo::N_MINUS_1, Periodo::N_PLUS_1,
                                                    Periodo::INTERINOS};

// The label the auditor sees: "N", "N-1", "N+1" or "Interinos".
constexpr std::string_view rotulo(Periodo periodo) noexcept {
  switch (periodo) {
    case Periodo::N: return "N";
    case Periodo::N_MINUS_1: return "N-1";
    case Periodo::N_PLUS_1: return "N+1";
    case Periodo::INTERINOS: return "Interinos";
  }
  return "";
}

// The period of a label, or nullopt for any other text.
constexpr std::optional<Periodo> periodo_do_rotulo(std::string_view texto) noexcept {
  for (Periodo periodo : PERIODOS) {
    if (rotulo(periodo) == texto) return periodo;
  }
  return std::nullopt;
}

// One value per period slot, with the slot names of the action layer.
template <typename T>
struct PorPeriodo {
  T n{};
  T n_minus_1{};
  T n_plus_1{};
  T interinos{};

  T& operator[](Periodo periodo) noexcept {
    switch (periodo) {
      case Periodo::N: return n;
      case Periodo::N_MINUS_1: return n_minus_1;
      case Periodo::N_PLUS_1: return n_plus_1;
      case Periodo::INTERINOS: break;
    }
    return interinos;
  }
  const T& operator[](Periodo periodo) const noexcept { return const_cast<PorPeriodo&>(*this)[periodo]; }

  bool operator==(const PorPeriodo&) const = default;
};

}  // namespace corvalis
