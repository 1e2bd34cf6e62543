#pragma once

namespace corvalis {

// The program's version: the one source for "Acerca" and for the update check.
inline constexpr const char* VERSAO = "1.0.6";

}  // namespace corvalis
