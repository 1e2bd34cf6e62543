#pragma once

#include <string>
#include <string_view>

namespace corvalis {

// The charset parameter of an HTTP Content-Type, lower case, without quotes; "" when none.
std::string conjunto_de_caracteres(std::string_view tipo);

}  // namespace corvalis
