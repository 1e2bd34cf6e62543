/*
 * Reads and writes zip archives. ZipReader either holds the whole file in memory, locating the end
 * record, any zip64 record, the central directory and each entry's local data, and refusing
 * overlapping entries; or it hands the work to a ZipFile read from disk. ZipWriter streams entries
 * into a file: begin writes a local header with zeroed CRC and sizes, write and write_deflated
 * feed data, end patches the real values in, and finish writes the central directory and end
 * records. copy_entries and replace_archive rebuild an archive, copying unchanged entries byte for
 * byte, through a temporary file.
 */
#include "ooxml/package.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include "ooxml/deflater.hpp"
#include "ooxml/durable_file.hpp"
#include "ooxml/error.hpp"
#include "ooxml/zip_file.hpp"
#include "ooxml/zip_format.hpp"

namespace ooxml {

using namespace detail;

namespace {

// Size of the pieces passed to a sink, and of the inflate output buffer.
constexpr std::size_t CHUNK = 256 * 1024;

// Little-endian, as zip stores every number: 0x1234 becomes the bytes 0x34, 0x12.
void _put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void _put32(std::string& out, std::uint32_t v) {
  _put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  _put16(out, static_cast<std::uint16_t>(v >> 16));
}

void _put64(std::string& out, std::uint64_t v) {
  _put32(out, static_cast<std::uint32_t>(v & U32_MAX));
  _put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Overwrites four bytes already in `out` with a little-endian value; `at` + 3 must lie inside it.
void _set32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The extra fields without the zip64 one.
std::string _without_zip64(std::string_view extra) {
  std::string out;
  std::size_t at = 0;
  // Extra fields are id/size pairs; a field whose size runs past the end stops the walk, and it
  // and what follows are dropped.
  while (at + 4 <= extra.size()) {
    const std::uint16_t field = _u16(extra, at);
    const std::uint16_t size = _u16(extra, at + 2);
    if (at + 4 + size > extra.size()) break;
    if (field != ZIP64_EXTRA) out.append(extra.substr(at, 4 + size));
    at += 4 + size;
  }
  return out;
}

}  // namespace

namespace {

// Flag bits 1-2 of a deflated entry and the level each stands for, as zip tools record them.
struct LevelBits {
  int level;
  std::uint16_t bits;
};
constexpr LevelBits LEVEL_BITS[] = {{6, 0}, {9, 1}, {2, 2}, {1, 3}};

}  // namespace

// Levels 8 and above are recorded as 9; a level with no entry (3, 4, 5, 7) gives bits 0, which
// read back as 6. E.g. level 8 → 9 → bits 1 → flags 2.
std::uint16_t deflate_level_flags(int level) {
  const int recorded = level >= 8 ? 9 : level;
  for (const LevelBits& l : LEVEL_BITS) {
    if (l.level == recorded) return static_cast<std::uint16_t>(l.bits << 1);
  }
  return 0;
}

// Inverse of deflate_level_flags: bits 1-2 of the flags name the level used when a replaced entry
// is compressed again.
int deflate_level(const ZipEntry& entry) {
  const std::uint16_t bits = (entry.flags >> 1) & 3;
  for (const LevelBits& l : LEVEL_BITS) {
    if (l.bits == bits) return l.level;
  }
  return 6;
}

// ---------------------------------------------------------------------------------------------
// Reading

ZipReader ZipReader::open(const std::filesystem::path& path) {
  const std::string label = path.string();
  std::ifstream in(path, std::ios::binary);
  // The file is read whole into memory; an empty file gets to _parse and fails there as too short.
  if (!in) throw Error("não foi possível abrir o ficheiro", label);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw Error("não foi possível ler o ficheiro", label);
  in.seekg(0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(bytes.data(), size)) throw Error("não foi possível ler o ficheiro", label);
  return from_bytes(std::move(bytes), label);
}

ZipReader ZipReader::from_bytes(std::string bytes, std::string label) {
  ZipReader zip;
  zip._bytes = std::move(bytes);
  zip._label = std::move(label);
  zip._parse();
  return zip;
}

// Written as `size > total - offset` so no sum can overflow. E.g. 100 bytes, offset 90, size 20:
// 20 > 10, so it throws.
std::string_view ZipReader::_at(std::uint64_t offset, std::uint64_t size, const char* what) const {
  if (offset > _bytes.size() || size > _bytes.size() - offset) {
    throw Error(std::string("pacote zip truncado ou corrompido (") + what + " fora do ficheiro)", _label,
                offset);
  }
  return std::string_view(_bytes).substr(offset, size);
}

void ZipReader::_parse() {
  const std::string_view b = _bytes;
  if (b.size() < EOCD_SIZE) throw Error("o ficheiro não é um pacote zip (demasiado curto)", _label);
  // The end record is within the last 64 KiB + 22 bytes.
  const std::size_t lowest = b.size() > EOCD_SIZE + 65535 ? b.size() - EOCD_SIZE - 65535 : 0;
  const std::size_t eocd = _find_end_record(b, lowest);
  if (eocd == std::string_view::npos) {
    throw Error("o ficheiro não é um pacote zip (sem diretório central)", _label);
  }
  const std::uint16_t comment_size = _u16(b, eocd + 20);
  // A declared comment longer than the bytes that follow it is cut to what is there.
  _comment = std::string(_at(eocd + EOCD_SIZE, std::min<std::uint64_t>(comment_size, b.size() - eocd - EOCD_SIZE),
                             "comentário"));
  CentralDirectory cd = _read_end_record(b, eocd, 0, _label);
  // When the end record points to a zip64 record, the directory's count, size and offset come from
  // that one instead.
  if (const std::optional<std::uint64_t> at64 = _zip64_end_offset(b, eocd, cd)) {
    cd = _read_zip64_end_record(_at(*at64, EOCD64_SIZE, "registo zip64"), *at64, _label);
  }
  _entries = _parse_central_directory(_at(cd.offset, cd.size, "diretório central"), cd.offset, cd.count,
                                      _bytes.size(), _label);
  // Each entry's data is located and checked before the overlap test, which needs every
  // record_end.
  for (ZipEntry& e : _entries) _locate_data(e);
  _check_overlaps();
}

void ZipReader::_locate_data(ZipEntry& e) const {
  // The data starts after the local header's own name and extra, which can differ from the central
  // directory's.
  const LocalHeader h = _read_local_header(_at(e.local_offset, LOCAL_HEADER_SIZE, "cabeçalho local"), e, _label);
  e.data_offset = h.data_offset;
  const std::string_view local_extra = _at(h.extra_offset, h.extra_size, "cabeçalho local");
  _at(e.data_offset, e.compressed_size, "dados da entrada");
  e.record_end = e.data_offset + e.compressed_size;
  // Flag bit 3: a data descriptor follows the data, with or without its signature; record_end
  // covers it so a raw copy carries it along.
  if (e.flags & 0x8) {
    const bool signed_descriptor =
        e.record_end + 4 <= _bytes.size() && _u32(_bytes, e.record_end) == DESCRIPTOR_SIG;
    const std::uint64_t size = _descriptor_size(local_extra, signed_descriptor);
    _at(e.record_end, size, "descritor de dados");
    e.record_end += size;
  }
}

// Sorted by local offset, each record must end before the next one starts; this also refuses two
// central entries pointing at the same local header.
void ZipReader::_check_overlaps() const {
  std::vector<const ZipEntry*> order;
  order.reserve(_entries.size());
  for (const ZipEntry& e : _entries) order.push_back(&e);
  std::sort(order.begin(), order.end(),
            [](const ZipEntry* a, const ZipEntry* b) { return a->local_offset < b->local_offset; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (order[i]->local_offset < order[i - 1]->record_end) {
      throw Error("entradas zip sobrepostas: " + order[i - 1]->name + " e " + order[i]->name, _label,
                  order[i]->local_offset);
    }
  }
}

// An archive left on disk: only the directory is kept here, and entries are read through the
// ZipFile, which is shared by copies of this reader.
ZipReader ZipReader::on_disk(const std::filesystem::path& path) {
  ZipReader zip;
  zip._disk = std::make_shared<const ZipFile>(ZipFile::open(path));
  zip._label = zip._disk->label();
  zip._entries = zip._disk->entries();
  zip._comment = zip._disk->comment();
  return zip;
}

const ZipEntry* ZipReader::find(std::string_view name) const { return _find_entry(_entries, name); }

std::string_view ZipReader::raw_record(const ZipEntry& e) const {
  // Raw records exist only for archives in memory; copy_raw sends archives on disk through ZipFile
  // instead.
  if (_disk) throw Error("entrada de um pacote lido do disco: não está em memória", e.name);
  return _at(e.local_offset, e.record_end - e.local_offset, "entrada");
}

std::string_view ZipReader::central_record(const ZipEntry& e) const {
  if (_disk) throw Error("entrada de um pacote lido do disco: não está em memória", e.name);
  return _at(e.central_offset, e.central_size, "diretório central");
}

void ZipReader::read_chunks(const ZipEntry& e, const std::function<void(std::string_view)>& sink) const {
  if (_disk) return _disk->read_chunks(e, sink);
  // Flag bit 0 marks an encrypted entry.
  if (e.flags & 0x1) throw Error("entrada cifrada: não pode ser lida", e.name);
  const std::string_view data = _at(e.data_offset, e.compressed_size, "dados da entrada");
  // Stored data is passed through in pieces, and the CRC is checked only after the last one, so a
  // sink may already have received bytes when the CRC check throws.
  if (e.method == 0) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < data.size(); at += CHUNK) {
      const std::string_view piece = data.substr(at, CHUNK);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
      sink(piece);
    }
    if (crc != e.crc32) throw Error("CRC errado: a entrada está corrompida", e.name);
    return;
  }
  if (e.method != 8) {
    throw Error("método de compressão " + std::to_string(e.method) + " não suportado", e.name);
  }
  z_stream z{};
  // Negative window bits: raw deflate with no zlib header, as zip stores it.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw Error("zlib: inflateInit2 falhou", e.name);
  // Ends the inflate stream on every exit, including a throw.
  struct Fim {
    z_stream& z;
    ~Fim() { inflateEnd(&z); }
  } fim{z};
  std::string out(CHUNK, '\0');
  std::uint64_t produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && consumed < data.size()) {
      // avail_in is an unsigned int, so input is given in slices of at most 1 GiB.
      const std::uint64_t take = std::min<std::uint64_t>(data.size() - consumed, 1u << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
      z.avail_in = static_cast<uInt>(take);
      consumed += take;
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      // The offset reported is the count of compressed bytes inflate has taken so far.
      throw Error("dados comprimidos corrompidos", e.name, consumed - z.avail_in);
    }
    const std::size_t got = out.size() - z.avail_out;
    // No output, no error, and no input left means the deflate stream stops before its end.
    if (got == 0 && status == Z_OK && z.avail_in == 0 && consumed >= data.size()) {
      throw Error("dados comprimidos truncados", e.name, consumed);
    }
    produced += got;
    // Inflating stops as soon as the output passes the declared size, so a false size cannot make
    // it write without bound.
    if (produced > e.uncompressed_size) {
      throw Error("a entrada descomprime para mais do que o tamanho declarado", e.name, produced);
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(got));
    if (got) sink(std::string_view(out.data(), got));
  }
  if (produced != e.uncompressed_size) throw Error("a entrada tem menos bytes do que declara", e.name, produced);
  if (crc != e.crc32) throw Error("CRC errado: a entrada está corrompida", e.name);
}

