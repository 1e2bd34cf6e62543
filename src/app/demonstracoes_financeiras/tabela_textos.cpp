/*
 * Interns texts into a chunked arena and hands out 32-bit numbers; number 0 is the empty text,
 * stored at construction. `_guardar` copies bytes into blocks that are never freed or moved while
 * the table lives, so the views in `_textos` stay valid. `internar` finds texts through an
 * open-addressing table of packed hash/number slots, which doubles once more than half of it is
 * used. `acrescentar` bypasses that table, so `internar` never finds its texts.
 */
#include "app/demonstracoes_financeiras/tabela_textos.hpp"

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace corvalis {

namespace {

constexpr std::size_t BLOCO = 256 * 1024;

std::uint32_t dispersao(std::string_view texto) noexcept {
  const std::size_t h = std::hash<std::string_view>{}(texto);
  // Folds the high half into the low, so both halves affect the 32 bits a slot keeps.
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint64_t posicao(std::uint32_t hash, std::uint32_t numero) noexcept {
  // Stores number plus one, so a stored number 0 never looks like an empty slot.
  return (std::uint64_t{hash} << 32) | (numero + 1);
}

}  // namespace

// Starts with 1024 slots, a power of two, so masking works. `_textos[0]` is the empty view for
// number 0.
TabelaTextos::TabelaTextos() : _posicoes(1024, 0) { _textos.emplace_back(); }

std::size_t TabelaTextos::bytes_de_indice() const noexcept {
  return _textos.capacity() * sizeof(std::string_view) + _posicoes.capacity() * sizeof(std::uint64_t);
}

std::string_view TabelaTextos::_guardar(std::string_view texto) {
  if (texto.size() > _restante) {
    // A text longer than a block gets a block of its own; the current block keeps its room.
    const std::size_t tamanho = texto.size() > BLOCO / 4 ? texto.size() : BLOCO;
    _blocos.push_back(std::make_unique<char[]>(tamanho));
    _bytes_arena += tamanho;
    if (tamanho != BLOCO) {
      std::memcpy(_blocos.back().get(), texto.data(), texto.size());
      return {_blocos.back().get(), texto.size()};
    }
    _livre = _blocos.back().get();
    _restante = BLOCO;
  }
  std::memcpy(_livre, texto.data(), texto.size());
  const std::string_view guardado(_livre, texto.size());
  _livre += texto.size();
  _restante -= texto.size();
  return guardado;
}

void TabelaTextos::_crescer() {
  std::vector<std::uint64_t> novas(_posicoes.size() * 2, 0);
  const std::size_t mascara = novas.size() - 1;
  for (const std::uint64_t ocupada : _posicoes) {
    if (ocupada == 0) continue;
    // Reinserts using the hash kept in the slot, so no text is hashed again. The mask relies on
    // the size staying a power of two.
    std::size_t i = (ocupada >> 32) & mascara;
    while (novas[i] != 0) i = (i + 1) & mascara;
    novas[i] = ocupada;
  }
  _posicoes.swap(novas);
}

std::uint32_t TabelaTextos::acrescentar(std::string_view texto) {
  if (texto.empty()) return 0;
  // Numbers must fit uint32_t and still leave number + 1 representable in a slot.
  if (_textos.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
    throw std::length_error("demasiados textos distintos num extrato");
  }
  _textos.push_back(_guardar(texto));
  return static_cast<std::uint32_t>(_textos.size() - 1);
}

std::uint32_t TabelaTextos::internar(std::string_view texto) {
  if (texto.empty()) return 0;
  const std::uint32_t hash = dispersao(texto);
  const std::size_t mascara = _posicoes.size() - 1;
  std::size_t i = hash & mascara;
  // The probe always finds an empty slot, because the table is never more than half full.
  for (; _posicoes[i] != 0; i = (i + 1) & mascara) {
    if ((_posicoes[i] >> 32) != hash) continue;
    const auto numero = static_cast<std::uint32_t>(_posicoes[i] & 0xFFFFFFFFu) - 1;
    if (_textos[numero] == texto) return numero;
  }
  if (_textos.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
    throw std::length_error("demasiados textos distintos num extrato");
  }
  const auto numero = static_cast<std::uint32_t>(_textos.size());
  _textos.push_back(_guardar(texto));
  // `i` is the empty slot where the probe stopped, so a later lookup of the same text reaches it.
  _posicoes[i] = posicao(hash, numero);
  // Keeps the table at most half full. For example, the 513th searchable text in 1024 slots
  // doubles the table to 2048.
  if (++_procuraveis * 2 > _posicoes.size()) _crescer();
  return numero;
}

}  // namespace corvalis
