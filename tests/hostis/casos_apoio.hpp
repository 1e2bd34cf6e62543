#pragma once

// Hostile files, each with what Corvalis must say when it opens one: shared by the test that
// checks the messages and that nothing was written, and by the benchmark that measures memory and
// time per file (bench/entradas_hostis.cpp).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvalis::hostis {

enum class Leitor {
  saft,   // loaded as a period's SAF-T: header, totals, chart of accounts, every journal line
  livro,  // opened as a working paper by a filler, which writes a cell and saves
};

struct Caso {
  std::string entrada;  // what the file is, as the README table shows it
  Leitor leitor;
  std::function<std::string()> conteudo;  // the file's bytes
  std::string mensagem;  // a piece of what Corvalis says; empty: it reads the file
};

const std::vector<Caso>& casos();

// Does with `ficheiro` what Corvalis does with that kind of file; returns the message shown to
// the auditor, empty when the file was read (and, for a working paper, saved).
std::string abrir(Leitor leitor, const std::filesystem::path& ficheiro);

}  // namespace corvalis::hostis