std::string ZipReader::read(const ZipEntry& e) const {
  return _read_whole(e, [&](const std::function<void(std::string_view)>& sink) { read_chunks(e, sink); });
}

// ---------------------------------------------------------------------------------------------
// Writing

struct ZipWriter::Deflater {
  // One compressor, running CRC and uncompressed byte count, made once per writer and reused for
  // each entry.
  explicit Deflater(const std::filesystem::path& path) : stream(path.string()) {}
  detail::Deflater stream;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t in = 0;
};

ZipWriter::ZipWriter(const std::filesystem::path& path) : _path(path) {
#ifdef _WIN32
  _file = _wfopen(path.c_str(), L"wb");
#else
  _file = std::fopen(path.c_str(), "wb");
#endif
  if (!_file) throw Error("não foi possível criar o ficheiro: " + system_reason(errno), path.string());
  // 1 MiB buffer, so the many small header writes seldom reach the system one by one.
  std::setvbuf(_file, nullptr, _IOFBF, 1 << 20);
}

ZipWriter::~ZipWriter() {
  delete _deflater;
  if (_file) std::fclose(_file);
  // A writer destroyed before finish succeeds removes its file, so no half-written archive is
  // left.
  if (!_finished) {
    std::error_code ignored;
    std::filesystem::remove(_path, ignored);
  }
}

