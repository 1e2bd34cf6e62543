/*
 * Exercises the engagement-folder actions: resetting working sheets from install templates,
 * creating, populating and opening an engagement folder, finding the CaseWare file, listing the
 * "about" pairs, and launching a path opener. Each fixture test gets its own temporary root
 * holding a "modelos" folder, where a template's bytes read "modelo <name>", and a "compromisso"
 * folder, where working files read "trabalho <name>". Reading a file back therefore shows whether
 * it was reset or left alone. The tests check folder listings and file bytes after every call,
 * failed calls included, to pin down what each action leaves untouched.
 */
#include "app/actions_compromisso.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A missing file gives an empty string, because the stream just
// fails, so the comparisons that follow fail instead of throwing.
std::string ler(const fs::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  return {std::istreambuf_iterator<char>(entrada), {}};
}

// An install folder of the test's own: each template's bytes name it.
struct Compromissos : ::testing::Test {
  // Installs every name in TEMPLATES_COMPROMISSO before each test. A test that needs a missing
  // template removes it itself and, where it matters, calls instalar again.
  void SetUp() override {
    for (std::string_view nome : TEMPLATES_COMPROMISSO) instalar(std::string(nome));
  }
  void instalar(const std::string& nome) { raiz.escrever("modelos/" + nome, "modelo " + nome); }
  fs::path modelos() const { return raiz / "modelos"; }
  fs::path engagement() const { return raiz / "compromisso"; }
  // Working content differs from the template content, so a reset is visible in the bytes.
  void trabalho(const std::string& nome) { raiz.escrever("compromisso/" + nome, "trabalho " + nome); }
  // Sorts the names so comparisons do not depend on directory iteration order. A folder that does
  // not exist gives an empty list instead of an exception.
  std::vector<std::string> conteudo(const fs::path& pasta) const {
    std::vector<std::string> nomes;
    if (!fs::exists(pasta)) return nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  // Destroyed with the fixture, which removes everything the test made.
  apoio::PastaTemporaria raiz;
};

// Copies the views into owned strings so they compare equal to vectors of std::string returned by
// the actions.
std::vector<std::string> textos(const std::vector<std::string_view>& nomes) { return {nomes.begin(), nomes.end()}; }

// Every template starts out as a working file. Resetting all keys must then return the keyed
// sheets in FOLHAS_TESTE order, each now holding template bytes, while the DF files keep their
// working bytes.
TEST_F(Compromissos, LimparTodasAsFolhasRepoeAs27PorOrdemENuncaAsDF) {
  for (std::string_view nome : TEMPLATES_COMPROMISSO) trabalho(std::string(nome));
  // std::nullopt as the key selects every keyed sheet.
  const std::vector<std::string> limpas = limpar_folha(engagement().string(), std::nullopt, modelos());
  ASSERT_EQ(limpas.size(), 27u);
  for (std::size_t i = 0; i < FOLHAS_TESTE.size(); ++i) {
    EXPECT_EQ(limpas[i], FOLHAS_TESTE[i].second);
    EXPECT_EQ(ler(engagement() / limpas[i]), "modelo " + limpas[i]);
  }
  for (std::string_view df : FOLHAS_DF) EXPECT_EQ(ler(engagement() / df), "trabalho " + std::string(df));
  // 31 entries are the 27 reset copies plus the DF files, so no extra file such as a ".novo" copy
  // may remain.
  EXPECT_EQ(conteudo(engagement()).size(), 31u) << "nothing left beside the copies";
}

TEST_F(Compromissos, LimparUmaFolhaEChavesOuModelosQueFaltam) {
  trabalho("Planeamento.xlsx");
  trabalho("01_BL.xlsx");
  // The key "Planeamento" resolves to Planeamento.xlsx. Only that file is reset, and 01_BL.xlsx
  // keeps its working bytes.
  EXPECT_EQ(limpar_folha(engagement().string(), "Planeamento", modelos()), std::vector<std::string>{"Planeamento.xlsx"});
  EXPECT_EQ(ler(engagement() / "Planeamento.xlsx"), "modelo Planeamento.xlsx");
  EXPECT_EQ(ler(engagement() / "01_BL.xlsx"), "trabalho 01_BL.xlsx");

  // Keys are short names only: a DF file name and a full file name with its extension are both
  // refused with ErroDeValor.
  EXPECT_THROW(limpar_folha(engagement().string(), "DF's NCRF.xlsx", modelos()), ErroDeValor);
  EXPECT_THROW(limpar_folha(engagement().string(), "Planeamento.xlsx", modelos()), ErroDeValor);
  // With its template gone, the key "01" must fail, and the message shows that "01" maps to
  // 01_BL.xlsx.
  fs::remove(modelos() / "01_BL.xlsx");
  try {
    limpar_folha(engagement().string(), "01", modelos());
    FAIL() << "a missing template must be refused";
  } catch (const ErroEsperado& erro) {
    EXPECT_NE(erro.mensagem().find("O modelo '01_BL.xlsx' não existe"), std::string::npos) << erro.mensagem();
  }
  // The refused reset leaves the working file byte for byte as it was.
  EXPECT_EQ(ler(engagement() / "01_BL.xlsx"), "trabalho 01_BL.xlsx");
  // All keys: the third template is missing; the two before it are reset, nothing after.
  trabalho("AnaliseRisco.xlsx");
  trabalho("Planeamento.xlsx");
  trabalho("05_Capital.xlsx");
  // When all keys are reset, the run stops at 01_BL.xlsx. The checks below show that templates are
  // copied one after another rather than all validated first.
  EXPECT_THROW(limpar_folha(engagement().string(), std::nullopt, modelos()), ErroEsperado);
  EXPECT_EQ(ler(engagement() / "AnaliseRisco.xlsx"), "modelo AnaliseRisco.xlsx");
  EXPECT_EQ(ler(engagement() / "Planeamento.xlsx"), "modelo Planeamento.xlsx");
  EXPECT_EQ(ler(engagement() / "01_BL.xlsx"), "trabalho 01_BL.xlsx");
  EXPECT_EQ(ler(engagement() / "05_Capital.xlsx"), "trabalho 05_Capital.xlsx");
}

TEST_F(Compromissos, LimpezaQueFalhaAMeioDeixaOFicheiroAntigoInteiro) {
  for (const auto& [chave, nome] : FOLHAS_TESTE) trabalho(std::string(nome));
  // The second template cannot be read as a file: its copy fails after the first one was made.
  fs::remove(modelos() / "Planeamento.xlsx");
  // A directory with the template's name exists on disk. exigir_modelos must still reject it, so a
  // plain existence test is not enough.
  fs::create_directories(modelos() / "Planeamento.xlsx");
  // The folder is not taken for a template either.
  EXPECT_THROW(exigir_modelos({"Planeamento.xlsx"}, modelos()), ErroEsperado);
  fs::remove(modelos() / "Planeamento.xlsx");
  // Restores a real template, so the next failure comes only from the target side.
  instalar("Planeamento.xlsx");
  // A folder where the temporary copy goes makes the copy itself fail.
  fs::create_directories(engagement() / "Planeamento.xlsx.novo" / "x");
  // The copy is first written to "<name>.novo". A non-empty folder at that path makes the write
  // fail. The std::filesystem error reaches the caller as is and is not wrapped as ErroEsperado.
  EXPECT_THROW(limpar_folha(engagement().string(), std::nullopt, modelos()), fs::filesystem_error);
  EXPECT_EQ(ler(engagement() / "AnaliseRisco.xlsx"), "modelo AnaliseRisco.xlsx") << "copies before stay made";
  // The sheet whose copy failed keeps its old content whole. Sheets after it are never reached.
  EXPECT_EQ(ler(engagement() / "Planeamento.xlsx"), "trabalho Planeamento.xlsx");
  EXPECT_EQ(ler(engagement() / "01_BL.xlsx"), "trabalho 01_BL.xlsx");
}

// _copiar_templates copies each template beside its target and then renames it over the target.
// Here the first sheet is replaced. The second rename fails on a non-empty folder, and the
// beside-copy must be deleted while the folder and its content survive.
TEST_F(Compromissos, CopiaQueFalhaNaoDeixaTemporarioNemTruncaOAlvo) {
  trabalho("01_BL.xlsx");
  // The rename fails: the target is a non-empty folder. The copy beside it must go.
  fs::create_directories(engagement() / "Planeamento.xlsx" / "dentro");
  EXPECT_THROW(_copiar_templates(engagement(), {"01_BL.xlsx", "Planeamento.xlsx"}, modelos()), fs::filesystem_error);
  EXPECT_EQ(ler(engagement() / "01_BL.xlsx"), "modelo 01_BL.xlsx");
  EXPECT_FALSE(fs::exists(engagement() / "Planeamento.xlsx.novo"));
  EXPECT_TRUE(fs::is_directory(engagement() / "Planeamento.xlsx" / "dentro"));
}

// Each refused name must throw ErroDeDados, with the name quoted verbatim in the message, and must
// create nothing. The names cover empty and blank text, both path separators, a drive prefix, dot
// components, a colon and the characters Windows forbids in file names.
TEST_F(Compromissos, NomesDeCompromissoRecusados) {
  fs::create_directories(raiz / "pai");
  for (const std::string nome : {"", "   ", "a/b", "a\\b", "C:\\x", "../x", "..", ".", "a:b", "a*b", "a?b", "a\"b",
                                 "a<b", "a>b", "a|b"}) {
    try {
      criar_compromisso((raiz / "pai").string(), nome, modelos());
      ADD_FAILURE() << "'" << nome << "' accepted";
    } catch (const ErroDeDados& erro) {
      EXPECT_EQ(erro.mensagem(), "Nome de compromisso inválido: '" + nome + "'.");
    }
  }
  EXPECT_TRUE(conteudo(raiz / "pai").empty());
  // The root still holds only modelos and pai, so a name such as "../x" did not create a folder
  // outside the parent either.
  EXPECT_EQ(conteudo(raiz.caminho()), (std::vector<std::string>{"modelos", "pai"})) << "nothing made beside it";
}

TEST_F(Compromissos, CriarCompromisso) {
  struct Caso {
    const char* descricao;
    // -
    std::vector<std::string> antes;  // files already in the folder; "-" : the folder does not exist
    bool aceite;
  };
  const Caso casos[] = {
      {"new folder", {"-"}, true},
      {"existing empty folder", {}, true},
      {"one unrelated file", {"notas.txt"}, false},
      {"one working file", {"01_BL.xlsx"}, false},
  };
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pai;
    const fs::path destino = pai / "Cliente A 2025";
    // The "-" marker skips creating the destination, so criar_compromisso has to make the folder
    // itself.
    if (caso.antes != std::vector<std::string>{"-"}) fs::create_directories(destino);
    for (const std::string& nome : caso.antes) {
      if (nome != "-") pai.escrever("Cliente A 2025/" + nome, "do auditor");
    }
    // Snapshot used to prove that a refused creation changes nothing.
    const auto antes = conteudo(destino);
    if (caso.aceite) {
      // The returned path is the destination as text. The folder then holds exactly the template
      // set, sorted here to match conteudo.
      EXPECT_EQ(criar_compromisso(pai.caminho().string(), "Cliente A 2025", modelos()), destino.string());
      auto esperado = textos(TEMPLATES_COMPROMISSO);
      std::sort(esperado.begin(), esperado.end());
      EXPECT_EQ(conteudo(destino), esperado) << caso.descricao;
    } else {
      try {
        criar_compromisso(pai.caminho().string(), "Cliente A 2025", modelos());
        ADD_FAILURE() << caso.descricao;
      } catch (const ErroDeDados& erro) {
        // Any file, related or not, makes the folder count as non-empty.
        EXPECT_EQ(erro.mensagem(), "A pasta '" + destino.string() + "' já existe e não está vazia.");
      }
      EXPECT_EQ(conteudo(destino), antes) << caso.descricao;
      // front() is the only file written before the call. Its bytes show that the auditor's file
      // was not overwritten.
      EXPECT_EQ(ler(destino / caso.antes.front()), "do auditor");
    }
  }
}

