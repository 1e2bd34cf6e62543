/*
 * Checks that resource paths come from the install folder and not the working folder: the same
 * resource asked for before and after moving into a temporary folder must give the same path, and
 * the install, templates and logo paths must all lie in the folder of the built executables.
 */
#include "app/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace corvalis;

namespace fs = std::filesystem;

namespace {

// Restores the current folder whatever the test does.
struct PastaAtualGuardada {
  fs::path original = fs::current_path();
  ~PastaAtualGuardada() { fs::current_path(original); }
};

TEST(Paths, RecursosNaoDependemDaPastaAtual) {
  PastaAtualGuardada guarda;
  const std::string antes = caminho_recurso({"data", "resources", "Rubricas DR.json"});

  const fs::path compromisso = fs::temp_directory_path() / "corvalis-paths-compromisso";
  fs::create_directories(compromisso);
  fs::current_path(compromisso);
  const std::string depois = caminho_recurso({"data", "resources", "Rubricas DR.json"});
  fs::remove_all(compromisso);

  EXPECT_EQ(antes, depois);
  EXPECT_EQ(fs::path(antes), diretorio_instalacao() / "data" / "resources" / "Rubricas DR.json");
}

TEST(Paths, PastasDaInstalacao) {
  // Every executable of the build lives in one folder, the install folder.
  EXPECT_EQ(diretorio_instalacao(), fs::canonical(CORVALIS_BIN));
  EXPECT_EQ(diretorio_templates(), diretorio_instalacao());
  EXPECT_EQ(fs::path(caminho_logo()), diretorio_instalacao() / "logo.ico");
  EXPECT_TRUE(fs::is_directory(diretorio_instalacao() / "data" / "resources"))
      << "the build carries the data files beside the executables";
}

}  // namespace
