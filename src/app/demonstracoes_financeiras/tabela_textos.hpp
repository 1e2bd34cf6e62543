#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace corvalis {

// Texts of a ledger in an arena: a million lines repeat a few thousand account codes, names,
// journals and line descriptions, so each such text is stored once and a line holds its number;
// texts that only repeat on neighbouring lines are simply appended. Views handed out stay valid
// as long as the table lives, also after it is moved.
class TabelaTextos {
 public:
  TabelaTextos();
  TabelaTextos(TabelaTextos&&) noexcept = default;
  TabelaTextos& operator=(TabelaTextos&&) noexcept = default;
  TabelaTextos(const TabelaTextos&) = delete;
  TabelaTextos& operator=(const TabelaTextos&) = delete;

  // The number of `texto`, adding it when new. The empty text is always 0.
  std::uint32_t internar(std::string_view texto);

  // The number of a new copy of `texto`, without looking for an equal one: for texts that repeat
  // only on consecutive lines (entries, documents), where a lookup would cost more than it saves.
  std::uint32_t acrescentar(std::string_view texto);

  // The text of a number internar or acrescentar returned.
  std::string_view texto(std::uint32_t numero) const noexcept { return _textos[numero]; }

  std::size_t quantidade() const noexcept { return _textos.size(); }

  // Bytes held: the texts themselves, and what finding them costs (views and hash slots).
  std::size_t bytes_dos_textos() const noexcept { return _bytes_arena; }
  std::size_t bytes_de_indice() const noexcept;

 private:
  std::string_view _guardar(std::string_view texto);
  void _crescer();

  std::vector<std::unique_ptr<char[]>> _blocos;
  char* _livre = nullptr;
  std::size_t _restante = 0;
  std::size_t _bytes_arena = 0;
  std::vector<std::string_view> _textos;
  // Open addressing; a slot holds the text's hash (high half) and its number + 1 (low half, 0 for
  // an empty slot), so that a probe reads a text only when the hashes agree.
  std::vector<std::uint64_t> _posicoes;
  std::size_t _procuraveis = 0;  // texts in _posicoes
};

}  // namespace corvalis
