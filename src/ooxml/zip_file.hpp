#pragma once

// A zip archive read from disk as needed: only its central directory is held in memory, and an
// entry is inflated from the file a block at a time, so a package of any size can be read.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/package.hpp"

namespace ooxml {

// Bytes read from the file, and handed out inflated, at a time.
inline constexpr std::size_t ZIP_FILE_BLOCK = std::size_t{1} << 20;

// An archive on disk, indexed by its central directory.
class ZipFile {
 public:
  // Reads and checks the central directory of the archive at `path`; throws Error when it is
  // not a sound zip (or, with EntryNames::parts, holds a name no package part may have).
  static ZipFile open(const std::filesystem::path& path, EntryNames names = EntryNames::parts);

  // Entries in central-directory order (data_offset and record_end are not filled in).
  const std::vector<ZipEntry>& entries() const noexcept { return _entries; }
  // The entry named `name` (exact, else ASCII case-insensitive), or nullptr.
  const ZipEntry* find(std::string_view name) const;
  // The entry's content inflated; throws Error on a corrupt entry or one over MAX_PART_IN_MEMORY.
  std::string read(const ZipEntry& entry) const;
  // The entry's content inflated, handed to `sink` a block at a time (no size cap).
  void read_chunks(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const;
  // The entry's local header, data and data descriptor as stored, read into memory (meant for
  // the small parts; a raw copy reads them a block at a time).
  std::string raw_record(const ZipEntry& entry) const;
  // The same handed to `sink` a block at a time.
  void raw_record_chunks(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const;
  // The entry's central directory record, as stored.
  std::string central_record(const ZipEntry& entry) const;
  // The archive comment.
  const std::string& comment() const noexcept { return _comment; }
  // The archive's path.
  const std::filesystem::path& path() const noexcept { return _path; }
  // The name given to the archive in errors (its path).
  const std::string& label() const noexcept { return _label; }

 private:
  ZipFile() = default;
  friend class ZipEntryStream;

  std::filesystem::path _path;
  std::string _label;
  std::uint64_t _size = 0;
  std::vector<ZipEntry> _entries;
  std::string _comment;
};

// One entry of a ZipFile inflated in order, a block at a time. It opens the file on its own.
class ZipEntryStream {
 public:
  // Opens the entry for reading; throws Error when its local header is unsound.
  ZipEntryStream(const ZipFile& zip, const ZipEntry& entry);
  ~ZipEntryStream();
  ZipEntryStream(const ZipEntryStream&) = delete;
  ZipEntryStream& operator=(const ZipEntryStream&) = delete;

  // The next inflated bytes, at most ZIP_FILE_BLOCK; empty at the end, once size and CRC are
  // checked. Valid until the next call. Throws Error on corrupt data.
  std::string_view next();
  // Bytes handed out so far.
  std::uint64_t produced() const noexcept;

  struct State;

 private:
  std::unique_ptr<State> _state;
};

}  // namespace ooxml
