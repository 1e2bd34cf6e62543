#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace ooxml {

// A workbook package or part the library cannot read or write; says what failed and where.
class Error : public std::runtime_error {
 public:
  // `part` is the package part (or file) concerned, empty when none; `offset` a byte offset in it.
  Error(std::string message, std::string part = {}, std::optional<std::uint64_t> offset = {});

  // The part (or file) the failure is about, empty when it concerns no single part.
  const std::string& part() const noexcept { return _part; }
  // The byte offset in that part (or file) where the failure was found, when known.
  std::optional<std::uint64_t> offset() const noexcept { return _offset; }
  // The message without the part and offset.
  const std::string& message() const noexcept { return _message; }

 private:
  std::string _message;
  std::string _part;
  std::optional<std::uint64_t> _offset;
};

// Why a file operation failed, in Portuguese, from the C library's error code (errno): a full
// disk, a missing right, a read-only disk, a file in use, or the code itself.
std::string system_reason(int error);

}  // namespace ooxml
