/*
 * Tests the window program's entry code: argument parsing, working-folder resolution, exit status
 * on startup, and the apply-update mode. `_analisar_argumentos` turns a list of strings into
 * Argumentos or throws ArgumentosInvalidos. `_resolver_pasta_trabalho` resolves a path against the
 * current directory. `_aplicar_atualizacao` takes parsed Argumentos and a SaidaAtualizacao of two
 * function pointers, aimed here at functions that record messages in globals instead of showing
 * boxes. The startup test runs the built binary through the shell and checks for exit status 2.
 */
#include "gui.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/update/atualizacoes.hpp"

using namespace corvalis;

namespace fs = std::filesystem;

namespace {

// Both "--destino=/opt/c" and "--destino /opt/c" forms are accepted. Values keep backslashes as
// given, and --pid is read as an integer.
TEST(AnalisarArgumentos, OpcoesAceites) {
  const Argumentos a = _analisar_argumentos({"--aplicar-atualizacao", "--origem", "/tmp/nova", "--destino=/opt/c",
                                             "--pid", "4242", "--compromisso", "C:\\Clientes\\X", "--elevado"});
  EXPECT_TRUE(a.aplicar_atualizacao);
  EXPECT_EQ(a.origem, "/tmp/nova");
  EXPECT_EQ(a.destino, "/opt/c");
  EXPECT_EQ(a.pid, 4242);
  EXPECT_EQ(a.compromisso, "C:\\Clientes\\X");
  EXPECT_TRUE(a.elevado);
  EXPECT_FALSE(a.pasta.has_value());

  // A single non-option argument is taken as the working folder.
  const Argumentos janela = _analisar_argumentos({"../Cliente A"});
  EXPECT_EQ(janela.pasta, "../Cliente A");
  EXPECT_FALSE(janela.aplicar_atualizacao);

  // "--" ends option parsing, so a following argument that starts with a hyphen is still a folder.
  // With no arguments, `pasta` stays empty.
  EXPECT_EQ(_analisar_argumentos({"--", "-pasta-com-hifen"}).pasta, "-pasta-com-hifen");
  EXPECT_FALSE(_analisar_argumentos({}).pasta.has_value());
}

// The rejected inputs are: help flags, a pid that is not wholly an integer ("12x" and "1.5" are
// refused, not read up to the bad character), missing values, a second folder, a value on a flag,
// and an abbreviated "--orig".
TEST(AnalisarArgumentos, RecusaOQueNaoConhece) {
  const std::vector<std::vector<std::string>> casos = {
      {"--ajuda"},          {"-h"},         {"--pid", "abc"},       {"--pid", "12x"},   {"--pid="},
      {"--pid"},            {"--origem"},   {"pasta1", "pasta2"},   {"--elevado=1"},    {"--orig", "x"},
      {"--pid", "1.5"},
  };
  for (const auto& caso : casos) {
    // Every case has at least one element, so `front()` is always valid for the message.
    EXPECT_THROW(_analisar_argumentos(caso), ArgumentosInvalidos) << caso.front();
  }
}

// The destructor restores the starting directory even when an ASSERT or an exception leaves the
// test early.
struct PastaAtualGuardada {
  fs::path original = fs::current_path();
  ~PastaAtualGuardada() { fs::current_path(original); }
};

TEST(ResolverPastaTrabalho, RelativaAPastaDeArranque) {
  PastaAtualGuardada guarda;
  // The temp directory is resolved first because the expected paths are compared with
  // link-resolved results and the temp directory may itself be a link.
  const fs::path raiz = fs::weakly_canonical(fs::temp_directory_path()) / "corvalis-arranque";
  // Removes anything left by an earlier run before the tree is rebuilt.
  fs::remove_all(raiz);
  fs::create_directories(raiz / "instalacao");
  fs::create_directories(raiz / "Cliente 2025");
  // "atalho" is a directory link to "Cliente 2025", used to show that links are resolved.
  fs::create_directory_symlink(raiz / "Cliente 2025", raiz / "atalho");

  // Started from the install folder with a sibling's relative path.
  fs::current_path(raiz / "instalacao");
  EXPECT_EQ(_resolver_pasta_trabalho("../Cliente 2025"), raiz / "Cliente 2025");
  EXPECT_EQ(_resolver_pasta_trabalho("../atalho"), raiz / "Cliente 2025") << "links resolved";
  // With no folder given, the current directory is used.
  EXPECT_EQ(_resolver_pasta_trabalho(std::nullopt), raiz / "instalacao");
  EXPECT_EQ(_resolver_pasta_trabalho((raiz / "Cliente 2025").string()), raiz / "Cliente 2025");

  // The directory is restored before remove_all, so the tree is not deleted while it is the
  // current directory.
  fs::current_path(guarda.original);
  fs::remove_all(raiz);
}

TEST(Arranque, OpcaoDesconhecidaTerminaComEstado2SemJanela) {
  // CORVALIS_BIN comes from the build. The test is skipped when the window program was not built.
  const fs::path programa = fs::path(CORVALIS_BIN) / "Corvalis";
  if (!fs::exists(programa)) GTEST_SKIP() << "built without the window";
  // Both runs must exit with status 2: an unknown option, and a non-numeric pid placed before the
  // apply flag. The shell splits `argumentos` into words, and the program path is single-quoted in
  // case it contains spaces.
  for (const std::string argumentos : {"--desconhecida", "--pid nada --aplicar-atualizacao"}) {
    const std::string comando = "'" + programa.string() + "' " + argumentos + " >/dev/null 2>&1";
    const int estado = std::system(comando.c_str());
    // std::system returns a wait status. WIFEXITED is false if the program died from a signal, and
    // then WEXITSTATUS would mean nothing.
    ASSERT_TRUE(WIFEXITED(estado)) << argumentos;
    EXPECT_EQ(WEXITSTATUS(estado), 2) << argumentos;
  }
}

// What the apply mode showed, in place of its message boxes.
std::vector<std::string> erros_mostrados, informacoes_mostradas;
// These are plain functions with global storage because SaidaAtualizacao receives function
// pointers, which cannot carry state.
void guardar_erro(const std::string& mensagem) { erros_mostrados.push_back(mensagem); }
void guardar_informacao(const std::string& mensagem) { informacoes_mostradas.push_back(mensagem); }

TEST(AplicarAtualizacao, CaixaSoQuandoElevadoOuEmErro) {
  // The process id in the folder name keeps concurrent runs from sharing files.
  const fs::path raiz = fs::temp_directory_path() / ("corvalis-aplicar-" + std::to_string(::getpid()));
  fs::remove_all(raiz);
  // Every case rebuilds the same staging folder, holding one file, and the same install folder.
  const auto preparar = [&] {
    fs::create_directories(raiz / "staging");
    fs::create_directories(raiz / "instalacao");
    std::ofstream(raiz / "staging" / "01_BL.xlsx") << "novo";
  };
  const SaidaAtualizacao saida{&guardar_erro, &guardar_informacao};
  const struct {
    const char* nome;
    std::vector<std::string> argumentos;
    int estado;
    std::size_t erros;
    std::size_t informacoes;
  } casos[] = {
      // Not elevated: the new window opening is the sign; nothing is shown.
      {"normal", {"--aplicar-atualizacao", "--origem", (raiz / "staging").string(), "--destino", (raiz / "instalacao").string()}, 0, 0, 0},
      {"elevado",
       {"--aplicar-atualizacao", "--origem", (raiz / "staging").string(), "--destino", (raiz / "instalacao").string(), "--elevado"},
       0, 0, 1},
      {"sem origem", {"--aplicar-atualizacao", "--destino", (raiz / "instalacao").string()}, 1, 1, 0},
      {"destino que é um ficheiro",
       {"--aplicar-atualizacao", "--origem", (raiz / "staging").string(), "--destino", (raiz / "staging" / "01_BL.xlsx").string()},
       1, 1, 0},
  };
  // Keeps the information text from the one case that expects a box, so it can be checked after
  // the loop.
  std::string caixa_elevada;
  for (const auto& caso : casos) {
    erros_mostrados.clear();
    informacoes_mostradas.clear();
    preparar();
    // The exit status is 0 on success and 1 on failure. Each failing case must show exactly one
    // error box.
    EXPECT_EQ(_aplicar_atualizacao(_analisar_argumentos(caso.argumentos), saida), caso.estado) << caso.nome;
    EXPECT_EQ(erros_mostrados.size(), caso.erros) << caso.nome;
    // ASSERT guards the `front()` call on the next line.
    ASSERT_EQ(informacoes_mostradas.size(), caso.informacoes) << caso.nome;
    if (caso.informacoes) caixa_elevada = informacoes_mostradas.front();
  }
  // The elevated run's box lists the messages, one a line, ending with what to do next.
  EXPECT_NE(caixa_elevada.find("\nFeche esta janela e reabra o Corvalis a partir do CaseWare Working Papers."),
            std::string::npos) << caixa_elevada;
  // rfind with position 0 is a starts-with test. The box must begin with the summary for the
  // single staged file and the backup folder's prefix.
  EXPECT_EQ(caixa_elevada.rfind("Atualização aplicada: 1 ficheiro. Cópia de segurança em .backup-", 0), 0u);
  fs::remove_all(raiz);
}

}  // namespace
