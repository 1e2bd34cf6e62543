// The check and the download against a real HTTPS server on 127.0.0.1, with an authority this
// test makes: what the server answers, what certificate it shows, where it redirects.
#include <gtest/gtest.h>

#include <any>
#include <memory>

#include "apoio/atualizacoes.hpp"
#include "apoio/ferramentas.hpp"
#include "apoio/servidor_https.hpp"
#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "app/erros.hpp"
#include "app/update/atualizacoes.hpp"

using namespace corvalis;

namespace fs = std::filesystem;

namespace {

// Three servers on loopback share one temporary folder. `servidor` shows a certificate issued by
// `autoridade`, `desconhecido` shows one issued by a second authority, and `simples` is built with
// nullptr, so it serves the plain-HTTP cases. Only `autoridade.certificado` reaches the code under
// test, through `ligacao()`.
class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    // The authority is kept in a member because `ligacao()` reads its certificate for every check.
    // The two issued certificates live only for the rest of SetUp.
    autoridade = apoio::criar_autoridade(pasta.caminho(), "autoridade");
    const apoio::Certificado certificado = apoio::emitir_certificado(autoridade, pasta.caminho(), "servidor");
    // The same host with a certificate from an authority nobody trusts.
    const apoio::Certificado outra = apoio::criar_autoridade(pasta.caminho(), "outra");
    const apoio::Certificado estranho = apoio::emitir_certificado(outra, pasta.caminho(), "estranho");
    servidor = std::make_unique<apoio::ServidorHttps>(&certificado);
    desconhecido = std::make_unique<apoio::ServidorHttps>(&estranho);
    simples = std::make_unique<apoio::ServidorHttps>(nullptr);
  }
  // Trust is limited to the test authority's certificate. The empty LigacaoSegura check near the
  // end of Verificacao shows that, without it, the same server is unreachable.
  LigacaoSegura ligacao() const { return {autoridade.certificado}; }
  ResultadoAcao verificar(const std::string& url) { return verificar_atualizacoes({url, ligacao()}); }

  apoio::PastaTemporaria pasta;
  apoio::Certificado autoridade;
  std::unique_ptr<apoio::ServidorHttps> servidor, desconhecido, simples;
};

