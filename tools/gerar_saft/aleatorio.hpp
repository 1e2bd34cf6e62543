#pragma once

#include <cstddef>
#include <cstdint>

// Pseudo-random numbers that give the same sequence for the same seed on every platform and
// library (xoshiro256**, seeded by splitmix64); the standard distributions promise no such thing.
class Aleatorio {
 public:
  explicit Aleatorio(std::uint64_t semente) {
    for (auto& palavra : _estado) palavra = _splitmix(semente);
  }

  // Next 64 random bits.
  std::uint64_t proximo() {
    const std::uint64_t resultado = _rodar(_estado[1] * 5, 7) * 9;
    const std::uint64_t t = _estado[1] << 17;
    _estado[2] ^= _estado[0];
    _estado[3] ^= _estado[1];
    _estado[1] ^= _estado[2];
    _estado[0] ^= _estado[3];
    _estado[2] ^= t;
    _estado[3] = _rodar(_estado[3], 45);
    return resultado;
  }

  // Uniform integer in [minimo, maximo] (the modulo bias is negligible for these small ranges).
  std::int64_t entre(std::int64_t minimo, std::int64_t maximo) {
    const auto amplitude = static_cast<std::uint64_t>(maximo - minimo) + 1;
    return minimo + static_cast<std::int64_t>(proximo() % amplitude);
  }

  // An index into a collection of `tamanho` elements.
  std::size_t indice(std::size_t tamanho) { return static_cast<std::size_t>(proximo() % tamanho); }

  // True `por_mil` times in a thousand.
  bool chance(int por_mil) { return static_cast<int>(proximo() % 1000) < por_mil; }

 private:
  static std::uint64_t _rodar(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t _splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  std::uint64_t _estado[4];
};

// A seed of its own for one stream (a journal, an invoice) drawn from the run's seed.
inline std::uint64_t semente_derivada(std::uint64_t semente, std::uint64_t fluxo) {
  Aleatorio a(semente ^ (fluxo * 0xd1b54a32d192ed03ULL));
  return a.proximo();
}