// A template missing from the install folder: every action that copies refuses, naming it, and
// leaves the folder as it was.
TEST_F(Compromissos, ModeloEmFaltaRecusadoAntesDeCopiar) {
  // Two templates are removed, yet the expected message names only 02_RA_M_PL.xlsx. All three
  // actions must report that same single name.
  fs::remove(modelos() / "DF's SNC AP.xlsx");
  fs::remove(modelos() / "02_RA_M_PL.xlsx");
  const std::string esperado = "O modelo '02_RA_M_PL.xlsx' não existe na pasta de instalação (" + modelos().string() + ").";
  struct Caso {
    const char* descricao;
    std::vector<std::string> antes;
    std::function<void(const std::string& pasta)> acao;
  };
  const Caso casos[] = {
      {"criar", {}, [&](const std::string& pasta) { criar_compromisso(pasta, "novo", modelos()); }},
      {"popular", {}, [&](const std::string& pasta) { popular_compromisso_no_local(pasta, modelos()); }},
      {"abrir", {"01_BL.xlsx"}, [&](const std::string& pasta) { abrir_compromisso(pasta, modelos()); }},
  };
  // Each action gets a fresh folder. The abrir case holds one working file, so the folder is not
  // empty and the action tries to add core files.
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    for (const std::string& nome : caso.antes) pasta.escrever(nome, "do auditor");
    try {
      caso.acao(pasta.caminho().string());
      ADD_FAILURE() << caso.descricao;
    } catch (const ErroEsperado& erro) {
      EXPECT_EQ(erro.mensagem(), esperado) << caso.descricao;
    }
    // An unchanged listing shows that the refusal comes before any copy is made.
    EXPECT_EQ(conteudo(pasta.caminho()), caso.antes) << caso.descricao;
  }
}

