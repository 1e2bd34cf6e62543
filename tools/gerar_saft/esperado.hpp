#pragma once

#include <filesystem>

#include "gerador.hpp"

// The figures a correct reader must find in the file, as the JSON side file that tests compare
// against; amounts are exact decimal strings with a point.
void escrever_esperado(const std::filesystem::path& caminho, const Opcoes& opcoes, const Resumo& resumo);
