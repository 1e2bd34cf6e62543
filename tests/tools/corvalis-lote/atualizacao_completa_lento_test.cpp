// The whole update on Linux: a payload holding the real executable, installed through
// corvalis-lote from an install folder of the test's own; the staged program waits for the tool
// to end, replaces the folder, keeps the old files in a backup and reopens the window on the
// engagement, with the environment passed on (CORVALIS_CAPTURA makes it save a picture and end).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "apoio/atualizacoes.hpp"
#include "apoio/servidor_https.hpp"
#include "apoio/temporario.hpp"
#include "atualizacoes_apoio.hpp"

namespace {

namespace fs = std::filesystem;

// Ends every process still running a program from under `pasta` (what the test started, through
// the tool and the hand-off), so that a failure leaves nothing behind.
void terminar_processos_de(const fs::path& pasta) {
  const std::string raiz = fs::canonical(pasta).string() + "/";
  for (const auto& entrada : fs::directory_iterator("/proc")) {
    std::error_code erro;
    const fs::path executavel = fs::read_symlink(entrada.path() / "exe", erro);
    if (!erro && executavel.string().rfind(raiz, 0) == 0) ::kill(std::stoi(entrada.path().filename().string()), SIGKILL);
  }
}

bool esperar(const std::function<bool()>& condicao) {
  // Long enough for two sanitized programs to start and the window to draw on a loaded machine.
  for (int i = 0; i < 1800; ++i) {
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(AtualizacaoCompleta, DoLoteAJanelaReaberta) {
  if (!fs::exists(fs::path(CORVALIS_BIN) / "Corvalis")) GTEST_SKIP() << "built without the window";
  apoio::PastaTemporaria pasta;
  struct Limpeza {
    fs::path pasta;
    ~Limpeza() { terminar_processos_de(pasta); }
  } limpeza{pasta.caminho()};

  const apoio::Certificado autoridade = apoio::criar_autoridade(pasta.caminho(), "autoridade");
  const apoio::Certificado certificado = apoio::emitir_certificado(autoridade, pasta.caminho(), "servidor");
  apoio::ServidorHttps servidor(&certificado);

  // The install folder as it stands: the program, the tool, two templates.
  const fs::path instalacao = pasta / "instalacao";
  apoio::instalar_programas(instalacao, {"Corvalis", "corvalis-lote"});
  pasta.escrever("instalacao/01_BL.xlsx", "01_BL antigo");
  pasta.escrever("instalacao/Planeamento.xlsx", "Planeamento antigo");
  const std::string corvalis = apoio::ler_ficheiro(fs::path(CORVALIS_BIN) / "Corvalis");
  const auto antes = apoio::conteudo_de(instalacao);

  // Version 1.0.7: the same executable, new templates, one of them new, and a subfolder.
  apoio::escrever_zip(pasta / "Corvalis-1.0.7.zip", {{"Corvalis", corvalis, 0100755},
                                                     {"01_BL.xlsx", "01_BL novo"},
                                                     {"Novo.xlsx", "Novo"},
                                                     {"docs/leia.txt", "notas"}});
  const std::string payload = apoio::ler_ficheiro(pasta / "Corvalis-1.0.7.zip");
  servidor.responder("/v1/manifesto.json", apoio::texto(apoio::manifesto("1.0.7", servidor.url("/p.zip"), payload)));
  servidor.responder("/p.zip", apoio::de_ficheiro(pasta / "Corvalis-1.0.7.zip"));

  const fs::path compromisso = pasta / "Cliente A 2025";
  fs::create_directories(compromisso);
  fs::create_directories(pasta / "temp");
  const fs::path janela = pasta / "janela.png";
  const apoio::Execucao r = apoio::correr_lote(
      instalacao,
      "instalar-atualizacao '" + compromisso.string() + "' --manifesto '" + servidor.url("/v1/manifesto.json") +
          "' --ca '" + autoridade.certificado.string() + "'",
      pasta.caminho(),
      "TMPDIR='" + (pasta / "temp").string() + "' CORVALIS_CAPTURA='" + janela.string() + "' QT_QPA_PLATFORM=offscreen");
  ASSERT_EQ(r.estado, 0) << r.erros;
  const std::string linhas[] = {"A descarregar a versão 1.0.7...\n", "A descarregar... 100% (",
                                "Descarregado com sucesso.\n",      "A preparar a atualização...\n",
                                "A aplicar a atualização...\n",     "A fechar o programa para concluir a atualização...\n"};
  std::size_t onde = 0;
  for (const std::string& linha : linhas) {
    const std::size_t achada = r.saida.find(linha, onde);
    ASSERT_NE(achada, std::string::npos) << "'" << linha << "' in order in:\n" << r.saida;
    onde = achada + linha.size();
  }

  // The reopened window's picture, then the apply run's last step: the staging folder removed.
  const fs::path staging = pasta / "temp" / "corvalis-atualizacao" / "staging";
  ASSERT_TRUE(esperar([&] { return fs::exists(janela) && fs::file_size(janela) > 0; })) << "the window never reopened";
  ASSERT_TRUE(esperar([&] { return !fs::exists(staging); })) << "the apply run did not finish";
  EXPECT_EQ(apoio::ler_ficheiro(janela).substr(0, 8), "\x89PNG\r\n\x1a\n");

  EXPECT_EQ(apoio::ler_ficheiro(instalacao / "01_BL.xlsx"), "01_BL novo");
  EXPECT_EQ(apoio::ler_ficheiro(instalacao / "Novo.xlsx"), "Novo");
  EXPECT_EQ(apoio::ler_ficheiro(instalacao / "docs" / "leia.txt"), "notas");
  EXPECT_EQ(apoio::ler_ficheiro(instalacao / "Planeamento.xlsx"), "Planeamento antigo") << "not in the payload";
  EXPECT_NE(fs::status(instalacao / "Corvalis").permissions() & fs::perms::owner_exec, fs::perms::none);

  // The backup holds exactly what was replaced, as it was.
  std::vector<fs::path> backups;
  for (const auto& e : fs::directory_iterator(instalacao)) {
    if (e.path().filename().string().rfind(".backup-", 0) == 0) backups.push_back(e.path());
  }
  ASSERT_EQ(backups.size(), 1u);
  const auto guardado = apoio::conteudo_de(backups[0]);
  ASSERT_EQ(guardado.size(), 2u);
  EXPECT_EQ(guardado.at("01_BL.xlsx"), antes.at("01_BL.xlsx"));
  EXPECT_EQ(guardado.at("Corvalis"), antes.at("Corvalis"));
  // The verified archive stays in the work folder.
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "temp" / "corvalis-atualizacao" / "Corvalis-1.0.7.zip"), payload);
}

}  // namespace
