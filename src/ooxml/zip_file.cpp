#include "ooxml/zip_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <unordered_set>

#include "ooxml/error.hpp"

namespace ooxml {

namespace {

constexpr std::uint32_t LOCAL_SIG = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIG = 0x02014b50;
constexpr std::uint32_t DESCRIPTOR_SIG = 0x08074b50;
constexpr std::uint32_t EOCD_SIG = 0x06054b50;
constexpr std::uint32_t EOCD64_SIG = 0x06064b50;
constexpr std::uint32_t EOCD64_LOCATOR_SIG = 0x07064b50;
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
constexpr std::uint32_t U32_MAX = 0xFFFFFFFFu;

std::uint16_t _u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t _u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(_u16(b, at)) | (static_cast<std::uint32_t>(_u16(b, at + 2)) << 16);
}

std::uint64_t _u64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(_u32(b, at)) | (static_cast<std::uint64_t>(_u32(b, at + 4)) << 32);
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

// The same bound as the in-memory reader: deflate cannot expand much past 1032:1.
bool _absurd_size(const ZipEntry& e) {
  if (e.method == 0) return e.uncompressed_size != e.compressed_size;
  if (e.method != 8) return false;
  return e.uncompressed_size > e.compressed_size * 1100 + 4096;
}

std::string_view _zip64_field(std::string_view extra, bool& found) {
  found = false;
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t id = _u16(extra, at), size = _u16(extra, at + 2);
    if (at + 4 + size > extra.size()) break;
    if (id == ZIP64_EXTRA) {
      found = true;
      return extra.substr(at + 4, size);
    }
    at += 4 + size;
  }
  return {};
}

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

// ---------------------------------------------------------------------------------------------
// The central directory

namespace {

void _parse_central(std::string_view cd, std::uint64_t cd_offset, std::uint64_t count, std::uint64_t file_size,
                    const std::string& label, std::vector<ZipEntry>& out) {
  if (count > cd.size() / 46) throw Error("diretório central com entradas a mais", label, cd_offset);
  out.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> seen;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t where = cd_offset + at;
    if (at + 46 > cd.size() || _u32(cd, at) != CENTRAL_SIG) {
      throw Error("registo do diretório central inválido", label, where);
    }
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
    const std::size_t name_size = _u16(cd, at + 28), extra_size = _u16(cd, at + 30), comment_size = _u16(cd, at + 32);
    e.internal_attributes = _u16(cd, at + 36);
    e.external_attributes = _u32(cd, at + 38);
    e.local_offset = _u32(cd, at + 42);
    const std::size_t total = 46 + name_size + extra_size + comment_size;
    if (at + total > cd.size()) throw Error("registo do diretório central truncado", label, where);
    e.name = std::string(cd.substr(at + 46, name_size));
    bool found = false;
    const std::string_view z64 = _zip64_field(cd.substr(at + 46 + name_size, extra_size), found);
    std::size_t zat = 0;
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
    if (e.name.empty()) throw Error("entrada zip sem nome", label, where);
    if (!seen.insert(e.name).second) throw Error("entrada zip repetida: " + e.name, label, where);
    if (_absurd_size(e)) {
      throw Error("a entrada " + e.name + " declara um tamanho absurdo (" + std::to_string(e.uncompressed_size) +
                      " bytes a partir de " + std::to_string(e.compressed_size) + ")",
                  label, where);
    }
    if (e.local_offset + 30 > file_size || e.compressed_size > file_size - e.local_offset - 30) {
      throw Error("pacote zip truncado ou corrompido (dados da entrada " + e.name + " fora do ficheiro)", label, where);
    }
    out.push_back(std::move(e));
    at += total;
  }
}

}  // namespace

