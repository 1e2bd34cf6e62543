/*
 * Shared zip-format parsing: it finds the end record in a tail of the file, follows the zip64 end
 * record when a field is saturated, decodes the central directory into ZipEntry values, and reads
 * local headers and descriptor sizes. Callers use _find_end_record and then _read_end_record, call
 * _zip64_end_offset and _read_zip64_end_record when needed, and pass the directory bytes to
 * _parse_central_directory. Later, _read_local_header and _descriptor_size locate each entry's
 * data. Errors are thrown as Error with the archive label and a file offset.
 */
#include "ooxml/zip_format.hpp"

#include <unordered_set>

#include "ooxml/error.hpp"

namespace ooxml::detail {

// Walks the id/size/data records of the extra block. A record whose declared size runs past the
// block ends the search as not found, so nothing is read beyond it.
std::string_view _extra_field(std::string_view extra, std::uint16_t id, bool& found) {
  found = false;
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t field = _u16(extra, at);
    const std::uint16_t size = _u16(extra, at + 2);
    if (at + 4 + size > extra.size()) break;
    if (field == id) {
      found = true;
      return extra.substr(at + 4, size);
    }
    at += 4 + size;
  }
  return {};
}

bool _iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Most a deflate stream can expand (about 1032:1), with room for tiny entries.
bool _absurd_size(const ZipEntry& e) {
  // A stored entry must keep its size. For deflate the cap is 1100 times the compressed size plus
  // 4096, so a 10-byte entry may claim at most 15096 bytes. No other method is judged.
  if (e.method == 0) return e.uncompressed_size != e.compressed_size;
  if (e.method != 8) return false;
  return e.uncompressed_size > e.compressed_size * 1100 + 4096;
}

// All entries get the exact pass first, so an exact match wins over a case variant listed earlier.
const ZipEntry* _find_entry(const std::vector<ZipEntry>& entries, std::string_view name) {
  for (const ZipEntry& e : entries) {
    if (e.name == name) return &e;
  }
  for (const ZipEntry& e : entries) {
    if (_iequals(e.name, name)) return &e;
  }
  return nullptr;
}

std::string _read_whole(const ZipEntry& e,
                        const std::function<void(const std::function<void(std::string_view)>&)>& read_chunks) {
  // The cap is checked before reserve, so a declared size alone cannot trigger a huge allocation.
  if (e.uncompressed_size > MAX_PART_IN_MEMORY) {
    throw Error("parte demasiado grande para ler inteira (" + std::to_string(e.uncompressed_size) + " bytes)",
                e.name);
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(e.uncompressed_size));
  read_chunks([&](std::string_view piece) { out.append(piece); });
  return out;
}

std::size_t _find_end_record(std::string_view b, std::size_t lowest) {
  std::size_t eocd = std::string_view::npos;
  // at starts one past the last place a 22-byte record fits and is decremented before use, so in a
  // 100-byte tail the first candidate is 78. The nearest match is kept as a fallback. A match
  // whose comment length makes it end exactly at the tail is returned at once (78 + 22 + 0 = 100).
  for (std::size_t at = b.size() - EOCD_SIZE + 1; at-- > lowest;) {
    if (_u32(b, at) != EOCD_SIG) continue;
    if (eocd == std::string_view::npos) eocd = at;
    if (at + EOCD_SIZE + _u16(b, at + 20) == b.size()) return at;
  }
  return eocd;
}

CentralDirectory _read_end_record(std::string_view b, std::size_t eocd, std::uint64_t base, const std::string& label) {
  if (_u16(b, eocd + 4) != 0 || _u16(b, eocd + 6) != 0) {
    throw Error("pacotes zip repartidos por vários discos não são suportados", label, base + eocd);
  }
  return {_u16(b, eocd + 10), _u32(b, eocd + 12), _u32(b, eocd + 16)};
}

std::optional<std::uint64_t> _zip64_end_offset(std::string_view b, std::size_t eocd, const CentralDirectory& cd) {
  // The 20-byte locator sits just before the end record. It is followed only when a field is
  // saturated, and its 64-bit value at +8 is the zip64 end record's offset.
  if ((cd.count == 0xFFFF || cd.size == U32_MAX || cd.offset == U32_MAX) && eocd >= 20 &&
      _u32(b, eocd - 20) == EOCD64_LOCATOR_SIG) {
    return _u64(b, eocd - 20 + 8);
  }
  return std::nullopt;
}

CentralDirectory _read_zip64_end_record(std::string_view rec, std::uint64_t at, const std::string& label) {
  if (_u32(rec, 0) != EOCD64_SIG) throw Error("registo final zip64 inválido", label, at);
  return {_u64(rec, 32), _u64(rec, 40), _u64(rec, 48)};
}

