/*
 * Reads zip packages: open() finds the end record in the file's tail, follows the zip64 record
 * when there is one, and reads the central directory into the entry list. Each read of an entry
 * opens its own file handle, so streams and raw copies share no file position. ZipEntryStream
 * hands out an entry's bytes in blocks, copying stored data or inflating deflated data, and checks
 * the total size and the CRC once the data ends. Raw records are copied unchanged into a ZipWriter
 * with copy_raw, which fixes only the local offset.
 */
#include "ooxml/zip_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "ooxml/error.hpp"
#include "ooxml/zip_format.hpp"

namespace ooxml {

using namespace detail;

namespace {

// A read-only file handle that reads exact byte ranges.
class File {
 public:
  File(const std::filesystem::path& path, const std::string& label) : _label(label) {
#ifdef _WIN32
    _file = _wfopen(path.c_str(), L"rb");
#else
    _file = std::fopen(path.c_str(), "rb");
#endif
    if (!_file) throw Error("não foi possível abrir o ficheiro", label);
  }
  ~File() { std::fclose(_file); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Seeks to the end to learn the size, so the position afterwards is the end of the file.
  std::uint64_t size() {
    _seek(0, SEEK_END);
#ifdef _WIN32
    const long long end = _ftelli64(_file);
#else
    const off_t end = ftello(_file);
#endif
    if (end < 0) throw Error("não foi possível ler o ficheiro", _label);
    return static_cast<std::uint64_t>(end);
  }

  // Exactly `size` bytes at `offset`.
  std::string read(std::uint64_t offset, std::size_t size) {
    std::string out(size, '\0');
    _seek(offset, SEEK_SET);
    if (size > 0 && std::fread(out.data(), 1, size, _file) != size) {
      throw Error("pacote zip truncado ou corrompido", _label, offset);
    }
    return out;
  }

  void seek(std::uint64_t offset) { _seek(offset, SEEK_SET); }

  // Up to `size` bytes from where the file stands.
  std::size_t read_some(char* into, std::size_t size) {
    // A short count without a stream error means end of file; callers that need an exact count
    // check it themselves.
    const std::size_t got = std::fread(into, 1, size, _file);
    if (got < size && std::ferror(_file)) throw Error("falha a ler o ficheiro", _label);
    return got;
  }

 private:
  void _seek(std::uint64_t offset, int whence) {
#ifdef _WIN32
    const int r = _fseeki64(_file, static_cast<long long>(offset), whence);
#else
    const int r = fseeko(_file, static_cast<off_t>(offset), whence);
#endif
    if (r != 0) throw Error("falha a posicionar no ficheiro", _label, offset);
  }

  std::FILE* _file = nullptr;
  std::string _label;
};

}  // namespace

ZipFile ZipFile::open(const std::filesystem::path& path, EntryNames names) {
  ZipFile zip;
  zip._path = path;
  zip._label = path.string();
  File file(path, zip._label);
  const std::uint64_t size = zip._size = file.size();
  if (size < EOCD_SIZE) throw Error("o ficheiro não é um pacote zip (demasiado curto)", zip._label);
  // The end record lies within the last 64 KiB + 22 bytes; 20 more for the zip64 locator before it.
  const std::uint64_t tail_start = size > EOCD_SIZE + 65535 + 20 ? size - EOCD_SIZE - 65535 - 20 : 0;
  const std::string tail = file.read(tail_start, static_cast<std::size_t>(size - tail_start));
  const std::size_t eocd = _find_end_record(tail, 0);
  if (eocd == std::string::npos) throw Error("o ficheiro não é um pacote zip (sem diretório central)", zip._label);
  CentralDirectory cd = _read_end_record(tail, eocd, tail_start, zip._label);
  // The comment length comes from the end record's length field but is capped at the bytes
  // actually left in the tail.
  zip._comment = tail.substr(eocd + EOCD_SIZE, std::min<std::size_t>(_u16(tail, eocd + 20), tail.size() - eocd - EOCD_SIZE));
  if (const std::optional<std::uint64_t> at64 = _zip64_end_offset(tail, eocd, cd)) {
    // Checks that the zip64 record lies wholly within the file before reading it; the subtraction
    // avoids overflow in the sum.
    if (*at64 > size || size - *at64 < EOCD64_SIZE) throw Error("registo final zip64 inválido", zip._label, *at64);
    cd = _read_zip64_end_record(file.read(*at64, EOCD64_SIZE), *at64, zip._label);
  }
  // The second test is written as a subtraction so that a huge declared size cannot wrap around
  // when added to the offset.
  if (cd.offset > size || cd.size > size - cd.offset) {
    throw Error("pacote zip truncado ou corrompido (diretório central fora do ficheiro)", zip._label, cd.offset);
  }
  const std::string directory = file.read(cd.offset, static_cast<std::size_t>(cd.size));
  zip._entries = _parse_central_directory(directory, cd.offset, cd.count, size, zip._label, names);
  return zip;
}

const ZipEntry* ZipFile::find(std::string_view name) const { return _find_entry(_entries, name); }

void ZipFile::read_chunks(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const {
  ZipEntryStream stream(*this, entry);
  // An empty piece marks the end, and next() produces one only after finish() has checked the size
  // and the CRC, so a corrupt entry throws before the loop ends.
  for (std::string_view piece = stream.next(); !piece.empty(); piece = stream.next()) sink(piece);
}

std::string ZipFile::read(const ZipEntry& entry) const {
  return _read_whole(entry, [&](const std::function<void(std::string_view)>& sink) { read_chunks(entry, sink); });
}

// ---------------------------------------------------------------------------------------------
// Inflating one entry

struct ZipEntryStream::State {
  State(const ZipFile& zip, const ZipEntry& e) : file(zip._path, zip._label), entry(e) {}
  ~State() {
    if (inflating) inflateEnd(&z);
  }
  File file;
  ZipEntry entry;
  z_stream z{};
  bool inflating = false;
  bool done = false;
  // Also caps each refill, so reading never runs past the entry's compressed data into the next
  // record.
  std::uint64_t left = 0;  // compressed bytes not yet read from the file
  std::uint64_t produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::string in = std::string(ZIP_FILE_BLOCK, '\0');
  std::string out = std::string(ZIP_FILE_BLOCK, '\0');

  std::size_t refill() {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
    const std::size_t got = file.read_some(in.data(), take);
    // The offset reported is the number of compressed bytes consumed, counting this partial read.
    if (got != take) throw Error("dados comprimidos truncados", entry.name, entry.compressed_size - left + got);
    left -= got;
    return got;
  }

  std::string_view finish() {
    done = true;
    // Runs after the last block has been handed out, so a short entry or a bad CRC is reported
    // only once all of its data has been seen.
    if (produced != entry.uncompressed_size) {
      throw Error("a entrada tem menos bytes do que declara", entry.name, produced);
    }
    if (crc != entry.crc32) throw Error("CRC errado: a entrada está corrompida", entry.name);
    return {};
  }

  std::string_view hand_out(const char* data, std::size_t size) {
    produced += size;
    // Checked before the CRC is updated, so data that inflates beyond its declared size stops at
    // the first block that passes it.
    if (produced > entry.uncompressed_size) {
      throw Error("a entrada descomprime para mais do que o tamanho declarado", entry.name, produced);
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    return std::string_view(data, size);
  }
};

namespace {

// Where the entry's record (local header, data, data descriptor) ends in the file.
std::uint64_t _record_end(File& file, const ZipEntry& entry, std::uint64_t size, const std::string& label) {
  const LocalHeader h = _read_local_header(file.read(entry.local_offset, LOCAL_HEADER_SIZE), entry, label);
  std::uint64_t end = h.data_offset + entry.compressed_size;
  // Flag bit 3 means a data descriptor follows the data; its signature is optional, so four bytes
  // are peeked to see whether it is there.
  if (entry.flags & 0x8) {
    const std::string local_extra = file.read(h.extra_offset, static_cast<std::size_t>(h.extra_size));
    const bool signed_descriptor = end + 4 <= size && _u32(file.read(end, 4), 0) == DESCRIPTOR_SIG;
    end += _descriptor_size(local_extra, signed_descriptor);
  }
  if (end > size) throw Error("pacote zip truncado ou corrompido (entrada fora do ficheiro)", label, h.data_offset);
  return end;
}

}  // namespace

std::string ZipFile::raw_record(const ZipEntry& entry) const {
  File file(_path, _label);
  const std::uint64_t end = _record_end(file, entry, _size, _label);
  return file.read(entry.local_offset, static_cast<std::size_t>(end - entry.local_offset));
}

void ZipFile::raw_record_chunks(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const {
  File file(_path, _label);
  std::uint64_t left = _record_end(file, entry, _size, _label) - entry.local_offset;
  file.seek(entry.local_offset);
  // The block is no larger than the record, so small entries do not allocate a full
  // ZIP_FILE_BLOCK.
  std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(left, ZIP_FILE_BLOCK)), '\0');
  while (left > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (file.read_some(block.data(), take) != take) throw Error("pacote zip truncado ou corrompido", _label);
    sink(std::string_view(block.data(), take));
    left -= take;
  }
}

std::string ZipFile::central_record(const ZipEntry& entry) const {
  return File(_path, _label).read(entry.central_offset, static_cast<std::size_t>(entry.central_size));
}

void ZipWriter::copy_raw(const ZipFile& source, const ZipEntry& entry) {
  if (_open_entry) _fail("entrada por terminar");
  Written w;
  w.entry = entry;
  w.central = source.central_record(entry);
  // Takes the output offset before the record is written, since _put advances it; the central
  // record is kept as read from the source.
  w.entry.local_offset = _offset;
  source.raw_record_chunks(entry, [&](std::string_view piece) { _put(piece); });
  _written.push_back(std::move(w));
}

ZipEntryStream::ZipEntryStream(const ZipFile& zip, const ZipEntry& entry)
    : _state(std::make_unique<State>(zip, entry)) {
  State& s = *_state;
  // Flag bit 0 marks an encrypted entry; only method 0 (stored) and 8 (deflate) are read.
  if (entry.flags & 0x1) throw Error("entrada cifrada: não pode ser lida", entry.name);
  if (entry.method != 0 && entry.method != 8) {
    throw Error("método de compressão " + std::to_string(entry.method) + " não suportado", entry.name);
  }
  const std::uint64_t data =
      _read_local_header(s.file.read(entry.local_offset, LOCAL_HEADER_SIZE), entry, zip._label).data_offset;
  // Makes sure the entry's compressed data lies within the file before reading begins.
  if (data > zip._size || entry.compressed_size > zip._size - data) {
    throw Error("pacote zip truncado ou corrompido (dados da entrada fora do ficheiro)", zip._label, data);
  }
  s.file.seek(data);
  s.left = entry.compressed_size;
  if (entry.method == 8) {
    // Negative window bits select raw deflate, because zip entries carry no zlib header or
    // trailer.
    if (inflateInit2(&s.z, -MAX_WBITS) != Z_OK) throw Error("zlib: inflateInit2 falhou", entry.name);
    s.inflating = true;
  }
}

ZipEntryStream::~ZipEntryStream() = default;

std::uint64_t ZipEntryStream::produced() const noexcept { return _state->produced; }

std::string_view ZipEntryStream::next() {
  State& s = *_state;
  if (s.done) return {};
  if (!s.inflating) {
    const std::size_t got = s.refill();
    // Stored data is passed through as read, one block at a time, and the CRC and size checks run
    // when the data is used up.
    return got ? s.hand_out(s.in.data(), got) : s.finish();
  }
  z_stream& z = s.z;
  for (;;) {
    // Refills only once zlib has consumed all input, and only while compressed bytes remain.
    if (z.avail_in == 0 && s.left > 0) {
      z.avail_in = static_cast<uInt>(s.refill());
      z.next_in = reinterpret_cast<Bytef*>(s.in.data());
    }
    z.next_out = reinterpret_cast<Bytef*>(s.out.data());
    z.avail_out = static_cast<uInt>(s.out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress could be made in this call, so it is not treated as
    // corrupt data.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      throw Error("dados comprimidos corrompidos", s.entry.name, s.entry.compressed_size - s.left - z.avail_in);
    }
    const std::size_t got = s.out.size() - z.avail_out;
    if (status == Z_STREAM_END) {
      // Bytes after the end of the stream are not the entry's; the next call checks the whole.
      inflateEnd(&z);
      s.inflating = false;
      s.left = 0;
      return got ? s.hand_out(s.out.data(), got) : s.finish();
    }
    // When zlib consumed input without producing output, the loop goes round again instead of
    // returning an empty piece, which would look like the end.
    if (got) return s.hand_out(s.out.data(), got);
    // No output, no buffered input and nothing left to read, but no end of stream: the deflate
    // data stops early.
    if (z.avail_in == 0 && s.left == 0) {
      throw Error("dados comprimidos truncados", s.entry.name, s.entry.compressed_size);
    }
  }
}

}  // namespace ooxml