ZipFile ZipFile::open(const std::filesystem::path& path) {
  ZipFile zip;
  zip._path = path;
  zip._label = path.string();
  File file(path, zip._label);
  const std::uint64_t size = zip._size = file.size();
  if (size < 22) throw Error("o ficheiro não é um pacote zip (demasiado curto)", zip._label);
  // The end record lies within the last 64 KiB + 22 bytes; prefer one whose comment reaches the end.
  const std::uint64_t tail_start = size > 22 + 65535 + 20 ? size - 22 - 65535 - 20 : 0;
  const std::string tail = file.read(tail_start, static_cast<std::size_t>(size - tail_start));
  std::size_t eocd = std::string::npos;
  for (std::size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (_u32(tail, at) != EOCD_SIG) continue;
    if (eocd == std::string::npos) eocd = at;
    if (at + 22 + _u16(tail, at + 20) == tail.size()) {
      eocd = at;
      break;
    }
  }
  if (eocd == std::string::npos) throw Error("o ficheiro não é um pacote zip (sem diretório central)", zip._label);
  if (_u16(tail, eocd + 4) != 0 || _u16(tail, eocd + 6) != 0) {
    throw Error("pacotes zip repartidos por vários discos não são suportados", zip._label, tail_start + eocd);
  }
  std::uint64_t count = _u16(tail, eocd + 10);
  std::uint64_t cd_size = _u32(tail, eocd + 12);
  std::uint64_t cd_offset = _u32(tail, eocd + 16);
  if ((count == 0xFFFF || cd_size == U32_MAX || cd_offset == U32_MAX) && eocd >= 20 &&
      _u32(tail, eocd - 20) == EOCD64_LOCATOR_SIG) {
    const std::uint64_t at64 = _u64(tail, eocd - 20 + 8);
    if (at64 > size || size - at64 < 56) throw Error("registo final zip64 inválido", zip._label, at64);
    const std::string rec = file.read(at64, 56);
    if (_u32(rec, 0) != EOCD64_SIG) throw Error("registo final zip64 inválido", zip._label, at64);
    count = _u64(rec, 32);
    cd_size = _u64(rec, 40);
    cd_offset = _u64(rec, 48);
  }
  if (cd_offset > size || cd_size > size - cd_offset) {
    throw Error("pacote zip truncado ou corrompido (diretório central fora do ficheiro)", zip._label, cd_offset);
  }
  const std::string cd = file.read(cd_offset, static_cast<std::size_t>(cd_size));
  _parse_central(cd, cd_offset, count, size, zip._label, zip._entries);
  return zip;
}

const ZipEntry* ZipFile::find(std::string_view name) const {
  for (const ZipEntry& e : _entries) {
    if (e.name == name) return &e;
  }
  for (const ZipEntry& e : _entries) {
    if (_iequals(e.name, name)) return &e;
  }
  return nullptr;
}