void ZipWriter::_fail(const std::string& what) const { throw Error(what, _path.string(), _offset); }

void ZipWriter::_put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), _file) != bytes.size()) _fail("falha a escrever: " + system_reason(errno));
  _offset += bytes.size();
}

void ZipWriter::_put_at(std::uint64_t offset, std::string_view bytes) {
  // Buffered bytes must reach the file before seeking back, and the position is then returned to
  // _offset so later writes append.
  if (std::fflush(_file) != 0) _fail("falha a escrever: " + system_reason(errno));
#ifdef _WIN32
  const int sought = _fseeki64(_file, static_cast<long long>(offset), SEEK_SET);
#else
  const int sought = fseeko(_file, static_cast<off_t>(offset), SEEK_SET);
#endif
  if (sought != 0) _fail("falha a posicionar no ficheiro");
  if (std::fwrite(bytes.data(), 1, bytes.size(), _file) != bytes.size()) _fail("falha a escrever");
#ifdef _WIN32
  _fseeki64(_file, static_cast<long long>(_offset), SEEK_SET);
#else
  fseeko(_file, static_cast<off_t>(_offset), SEEK_SET);
#endif
}

void ZipWriter::copy_raw(const ZipReader& source, const ZipEntry& entry) {
  if (source.disk()) return copy_raw(*source.disk(), entry);
  if (_open_entry) _fail("entrada por terminar");
  Written w;
  w.entry = entry;
  // The central record is kept verbatim; only its local offset is rewritten in _central_record.
  w.central = std::string(source.central_record(entry));
  w.entry.local_offset = _offset;
  _put(source.raw_record(entry));
  _written.push_back(std::move(w));
}

