// The apply run over a temporary install folder, with failures injected at each step through
// the file-operation seam (tests run as root, so read-only files would not fail).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "app/update/atualizacoes.hpp"

using namespace corvalis;

namespace fs = std::filesystem;

namespace {

// Every file under `pasta` and its bytes, backups left out.
std::map<std::string, std::string> conteudo(const fs::path& pasta) {
  std::map<std::string, std::string> ficheiros;
  for (auto it = fs::recursive_directory_iterator(pasta); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relativo = it->path().lexically_relative(pasta).generic_string();
    if (relativo.rfind(".backup-", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    ficheiros[relativo] = it->is_directory() ? "(pasta)" : apoio::ler_ficheiro(it->path());
  }
  return ficheiros;
}

std::vector<std::string> backups(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    if (nome.rfind(".backup-", 0) == 0) nomes.push_back(nome);
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

class Aplicar : public ::testing::Test {
 protected:
  void SetUp() override {
    ambiente = AmbienteAplicacao::do_sistema();
    ambiente.iniciar = [this](const fs::path& programa, const std::vector<std::string>& argumentos, const fs::path& pasta) {
      lancados.push_back({programa.string(), argumentos, pasta.string()});
    };
    ambiente.processo_ativo = [](long long) -> bool { throw std::logic_error("no process to wait for"); };
  }
  // The staging folder holds `novos`, the install folder `antigos` (relative path -> bytes).
  void preparar(const std::map<std::string, std::string>& novos, const std::map<std::string, std::string>& antigos) {
    for (const auto& [nome, bytes] : novos) pasta.escrever("staging/" + nome, bytes);
    fs::create_directories(instalacao());
    for (const auto& [nome, bytes] : antigos) pasta.escrever("instalacao/" + nome, bytes);
  }
  fs::path staging() const { return pasta / "staging"; }
  fs::path instalacao() const { return pasta / "instalacao"; }
  std::vector<std::string> aplicar(bool relancar = false, bool elevado = false, std::optional<long long> pid = std::nullopt) {
    return aplicar_atualizacao(staging(), instalacao(), pid, std::string("/compromissos/Cliente A"), relancar, elevado,
                               ambiente);
  }

  struct Lancado {
    std::string programa;
    std::vector<std::string> argumentos;
    std::string pasta;
  };
  apoio::PastaTemporaria pasta;
  AmbienteAplicacao ambiente;
  std::vector<Lancado> lancados;
};

TEST_F(Aplicar, TrintaEUmSobreTrintaComCopiaDeSeguranca) {
  std::map<std::string, std::string> novos, antigos;
  for (int i = 0; i < 31; ++i) {
    const std::string nome = (i < 5 ? "sub/" : "") + std::string("f") + std::to_string(100 + i) + ".xlsx";
    novos[nome] = "novo " + std::to_string(i);
    if (i < 30) antigos[nome] = "antigo " + std::to_string(i);
  }
  antigos["outro.txt"] = "fica";
  preparar(novos, antigos);
  const std::vector<std::string> mensagens = aplicar();
  const std::vector<std::string> pastas = backups(instalacao());
  ASSERT_EQ(pastas.size(), 1u);
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0], "Atualização aplicada: 31 ficheiros. Cópia de segurança em " + pastas[0] + ".");
  EXPECT_EQ(pastas[0].size(), std::string(".backup-20261214-153000").size());

  std::map<std::string, std::string> esperado = novos;
  esperado["outro.txt"] = "fica";
  esperado["sub"] = "(pasta)";
  EXPECT_EQ(conteudo(instalacao()), esperado);
  std::map<std::string, std::string> guardado = antigos;
  guardado.erase("outro.txt");
  guardado["sub"] = "(pasta)";
  EXPECT_EQ(conteudo(instalacao() / pastas[0]), guardado) << "30 files backed up, as they were";
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_TRUE(lancados.empty());
}

// A failing step writes rubbish where it was writing before it throws: the install folder must
// still come back byte for byte.
TEST_F(Aplicar, FalhaEmCadaPassoRepoeTudo) {
  // Sorted: Corvalis, a.xlsx, b.xlsx, novo/d.txt (new, in a new folder), sub/c.txt.
  const std::map<std::string, std::string> novos = {{NOME_EXECUTAVEL, "exe novo"}, {"a.xlsx", "a novo"},
                                                   {"b.xlsx", "b novo"},        {"novo/d.txt", "d"},
                                                   {"sub/c.txt", "c novo"}};
  const std::map<std::string, std::string> antigos = {
      {NOME_EXECUTAVEL, "exe antigo"}, {"a.xlsx", "a antigo"}, {"b.xlsx", "b antigo"}, {"sub/c.txt", "c antigo"}};
  const std::string exe = NOME_EXECUTAVEL;
  const struct {
    const char* nome;
    const char* operacao;   // "copiar", "renomear" or "criar_pastas"
    std::string destino;    // the failing call's target, relative to the install folder; "*" any backup
    std::size_t repostos;
  } casos[] = {
      {"cópia de segurança do primeiro", "copiar", "*/" + exe, 0},
      {"cópia do primeiro", "copiar", exe + ".corvalis-novo", 0},
      {"troca do primeiro", "renomear", exe, 0},
      {"cópia de segurança do do meio", "copiar", "*/b.xlsx", 2},
      {"cópia do do meio", "copiar", "b.xlsx.corvalis-novo", 2},
      {"troca do do meio", "renomear", "b.xlsx", 2},
      {"pasta do ficheiro novo", "criar_pastas", "novo", 3},
      {"cópia do ficheiro novo", "copiar", "novo/d.txt.corvalis-novo", 3},
      {"cópia de segurança do último", "copiar", "*/sub/c.txt", 4},
      {"cópia do último", "copiar", "sub/c.txt.corvalis-novo", 4},
      {"troca do último", "renomear", "sub/c.txt", 4},
  };
  for (const auto& caso : casos) {
    fs::remove_all(pasta.caminho());
    fs::create_directories(pasta.caminho());
    preparar(novos, antigos);
    const std::map<std::string, std::string> antes = conteudo(instalacao());
    bool falhou = false;
    const auto alvo = [&](const fs::path& caminho) {
      const std::string relativo = caminho.lexically_relative(instalacao()).generic_string();
      if (caso.destino.front() != '*') return relativo == caso.destino;
      const std::string resto = caso.destino.substr(1);
      return relativo.rfind(".backup-", 0) == 0 && relativo.size() > resto.size() &&
             relativo.compare(relativo.size() - resto.size(), resto.size(), resto) == 0;
    };
    const auto falhar = [&](const fs::path& caminho) {
      falhou = true;
      std::ofstream(caminho, std::ios::binary) << "lixo a meio";
      throw fs::filesystem_error("injetada", caminho, std::make_error_code(std::errc::io_error));
    };
    const AmbienteAplicacao sistema = AmbienteAplicacao::do_sistema();
    ambiente.copiar = [&](const fs::path& de, const fs::path& para) {
      if (!falhou && std::string(caso.operacao) == "copiar" && alvo(para)) falhar(para);
      sistema.copiar(de, para);
    };
    ambiente.renomear = [&](const fs::path& de, const fs::path& para) {
      if (!falhou && std::string(caso.operacao) == "renomear" && alvo(para)) falhar(para);
      sistema.renomear(de, para);
    };
    ambiente.criar_pastas = [&](const fs::path& p) {
      if (!falhou && std::string(caso.operacao) == "criar_pastas" && alvo(p)) {
        falhou = true;
        throw fs::filesystem_error("injetada", p, std::make_error_code(std::errc::io_error));
      }
      sistema.criar_pastas(p);
    };
    try {
      aplicar(true);
      ADD_FAILURE() << caso.nome << ": no failure";
    } catch (const ErroAtualizacao& erro) {
      EXPECT_TRUE(falhou) << caso.nome;
      const std::string contagem = caso.repostos == 1 ? "1 ficheiro" : std::to_string(caso.repostos) + " ficheiros";
      EXPECT_EQ(erro.mensagem().rfind("A atualização falhou a meio (erro do sistema 5: ", 0), 0u) << caso.nome << ": " << erro.mensagem();
      EXPECT_NE(erro.mensagem().find("). A versão anterior foi reposta (" + contagem +
                                     "). Verifique se o programa está aberto noutro computador."),
                std::string::npos)
          << caso.nome << ": " << erro.mensagem();
    }
    EXPECT_EQ(conteudo(instalacao()), antes) << caso.nome;
    EXPECT_TRUE(lancados.empty()) << caso.nome << ": a failed run relaunches nothing";
    EXPECT_TRUE(fs::exists(staging() / NOME_EXECUTAVEL)) << caso.nome << ": the staging folder stays for a failed run";
  }
}

TEST_F(Aplicar, GuardaDuasCopiasMesmoQuandoAPodaFalha) {
  preparar({{"a.xlsx", "novo"}}, {{"a.xlsx", "antigo"}});
  for (const char* velho : {".backup-20200101-000000", ".backup-20200101-000001", ".backup-20200101-000002"}) {
    pasta.escrever(std::string("instalacao/") + velho + "/a.xlsx", velho);
  }
  aplicar();
  std::vector<std::string> restam = backups(instalacao());
  ASSERT_EQ(restam.size(), 2u);
  EXPECT_EQ(restam[0], ".backup-20200101-000002") << "the newest older one and this run's";

  // A backup that cannot be removed waits for next time; the run does not fail.
  fs::create_directories(staging());
  pasta.escrever("staging/a.xlsx", "mais novo");
  ambiente.remover_pasta = [](const fs::path& p) {
    if (p.filename().string().rfind(".backup-", 0) == 0) {
      throw fs::filesystem_error("presa", p, std::make_error_code(std::errc::device_or_resource_busy));
    }
    fs::remove_all(p);
  };
  EXPECT_NO_THROW(aplicar());
  EXPECT_EQ(backups(instalacao()).size(), 3u);
  EXPECT_EQ(apoio::ler_ficheiro(instalacao() / "a.xlsx"), "mais novo");
}

TEST_F(Aplicar, RelancamentoEElevacao) {
  const std::string exe = NOME_EXECUTAVEL;
  // Relaunched on the engagement from the install folder.
  preparar({{exe, "exe"}, {"a.xlsx", "m"}}, {});
  aplicar(true);
  ASSERT_EQ(lancados.size(), 1u);
  EXPECT_EQ(lancados[0].programa, (instalacao() / exe).string());
  EXPECT_EQ(lancados[0].argumentos, std::vector<std::string>{"/compromissos/Cliente A"});
  EXPECT_EQ(lancados[0].pasta, instalacao().string());

  // A relaunch that fails, or has nothing to start, never fails the run.
  lancados.clear();
  fs::remove_all(instalacao());
  preparar({{"a.xlsx", "m"}}, {});
  EXPECT_NO_THROW(aplicar(true));
  EXPECT_TRUE(lancados.empty()) << "no executable in the install folder: nothing started";
  preparar({{exe, "exe"}}, {});
  ambiente.iniciar = [](const fs::path&, const std::vector<std::string>&, const fs::path&) {
    throw std::system_error(std::make_error_code(std::errc::permission_denied));
  };
  EXPECT_NO_THROW(aplicar(true));

  // Elevated: no relaunch (it would inherit the rights), and a last message instead.
  preparar({{"a.xlsx", "m"}}, {});
  const std::vector<std::string> mensagens = aplicar(false, true);
  ASSERT_EQ(mensagens.size(), 2u);
  EXPECT_EQ(mensagens[0].rfind("Atualização aplicada: 1 ficheiro. Cópia de segurança em .backup-", 0), 0u) << mensagens[0];
  EXPECT_EQ(mensagens[1], "Feche esta janela e reabra o Corvalis a partir do CaseWare Working Papers.");
}

TEST_F(Aplicar, EsperaPeloProgramaAnterior) {
  preparar({{"a.xlsx", "novo"}}, {{"a.xlsx", "antigo"}});
  for (const char* velho : {".backup-20200101-000000", ".backup-20200101-000001", ".backup-20200101-000002"}) {
    fs::create_directories(instalacao() / velho);
  }
  // Still running when the wait is over: nothing touched, nothing pruned.
  int perguntas = 0;
  ambiente.processo_ativo = [&](long long pid) {
    EXPECT_EQ(pid, 4242);
    ++perguntas;
    return true;
  };
  ambiente.segundos_espera = 0.5;
  try {
    aplicar(false, false, 4242);
    ADD_FAILURE() << "applied while the old program ran";
  } catch (const ErroAtualizacao& erro) {
    EXPECT_EQ(erro.mensagem(), "O programa anterior não terminou a tempo, por isso a atualização não foi aplicada.");
  }
  EXPECT_GE(perguntas, 2) << "looked more than once";
  EXPECT_EQ(apoio::ler_ficheiro(instalacao() / "a.xlsx"), "antigo");
  EXPECT_EQ(backups(instalacao()).size(), 3u);

  // It ends while waited for.
  perguntas = 0;
  ambiente.processo_ativo = [&](long long) { return ++perguntas < 3; };
  aplicar(false, false, 4242);
  EXPECT_EQ(perguntas, 3);
  EXPECT_EQ(apoio::ler_ficheiro(instalacao() / "a.xlsx"), "novo");

  // A process that has already ended (reaped) is not waited for, with the system's check.
  const pid_t filho = ::fork();
  if (filho == 0) ::_exit(0);
  ::waitpid(filho, nullptr, 0);
  EXPECT_FALSE(processo_ativo(filho));
  AmbienteAplicacao sistema = AmbienteAplicacao::do_sistema();
  EXPECT_TRUE(_esperar_saida(filho, sistema));
  EXPECT_TRUE(processo_ativo(::getpid()));
}

TEST(ContarFicheiros, SingularSoParaUm) {
  EXPECT_EQ(_contar_ficheiros(0), "0 ficheiros");
  EXPECT_EQ(_contar_ficheiros(1), "1 ficheiro");
  EXPECT_EQ(_contar_ficheiros(2), "2 ficheiros");
}

}  // namespace