TEST_F(Https, Verificacao) {
  const std::string payload = "PK...";
  // Every manifest points at /p.zip on the trusted server and carries the hash of `payload`, so
  // only the version differs between cases. The cases treat 1.0.6 as the running version. 1.0.10
  // must count as newer even though "1.0.10" < "1.0.6" as text, so versions are compared by
  // number.
  const auto manifesto = [&](const std::string& versao) { return apoio::manifesto(versao, servidor->url("/p.zip"), payload); };
  servidor->responder("/novo.json", apoio::texto(manifesto("1.0.10")));
  servidor->responder("/igual.json", apoio::texto(manifesto("1.0.6")));
  servidor->responder("/antigo.json", apoio::texto(manifesto("1.0.5")));
  // A pre-release suffix is rejected as an invalid version. It is not treated as older and
  // silently ignored.
  servidor->responder("/beta.json", apoio::texto(manifesto("1.0.7-beta")));
  // This manifest has versao and url but no sha256, and the table expects the missing field to be
  // named in the warning.
  servidor->responder("/sem-sha.json", apoio::texto(R"({"versao":"1.0.7","url":"https://x/p.zip"})"));
  // Exactly the limit still reads (blanks after the object); one byte more does not, whatever it holds.
  std::string limite = manifesto("1.0.10");
  // The short manifest is padded with spaces up to exactly TAMANHO_MAXIMO_MANIFESTO, which the
  // case names give as 65536 bytes.
  limite.resize(TAMANHO_MAXIMO_MANIFESTO, ' ');
  servidor->responder("/65536.json", apoio::texto(limite));
  // One more space makes 65537 bytes. The JSON is unchanged, so only the size can cause the
  // refusal.
  servidor->responder("/65537.json", apoio::texto(limite + " "));
  // The body holds raw single-byte characters and the header declares ISO-8859-1. The last check
  // expects `notas` to read "Correções", so the declared charset must be honoured.
  servidor->responder("/latin1.json", apoio::texto("{\"versao\":\"1.0.10\",\"url\":\"https://x/p.zip\",\"sha256\":\"" +
                                                apoio::sha256_hex(payload) + "\",\"notas\":\"Corre\xE7\xF5" "es\"}",
                                                    200, "application/json; charset=ISO-8859-1"));
  // Redirect from the trusted HTTPS server to the plain server. The table expects a failure, and
  // `simples->pedidos()` must stay 0, so the redirect is refused before it is followed.
  servidor->responder("/para-http.json", apoio::redirecao(simples->url("/novo.json")));
  // A 301 back to the same trusted server is followed, and the result equals a direct fetch of
  // /novo.json.
  servidor->responder("/para-https.json", apoio::redirecao(servidor->url("/novo.json"), 301));
  // A 500 status gives the generic "could not contact" warning, not the "unexpected answer" one.
  servidor->responder("/erro.json", apoio::texto("falhou", 500));
  // The same manifest is served by the untrusted and the plain servers, so any refusal there comes
  // from the transport, not the content.
  desconhecido->responder("/novo.json", apoio::texto(manifesto("1.0.10")));
  simples->responder("/novo.json", apoio::texto(manifesto("1.0.10")));

  const std::string contactar = "Não foi possível contactar o servidor de atualizações.";
  const std::string inesperado = "O servidor de atualizações respondeu algo inesperado: ";
  // `versao_nova` is set exactly when the result carries an InfoAtualizacao. `aviso` is the single
  // warning expected, compared as a whole string.
  const struct {
    const char* nome;
    std::string url;
    std::optional<std::string> versao_nova;
    std::string aviso;  // empty: none
  } casos[] = {
      {"mais recente", servidor->url("/novo.json"), "1.0.10", ""},
      {"a mesma", servidor->url("/igual.json"), std::nullopt, ""},
      {"mais antiga", servidor->url("/antigo.json"), std::nullopt, ""},
      {"beta", servidor->url("/beta.json"), std::nullopt, inesperado + "Número de versão inválido: \"1.0.7-beta\"."},
      {"sem sha256", servidor->url("/sem-sha.json"), std::nullopt, inesperado + "faltam campos no manifesto: sha256"},
      {"65536 bytes", servidor->url("/65536.json"), "1.0.10", ""},
      {"65537 bytes", servidor->url("/65537.json"), std::nullopt,
       inesperado + "o manifesto é demasiado grande para ser um manifesto"},
      {"Latin-1 declarado", servidor->url("/latin1.json"), "1.0.10", ""},
      {"redirecionado para HTTPS", servidor->url("/para-https.json"), "1.0.10", ""},
      {"redirecionado para HTTP", servidor->url("/para-http.json"), std::nullopt, contactar},
      {"erro do servidor", servidor->url("/erro.json"), std::nullopt, contactar},
      {"certificado de outra autoridade", desconhecido->url("/novo.json"), std::nullopt, contactar},
      {"http://", simples->url("/novo.json"), std::nullopt,
       "O endereço das atualizações tem de usar HTTPS (recebido: " + simples->url("/novo.json") + ")."},
      {"ninguém a escutar", "https://127.0.0.1:1/m.json", std::nullopt, contactar},
  };
  // Each case runs a full check against the live servers; the results are not kept.
  for (const auto& caso : casos) {
    const ResultadoAcao r = verificar(caso.url);
    // The pointer form of any_cast yields nullptr when `valor` holds something else or nothing,
    // which covers both "no update" and every failure.
    const auto* info = std::any_cast<InfoAtualizacao>(&r.valor);
    // ASSERT ends the whole test on a mismatch, so `*caso.versao_nova` below is only read when it
    // has a value.
    ASSERT_EQ(info != nullptr, caso.versao_nova.has_value()) << caso.nome;
    if (info) {
      EXPECT_EQ(info->versao, *caso.versao_nova) << caso.nome;
    }
    // The whole vector is compared, so a case expecting no warning fails on any warning, and the
    // others fail on a second one.
    EXPECT_EQ(r.avisos, caso.aviso.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.aviso}) << caso.nome;
  }
  EXPECT_EQ(simples->pedidos(), 0) << "nothing ever asked over plain HTTP, redirects included";
  // The TLS handshake with the untrusted certificate must fail before any request is counted.
  EXPECT_EQ(desconhecido->pedidos(), 0) << "nothing sent to a server whose certificate is not trusted";

  // The platform's trust store does not know this test's authority.
  EXPECT_EQ(verificar_atualizacoes({servidor->url("/novo.json"), {}}).avisos, std::vector<std::string>{contactar});
  // The loop threw its results away, so the Latin-1 manifest is fetched again. The by-value
  // any_cast throws bad_any_cast if no InfoAtualizacao came back.
  const ResultadoAcao latin1 = verificar(servidor->url("/latin1.json"));
  EXPECT_EQ(std::any_cast<InfoAtualizacao>(latin1.valor).notas, "Correções");
}

TEST_F(Https, DescargaVerificadaPorBlocos) {
  // Three whole blocks plus 1234 bytes, so the last block is partial.
  std::string payload(3 * BLOCO_DESCARGA + 1234, '\0');
  // Each byte is derived from its index, so the content varies through the file and the expected
  // SHA-256 depends on every byte.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 7919) >> 5);
  pasta.escrever("p.zip", payload);
  servidor->responder("/p.zip", apoio::de_ficheiro(pasta / "p.zip"));
  desconhecido->responder("/p.zip", apoio::de_ficheiro(pasta / "p.zip"));
  servidor->responder("/p-http.zip", apoio::redirecao(simples->url("/p.zip")));
  simples->responder("/p.zip", apoio::de_ficheiro(pasta / "p.zip"));

  // The hash and size come from the payload itself, so a successful download must match both.
  InfoAtualizacao info;
  info.versao = "1.0.7";
  info.sha256 = apoio::sha256_hex(payload);
  info.tamanho = payload.size();
  const LigacaoSegura ca = ligacao();
  // `obter` wraps _obter_blocos so that `descarregar` fetches through a connection trusting only
  // the test authority.
  const ObterBlocos obter = [&](const std::string& url, const ReceberBloco& receber) { _obter_blocos(url, receber, ca); };

  info.url = servidor->url("/p.zip");
  std::vector<std::uint64_t> lidos;
  // The progress callback records its first argument, the running byte count; the second argument
  // is ignored.
  const fs::path arquivo =
      descarregar(info, pasta / "trabalho", [&](std::uint64_t l, std::uint64_t) { lidos.push_back(l); }, obter);
  EXPECT_EQ(apoio::ler_ficheiro(arquivo), payload);
  // With BLOCO_DESCARGA = 262144, the payload is 786432 + 1234 = 787666 bytes. The callback sees
  // 262144, 524288, 786432 and then 787666.
  EXPECT_EQ(lidos, (std::vector<std::uint64_t>{BLOCO_DESCARGA, 2 * BLOCO_DESCARGA, 3 * BLOCO_DESCARGA, payload.size()}))
      << "blocks of 256 KiB, the last one shorter";

  const struct {
    const char* nome;
    std::string url;
  } recusados[] = {
      {"certificado de outra autoridade", desconhecido->url("/p.zip")},
      {"redirecionado para HTTP", servidor->url("/p-http.zip")},
      {"não existe", servidor->url("/nada.zip")},
  };
  // Each refused URL must make `descarregar` throw ErroAtualizacao with one generic message. If it
  // returns instead, ADD_FAILURE records the case name.
  for (const auto& caso : recusados) {
    info.url = caso.url;
    try {
      // An empty progress callback is passed.
      descarregar(info, pasta / "trabalho", {}, obter);
      ADD_FAILURE() << caso.nome;
    } catch (const ErroAtualizacao& erro) {
      EXPECT_EQ(erro.mensagem(), "Não foi possível descarregar a atualização.") << caso.nome;
    }
    // No archive for version 1.0.7 may remain in the work folder after a refusal.
    EXPECT_FALSE(fs::exists(pasta / "trabalho" / "Corvalis-1.0.7.zip")) << caso.nome;
  }
  // The redirect in the download path must also never reach the plain server.
  EXPECT_EQ(simples->pedidos(), 0);
}

}  // namespace