void ZipWriter::add(const ZipEntry& meta, std::string_view data, int level) {
  begin(meta, level);
  write(data);
  end();
}

void ZipWriter::begin(const ZipEntry& meta, int level) {
  if (_open_entry) _fail("entrada por terminar");
  if (_finished) _fail("pacote já terminado");
  _current = Written{};
  ZipEntry& e = _current.entry;
  e = meta;
  e.local_offset = _offset;
  e.crc32 = 0;
  e.compressed_size = e.uncompressed_size = 0;
  // Any method other than stored is written as deflate.
  if (e.method != 0) e.method = 8;
  // Of the caller's flags only bit 11 (name in UTF-8) is kept, and any name byte of 0x80 or above
  // sets it.
  e.flags = static_cast<std::uint16_t>((e.flags & 0x800) | (e.method == 8 ? deflate_level_flags(level) : 0));
  for (unsigned char c : e.name) {
    if (c >= 0x80) e.flags |= 0x800;
  }
  e.version_needed = e.method == 8 ? 20 : 10;
  std::string header;
  _put32(header, LOCAL_SIG);
  _put16(header, e.version_needed);
  _put16(header, e.flags);
  _put16(header, e.method);
  _put16(header, e.dos_time);
  _put16(header, e.dos_date);
  // CRC, compressed and uncompressed size start as zero and are patched by end() at offset 14 of
  // the header.
  _put32(header, 0);
  _put32(header, 0);
  _put32(header, 0);
  _put16(header, static_cast<std::uint16_t>(e.name.size()));
  // The local header carries no extra field, hence no zip64 sizes; end() refuses entries of 4 GiB
  // or more.
  _put16(header, 0);
  header += e.name;
  _put(header);
  _current_data_start = _offset;
  if (!_deflater) _deflater = new Deflater(_path);
  _deflater->crc = crc32(0L, Z_NULL, 0);
  _deflater->in = 0;
  if (e.method == 8) _deflater->stream.start(level, detail::RAW_DEFLATE);
  _open_entry = true;
}

void ZipWriter::_deflate(std::string_view data, int flush) {
  _deflater->stream.compress(data, flush, [&](std::string_view made) { _put(made); });
}

void ZipWriter::write(std::string_view data) {
  if (!_open_entry) _fail("nenhuma entrada aberta");
  while (!data.empty()) {
    // crc32 takes an unsigned int length, so data goes in slices of at most 1 GiB.
    const std::string_view piece = data.substr(0, 1u << 30);
    data.remove_prefix(piece.size());
    _deflater->crc = crc32(_deflater->crc, reinterpret_cast<const Bytef*>(piece.data()),
                           static_cast<uInt>(piece.size()));
    _deflater->in += piece.size();
    if (_current.entry.method == 8) {
      _deflate(piece, Z_NO_FLUSH);
    } else {
      _put(piece);
    }
  }
}

