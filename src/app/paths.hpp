#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvalis {

// The program's own folders. After start-up the current folder is the engagement folder, so
// every lookup of the program's files goes through here, never through a relative path.

// The install folder: the folder of the running executable, links resolved.
std::filesystem::path diretorio_instalacao();

// Where the read-only data files are found: they travel beside the executable under
// "data/resources", so this is the install folder.
std::filesystem::path _diretorio_recursos_embutidos();

// The segments joined onto the resource root; the file need not exist.
std::string caminho_recurso(std::initializer_list<std::string_view> partes);

// A data file of the program that does not read as its format says (bad JSON, a missing key):
// throws ErroEsperado naming the file; the auditor can only reinstall. `detalhe` is the reader's own
// description of the fault.
[[noreturn]] void recurso_danificado(const std::string& caminho, std::string_view detalhe);

// Where the pristine templates are: the install folder itself.
std::filesystem::path diretorio_templates();

// "logo.ico" in the install folder.
std::string caminho_logo();

}  // namespace corvalis
