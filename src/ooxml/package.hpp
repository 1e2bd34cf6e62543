#pragma once

// The zip layer of a workbook package: reading entries, copying them raw, writing new ones.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ooxml {

// Metadata of one zip entry, as its central directory record gives it.
struct ZipEntry {
  std::string name;
  std::uint16_t version_made_by = 20;
  std::uint16_t version_needed = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 8;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0x21;  // 1980-01-01, what the spreadsheet application writes
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;
  // Where the entry lies in the archive it was read from (0 for entries not read from one).
  std::uint64_t local_offset = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t record_end = 0;  // end of the data and of its data descriptor
  std::uint64_t central_offset = 0;
  std::uint64_t central_size = 0;
};

// Which entry names an archive may hold. A package holds parts (relative, "/"-separated, no "..",
// each name once); an archive that is not a package leaves its names to the caller, who applies
// rules of its own before unpacking anything.
enum class EntryNames { parts, as_stored };

// Most bytes a part may inflate to when read whole into memory.
inline constexpr std::uint64_t MAX_PART_IN_MEMORY = std::uint64_t{1} << 30;

class ZipFile;

// A zip archive held in memory (packages are compressed, so this is a fraction of their content),
// or left on disk and read from its file as needed.
class ZipReader {
 public:
  // Reads and checks the archive at `path`; throws Error when it is not a sound zip.
  static ZipReader open(const std::filesystem::path& path);
  // Checks the archive at `path` holding only its central directory: entries are read, and
  // copied raw, from the file each time, which must not change meanwhile.
  static ZipReader on_disk(const std::filesystem::path& path);
  // Checks the archive held in `bytes`; `label` names it in errors.
  static ZipReader from_bytes(std::string bytes, std::string label);

  // Entries in central-directory order.
  const std::vector<ZipEntry>& entries() const noexcept { return _entries; }
  // The entry named `name` (exact, else ASCII case-insensitive), or nullptr.
  const ZipEntry* find(std::string_view name) const;
  // The entry's content inflated; throws Error on a corrupt entry or one over MAX_PART_IN_MEMORY.
  std::string read(const ZipEntry& entry) const;
  // The entry's content inflated, handed to `sink` a chunk at a time (no size cap).
  void read_chunks(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const;
  // Local header, data and data descriptor of the entry, as stored (not for an archive on disk).
  std::string_view raw_record(const ZipEntry& entry) const;
  // The entry's central directory record, as stored (not for an archive on disk).
  std::string_view central_record(const ZipEntry& entry) const;
  // The archive on disk this reader reads from, or nullptr when it is held in memory.
  const ZipFile* disk() const noexcept { return _disk.get(); }
  // The archive comment.
  std::string_view comment() const noexcept { return _comment; }
  // The name given to the archive in errors (its path).
  const std::string& label() const noexcept { return _label; }

 private:
  ZipReader() = default;
  void _parse();
  void _locate_data(ZipEntry& entry) const;
  void _check_overlaps() const;
  std::string_view _at(std::uint64_t offset, std::uint64_t size, const char* what) const;

  std::string _bytes;
  std::string _label;
  std::vector<ZipEntry> _entries;
  std::string _comment;
  std::shared_ptr<const ZipFile> _disk;
};

// Writes a zip archive to a file; an archive not finished is removed when the writer goes.
class ZipWriter {
 public:
  // Creates (or truncates) the file at `path`.
  explicit ZipWriter(const std::filesystem::path& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Copies an entry of `source` as stored: same compressed bytes, same metadata.
  void copy_raw(const ZipReader& source, const ZipEntry& entry);
  // The same from an archive read from disk.
  void copy_raw(const ZipFile& source, const ZipEntry& entry);
  // Adds an entry holding `data`; name, time, attributes and method come from `meta`.
  void add(const ZipEntry& meta, std::string_view data, int level = 6);
  // Starts a streamed entry (name, time, attributes, method from `meta`); feed it with write().
  void begin(const ZipEntry& meta, int level = 6);
  // Appends bytes to the streamed entry.
  void write(std::string_view data);
  // Appends to the streamed (deflated) entry `size` bytes compressed elsewhere, whose CRC-32 is
  // `crc`: raw deflate blocks, the last one not final and ended on a byte boundary (a sync
  // flush), handed to the sink by `blocks`. Compression goes on afresh after them.
  void write_deflated(std::uint64_t size, std::uint32_t crc,
                      const std::function<void(const std::function<void(std::string_view)>&)>& blocks);
  // Ends the streamed entry.
  void end();
  // Writes the central directory and closes the file.
  void finish(std::string_view comment = {});
  // Path of the archive being written.
  const std::filesystem::path& path() const noexcept { return _path; }

 private:
  struct Written {
    ZipEntry entry;
    std::string central;  // verbatim central record to reuse, or empty to build one
    std::string local_extra;
  };
  void _put(std::string_view bytes);
  void _put_at(std::uint64_t offset, std::string_view bytes);
  void _deflate(std::string_view data, int flush);
  std::string _central_record(const Written& w) const;
  void _fail(const std::string& what) const;

  std::filesystem::path _path;
  std::FILE* _file = nullptr;
  std::uint64_t _offset = 0;
  std::vector<Written> _written;
  bool _finished = false;
  // The entry being streamed.
  bool _open_entry = false;
  struct Deflater;
  Deflater* _deflater = nullptr;
  Written _current;
  std::uint64_t _current_data_start = 0;
};

// Flag bits a deflated entry carries for a compression level (what zip tools record).
std::uint16_t deflate_level_flags(int level);
// The compression level an entry's flag bits record (6 when they record none), so that an entry
// written anew keeps its compression.
int deflate_level(const ZipEntry& entry);

// Bytes to write in place of an entry's, or nullopt to copy the entry as stored.
using EntryReplacement = std::function<std::optional<std::string>(const ZipEntry&)>;
// Writes every entry of `source` in its order into `writer`, then finishes it with the source's
// comment: an entry `replace` gives bytes for is written anew with its own metadata and level,
// any other is copied as stored.
void copy_entries(const ZipReader& source, ZipWriter& writer, const EntryReplacement& replace);
// The same from an archive read from disk.
void copy_entries(const ZipFile& source, ZipWriter& writer, const EntryReplacement& replace);

// Writes the archive at `path` anew through `write`: into "<path>.tmp" beside it, then replace_file
// over it. On any failure before the rename the temporary is removed and `path` stays as it was.
void replace_archive(const std::filesystem::path& path, const std::function<void(ZipWriter&)>& write);

}  // namespace ooxml