void ZipWriter::write_deflated(std::uint64_t size, std::uint32_t crc,
                               const std::function<void(const std::function<void(std::string_view)>&)>& blocks) {
  if (!_open_entry || _current.entry.method != 8) _fail("nenhuma entrada comprimida aberta");
  // What is pending ends on a byte boundary, not final; the blocks follow, then a fresh history,
  // since the blocks' bytes are not in the compressor's window.
  _deflate({}, Z_SYNC_FLUSH);
  blocks([&](std::string_view piece) { _put(piece); });
  _deflater->stream.reset();
  // crc32_combine gives the CRC of the data so far followed by the blocks' `size` bytes whose CRC
  // is `crc`, without reading them.
  _deflater->crc = crc32_combine(_deflater->crc, crc, static_cast<z_off_t>(size));
  _deflater->in += size;
}

void ZipWriter::end() {
  if (!_open_entry) _fail("nenhuma entrada aberta");
  if (_current.entry.method == 8) {
    // Z_FINISH flushes what is pending and writes the final block.
    _deflate({}, Z_FINISH);
    _deflater->stream.end();
  }
  ZipEntry& e = _current.entry;
  e.crc32 = static_cast<std::uint32_t>(_deflater->crc);
  e.uncompressed_size = _deflater->in;
  e.compressed_size = _offset - _current_data_start;
  // Equal to U32_MAX is refused too, since zip reserves that value to mean the real one is in a
  // zip64 field.
  if (e.uncompressed_size >= U32_MAX || e.compressed_size >= U32_MAX) {
    _fail("a parte " + e.name + " passa de 4 GiB");
  }
  e.record_end = _offset;
  std::string sizes;
  _put32(sizes, e.crc32);
  _put32(sizes, static_cast<std::uint32_t>(e.compressed_size));
  _put32(sizes, static_cast<std::uint32_t>(e.uncompressed_size));
  // Offset 14 of the local header is where CRC, compressed and uncompressed size lie, 12 bytes in
  // that order.
  _put_at(e.local_offset + 14, sizes);
  _written.push_back(std::move(_current));
  _open_entry = false;
}

std::string ZipWriter::_central_record(const Written& w) const {
  const ZipEntry& e = w.entry;
  // A copied record can be reused with only its offset, at byte 42, rewritten, unless it relied on
  // zip64 for the offset or the new offset no longer fits.
  if (!w.central.empty()) {
    const std::uint32_t stored = _u32(w.central, 42);
    if (stored != U32_MAX && e.local_offset < U32_MAX) {
      std::string rec = w.central;
      _set32(rec, 42, static_cast<std::uint32_t>(e.local_offset));
      return rec;
    }
  }
  // Build the record; zip64 fields only where a value does not fit.
  std::string extra;
  std::string comment;
  if (!w.central.empty()) {
    const std::size_t name_size = _u16(w.central, 28), extra_size = _u16(w.central, 30);
    extra = _without_zip64(std::string_view(w.central).substr(46 + name_size, extra_size));
    // The comment is taken as everything after the name and extra in the kept record.
    comment = w.central.substr(46 + name_size + extra_size);
  }
  std::string z64;
  const bool big_u = e.uncompressed_size >= U32_MAX, big_c = e.compressed_size >= U32_MAX,
             big_o = e.local_offset >= U32_MAX;
  // zip64 values appear only for fields that overflow, in the order uncompressed, compressed,
  // offset, while their 32-bit slots hold U32_MAX.
  if (big_u) _put64(z64, e.uncompressed_size);
  if (big_c) _put64(z64, e.compressed_size);
  if (big_o) _put64(z64, e.local_offset);
  if (!z64.empty()) {
    std::string field;
    _put16(field, ZIP64_EXTRA);
    _put16(field, static_cast<std::uint16_t>(z64.size()));
    extra = field + z64 + extra;
  }
  std::string rec;
  _put32(rec, CENTRAL_SIG);
  _put16(rec, e.version_made_by);
  // Records with a zip64 field need version 4.5.
  _put16(rec, z64.empty() ? e.version_needed : std::max<std::uint16_t>(e.version_needed, 45));
  _put16(rec, e.flags);
  _put16(rec, e.method);
  _put16(rec, e.dos_time);
  _put16(rec, e.dos_date);
  _put32(rec, e.crc32);
  _put32(rec, big_c ? U32_MAX : static_cast<std::uint32_t>(e.compressed_size));
  _put32(rec, big_u ? U32_MAX : static_cast<std::uint32_t>(e.uncompressed_size));
  _put16(rec, static_cast<std::uint16_t>(e.name.size()));
  _put16(rec, static_cast<std::uint16_t>(extra.size()));
  _put16(rec, static_cast<std::uint16_t>(comment.size()));
  _put16(rec, 0);
  _put16(rec, e.internal_attributes);
  _put32(rec, e.external_attributes);
  _put32(rec, big_o ? U32_MAX : static_cast<std::uint32_t>(e.local_offset));
  rec += e.name;
  rec += extra;
  rec += comment;
  return rec;
}

