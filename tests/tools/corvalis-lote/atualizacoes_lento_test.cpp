// corvalis-lote's update actions against a local HTTPS server: the check's lines, and installs
// that must stop before the hand-off, leaving the install folder as it was.
#include <gtest/gtest.h>

#include <memory>

#include "apoio/atualizacoes.hpp"
#include "apoio/servidor_https.hpp"
#include "apoio/temporario.hpp"
#include "atualizacoes_apoio.hpp"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// This is the name an install checks for at the top level of a payload, so the cases below build
// their archives with the platform's own name.
const std::string EXECUTAVEL = "Corvalis.exe";
#else
const std::string EXECUTAVEL = "Corvalis";
#endif

class LoteAtualizacoes : public ::testing::Test {
 protected:
  // The certificate authority comes first so that the server's certificate is signed by it. The
  // install folder holds only corvalis-lote and one old template, so any change an install makes
  // shows in its digests.
  void SetUp() override {
    autoridade = apoio::criar_autoridade(pasta.caminho(), "autoridade");
    const apoio::Certificado certificado = apoio::emitir_certificado(autoridade, pasta.caminho(), "servidor");
    servidor = std::make_unique<apoio::ServidorHttps>(&certificado);
    apoio::instalar_programas(instalacao(), {"corvalis-lote"});
    pasta.escrever("instalacao/01_BL.xlsx", "modelo antigo");
    fs::create_directories(pasta / "Cliente A");
    fs::create_directories(pasta / "temp");
  }
  fs::path instalacao() const { return pasta / "instalacao"; }
  // Paths are single-quoted for the shell because "Cliente A" contains a space.
  std::string q(const fs::path& caminho) const { return "'" + caminho.string() + "'"; }
  // The tool from the test's install folder, its temporary folder inside the test's.
  apoio::Execucao lote(const std::string& acao, const std::string& manifesto, bool com_ca = true) {
    std::string argumentos = acao + " " + q(pasta / "Cliente A") + " --manifesto '" + manifesto + "'";
    if (com_ca) argumentos += " --ca " + q(autoridade.certificado);
    // TMPDIR points into the test folder, so the tool's work folder ends up at
    // temp/corvalis-atualizacao, where the install test inspects it.
    return apoio::correr_lote(instalacao(), argumentos, pasta.caminho(), "TMPDIR=" + q(pasta / "temp"));
  }
  // A payload named by `manifesto`, published at /{nome}.json and /{nome}.zip.
  void publicar(const std::string& nome, const std::string& versao, const std::vector<apoio::EntradaZip>& entradas,
                const std::string& sha256 = {}) {
    apoio::escrever_zip(pasta / (nome + ".zip"), entradas);
    const std::string bytes = apoio::ler_ficheiro(pasta / (nome + ".zip"));
    std::string manifesto = apoio::manifesto(versao, servidor->url("/" + nome + ".zip"), bytes);
    // When a digest is given, it replaces the first occurrence of the archive's real 64-character
    // digest in the manifest, so the download then fails verification.
    if (!sha256.empty()) manifesto.replace(manifesto.find(apoio::sha256_hex(bytes)), 64, sha256);
    servidor->responder("/" + nome + ".json", apoio::texto(manifesto));
    servidor->responder("/" + nome + ".zip", apoio::de_ficheiro(pasta / (nome + ".zip")));
  }

  apoio::PastaTemporaria pasta;
  apoio::Certificado autoridade;
  std::unique_ptr<apoio::ServidorHttps> servidor;
};

// Checking never fails the run: each case exits with 0, and an unreachable or non-HTTPS server
// only produces an "Aviso:" line on standard output.
TEST_F(LoteAtualizacoes, VerificarDizOQueHaEAvisa) {
  publicar("novo", "1.0.7", {{EXECUTAVEL, "x"}, {"01_BL.xlsx", "m"}});
  publicar("igual", "1.0.6", {{EXECUTAVEL, "x"}, {"01_BL.xlsx", "m"}});
  const struct {
    const char* nome;
    std::string manifesto;
    bool com_ca;
    std::string saida;
  } casos[] = {
      {"mais recente", servidor->url("/novo.json"), true, "Está disponível a versão 1.0.7.\n"},
      {"a mesma", servidor->url("/igual.json"), true, "Já está a utilizar a versão mais recente (1.0.6).\n"},
      {"sem a autoridade", servidor->url("/novo.json"), false, "Aviso: Não foi possível contactar o servidor de atualizações.\n"},
      {"http", "http://127.0.0.1:1/m.json", true,
       "Aviso: O endereço das atualizações tem de usar HTTPS (recebido: http://127.0.0.1:1/m.json).\n"},
  };
  for (const auto& caso : casos) {
    const apoio::Execucao r = lote("verificar-atualizacoes", caso.manifesto, caso.com_ca);
    EXPECT_EQ(r.estado, 0) << caso.nome << ": " << r.erros;
    EXPECT_EQ(r.saida, caso.saida) << caso.nome;
  }
}

