/*
 * Builds the text of Error by putting the part and, when known, the byte offset before the
 * message, while its fields keep each piece apart; also turns errno codes into Portuguese reasons
 * for failed file operations.
 */
#include "ooxml/error.hpp"

#include <cerrno>
#include <utility>

namespace ooxml {

namespace {

// E.g. message "x", part "xl/workbook.xml", offset 120 gives "xl/workbook.xml (byte 120): x"; with
// no part the offset is dropped and the message stands alone.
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

// Codes with no case of their own fall back to "erro do sistema" and the number.
std::string system_reason(int error) {
  switch (error) {
    case ENOSPC:
    // EDQUOT and ETXTBSY are guarded because not every platform's errno defines them.
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "o disco está cheio";
    case EACCES:
    case EPERM:
      return "sem permissão para escrever (pasta só de leitura, ou ficheiro aberto noutro programa)";
    case EROFS:
      return "o disco só permite leitura";
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return "o ficheiro está em uso noutro programa";
    case ENOENT:
      return "a pasta ou o ficheiro já não existe";
    default:
      return "erro do sistema " + std::to_string(error);
  }
}

Error::Error(std::string message, std::string part, std::optional<std::uint64_t> offset)
    : std::runtime_error(_compor(message, part, offset)),
      _message(std::move(message)),
      _part(std::move(part)),
      _offset(offset) {}

}  // namespace ooxml