// vazio is true when the folder holds no working sheet: notas.txt and x.ac do not count. A DF file
// counts, and then every CORE_COMPROMISSO file is created. With some core files present, only the
// missing ones are created and reported.
TEST_F(Compromissos, AbrirCompromisso) {
  struct Caso {
    std::vector<std::string> antes;
    bool vazio;
    std::vector<std::string> core_criados;
  };
  const std::vector<std::string> core = textos(CORE_COMPROMISSO);
  const Caso casos[] = {
      {{}, true, {}},
      {{"notas.txt", "x.ac"}, true, {}},
      {{"DF's NCRF.xlsx"}, false, core},
      {{"01_BL.xlsx"}, false, {"02_RA_M_PL.xlsx", "AnaliseRisco.xlsx", "Planeamento.xlsx"}},
      {{"Planeamento.xlsx", "05_Capital.xlsx"}, false, {"01_BL.xlsx", "02_RA_M_PL.xlsx", "AnaliseRisco.xlsx"}},
      {core, false, {}},
  };
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    for (const std::string& nome : caso.antes) pasta.escrever(nome, "do auditor");
    const ResultadoAberturaCompromisso r = abrir_compromisso(pasta.caminho().string(), modelos());
    const std::string onde = ::testing::PrintToString(caso.antes);
    EXPECT_EQ(r.vazio, caso.vazio) << onde;
    EXPECT_EQ(r.core_criados, caso.core_criados) << onde;
    // The file count equals the prior files plus the reported ones, so nothing unreported was
    // written.
    EXPECT_EQ(conteudo(pasta.caminho()).size(), caso.antes.size() + caso.core_criados.size()) << onde;
    for (const std::string& nome : caso.antes) EXPECT_EQ(ler(pasta / nome), "do auditor") << nome;
  }
  // The window's "Yes" to the empty folder.
  apoio::PastaTemporaria vazia;
  // Populating an empty folder returns every template name in TEMPLATES_COMPROMISSO order.
  EXPECT_EQ(popular_compromisso_no_local(vazia.caminho().string(), modelos()), textos(TEMPLATES_COMPROMISSO));
}

