#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvalis {

// The few calls that differ between Windows (the users' platform) and other systems.
namespace plataforma {

// Absolute path of the running executable, links resolved.
std::filesystem::path caminho_executavel();

// A path as UTF-8 text, and back. On Windows a narrow path would use the ANSI code page.
std::string texto_utf8(const std::filesystem::path& caminho);
std::filesystem::path caminho_utf8(std::string_view texto);

// The local date and time now, as the machine's clock and time zone give it.
std::tm hora_local();

// Windows: groups the program's windows and taskbar icon under one identity. Elsewhere: nothing.
void definir_id_aplicacao(const std::wstring& identificador);

}  // namespace plataforma

}  // namespace corvalis
