#pragma once

// What the in-memory and the on-disk zip readers (and the writer) both know of the zip format:
// little-endian fields, record signatures, the end records and the central directory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/package.hpp"

namespace ooxml::detail {

inline constexpr std::uint32_t LOCAL_SIG = 0x04034b50;
inline constexpr std::uint32_t CENTRAL_SIG = 0x02014b50;
inline constexpr std::uint32_t EOCD_SIG = 0x06054b50;
inline constexpr std::uint32_t EOCD64_SIG = 0x06064b50;
inline constexpr std::uint32_t EOCD64_LOCATOR_SIG = 0x07064b50;
inline constexpr std::uint32_t DESCRIPTOR_SIG = 0x08074b50;
inline constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
inline constexpr std::uint32_t U32_MAX = 0xFFFFFFFFu;
// Sizes of the fixed part of a local header, an end record and a zip64 end record.
inline constexpr std::size_t LOCAL_HEADER_SIZE = 30;
inline constexpr std::size_t EOCD_SIZE = 22;
inline constexpr std::size_t EOCD64_SIZE = 56;

// The little-endian field at `at` of `b` (the caller has checked the bounds).
inline std::uint16_t _u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline std::uint32_t _u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(_u16(b, at)) | (static_cast<std::uint32_t>(_u16(b, at + 2)) << 16);
}
inline std::uint64_t _u64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(_u32(b, at)) | (static_cast<std::uint64_t>(_u32(b, at + 4)) << 32);
}

// The data of the extra field `id` in `extra`, with found=true; else an empty view, found=false.
std::string_view _extra_field(std::string_view extra, std::uint16_t id, bool& found);
// Whether two entry names are equal but for ASCII case.
bool _iequals(std::string_view a, std::string_view b);
// Whether the entry declares an inflated size its compressed size cannot give.
bool _absurd_size(const ZipEntry& e);
// The entry named `name` (exact, else ASCII case-insensitive), or nullptr.
const ZipEntry* _find_entry(const std::vector<ZipEntry>& entries, std::string_view name);

// The whole content of `e`, gathered from what `read_chunks` hands its sink; throws Error when
// the entry is over MAX_PART_IN_MEMORY.
std::string _read_whole(const ZipEntry& e,
                        const std::function<void(const std::function<void(std::string_view)>&)>& read_chunks);

// Where the central directory lies, as an end record declares it.
struct CentralDirectory {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// Offset in `b` of the end record, searched from the end down to `lowest`, preferring one whose
// comment reaches the end; npos when there is none.
std::size_t _find_end_record(std::string_view b, std::size_t lowest);
// The directory the end record at `eocd` of `b` declares (`base` is where `b` starts in the
// file); throws Error for an archive split over disks.
CentralDirectory _read_end_record(std::string_view b, std::size_t eocd, std::uint64_t base, const std::string& label);
// The offset of the zip64 end record when the end record at `eocd` of `b` defers to one.
std::optional<std::uint64_t> _zip64_end_offset(std::string_view b, std::size_t eocd, const CentralDirectory& cd);
// The directory the zip64 end record `rec` (EOCD64_SIZE bytes read at `at`) declares.
CentralDirectory _read_zip64_end_record(std::string_view rec, std::uint64_t at, const std::string& label);

// The entries of the central directory `cd`, read at `cd_offset` of a file of `file_size` bytes
// named `label` in errors. Throws Error on an unsound record, a missing zip64 field, a nameless
// or absurdly sized entry, or one whose data cannot fit in the file; with EntryNames::parts also
// on a name that is no part name or is repeated.
std::vector<ZipEntry> _parse_central_directory(std::string_view cd, std::uint64_t cd_offset, std::uint64_t count,
                                               std::uint64_t file_size, const std::string& label,
                                               EntryNames names = EntryNames::parts);

// Where an entry's extra field and data start, from its local header.
struct LocalHeader {
  std::uint64_t extra_offset = 0;
  std::uint64_t extra_size = 0;
  std::uint64_t data_offset = 0;
};

// The local header of `e` whose fixed part is `header`; throws Error when its signature is wrong.
LocalHeader _read_local_header(std::string_view header, const ZipEntry& e, const std::string& label);
// Bytes of the data descriptor after an entry: zip64 sizes when the local extra carries them,
// and the optional signature when `signed_descriptor`.
std::uint64_t _descriptor_size(std::string_view local_extra, bool signed_descriptor);

}  // namespace ooxml::detail
