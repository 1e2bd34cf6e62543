#pragma once

// Comparing names the auditor typed: Unicode white space and case, on UTF-8 text.

#include <string>
#include <string_view>

namespace corvalis {

// The text without leading and trailing Unicode white space (a no-break space pasted from a
// document included).
std::string_view aparar_unicode(std::string_view texto) noexcept;

// Whether the text holds nothing but Unicode white space.
bool so_espacos_unicode(std::string_view texto) noexcept;

// Unicode full case folding of ASCII, Latin-1 and Latin Extended-A ("INVENTÁRIOS" and
// "Inventários" fold alike, "ß" to "ss"); other characters, and bytes that are not UTF-8, stay.
std::string dobrar_caixa(std::string_view texto);

}  // namespace corvalis
