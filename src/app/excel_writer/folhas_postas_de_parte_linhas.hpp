#pragma once

// What the sheets set aside decide about the old rows of a rewritten ledger, read as bytes with
// the workbook library's row and cell scanner: the checks that tell whether the auditor's cells
// can be copied faithfully, and the three adjustments that keep those cells self-contained in the
// new rows (shared strings inlined, dynamic-array and extension attributes dropped). A rewritten
// ledger's million rows go through here once, when the file is opened.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/sheet_scan.hpp"

namespace corvalis {

// The sheet's XML does not allow an exact copy: it is loaded in full instead.
class NaoSeparavel : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cells of a row numbered `numero`; throws NaoSeparavel for a cell whose start tag does not
// open with its reference, a reference outside the row, or an unfinished cell.
std::vector<ooxml::ScannedCell> _celulas_da_linha(std::string_view linha, std::uint32_t numero);

// Whether a cell among `celulas` (a row's content) lies past column `coluna`, reading only the
// last cell's leading reference (a cheap test for the many rows with nothing past it); throws
// NaoSeparavel when that cell's start tag does not open with its reference.
bool _alguma_celula_depois_de(std::string_view celulas, std::uint32_t coluna);

// What the rows copied back use and reach.
struct Analise {
  std::set<std::uint32_t> estilos;
  std::uint32_t ultima_linha = 0;
  std::uint32_t ultima_coluna = 0;
  std::set<std::uint32_t> mestres;  // shared-formula indexes whose master is among the copied cells
};

// Checks the cells to be copied and records their styles and last column; throws NaoSeparavel.
void _analisar_celulas(std::string_view linha, const std::vector<ooxml::ScannedCell>& celulas, Analise& analise);

// The inner XML of each shared string of the opened file, read when first needed.
class TextosPartilhados {
 public:
  // Streams the shared-string part to the sink, or does nothing when the package has none.
  using Leitura = std::function<void(const std::function<void(std::string_view)>&)>;

  explicit TextosPartilhados(Leitura ler) : _ler(std::move(ler)) {}
  // The inner XML of entry `indice`; throws Erro when there is no such entry.
  std::string_view interior(std::uint32_t indice);

 private:
  void _carregar();
  Leitura _ler;
  bool _carregado = false;
  std::string _textos;
  std::vector<std::size_t> _inicios;  // entry i spans _inicios[i] .. _inicios[i + 1]
};

// A row start tag without its cm, vm and prefixed attributes.
void _etiqueta_de_linha_limpa(std::string_view etiqueta, std::string& saida);

// Appends `celulas` (cell elements, possibly with other row content between them) made
// copyable: cm, vm and prefixed attributes dropped from every cell start tag when any carries
// one, and shared-string cells turned into inline strings. Throws Erro for a shared-string cell
// of another shape.
void _celulas_copiaveis(std::string_view celulas, TextosPartilhados& textos, std::string& saida);

}  // namespace corvalis
