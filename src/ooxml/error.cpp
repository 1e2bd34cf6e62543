#include "ooxml/error.hpp"

#include <utility>

namespace ooxml {

namespace {

std::string _compor(const std::string& message, const std::string& part,
                    std::optional<std::uint64_t> offset) {
  std::string texto;
  if (!part.empty()) {
    texto = part;
    if (offset) texto += " (byte " + std::to_string(*offset) + ")";
    texto += ": ";
  }
  return texto + message;
}

}  // namespace

Error::Error(std::string message, std::string part, std::optional<std::uint64_t> offset)
    : std::runtime_error(_compor(message, part, offset)),
      _message(std::move(message)),
      _part(std::move(part)),
      _offset(offset) {}

}  // namespace ooxml