TEST_F(Compromissos, FicheiroCaseWareEAcerca) {
  // A folder without a ".ac" file gives nullopt. Files ending in ".acx" or ".ac.bak" do not match,
  // and a missing folder also gives nullopt rather than an exception.
  EXPECT_EQ(encontrar_ficheiro_caseware(raiz.caminho().string()), std::nullopt);
  raiz.escrever("notas.acx", "");
  raiz.escrever("x.ac.bak", "");
  EXPECT_EQ(encontrar_ficheiro_caseware(raiz.caminho().string()), std::nullopt);
  raiz.escrever("Cliente.ac", "");
  EXPECT_EQ(encontrar_ficheiro_caseware(raiz.caminho().string()), (raiz / "Cliente.ac").string());
  EXPECT_EQ(encontrar_ficheiro_caseware((raiz / "nao-existe").string()), std::nullopt);

  // Without an engagement path, the list has the version pair and the install-folder pair. With a
  // path, a third pair names the engagement folder.
  const auto sem = acerca();
  ASSERT_EQ(sem.size(), 2u);
  EXPECT_EQ(sem[0].first, "Versão");
  EXPECT_EQ(sem[1], (std::pair<std::string, std::string>{"Pasta de instalação", diretorio_instalacao().string()}));
  const auto com = acerca("/c/Cliente");
  ASSERT_EQ(com.size(), 3u);
  EXPECT_EQ(com[2], (std::pair<std::string, std::string>{"Pasta do compromisso", "/c/Cliente"}));
}

