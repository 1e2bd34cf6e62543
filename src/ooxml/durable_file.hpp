#pragma once

// Replacing a file so that a power cut leaves the old one or the new one, as databases do: the
// new bytes reach the disk before the rename, the folder's entry for them after it.

#include <filesystem>

namespace ooxml {

// What a flush must put on the disk: a file's bytes, or a folder's list of names.
enum class FlushTarget { file, folder };

// Puts `path`'s data on the disk; false (with errno set) when the system refuses.
using FlushCall = bool (*)(const std::filesystem::path& path, FlushTarget target);

// The system's flush: fsync (FlushFileBuffers on Windows, where the rename writes the folder through).
bool system_flush(const std::filesystem::path& path, FlushTarget target);

// Replaces the flush replace_file uses and returns the one before; for tests, which watch or fail
// it, and for the benchmark, which measures without it. The program never calls it.
FlushCall set_flush_call(FlushCall call);

// Moves the finished `temporary` over `path`: flushed, renamed, folder flushed. When the flush or
// the rename fails, throws Error with `temporary` removed and `path` as it was; when only the
// folder's flush fails, throws Error with `path` already new.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& path);

}  // namespace ooxml
