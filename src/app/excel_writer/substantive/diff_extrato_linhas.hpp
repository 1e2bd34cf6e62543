#pragma once

// The rows already on a ledger sheet as the re-import holds them: a ledger runs to hundreds of
// thousands of rows, and a LinhaExistente takes some 300 bytes where a row here takes 72 and its
// texts. Shared by the two halves of diff_extrato; the public functions hand out LinhaExistente.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/diff_extrato.hpp"

namespace corvalis::diff_extrato::detail {

class LinhasExistentes {
 public:
  // A row's texts; TIPO and TINTA are empty when the row has none.
  enum Texto : std::uint8_t { CONTA, NOME_CONTA, DESCRICAO, DOCUMENTO, MOVIMENTO, DIARIO, TIPO, TINTA, TEXTOS };

  // A row's fields besides its texts.
  struct Valores {
    std::uint32_t physical_row = 0;
    std::uint32_t numero_linha = 0;
    std::optional<Data> data;
    double saldo = 0.0;
    bool tem_tipo = false;
    bool sinalizada = false;  // has a tint
  };

  // Room for `linhas` rows of short texts, so that reading a ledger allocates once.
  void reservar(std::size_t linhas);
  // Adds a row, its texts in the order of Texto.
  void acrescentar(const Valores& valores, const std::array<std::string_view, TEXTOS>& textos);
  void acrescentar(const LinhaExistente& linha);

  std::size_t size() const noexcept { return _linhas.size(); }
  const Valores& valores(std::size_t i) const noexcept { return _linhas[i].valores; }
  std::string_view texto(std::size_t i, Texto t) const noexcept {
    const Linha& l = _linhas[i];
    const std::uint32_t inicio = t == CONTA ? 0 : l.fim[t - 1];
    return std::string_view(_textos).substr(l.inicio + inicio, l.fim[t] - inicio);
  }
  // The row whole, as the public functions give it.
  LinhaExistente linha(std::size_t i) const;

 private:
  struct Linha {
    Valores valores;
    std::size_t inicio = 0;                   // of its texts in _textos
    std::array<std::uint32_t, TEXTOS> fim{};  // where each text ends, from `inicio`
  };
  std::vector<Linha> _linhas;
  std::string _textos;
};

// The data rows of the ledger sheet, by the rules of ler_existentes.
LinhasExistentes ler_linhas(const ooxml::Worksheet& ws, const EspecFolha& espec);

// The plan of planear_merge, over rows held here.
PlanoMerge planear_merge(const LinhasExistentes& existentes, const std::vector<LinhaExtrato>& linhas_novas,
                         std::string_view folha_nome, std::string_view descricao_abertura);

}  // namespace corvalis::diff_extrato::detail
