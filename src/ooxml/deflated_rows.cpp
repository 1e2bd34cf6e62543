#include "ooxml/deflated_rows.hpp"

#include <zlib.h>

#include "ooxml/deflater.hpp"
#include "ooxml/error.hpp"

namespace ooxml {

namespace {

constexpr std::size_t BLOCK = std::size_t{1} << 20;
constexpr std::size_t PENDING_MAX = 1024 * 1024;

const char* ROWS = "linhas comprimidas";

}  // namespace

DeflatedRows::DeflatedRows() { _start(); }

DeflatedRows::~DeflatedRows() = default;

void DeflatedRows::_start() {
  // Raw deflate, as a save writes big sheets: the bytes go into the entry as they are.
  _out.reset();
  _out = std::make_unique<detail::DeflatedTempFile>(detail::RAW_DEFLATE, ROWS);
  _pending.clear();
  _finished = false;
  _rows = _size = 0;
  _crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
  _first_row = _last_row = _first_column = _last_column = 0;
  _formulas = false;
}

void DeflatedRows::_compress(const std::string& bytes, int flush) {
  _crc = static_cast<std::uint32_t>(
      ::crc32(_crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  _out->compress(bytes, flush);
}

void DeflatedRows::append(std::uint32_t number, std::span<const RowCell> cells) {
  _row.clear();
  serialize_row(_row, number, cells);
  std::uint32_t first = 0, last = 0;
  bool formulas = false;
  for (const RowCell& c : cells) {
    if (c.empty()) continue;
    if (first == 0 || c.column < first) first = c.column;
    if (c.column > last) last = c.column;
    if (!c.formula.empty()) formulas = true;
  }
  append_xml(number, _row, first, last, formulas);
}

void DeflatedRows::append_xml(std::uint32_t number, std::string_view xml, std::uint32_t first_column,
                              std::uint32_t last_column, bool formulas) {
  if (_finished) throw Error("linhas acrescentadas depois de terminadas", ROWS);
  if (number <= _last_row) {
    throw Error("linha " + std::to_string(number) + " depois da linha " + std::to_string(_last_row), ROWS);
  }
  if (first_column != 0 && (_first_column == 0 || first_column < _first_column)) _first_column = first_column;
  if (last_column > _last_column) _last_column = last_column;
  _formulas = _formulas || formulas;
  if (_first_row == 0) _first_row = number;
  _last_row = number;
  ++_rows;
  _size += xml.size();
  _pending.append(xml);
  if (_pending.size() < PENDING_MAX) return;
  _compress(_pending, Z_NO_FLUSH);
  _pending.clear();
}

void DeflatedRows::discard() { _start(); }

void DeflatedRows::finish() {
  if (_finished) return;
  // A sync flush: byte-aligned, and no block marked final, so that more may follow in the entry.
  _compress(_pending, Z_SYNC_FLUSH);
  _pending.clear();
  _out->end();
  _finished = true;
}

void DeflatedRows::read_compressed(const std::function<void(std::string_view)>& sink) const {
  if (!_finished) throw Error("linhas comprimidas lidas antes de terminadas", ROWS);
  std::FILE* file = _out->file();
  if (std::fseek(file, 0, SEEK_SET) != 0) throw Error("falha a ler o ficheiro temporário", ROWS);
  std::string block(BLOCK, '\0');
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got > 0) sink(std::string_view(block.data(), got));
    if (got < block.size()) break;
  }
  if (std::ferror(file)) throw Error("falha a ler o ficheiro temporário", ROWS);
  std::fseek(file, 0, SEEK_END);
}

}  // namespace ooxml