TEST_F(LoteAtualizacoes, InstalarQueParaAntesDaPassagemNaoMexeEmNada) {
  publicar("igual", "1.0.6", {{EXECUTAVEL, "x"}, {"01_BL.xlsx", "m"}});
  // Sixty-four 'f' characters never match the archive's real digest.
  publicar("adulterado", "1.0.7", {{EXECUTAVEL, "x"}, {"01_BL.xlsx", "m"}}, std::string(64, 'f'));
  // The executable exists only inside a subfolder, so the payload lacks it at the top level.
  publicar("sem-executavel", "1.0.7", {{"sub/" + EXECUTAVEL, "x"}, {"01_BL.xlsx", "m"}});
  // The extra entry would climb out of the staging folder into the install folder's template.
  publicar("fora", "1.0.7", {{EXECUTAVEL, "x"}, {"01_BL.xlsx", "m"}, {"../../instalacao/01_BL.xlsx", "mal"}});
  // Every case compares the install folder against this snapshot of its digests.
  const auto antes = apoio::conteudo_de(instalacao());
  const fs::path trabalho = pasta / "temp" / "corvalis-atualizacao";
  const struct {
    const char* nome;
    std::string manifesto;
    int estado;
    std::string erro;
    bool arquivo;  // the verified archive stays in the work folder
  } casos[] = {
      {"já atualizado", servidor->url("/igual.json"), 0, "", false},
      {"resumo que não bate", servidor->url("/adulterado.json"), 1,
       "O ficheiro descarregado não corresponde ao indicado pelo servidor (verificação SHA-256 falhou). A "
       "atualização não foi aplicada.\n",
       false},
      {"sem executável", servidor->url("/sem-executavel.json"), 1, "A atualização não contém " + EXECUTAVEL + ".\n", true},
      {"caminho para fora", servidor->url("/fora.json"), 1,
       "A atualização contém um caminho inválido (\"../../instalacao/01_BL.xlsx\") e não foi aplicada.\n", true},
      {"verificação impossível", "http://127.0.0.1:1/m.json", 1,
       "O endereço das atualizações tem de usar HTTPS (recebido: http://127.0.0.1:1/m.json).\n", false},
  };
  for (const auto& caso : casos) {
    // The work folder is cleared before each run so that the archive and staging checks see only
    // that case's files.
    fs::remove_all(trabalho);
    const apoio::Execucao r = lote("instalar-atualizacao", caso.manifesto);
    EXPECT_EQ(r.estado, caso.estado) << caso.nome << ": " << r.erros;
    EXPECT_EQ(r.erros, caso.erro) << caso.nome;
    if (caso.estado == 0) {
      EXPECT_EQ(r.saida, "Já está a utilizar a versão mais recente (1.0.6).\n") << caso.nome;
    }
    // These cases download and verify the archive and then stop while preparing it, so the staging
    // folder exists but stays empty.
    if (caso.arquivo) {
      EXPECT_NE(r.saida.find("A descarregar a versão 1.0.7...\n"), std::string::npos) << caso.nome << ": " << r.saida;
      EXPECT_NE(r.saida.find("Descarregado com sucesso.\nA preparar a atualização...\n"), std::string::npos) << caso.nome;
      EXPECT_TRUE(fs::is_empty(trabalho / "staging")) << caso.nome;
    }
    // No case reaches the apply step, and unlike the check, an HTTP address here is an error on
    // standard error with status 1.
    EXPECT_EQ(r.saida.find("A aplicar a atualização..."), std::string::npos) << caso.nome << ": no hand-off";
    // The archive is kept only when its digest matched. The up-to-date, mismatched and HTTP cases
    // leave none.
    EXPECT_EQ(fs::exists(trabalho / "Corvalis-1.0.7.zip"), caso.arquivo) << caso.nome;
    EXPECT_EQ(apoio::conteudo_de(instalacao()), antes) << caso.nome;
  }
}

}  // namespace