namespace {

// One central record at `at` of `cd` (at least 46 bytes there, signature checked).
ZipEntry _central_record(std::string_view cd, std::size_t at, std::uint64_t where, const std::string& label) {
  ZipEntry e;
  e.version_made_by = _u16(cd, at + 4);
  e.version_needed = _u16(cd, at + 6);
  e.flags = _u16(cd, at + 8);
  e.method = _u16(cd, at + 10);
  e.dos_time = _u16(cd, at + 12);
  e.dos_date = _u16(cd, at + 14);
  e.crc32 = _u32(cd, at + 16);
  e.compressed_size = _u32(cd, at + 20);
  e.uncompressed_size = _u32(cd, at + 24);
  // The name, extra and comment follow the 46-byte fixed part in that order. total is checked
  // against the directory before any of them is sliced.
  const std::size_t name_size = _u16(cd, at + 28), extra_size = _u16(cd, at + 30), comment_size = _u16(cd, at + 32);
  e.internal_attributes = _u16(cd, at + 36);
  e.external_attributes = _u32(cd, at + 38);
  e.local_offset = _u32(cd, at + 42);
  const std::size_t total = 46 + name_size + extra_size + comment_size;
  if (at + total > cd.size()) throw Error("registo do diretório central truncado", label, where);
  e.name = std::string(cd.substr(at + 46, name_size));
  bool found = false;
  const std::string_view z64 = _extra_field(cd.substr(at + 46 + name_size, extra_size), ZIP64_EXTRA, found);
  std::size_t zat = 0;
  // Only the fields saturated at U32_MAX appear in the zip64 field, packed in this order, so zat
  // advances only for those taken. A saturated field with no data left throws.
  auto take64 = [&](std::uint64_t& field) {
    if (field != U32_MAX) return;
    if (!found || zat + 8 > z64.size()) throw Error("campo zip64 em falta", label, where);
    field = _u64(z64, zat);
    zat += 8;
  };
  take64(e.uncompressed_size);
  take64(e.compressed_size);
  take64(e.local_offset);
  e.central_offset = where;
  e.central_size = total;
  return e;
}

// A package holds parts, named by relative paths with forward slashes: an absolute name, a
// backslash or a ".." step is no part of a workbook, and a tool that unpacked it could be led
// outside its folder.
bool _part_name_shape(std::string_view name) {
  // The name is non-empty here because _parse_central_directory rejects empty names first. A colon
  // as second character catches drive-letter names.
  if (name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:..."
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('/', start);
    // Each slash-separated step is compared whole, so "a..b" passes and only an exact ".." step
    // fails.
    if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::vector<ZipEntry> _parse_central_directory(std::string_view cd, std::uint64_t cd_offset, std::uint64_t count,
                                               std::uint64_t file_size, const std::string& label, EntryNames names) {
  // Each record takes at least 46 bytes, so a 460-byte directory holds at most 10. A larger count
  // is refused before reserve can allocate for it.
  if (count > cd.size() / 46) throw Error("diretório central com entradas a mais", label, cd_offset);
  std::vector<ZipEntry> out;
  out.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> seen;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t where = cd_offset + at;
    if (at + 46 > cd.size() || _u32(cd, at) != CENTRAL_SIG) {
      throw Error("registo do diretório central inválido", label, where);
    }
    ZipEntry e = _central_record(cd, at, where, label);
    if (e.name.empty()) throw Error("entrada zip sem nome", label, where);
    if (names == EntryNames::parts) {
      if (!_part_name_shape(e.name)) throw Error("nome de entrada zip inválido: " + e.name, label, where);
      if (!seen.insert(e.name).second) throw Error("entrada zip repetida: " + e.name, label, where);
    }
    if (_absurd_size(e)) {
      throw Error("a entrada " + e.name + " declara um tamanho absurdo (" + std::to_string(e.uncompressed_size) +
                      " bytes a partir de " + std::to_string(e.compressed_size) + ")",
                  label, where);
    }
    // The first test ensures local_offset + 30 <= file_size, so the subtraction in the second
    // cannot wrap. Together they require the fixed local header plus the compressed data to fit in
    // the file.
    if (e.local_offset + LOCAL_HEADER_SIZE > file_size ||
        e.compressed_size > file_size - e.local_offset - LOCAL_HEADER_SIZE) {
      throw Error("pacote zip truncado ou corrompido (dados da entrada " + e.name + " fora do ficheiro)", label, where);
    }
    at += static_cast<std::size_t>(e.central_size);
    out.push_back(std::move(e));
  }
  return out;
}

LocalHeader _read_local_header(std::string_view header, const ZipEntry& e, const std::string& label) {
  if (_u32(header, 0) != LOCAL_SIG) throw Error("cabeçalho local inválido de " + e.name, label, e.local_offset);
  LocalHeader h;
  // The name and extra lengths come from the local header itself, which may differ from the
  // central record, so data_offset has to be derived here.
  h.extra_offset = e.local_offset + LOCAL_HEADER_SIZE + _u16(header, 26);
  h.extra_size = _u16(header, 28);
  h.data_offset = h.extra_offset + h.extra_size;
  return h;
}

std::uint64_t _descriptor_size(std::string_view local_extra, bool signed_descriptor) {
  bool zip64 = false;
  _extra_field(local_extra, ZIP64_EXTRA, zip64);
  // The descriptor is a CRC plus two sizes: 4 + 4 + 4 = 12 bytes, or 4 + 8 + 8 = 20 when a zip64
  // extra is present locally. The signature adds 4.
  return (zip64 ? 20 : 12) + (signed_descriptor ? 4 : 0);
}

}  // namespace ooxml::detail
