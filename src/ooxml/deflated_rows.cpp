#include "ooxml/deflated_rows.hpp"

#include <zlib.h>

#include "ooxml/deflater.hpp"
#include "ooxml/error.hpp"

namespace ooxml {

namespace {

constexpr std::size_t BLOCK = std::size_t{1} << 20;

}  // namespace

// Raw deflate, as a save writes big sheets: the bytes go into the entry as they are.
DeflatedRows::DeflatedRows() : CompressedRows(detail::RAW_DEFLATE, "linhas comprimidas", 1024 * 1024) {
  _crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
}

void DeflatedRows::_add(std::string_view xml) {
  _size += xml.size();
  _crc = static_cast<std::uint32_t>(
      ::crc32(_crc, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uInt>(xml.size())));
  _queue(xml);
}

void DeflatedRows::append(std::uint32_t number, std::span<const RowCell> cells) {
  _serialize(number, cells);
  _add(_row);
}

void DeflatedRows::append_xml(std::uint32_t number, std::string_view xml, std::uint32_t first_column,
                              std::uint32_t last_column, bool formulas) {
  _record(number, first_column, last_column, formulas);
  _add(xml);
}

void DeflatedRows::discard() {
  _restart();
  _size = 0;
  _crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
}

// A sync flush: byte-aligned, and no block marked final, so that more may follow in the entry.
void DeflatedRows::finish() { _close(Z_SYNC_FLUSH); }

void DeflatedRows::read_compressed(const std::function<void(std::string_view)>& sink) const {
  if (!_closed) throw Error("linhas comprimidas lidas antes de terminadas", _label);
  std::FILE* file = _file();
  if (std::fseek(file, 0, SEEK_SET) != 0) throw Error("falha a ler o ficheiro temporário", _label);
  std::string block(BLOCK, '\0');
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got > 0) sink(std::string_view(block.data(), got));
    if (got < block.size()) break;
  }
  if (std::ferror(file)) throw Error("falha a ler o ficheiro temporário", _label);
  std::fseek(file, 0, SEEK_END);
}

}  // namespace ooxml