void ZipFile::read_chunks(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const {
  ZipEntryStream stream(*this, entry);
  for (std::string_view piece = stream.next(); !piece.empty(); piece = stream.next()) sink(piece);
}

std::string ZipFile::read(const ZipEntry& entry) const {
  if (entry.uncompressed_size > MAX_PART_IN_MEMORY) {
    throw Error("parte demasiado grande para ler inteira (" + std::to_string(entry.uncompressed_size) + " bytes)",
                entry.name);
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(entry.uncompressed_size));
  read_chunks(entry, [&](std::string_view piece) { out.append(piece); });
  return out;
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
  std::uint64_t left = 0;  // compressed bytes not yet read from the file
  std::uint64_t produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::string in = std::string(ZIP_FILE_BLOCK, '\0');
  std::string out = std::string(ZIP_FILE_BLOCK, '\0');

  std::size_t refill() {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
    const std::size_t got = file.read_some(in.data(), take);
    if (got != take) throw Error("dados comprimidos truncados", entry.name, entry.compressed_size - left + got);
    left -= got;
    return got;
  }

  std::string_view finish() {
    done = true;
    if (produced != entry.uncompressed_size) {
      throw Error("a entrada tem menos bytes do que declara", entry.name, produced);
    }
    if (crc != entry.crc32) throw Error("CRC errado: a entrada está corrompida", entry.name);
    return {};
  }

  std::string_view hand_out(const char* data, std::size_t size) {
    produced += size;
    if (produced > entry.uncompressed_size) {
      throw Error("a entrada descomprime para mais do que o tamanho declarado", entry.name, produced);
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    return std::string_view(data, size);
  }
};

std::string ZipFile::raw_record(const ZipEntry& entry) const {
  File file(_path, _label);
  const std::string local = file.read(entry.local_offset, 30);
  if (_u32(local, 0) != LOCAL_SIG) throw Error("cabeçalho local inválido de " + entry.name, _label, entry.local_offset);
  const std::uint64_t extra_at = entry.local_offset + 30 + _u16(local, 26);
  const std::uint64_t data = extra_at + _u16(local, 28);
  std::uint64_t end = data + entry.compressed_size;
  if (entry.flags & 0x8) {
    bool zip64 = false;
    _zip64_field(file.read(extra_at, _u16(local, 28)), zip64);
    const std::uint64_t descriptor = end;
    end += zip64 ? 20 : 12;
    if (descriptor + 4 <= _size && _u32(file.read(descriptor, 4), 0) == DESCRIPTOR_SIG) end += 4;
  }
  if (end > _size) throw Error("pacote zip truncado ou corrompido (entrada fora do ficheiro)", _label, data);
  return file.read(entry.local_offset, static_cast<std::size_t>(end - entry.local_offset));
}

std::string ZipFile::central_record(const ZipEntry& entry) const {
  return File(_path, _label).read(entry.central_offset, static_cast<std::size_t>(entry.central_size));
}

void ZipWriter::copy_raw(const ZipFile& source, const ZipEntry& entry) {
  if (_open_entry) _fail("entrada por terminar");
  Written w;
  w.entry = entry;
  w.central = source.central_record(entry);
  w.entry.local_offset = _offset;
  _put(source.raw_record(entry));
  _written.push_back(std::move(w));
}

ZipEntryStream::ZipEntryStream(const ZipFile& zip, const ZipEntry& entry)
    : _state(std::make_unique<State>(zip, entry)) {
  State& s = *_state;
  if (entry.flags & 0x1) throw Error("entrada cifrada: não pode ser lida", entry.name);
  if (entry.method != 0 && entry.method != 8) {
    throw Error("método de compressão " + std::to_string(entry.method) + " não suportado", entry.name);
  }
  const std::string local = s.file.read(entry.local_offset, 30);
  if (_u32(local, 0) != LOCAL_SIG) {
    throw Error("cabeçalho local inválido de " + entry.name, zip._label, entry.local_offset);
  }
  const std::uint64_t data = entry.local_offset + 30 + _u16(local, 26) + _u16(local, 28);
  if (data > zip._size || entry.compressed_size > zip._size - data) {
    throw Error("pacote zip truncado ou corrompido (dados da entrada fora do ficheiro)", zip._label, data);
  }
  s.file.seek(data);
  s.left = entry.compressed_size;
  if (entry.method == 8) {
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
    return got ? s.hand_out(s.in.data(), got) : s.finish();
  }
  z_stream& z = s.z;
  for (;;) {
    if (z.avail_in == 0 && s.left > 0) {
      z.avail_in = static_cast<uInt>(s.refill());
      z.next_in = reinterpret_cast<Bytef*>(s.in.data());
    }
    z.next_out = reinterpret_cast<Bytef*>(s.out.data());
    z.avail_out = static_cast<uInt>(s.out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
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
    if (got) return s.hand_out(s.out.data(), got);
    if (z.avail_in == 0 && s.left == 0) {
      throw Error("dados comprimidos truncados", s.entry.name, s.entry.compressed_size);
    }
  }
}

}  // namespace ooxml