// The opener gets the path as one argument: no shell ever reads it.
TEST(AbrirCaminho, OAbridorRecebeUmSoArgumento) {
  apoio::PastaTemporaria pasta;
  const fs::path registo = pasta / "argumentos.txt";
  // The fake opener writes the argument count and then each argument, each followed by "|", into a
  // ".tmp" file. It then renames that file into place, so the test never reads a half-written
  // record.
  const std::string abridor = pasta.escrever(
      "bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + registo.string() + ".tmp'\nmv '" + registo.string() +
                          ".tmp' '" + registo.string() + "'\n");
  // owner_all includes the execute bit, so the script can run as xdg-open.
  fs::permissions(abridor, fs::perms::owner_all);
  const char* antigo = std::getenv("PATH");
  const std::string guardado = antigo ? antigo : "";
  ::setenv("PATH", ("/nao/existe::" + (pasta / "bin").string() + ":" + guardado).c_str(), 1);
  // The name holds quotes, a semicolon, $( ) and backticks. If any shell parsed it, "touch pwned"
  // would run and create a file.
  const std::string alvo = (pasta / "Cliente \"A\"; touch pwned $(id) `id`.xlsx").string();
  abrir_caminho(alvo);
  ::setenv("PATH", guardado.c_str(), 1);
  // The opener may finish after abrir_caminho returns, so the test polls for up to 600 × 50 ms =
  // 30 s.
  for (int i = 0; i < 600 && !fs::exists(registo); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // "1|" followed by the full path means one argument, passed whole.
  EXPECT_EQ(ler(registo), "1|" + alvo + "|");
  EXPECT_FALSE(fs::exists(pasta / "pwned"));

  // No opener at all: nothing reported, nothing thrown.
  ::setenv("PATH", (pasta / "vazio").string().c_str(), 1);
  EXPECT_NO_THROW(abrir_caminho(alvo));
  ::setenv("PATH", guardado.c_str(), 1);
}

}  // namespace
