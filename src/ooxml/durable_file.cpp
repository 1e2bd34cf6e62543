#include "ooxml/durable_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "ooxml/error.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ooxml {

namespace {

std::atomic<FlushCall> _flush_call{&system_flush};

std::filesystem::path _folder_of(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Drops the temporary and reports; `path` is what the auditor knows the file by.
[[noreturn]] void _fail_before_rename(const std::filesystem::path& temporary, const std::filesystem::path& path,
                                      const std::string& what) {
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  throw Error(what, path.string());
}

// Renames over `to`; on failure, why, in Portuguese.
std::optional<std::string> _rename(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return std::nullopt;
  const DWORD error = GetLastError();
  // Excel holds an open workbook with a sharing lock: the usual cause by far.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED) {
    return "o ficheiro está aberto noutro programa (feche-o e volte a correr a ação)";
  }
  return "erro do sistema " + std::to_string(error);
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return system_reason(errno);
#endif
}

}  // namespace

bool system_flush(const std::filesystem::path& path, FlushTarget target) {
#ifdef _WIN32
  // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
  if (target == FlushTarget::folder) return true;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file) != 0;
  CloseHandle(file);
  return flushed;
#else
  const int flags = target == FlushTarget::folder ? O_RDONLY | O_DIRECTORY : O_RDONLY;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  int result = ::fsync(fd);
  // Some file systems cannot sync a folder at all; their renames are as safe as they get.
  if (result != 0 && target == FlushTarget::folder && (errno == EINVAL || errno == ENOTSUP)) result = 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return result == 0;
#endif
}

FlushCall set_flush_call(FlushCall call) { return _flush_call.exchange(call ? call : &system_flush); }

void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  const FlushCall flush = _flush_call.load();
  if (!flush(temporary, FlushTarget::file)) {
    _fail_before_rename(temporary, path, "falha a gravar no disco (disco cheio?) - o ficheiro ficou como estava");
  }
  if (const std::optional<std::string> why = _rename(temporary, path)) {
    _fail_before_rename(temporary, path,
                        "não foi possível substituir o ficheiro: " + *why + " - o ficheiro ficou como estava");
  }
  if (!flush(_folder_of(path), FlushTarget::folder)) {
    throw Error("o ficheiro foi substituído mas a pasta não ficou gravada no disco", _folder_of(path).string());
  }
}

}  // namespace ooxml
