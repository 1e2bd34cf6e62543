#pragma once

// A working paper with everything a workbook writer may lose on a save: a link to another
// workbook, an extension list closing a worksheet, a picture and a note, and texts with runs.

#include <filesystem>
#include <map>
#include <string>

namespace apoio {

// The runs of cell A1 of "Mapa" (bold "Saldo", plain " final") and of A2 (italic "Por", " rever").
extern const std::string RUNS_A1;
extern const std::string RUNS_A2;

// Writes the working paper at `caminho`: sheets "Mapa" (A1 and A2 with runs, B1 a formula into
// the linked workbook, a list validation in its extension list, a picture at H2 and a note on D4)
// and "Listas". The picture and the note are our library's own.
void escrever_livro_com_tudo(const std::filesystem::path& caminho);

// Every entry of a zip, inflated, by name.
std::map<std::string, std::string> partes_do_pacote(const std::filesystem::path& caminho);

}  // namespace apoio
