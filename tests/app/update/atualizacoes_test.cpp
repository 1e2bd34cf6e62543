// The update module without a network: manifest, versions, addresses, the check's outcomes,
// the download reporter, the download through its seam, and the staging of hostile archives.
#include "app/update/atualizacoes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "apoio/atualizacoes.hpp"
#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "app/erros.hpp"
#include "app/paths.hpp"

using namespace corvalis;

namespace fs = std::filesystem;

namespace {

TEST(Versoes, ComparadasParteAParteComoNumeros) {
  const struct {
    const char* a;
    const char* b;
    int esperado;
  } casos[] = {
      {"1.0.10", "1.0.6", 1},  {"1.0.6", "1.0.6", 0},  {"1.0.5", "1.0.6", -1},     {"1.10.0", "1.9.0", 1},
      {"1.1", "1.1.0", 0},     {" 1 . 2 ", "1.2", 0},  {"01.002", "1.2", 0},       {"2", "1.99.99", 1},
      // Longer than any machine integer: still compared as a number.
      {"1.123456789012345678901234567890", "1.123456789012345678901234567889", 1},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(comparar_versoes(caso.a, caso.b), caso.esperado) << caso.a << " vs " << caso.b;
    EXPECT_EQ(comparar_versoes(caso.b, caso.a), -caso.esperado) << caso.b << " vs " << caso.a;
  }
  for (const char* invalida : {"1.0.7-beta", "", "1..2", "1.a", "+1.0", "1.0.", "-1.0", "1,0"}) {
    try {
      comparar_versoes(invalida, "1.0.6");
      ADD_FAILURE() << "aceitou \"" << invalida << "\"";
    } catch (const ErroDeValor& erro) {
      EXPECT_EQ(erro.mensagem(), std::string("Número de versão inválido: \"") + invalida + "\".");
    }
  }
}

TEST(Manifesto, LidoOuRecusadoComOMotivo) {
  const std::string sha = std::string(64, 'a');
  const struct {
    const char* nome;
    std::string texto;
    std::string erro;  // empty: read
  } casos[] = {
      {"completo", R"({"versao":" 1.0.7 ","url":"https://x/p.zip","sha256":")" + sha + R"(","data":"2026-12-01","notas":"N","tamanho":"123","extra":[1]})", ""},
      {"sem sha256", R"({"versao":"1.0.7","url":"https://x/p.zip"})", "faltam campos no manifesto: sha256"},
      {"em branco conta como em falta", R"({"versao":" ","url":"","sha256":")" + sha + R"("})", "faltam campos no manifesto: versao, url"},
      {"nulo conta como em falta", R"({"versao":null,"url":"https://x","sha256":")" + sha + R"("})", "faltam campos no manifesto: versao"},
      {"lista", "[1, 2]", "o manifesto não é um objeto JSON"},
      {"cortado a meio", R"({"versao":"1.0.7","url":"https://x/p.zip","sha)", "o manifesto não é JSON válido"},
      {"não é JSON", "<html>", "o manifesto não é JSON válido"},
      {"resumo curto", R"({"versao":"1.0.7","url":"https://x","sha256":")" + sha.substr(1) + R"("})", "o sha256 do manifesto não tem 64 dígitos hexadecimais"},
      {"resumo não hexadecimal", R"({"versao":"1.0.7","url":"https://x","sha256":")" + std::string(63, 'a') + R"(g"})", "o sha256 do manifesto não tem 64 dígitos hexadecimais"},
      {"tamanho negativo", R"({"versao":"1.0.7","url":"https://x","sha256":")" + sha + R"(","tamanho":-1})", "o tamanho do manifesto não é um número inteiro: -1"},
      {"tamanho em texto", R"({"versao":"1.0.7","url":"https://x","sha256":")" + sha + R"(","tamanho":"muito"})", "o tamanho do manifesto não é um número inteiro"},
      {"versão que é um objeto", R"({"versao":{"a":1},"url":"https://x","sha256":")" + sha + R"("})", "o campo \"versao\" do manifesto não é um texto"},
  };
  for (const auto& caso : casos) {
    try {
      const InfoAtualizacao info = ler_manifesto(caso.texto);
      EXPECT_TRUE(caso.erro.empty()) << caso.nome << ": lido";
      EXPECT_EQ(info.versao, "1.0.7") << caso.nome;
      EXPECT_EQ(info.url, "https://x/p.zip") << caso.nome;
      EXPECT_EQ(info.data, "2026-12-01") << caso.nome;
      EXPECT_EQ(info.notas, "N") << caso.nome;
      EXPECT_EQ(info.tamanho, 123u) << caso.nome;
    } catch (const ErroDeValor& erro) {
      ASSERT_FALSE(caso.erro.empty()) << caso.nome << ": " << erro.mensagem();
      EXPECT_EQ(erro.mensagem().rfind(caso.erro, 0), 0u) << caso.nome << ": " << erro.mensagem();
    }
  }
}

TEST(Manifesto, ResumoEmMaiusculasETamanhoEmFalta) {
  const std::string base = R"({"versao":"1.0.7","url":"https://x","sha256":")" + std::string(64, 'A') + "\"";
  EXPECT_EQ(ler_manifesto(base + "}").sha256, std::string(64, 'a'));
  for (const char* tamanho : {"", R"(,"tamanho":0)", R"(,"tamanho":false)", R"(,"tamanho":"")", R"(,"tamanho":null)"}) {
    EXPECT_EQ(ler_manifesto(base + tamanho + "}").tamanho, 0u) << tamanho;
  }
  EXPECT_EQ(ler_manifesto(base + R"(,"tamanho":1048576.0})").tamanho, 1048576u);
}

TEST(Endereco, SoHttps) {
  for (const char* bom : {"https://atualizacoes.exemplo.pt/v1/manifesto.json", "HTTPS://127.0.0.1:8443/m.json"}) {
    EXPECT_NO_THROW(_validar_url(bom)) << bom;
  }
  const struct {
    const char* url;
    const char* mensagem;
  } maus[] = {
      // The local machine too: any process may listen there.
      {"http://localhost/m.json", "O endereço das atualizações tem de usar HTTPS (recebido: http://localhost/m.json)."},
      {"http://127.0.0.1:8080/m.json", "O endereço das atualizações tem de usar HTTPS (recebido: http://127.0.0.1:8080/m.json)."},
      {"http://exemplo.pt/m.json", "O endereço das atualizações tem de usar HTTPS (recebido: http://exemplo.pt/m.json)."},
      {"ftp://exemplo.pt/m.json", "O endereço das atualizações tem de usar HTTPS (recebido: ftp://exemplo.pt/m.json)."},
      {"https://", "O endereço das atualizações tem de usar HTTPS (recebido: https://)."},
      {"https://exemplo.pt/a b", "O endereço das atualizações tem de usar HTTPS (recebido: https://exemplo.pt/a b)."},
      {"", "O endereço das atualizações tem de usar HTTPS (recebido: vazio)."},
  };
  for (const auto& mau : maus) {
    try {
      _validar_url(mau.url);
      ADD_FAILURE() << "aceitou " << mau.url;
    } catch (const ErroAtualizacao& erro) {
      EXPECT_EQ(erro.mensagem(), mau.mensagem);
    }
  }
}

TEST(Verificacao, OsTresDesfechosEOsAvisos) {
  const std::string sha = std::string(64, 'b');
  const auto manifesto = [&](const std::string& versao) {
    return R"({"versao":")" + versao + R"(","url":"https://x/p.zip","sha256":")" + sha + R"("})";
  };
  const struct {
    const char* nome;
    std::string url;
    std::function<std::string()> resposta;  // throws to fail the fetch
    std::optional<std::string> versao_nova;
    std::optional<std::string> aviso;
    bool pede = true;
  } casos[] = {
      {"mais recente", "https://x/m.json", [&] { return manifesto("1.0.10"); }, "1.0.10", std::nullopt},
      {"a mesma", "https://x/m.json", [&] { return manifesto("1.0.6"); }, std::nullopt, std::nullopt},
      {"mais antiga", "https://x/m.json", [&] { return manifesto("1.0.5"); }, std::nullopt, std::nullopt},
      {"beta", "https://x/m.json", [&] { return manifesto("1.0.7-beta"); }, std::nullopt,
       "O servidor de atualizações respondeu algo inesperado: Número de versão inválido: \"1.0.7-beta\"."},
      {"sem sha256", "https://x/m.json", [] { return std::string(R"({"versao":"1.0.7","url":"https://x"})"); },
       std::nullopt, "O servidor de atualizações respondeu algo inesperado: faltam campos no manifesto: sha256"},
      {"sem rede", "https://x/m.json", []() -> std::string { throw FalhaHttp("Couldn't connect"); }, std::nullopt,
       "Não foi possível contactar o servidor de atualizações."},
      {"demasiado grande", "https://x/m.json",
       []() -> std::string { throw ErroDeValor("o manifesto é demasiado grande para ser um manifesto"); }, std::nullopt,
       "O servidor de atualizações respondeu algo inesperado: o manifesto é demasiado grande para ser um manifesto"},
      {"http local", "http://localhost:8080/m.json", [&] { return manifesto("1.0.10"); }, std::nullopt,
       "O endereço das atualizações tem de usar HTTPS (recebido: http://localhost:8080/m.json).", false},
      {"não configurado", "  ", [&] { return manifesto("1.0.10"); }, std::nullopt,
       "As atualizações automáticas não estão configuradas.", false},
  };
  for (const auto& caso : casos) {
    bool pediu = false;
    const ResultadoVerificacao r = verificar_atualizacao("1.0.6", caso.url, [&](const std::string& url) {
      pediu = true;
      EXPECT_EQ(url, caso.url) << caso.nome;
      return caso.resposta();
    });
    EXPECT_EQ(pediu, caso.pede) << caso.nome;
    EXPECT_EQ(r.aviso, caso.aviso) << caso.nome;
    ASSERT_EQ(r.info.has_value(), caso.versao_nova.has_value()) << caso.nome;
    if (r.info) {
      EXPECT_EQ(r.info->versao, *caso.versao_nova) << caso.nome;
    }
  }
}

// The configuration file lives in the install folder (the tests' bin folder): every case of it
// runs in this one test, which puts the folder back as it found it.
TEST(Verificacao, EnderecoDoAmbienteDaConfiguracaoOuEmbutido) {
  const fs::path configuracao = diretorio_instalacao() / NOME_FICHEIRO_CONFIGURACAO;
  ASSERT_FALSE(fs::exists(configuracao)) << "a test left " << configuracao;
  struct Limpeza {
    fs::path ficheiro;
    ~Limpeza() {
      std::error_code e;
      fs::remove(ficheiro, e);
      ::unsetenv(VARIAVEL_AMBIENTE_MANIFESTO);
    }
  } limpeza{configuracao};

  const struct {
    const char* nome;
    const char* ambiente;       // nullptr: unset
    std::optional<std::string> ficheiro;  // nullopt: no file
    std::string esperado;
  } casos[] = {
      {"nada", nullptr, std::nullopt, URL_MANIFESTO},
      {"ambiente aparado", "  https://a/m.json \t", R"({"manifesto":"https://c/m.json"})", "https://a/m.json"},
      {"ambiente só com espaços", "   ", R"({"manifesto":" https://c/m.json "})", "https://c/m.json"},
      {"configuração que é uma lista", nullptr, R"(["https://c/m.json"])", URL_MANIFESTO},
      {"configuração que não é JSON", nullptr, "manifesto=https://c", URL_MANIFESTO},
      {"configuração que não é UTF-8", nullptr, "{\"manifesto\":\"https://c/\xE7.json\"}", URL_MANIFESTO},
      {"configuração sem a chave", nullptr, R"({"outro":"https://c/m.json"})", URL_MANIFESTO},
  };
  for (const auto& caso : casos) {
    if (caso.ambiente) {
      ::setenv(VARIAVEL_AMBIENTE_MANIFESTO, caso.ambiente, 1);
    } else {
      ::unsetenv(VARIAVEL_AMBIENTE_MANIFESTO);
    }
    std::error_code e;
    fs::remove(configuracao, e);
    if (caso.ficheiro) std::ofstream(configuracao, std::ios::binary) << *caso.ficheiro;
    EXPECT_EQ(url_manifesto(), caso.esperado) << caso.nome;
  }
}

TEST(Progresso, UmaLinhaPorMeioSegundoASempreAUltima) {
  using Relogio = std::chrono::steady_clock;
  Relogio::time_point agora{};
  const auto em = [&](double segundos) {
    agora = Relogio::time_point(std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(segundos)));
  };
  std::ostringstream saida;
  const Progresso progresso = _progresso_download(saida, [&] { return agora; });
  const std::uint64_t total = 8 * 1048576;
  // Blocks faster than one every 0.5 s: the first prints, then one at most per 0.5 s, and the last.
  const struct {
    double segundos;
    std::uint64_t lidos;
  } blocos[] = {{0.0, 1048576}, {0.1, 2 * 1048576}, {0.4, 3 * 1048576}, {0.6, 3 * 1048576 + 1},
                {0.7, 4 * 1048576}, {1.2, 5 * 1048576}, {1.3, total}};
  for (const auto& bloco : blocos) {
    em(bloco.segundos);
    progresso(bloco.lidos, total);
  }
  // 12.5 % rounds to the even 12, 62.5 % to 62; halves of a tenth of a MB likewise.
  EXPECT_EQ(saida.str(),
            "A descarregar... 12% (1.0 / 8.0 MB)\r"
            "A descarregar... 38% (3.0 / 8.0 MB)\r"
            "A descarregar... 62% (5.0 / 8.0 MB)\r"
            "A descarregar... 100% (8.0 / 8.0 MB)\r");

  std::ostringstream sem_total;
  const Progresso mudo = _progresso_download(sem_total, [&] { return agora; });
  for (std::uint64_t lidos : {1u, 500u, 100000u}) mudo(lidos, 0);
  EXPECT_EQ(sem_total.str(), "") << "without a size from the manifest, no percentage at all";

  std::ostringstream mais;
  _progresso_download(mais, [&] { return agora; })(10, 8);
  EXPECT_EQ(mais.str(), "A descarregar... 100% (0.0 / 0.0 MB)\r") << "never above 100 %";
}

// ---------------------------------------------------------------------------------------------
// Download through the seam

class Descarga : public ::testing::Test {
 protected:
  InfoAtualizacao info(const std::string& conteudo) {
    InfoAtualizacao i;
    i.versao = "1.0.7";
    i.url = "https://127.0.0.1/p.zip";
    i.sha256 = apoio::sha256_hex(conteudo);
    i.tamanho = conteudo.size();
    return i;
  }
  // Serves `conteudo` in blocks of `bloco` bytes.
  static ObterBlocos servir(const std::string& conteudo, std::size_t bloco = 7) {
    return [conteudo, bloco](const std::string&, const ReceberBloco& receber) {
      for (std::size_t i = 0; i < conteudo.size(); i += bloco) receber(std::string_view(conteudo).substr(i, bloco));
    };
  }
  std::string descarregar_com_erro(const InfoAtualizacao& i, const ObterBlocos& obter, std::uint64_t maximo = TAMANHO_MAXIMO_PAYLOAD) {
    try {
      descarregar(i, pasta / "trabalho", {}, obter, maximo);
    } catch (const ErroAtualizacao& erro) {
      return erro.mensagem();
    }
    return "(descarregado)";
  }
  bool ha_arquivo() const { return fs::exists(pasta / "trabalho" / "Corvalis-1.0.7.zip"); }

  apoio::PastaTemporaria pasta;
};

TEST_F(Descarga, VerificadaGuardadaEComProgresso) {
  const std::string conteudo = "PK payload de teste";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chamadas;
  const fs::path arquivo =
      descarregar(info(conteudo), pasta / "trabalho", [&](std::uint64_t l, std::uint64_t t) { chamadas.emplace_back(l, t); },
                  servir(conteudo));
  EXPECT_EQ(arquivo, pasta / "trabalho" / "Corvalis-1.0.7.zip");
  EXPECT_EQ(apoio::ler_ficheiro(arquivo), conteudo);
  ASSERT_EQ(chamadas.size(), 3u);
  EXPECT_EQ(chamadas.back(), std::make_pair(std::uint64_t{conteudo.size()}, std::uint64_t{conteudo.size()}));
  EXPECT_EQ(fs::status(pasta / "trabalho").permissions() & fs::perms::all, fs::perms::owner_all) << "a folder of the user's own";
}

TEST_F(Descarga, FalhasNaoDeixamArquivo) {
  const std::string conteudo(1000, 'x');
  InfoAtualizacao errado = info(conteudo);
  errado.sha256[0] = errado.sha256[0] == '0' ? '1' : '0';
  InfoAtualizacao http = info(conteudo);
  http.url = "http://127.0.0.1/p.zip";
  const auto falha_a_meio = [](const std::string&, const ReceberBloco& receber) {
    receber("metade");
    throw FalhaHttp("Connection reset");
  };
  const struct {
    const char* nome;
    InfoAtualizacao info;
    ObterBlocos obter;
    std::uint64_t maximo;
    std::string mensagem;
  } casos[] = {
      {"resumo errado", errado, servir(conteudo), TAMANHO_MAXIMO_PAYLOAD,
       "O ficheiro descarregado não corresponde ao indicado pelo servidor (verificação SHA-256 falhou). A atualização "
       "não foi aplicada."},
      {"um byte acima do limite", info(conteudo), servir(conteudo), 999, "O ficheiro da atualização é maior do que o esperado."},
      {"ligação cortada", info(conteudo), falha_a_meio, TAMANHO_MAXIMO_PAYLOAD, "Não foi possível descarregar a atualização."},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(descarregar_com_erro(caso.info, caso.obter, caso.maximo), caso.mensagem) << caso.nome;
    EXPECT_FALSE(ha_arquivo()) << caso.nome << ": an archive that failed must never be found and trusted later";
  }
  EXPECT_EQ(descarregar_com_erro(info(conteudo), servir(conteudo), 1000), "(descarregado)") << "exactly the limit";

  // Plain HTTP: refused before anything is fetched or written.
  bool pediu = false;
  fs::remove_all(pasta / "trabalho");
  EXPECT_EQ(descarregar_com_erro(http, [&](const std::string&, const ReceberBloco&) { pediu = true; }),
            "O endereço das atualizações tem de usar HTTPS (recebido: http://127.0.0.1/p.zip).");
  EXPECT_FALSE(pediu);
  EXPECT_FALSE(fs::exists(pasta / "trabalho"));
}

TEST_F(Descarga, PastaDeTrabalhoAlheiaOuLigacaoRecusada) {
  const std::string conteudo = "abc";
  fs::create_directories(pasta / "outro");
  fs::create_directory_symlink(pasta / "outro", pasta / "trabalho");
  EXPECT_NE(descarregar_com_erro(info(conteudo), servir(conteudo)).find("Não foi possível gravar a atualização: "),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(pasta / "outro")) << "nothing written through the link";

  fs::remove(pasta / "trabalho");
  fs::create_directory(pasta / "trabalho");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((pasta / "trabalho").c_str(), 65534, 65534), 0);
    EXPECT_NE(descarregar_com_erro(info(conteudo), servir(conteudo)).find("pertence a outro utilizador"), std::string::npos);
    EXPECT_FALSE(ha_arquivo());
  }
}

// ---------------------------------------------------------------------------------------------
// Staging

class Staging : public ::testing::Test {
 protected:
  std::string preparar(const std::vector<apoio::EntradaZip>& entradas, std::uint64_t maximo = TAMANHO_MAXIMO_DESCOMPACTADO) {
    apoio::escrever_zip(pasta / "p.zip", entradas);
    try {
      preparar_staging(pasta / "p.zip", staging(), maximo);
    } catch (const ErroAtualizacao& erro) {
      return erro.mensagem();
    }
    return "(preparado)";
  }
  fs::path staging() const { return pasta / "trabalho" / "staging"; }
  // Every file under the test's folder but the archive itself.
  std::vector<std::string> ficheiros() const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::recursive_directory_iterator(pasta.caminho())) {
      if (!e.is_directory() && e.path().filename() != "p.zip") nomes.push_back(e.path().lexically_relative(pasta.caminho()).string());
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  apoio::PastaTemporaria pasta;
};

TEST_F(Staging, PayloadValidoComSubpastasEBitDeExecucao) {
  ASSERT_EQ(preparar({{NOME_EXECUTAVEL, "binário", 0100644},
                      {"01_BL.xlsx", "modelo"},
                      {"ferramentas/", "", 040755},
                      {"ferramentas/ajuda.sh", "#!/bin/sh", 0100755},
                      {".\\docs\\leia.txt", "texto"}}),
            "(preparado)");
  EXPECT_EQ(apoio::ler_ficheiro(staging() / NOME_EXECUTAVEL), "binário");
  EXPECT_EQ(apoio::ler_ficheiro(staging() / "docs" / "leia.txt"), "texto") << "\"\\\" is a separator too";
  // The hand-off starts the executable: it runs only with its execute bit.
  EXPECT_NE(fs::status(staging() / NOME_EXECUTAVEL).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(fs::status(staging() / "ferramentas" / "ajuda.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(staging() / "01_BL.xlsx").permissions() & fs::perms::all, fs::perms(0644));

  // A second install starts from an empty staging folder.
  ASSERT_EQ(preparar({{NOME_EXECUTAVEL, "b"}, {"Novo.xlsx", "m"}}), "(preparado)");
  EXPECT_FALSE(fs::exists(staging() / "01_BL.xlsx"));
}

TEST_F(Staging, EntradasHostisNadaEscritoEmLadoNenhum) {
  const std::string exe = NOME_EXECUTAVEL;
  const auto invalido = [](const std::string& nome) {
    return "A atualização contém um caminho inválido (\"" + nome + "\") e não foi aplicada.";
  };
  const struct {
    const char* nome;
    std::vector<apoio::EntradaZip> entradas;
    std::string mensagem;
  } casos[] = {
      {"../", {{exe, "x"}, {"a.xlsx", "m"}, {"../fora.txt", "mal"}}, invalido("../fora.txt")},
      {".. no meio", {{exe, "x"}, {"a.xlsx", "m"}, {"sub/../../fora.txt", "mal"}}, invalido("sub/../../fora.txt")},
      {"..\\", {{exe, "x"}, {"a.xlsx", "m"}, {"sub\\..\\..\\fora.txt", "mal"}}, invalido("sub\\..\\..\\fora.txt")},
      {"absoluto", {{exe, "x"}, {"a.xlsx", "m"}, {"/tmp/fora.txt", "mal"}}, invalido("/tmp/fora.txt")},
      {"absoluto com \\", {{exe, "x"}, {"a.xlsx", "m"}, {"\\tmp\\fora.txt", "mal"}}, invalido("\\tmp\\fora.txt")},
      {"letra de unidade", {{exe, "x"}, {"a.xlsx", "m"}, {"C:\\Windows\\fora.txt", "mal"}}, invalido("C:\\Windows\\fora.txt")},
      {"unidade sem barra", {{exe, "x"}, {"a.xlsx", "m"}, {"C:fora.txt", "mal"}}, invalido("C:fora.txt")},
      // A link written first, then a file through it: resolving names against the folder would pass both.
      {"ligação", {{exe, "x"}, {"a.xlsx", "m"}, {"atalho", "/tmp", 0120777}, {"atalho/fora.txt", "mal"}}, invalido("atalho")},
      {"fifo", {{exe, "x"}, {"a.xlsx", "m"}, {"tubo", "", 010644}}, invalido("tubo")},
      {"pasta com dados", {{exe, "x"}, {"a.xlsx", "m"}, {"pasta/", "dados", 040755}}, invalido("pasta/")},
      {"repetida", {{exe, "x"}, {"a.xlsx", "m"}, {exe, "outro"}}, invalido(exe)},
      {"repetida sem maiúsculas", {{exe, "x"}, {"A.xlsx", "m"}, {"a.XLSX", "m"}}, invalido("a.XLSX")},
      {"ficheiro e pasta", {{exe, "x"}, {"a.xlsx", "m"}, {"a.xlsx/b.txt", "m"}}, invalido("a.xlsx/b.txt")},
      {"dispositivo do Windows", {{exe, "x"}, {"a.xlsx", "m"}, {"sub/NUL.txt", "m"}}, invalido("sub/NUL.txt")},
      {"só pontos", {{exe, "x"}, {"a.xlsx", "m"}, {"sub/.../x.txt", "m"}}, invalido("sub/.../x.txt")},
      {"executável numa subpasta", {{"sub/" + exe, "x"}, {"a.xlsx", "m"}}, "A atualização não contém " + exe + "."},
      {"sem modelos", {{exe, "x"}, {"sub/a.xlsx", "m"}}, "A atualização não contém os templates Excel."},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(preparar(caso.entradas), caso.mensagem) << caso.nome;
    EXPECT_EQ(ficheiros(), std::vector<std::string>{}) << caso.nome << ": nothing may be left anywhere";
    EXPECT_TRUE(fs::is_directory(staging())) << caso.nome;
  }
  EXPECT_FALSE(fs::exists("/tmp/fora.txt"));
}

TEST_F(Staging, DanificadoEDescompactadoAcimaDoLimite) {
  std::ofstream(pasta / "p.zip") << "isto não é um zip";
  EXPECT_THROW(
      {
        try {
          preparar_staging(pasta / "p.zip", staging());
        } catch (const ErroAtualizacao& erro) {
          EXPECT_EQ(erro.mensagem(), "O ficheiro da atualização está danificado.");
          throw;
        }
      },
      ErroAtualizacao);
  const std::vector<apoio::EntradaZip> payload = {{NOME_EXECUTAVEL, std::string(600, 'e')}, {"a.xlsx", std::string(400, 'm')}};
  EXPECT_EQ(preparar(payload, 999), "O ficheiro da atualização é maior do que o esperado.");
  EXPECT_EQ(ficheiros(), std::vector<std::string>{});
  EXPECT_EQ(preparar(payload, 1000), "(preparado)") << "exactly the limit";
}

// ---------------------------------------------------------------------------------------------
// Write test and hand-off

TEST(Passagem, LinhaDeComandoEAdministrador) {
  apoio::PastaTemporaria pasta;
  fs::create_directories(pasta / "instalacao");
  EXPECT_TRUE(instalacao_gravavel(pasta / "instalacao"));
  EXPECT_TRUE(fs::is_empty(pasta / "instalacao")) << "the marker is removed";
  EXPECT_FALSE(instalacao_gravavel(pasta / "nao-existe"));

  // The staged executable here only writes down how it was started.
  const std::string registo = (pasta / "arranque.txt").string();
  pasta.escrever(std::string("staging/") + NOME_EXECUTAVEL,
                 "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" + registo + ".tmp' && mv '" + registo + ".tmp' '" + registo + "'\n");
  fs::permissions(pasta / "staging" / NOME_EXECUTAVEL, fs::perms(0755));
  const std::vector<std::string> linha = lancar_aplicacao(pasta / "staging", pasta / "instalacao", std::string("C:\\A B\\"));
  const std::vector<std::string> esperada = {(pasta / "staging" / NOME_EXECUTAVEL).string(),
                                             "--aplicar-atualizacao",
                                             "--origem",
                                             (pasta / "staging").string(),
                                             "--destino",
                                             (pasta / "instalacao").string(),
                                             "--pid",
                                             std::to_string(::getpid()),
                                             "--compromisso",
                                             "C:\\A B\\"};
  EXPECT_EQ(linha, esperada);
  for (int i = 0; i < 500 && !fs::exists(registo); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string recebida = fs::canonical(pasta / "staging").string() + "\n";
  for (std::size_t i = 1; i < esperada.size(); ++i) recebida += esperada[i] + "\n";
  EXPECT_EQ(apoio::ler_ficheiro(registo), recebida) << "started in the staging folder with those arguments";

  // An install folder that cannot be written: only the elevated hand-off, which fails off Windows.
  try {
    lancar_aplicacao(pasta / "staging", pasta / "nao-existe", std::nullopt);
    ADD_FAILURE() << "started without rights";
  } catch (const ErroAtualizacao& erro) {
    EXPECT_EQ(erro.mensagem(),
              "Não foi possível obter permissões de administrador para aplicar esta atualização. Peça a alguém com "
              "acesso de administrador nesta máquina, ou contacte quem mantém o template do CaseWare.");
  }
}

TEST(Instalar, NuncaUmaVersaoQueNaoEMaisRecente) {
  for (const char* versao : {"1.0.6", "1.0.5", "0.9"}) {
    InfoAtualizacao info;
    info.versao = versao;
    info.url = "https://127.0.0.1:1/p.zip";
    info.sha256 = std::string(64, 'a');
    try {
      instalar_atualizacao(info, std::nullopt);
      ADD_FAILURE() << versao;
    } catch (const ErroAtualizacao& erro) {
      EXPECT_EQ(erro.mensagem(), std::string("A versão ") + versao +
                                     " não é mais recente do que a instalada (1.0.6), por isso a atualização não foi aplicada.");
    }
  }
}

}  // namespace