void ZipWriter::finish(std::string_view comment) {
  if (_open_entry) _fail("entrada por terminar");
  // A second call does nothing.
  if (_finished) return;
  const std::uint64_t cd_offset = _offset;
  for (const Written& w : _written) _put(_central_record(w));
  const std::uint64_t cd_size = _offset - cd_offset;
  const std::uint64_t count = _written.size();
  // E.g. 65535 entries already need zip64, since 0xFFFF in the 16-bit count means "see the zip64
  // record".
  const bool zip64 = count >= 0xFFFF || cd_offset >= U32_MAX || cd_size >= U32_MAX;
  std::string tail;
  if (zip64) {
    const std::uint64_t at64 = _offset;
    _put32(tail, EOCD64_SIG);
    // 44 is the zip64 end record's size after this field: four 2-byte, two 4-byte and four 8-byte
    // values.
    _put64(tail, 44);
    _put16(tail, 45);
    _put16(tail, 45);
    _put32(tail, 0);
    _put32(tail, 0);
    _put64(tail, count);
    _put64(tail, count);
    _put64(tail, cd_size);
    _put64(tail, cd_offset);
    _put32(tail, EOCD64_LOCATOR_SIG);
    _put32(tail, 0);
    // The locator points back at the zip64 end record, which starts at at64; the last field counts
    // one disk.
    _put64(tail, at64);
    _put32(tail, 1);
  }
  _put32(tail, EOCD_SIG);
  _put16(tail, 0);
  _put16(tail, 0);
  _put16(tail, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  _put16(tail, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  _put32(tail, zip64 ? U32_MAX : static_cast<std::uint32_t>(cd_size));
  _put32(tail, zip64 ? U32_MAX : static_cast<std::uint32_t>(cd_offset));
  // The comment's length field is 16 bits, so longer comments are cut to 65535 bytes.
  const std::string_view kept = comment.substr(0, 0xFFFF);
  _put16(tail, static_cast<std::uint16_t>(kept.size()));
  tail += kept;
  _put(tail);
  if (std::fclose(_file) != 0) {
    // _file is cleared before throwing so the destructor does not close it again; _finished stays
    // false, so the destructor removes the file.
    _file = nullptr;
    _fail("falha a fechar o ficheiro: " + system_reason(errno));
  }
  _file = nullptr;
  _finished = true;
}

// ---------------------------------------------------------------------------------------------
// Rewriting

namespace {

template <typename Source>
void _copy_entries(const Source& source, ZipWriter& writer, const EntryReplacement& replace) {
  for (const ZipEntry& entry : source.entries()) {
    // A replacement is compressed again at the level recorded in the entry's flags; entries
    // without one are copied byte for byte.
    std::optional<std::string> bytes = replace ? replace(entry) : std::nullopt;
    if (bytes) writer.add(entry, *bytes, deflate_level(entry));
    else writer.copy_raw(source, entry);
  }
  writer.finish(source.comment());
}

}  // namespace

void copy_entries(const ZipReader& source, ZipWriter& writer, const EntryReplacement& replace) {
  _copy_entries(source, writer, replace);
}

void copy_entries(const ZipFile& source, ZipWriter& writer, const EntryReplacement& replace) {
  _copy_entries(source, writer, replace);
}

void replace_archive(const std::filesystem::path& path, const std::function<void(ZipWriter&)>& write) {
  // The archive is built as `path` + ".tmp" and only then moved over `path`.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  try {
    {
      // The writer is destroyed before replace_file so the file is closed; `write` must call
      // finish, because an unfinished writer removes the temporary in its destructor.
      ZipWriter writer(temporary);
      write(writer);
    }
    replace_file(temporary, path);
  } catch (...) {
    // On any failure the temporary is removed, which is harmless when it no longer exists, and the
    // exception is passed on.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace ooxml
