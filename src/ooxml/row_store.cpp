/*
 * Spills serialised rows to a gzip-compressed temporary file managed by the CompressedRows base.
 * Each append serialises the row through the base, builds one text record in a reused scratch
 * string, and queues it for compression. A Reader finishes the compressed stream, rewinds the
 * file, and inflates it in 1 MiB blocks. Its State splits the inflated text into records on line
 * feeds, and the xml views it hands out point into State's buffer.
 */
#include "ooxml/row_store.hpp"

#include <zlib.h>

#include <cstring>

#include "ooxml/deflater.hpp"
#include "ooxml/error.hpp"
#include "ooxml/xml.hpp"

namespace ooxml {

namespace {

// Size of each read from the file and of each step the inflate buffer grows by: 1 MiB.
constexpr std::size_t BLOCK = std::size_t{1} << 20;

const char* STORE = "armazém de linhas";

}  // namespace

// Gzip: the store reads its own records back.
RowStore::RowStore() : CompressedRows(detail::GZIP_DEFLATE, STORE, 256 * 1024) {}

void RowStore::append(std::uint32_t number, std::span<const RowCell> cells) {
  _serialize(number, cells);
  _record_text.clear();
  // Sixteen bytes hold any uint32, which has at most ten decimal digits.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  _record_text.append(digits, end);
  _record_text.push_back(' ');
  // A line feed inside the row (in a text) becomes a reference, so that records are lines.
  std::string_view rest = _row;
  // Each line feed becomes the character reference "&#10;", which means the same in XML text. For
  // example "a\nb" is stored as "a&#10;b", so the only raw '\n' is the record terminator.
  for (std::size_t lf = rest.find('\n'); lf != std::string_view::npos; lf = rest.find('\n')) {
    _record_text.append(rest.substr(0, lf));
    _record_text.append("&#10;");
    rest.remove_prefix(lf + 1);
  }
  _record_text.append(rest);
  _record_text.push_back('\n');
  _queue(_record_text);
}

// Leaves the clearing to the base's _restart.
void RowStore::discard() { _restart(); }

// ---------------------------------------------------------------------------------------------
// Reading back

struct RowStore::Reader::State {
  std::FILE* file = nullptr;
  z_stream z{};
  bool open = false;
  bool input_done = false;
  std::string in = std::string(BLOCK, '\0');
  std::string text;    // inflated bytes
  std::size_t at = 0;  // where the next record starts in `text`
  ~State() {
    // more() already ends the stream when it reaches Z_STREAM_END and clears `open`, so inflateEnd
    // runs only once.
    if (open) inflateEnd(&z);
  }

  // Inflates more into `text`; false when nothing more comes.
  bool more() {
    if (!open) return false;
    // Drops records already handed out before growing the buffer, so `text` holds only unread
    // bytes. This also invalidates any view returned earlier.
    if (at > 0) {
      text.erase(0, at);
      at = 0;
    }
    const std::size_t had = text.size();
    text.resize(had + BLOCK);
    z.next_out = reinterpret_cast<Bytef*>(text.data() + had);
    z.avail_out = static_cast<uInt>(BLOCK);
    // Keeps inflating until at least one byte is produced or the stream ends.
    while (z.avail_out == BLOCK) {
      if (z.avail_in == 0 && !input_done) {
        const std::size_t got = std::fread(in.data(), 1, in.size(), file);
        // A short read means either end of file or an error; ferror tells the two apart.
        if (got < in.size()) {
          if (std::ferror(file)) throw Error("falha a ler o ficheiro temporário", STORE);
          input_done = true;
        }
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(got);
      }
      const int status = inflate(&z, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        inflateEnd(&z);
        open = false;
        break;
      }
      // Z_BUF_ERROR is accepted only when input ran dry and more can still be read. Running out of
      // file before Z_STREAM_END counts as corruption.
      if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0 && !input_done)) {
        throw Error("ficheiro temporário corrompido", STORE);
      }
    }
    // Trims the buffer to the bytes actually produced; a false result means nothing was added.
    text.resize(had + (BLOCK - z.avail_out));
    return text.size() > had;
  }
};

RowStore::Reader::Reader(const RowStore& store) : _state(std::make_unique<State>()) {
  // Flushes the compressor with Z_FINISH so the file holds a complete gzip stream, then rewinds
  // it. The stream is inflated with the same window bits used to write it.
  store._close(Z_FINISH);
  State& s = *_state;
  s.file = store._file();
  if (std::fseek(s.file, 0, SEEK_SET) != 0) throw Error("falha a posicionar no ficheiro temporário", STORE);
  if (inflateInit2(&s.z, detail::GZIP_DEFLATE) != Z_OK) throw Error("zlib: inflateInit2 falhou", STORE);
  s.open = true;
}

RowStore::Reader::~Reader() = default;

bool RowStore::Reader::next(std::uint32_t& number, std::string_view& xml) {
  State& s = *_state;
  // Searches from the first unread byte. When there is no line feed yet, more() moves the unread
  // bytes to offset 0, so the search resumes after them: 100 unread bytes means the next search
  // starts at 100.
  std::size_t lf = s.text.find('\n', s.at);
  while (lf == std::string::npos) {
    const std::size_t scanned = s.text.size() - s.at;
    if (!s.more()) {
      // Bytes left after the last line feed mean the stream ended in the middle of a record.
      if (s.at < s.text.size()) throw Error("ficheiro temporário truncado", STORE);
      return false;
    }
    lf = s.text.find('\n', s.at + scanned);
  }
  const std::string_view record(s.text.data() + s.at, lf - s.at);
  // The view points into s.text and stays valid only until more() next erases or resizes it.
  s.at = lf + 1;
  const std::size_t space = record.find(' ');
  // The row number is the text before the first space and must parse as a uint32; the rest of the
  // record is the row's XML.
  const auto parsed = space == std::string_view::npos ? std::nullopt : number_from<std::uint32_t>(record.substr(0, space));
  if (!parsed) throw Error("registo inválido no ficheiro temporário", STORE);
  number = *parsed;
  xml = record.substr(space + 1);
  return true;
}

}  // namespace ooxml
