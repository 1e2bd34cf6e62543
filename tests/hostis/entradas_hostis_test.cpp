// Hostile files: each one opened as Corvalis opens its kind gives the expected Portuguese
// message, and leaves the folder as it was (the file unchanged, nothing beside it).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "apoio/temporario.hpp"
#include "casos_apoio.hpp"

namespace {

namespace fs = std::filesystem;
using corvalis::hostis::Caso;
using corvalis::hostis::Leitor;

// Snapshots every entry under `pasta`, keyed by its path relative to the folder and holding its
// bytes. A file added beside the input or any changed byte makes two snapshots unequal.
std::map<std::string, std::string> conteudo_da_pasta(const fs::path& pasta) {
  std::map<std::string, std::string> ficheiros;
  for (const auto& entrada : fs::recursive_directory_iterator(pasta)) {
    std::ifstream in(entrada.path(), std::ios::binary);
    ficheiros[fs::relative(entrada.path(), pasta).string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return ficheiros;
}

class EntradaHostil : public testing::TestWithParam<Caso> {};

TEST_P(EntradaHostil, MensagemClaraENadaEscrito) {
  const Caso& caso = GetParam();
  apoio::PastaTemporaria pasta;
  // The file name follows the reader kind, so the SAF-T loader gets an .xml and the filler gets an
  // .xlsx.
  const std::string ficheiro = pasta.escrever(caso.leitor == Leitor::saft ? "periodo.xml" : "papel.xlsx", caso.conteudo());
  // Taken before `abrir`, so the comparison below also catches files it leaves beside the input.
  const auto antes = conteudo_da_pasta(pasta.caminho());

  const std::string mensagem = corvalis::hostis::abrir(caso.leitor, ficheiro);

  // An empty expected message means the file must open, and the folder is not compared then
  // because a working paper is saved after its cell is written.
  if (caso.mensagem.empty()) {
    EXPECT_EQ(mensagem, "") << caso.entrada;
    return;
  }
  EXPECT_NE(mensagem.find(caso.mensagem), std::string::npos) << caso.entrada << ": " << mensagem;
  EXPECT_TRUE(conteudo_da_pasta(pasta.caminho()) == antes) << caso.entrada << ": a pasta mudou";
}

// Cases are named by index, since gtest names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tabela, EntradaHostil, testing::ValuesIn(corvalis::hostis::casos()),
                         [](const testing::TestParamInfo<Caso>& info) { return "caso_" + std::to_string(info.index); });

}  // namespace
