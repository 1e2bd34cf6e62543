// The platform calls the update needs: the Windows command line, processes, private folders.
#include "app/plataforma.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"

using namespace corvalis;

namespace fs = std::filesystem;

namespace {

// How a Windows program splits its command line (the C runtime's rules): backslashes are
// literal unless a run of them ends at a quote, where each pair gives one and an odd one
// escapes the quote; quotes open and close quoted runs, where blanks do not split.
std::vector<std::string> separar_como_windows(const std::string& linha) {
  std::vector<std::string> argumentos;
  std::string atual;
  // em_argumento lets an empty pair of quotes count as an argument, while a run of blanks gives
  // none.
  bool em_argumento = false, entre_aspas = false;
  for (std::size_t i = 0; i < linha.size();) {
    const char c = linha[i];
    if ((c == ' ' || c == '\t') && !entre_aspas) {
      if (em_argumento) argumentos.push_back(atual);
      atual.clear();
      em_argumento = false;
      ++i;
      continue;
    }
    em_argumento = true;
    if (c == '\\') {
      std::size_t barras = 0;
      while (i < linha.size() && linha[i] == '\\') ++barras, ++i;
      // A run of backslashes before a quote halves: three then a quote give one backslash and,
      // since three is odd, a literal quote; two give one and the quote then toggles quoting.
      if (i < linha.size() && linha[i] == '"') {
        atual.append(barras / 2, '\\');
        if (barras % 2) {
          atual += '"';
          ++i;
        }
      } else {
        atual.append(barras, '\\');
      }
    } else if (c == '"') {
      // Inside quotes, two quotes in a row give one literal quote and quoting stays on.
      if (entre_aspas && i + 1 < linha.size() && linha[i + 1] == '"') {
        atual += '"';
        i += 2;
        continue;
      }
      entre_aspas = !entre_aspas;
      ++i;
    } else {
      atual += c;
      ++i;
    }
  }
  // The last argument has no blank after it, so it is pushed here.
  if (em_argumento) argumentos.push_back(atual);
  return argumentos;
}

TEST(LinhaDeComandoWindows, CadaArgumentoVoltaInteiro) {
  const struct {
    const char* nome;
    std::vector<std::string> argumentos;
    std::string linha;
  } casos[] = {
      {"simples", {"--pid", "4242"}, "--pid 4242"},
      {"espaços", {"--origem", "C:\\Program Files\\Corvalis\\staging"}, "--origem \"C:\\Program Files\\Corvalis\\staging\""},
      {"vazio", {"--compromisso", ""}, "--compromisso \"\""},
      {"barra final sem espaços fica", {"C:\\Clientes\\"}, "C:\\Clientes\\"},
      {"barra final com espaços dobra", {"C:\\Os Clientes\\"}, "\"C:\\Os Clientes\\\\\""},
      {"duas barras finais", {"C:\\A B\\\\"}, "\"C:\\A B\\\\\\\\\""},
      {"aspas", {"diz \"olá\""}, "\"diz \\\"olá\\\"\""},
      {"barras antes de aspas", {"a\\\"b"}, "\"a\\\\\\\"b\""},
      {"barras no meio ficam", {"C:\\a b\\c"}, "\"C:\\a b\\c\""},
      {"tabulação", {"a\tb"}, "\"a\tb\""},
      // A folder named to close the quote and pass an option of its own.
      {"injeção pela barra final", {"--compromisso", "C:\\x\\\" --elevado \"", "--pid", "1"},
       "--compromisso \"C:\\x\\\\\\\" --elevado \\\"\" --pid 1"},
      {"injeção por aspas", {"--compromisso", "x\" --destino C:\\Windows \"y"},
       "--compromisso \"x\\\" --destino C:\\Windows \\\"y\""},
  };
  for (const auto& caso : casos) {
    const std::string linha = plataforma::linha_de_comando_windows(caso.argumentos);
    EXPECT_EQ(linha, caso.linha) << caso.nome;
    // Splitting the produced line back must give the same list, so a folder name holding quotes,
    // trailing backslashes and option text comes back as one argument.
    EXPECT_EQ(separar_como_windows(linha), caso.argumentos) << caso.nome;
  }
}

TEST(Processos, AtivoTerminadoEZombie) {
  EXPECT_TRUE(plataforma::processo_ativo(plataforma::id_processo()));
  // 1 << 40 does not fit in a 32-bit pid; none of these three may count as running.
  for (const long long invalido : {0LL, -1LL, 1LL << 40}) EXPECT_FALSE(plataforma::processo_ativo(invalido)) << invalido;
  EXPECT_TRUE(plataforma::processo_ativo(1)) << "init: running, though not ours to signal when not root";

  // The child blocks in pause() until killed; _exit would end it without running the atexit
  // handlers and stream flushes it copied from the test runner.
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(plataforma::processo_ativo(filho));
  ::kill(filho, SIGKILL);
  // Ended but not reaped: it runs no more.
  while (plataforma::processo_ativo(filho)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Reaping only now makes the last check cover a pid that is fully gone.
  EXPECT_EQ(::waitpid(filho, nullptr, WNOHANG), filho) << "it was a zombie, not gone";
  EXPECT_FALSE(plataforma::processo_ativo(filho));
}

TEST(Processos, IniciadoDestacadoComOAmbienteNaPasta) {
  apoio::PastaTemporaria pasta;
  // The script writes, one per line, its working folder, each argument, the inherited variable,
  // field 6 of its /proc stat (the session id) and its open descriptors; writing saida.tmp and
  // then renaming it means saida.txt only ever appears complete.
  const std::string programa = pasta.escrever("mostra.sh",
                                              "#!/bin/sh\n"
                                              "{ pwd; printf '%s\\n' \"$@\"; echo \"$CORVALIS_TESTE_AMBIENTE\";\n"
                                              "  cut -d' ' -f6 /proc/$$/stat; ls /proc/$$/fd | tr '\\n' ' '; echo; } > saida.tmp\n"
                                              "mv saida.tmp saida.txt\n");
  fs::permissions(programa, fs::perms(0755));
  ::setenv("CORVALIS_TESTE_AMBIENTE", "passado", 1);
  // Open without close-on-exec: the started program must still not have it.
  const int aberto = ::open("/dev/null", O_RDONLY);
  // Above 2, so it is not one of the standard streams a started program may have open anyway.
  ASSERT_GT(aberto, 2);
  plataforma::iniciar_destacado(programa, {"um argumento", "--dois"}, pasta.caminho());
  ::close(aberto);
  // Up to 500 waits of 20 ms, about ten seconds, as nothing here waits on the detached program.
  for (int i = 0; i < 500 && !fs::exists(pasta / "saida.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::istringstream linhas(apoio::ler_ficheiro(pasta / "saida.txt"));
  std::string pwd, um, dois, ambiente, sessao, descritores;
  std::getline(linhas, pwd);
  std::getline(linhas, um);
  std::getline(linhas, dois);
  std::getline(linhas, ambiente);
  std::getline(linhas, sessao);
  std::getline(linhas, descritores);
  EXPECT_EQ(fs::path(pwd), fs::canonical(pasta.caminho()));
  EXPECT_EQ(um, "um argumento");
  EXPECT_EQ(dois, "--dois");
  EXPECT_EQ(ambiente, "passado");
  EXPECT_NE(std::atoll(sessao.c_str()), static_cast<long long>(::getsid(0))) << "a session of its own";
  // The leading space and the search for " N " match whole numbers, so descriptor 3 is not found
  // inside 13.
  EXPECT_EQ((" " + descritores).find(" " + std::to_string(aberto) + " "), std::string::npos)
      << "no handle inherited: " << descritores;

  // A missing program must raise system_error from the call itself.
  EXPECT_THROW(plataforma::iniciar_destacado(pasta / "nao-existe", {}, pasta.caminho()), std::system_error);
  EXPECT_FALSE(plataforma::iniciar_como_administrador(programa, {}, pasta.caminho())) << "no consent prompt here";
}

TEST(PastaPrivada, SoDoUtilizadorENuncaUmaLigacao) {
  apoio::PastaTemporaria pasta;
  // nullopt is success; both missing levels a and b are created, and the last one must be exactly
  // 0700.
  EXPECT_EQ(plataforma::preparar_pasta_privada(pasta / "a" / "b"), std::nullopt);
  EXPECT_EQ(fs::status(pasta / "a" / "b").permissions() & fs::perms::all, fs::perms::owner_all);

  fs::create_directory(pasta / "aberta");
  // perms::all makes it 0777, so the call must also narrow a folder that already exists.
  fs::permissions(pasta / "aberta", fs::perms::all);
  EXPECT_EQ(plataforma::preparar_pasta_privada(pasta / "aberta"), std::nullopt);
  EXPECT_EQ(fs::status(pasta / "aberta").permissions() & fs::perms::all, fs::perms::owner_all) << "closed to others";

  fs::create_directory_symlink(pasta / "aberta", pasta / "ligacao");
  // A symlink, even one to a folder just made private, a plain file and a folder of another owner
  // must each give an error value.
  EXPECT_NE(plataforma::preparar_pasta_privada(pasta / "ligacao"), std::nullopt);
  pasta.escrever("ficheiro", "x");
  EXPECT_NE(plataforma::preparar_pasta_privada(pasta / "ficheiro"), std::nullopt);
  // Only root can hand a folder to another owner.
  if (::geteuid() == 0) {
    fs::create_directory(pasta / "alheia");
    ASSERT_EQ(::chown((pasta / "alheia").c_str(), 65534, 65534), 0);
    EXPECT_NE(plataforma::preparar_pasta_privada(pasta / "alheia"), std::nullopt);
  }
}

TEST(CopiarComAtributos, TemposEPermissoes) {
  apoio::PastaTemporaria pasta;
  const fs::path de = pasta.escrever("de", "conteúdo");
  fs::permissions(de, fs::perms(0751));
  // Two days back, so the kept time cannot equal the copy's own write time by chance.
  const auto antigo = fs::last_write_time(de) - std::chrono::hours(48);
  fs::last_write_time(de, antigo);
  // The target exists and is longer, so the copy must replace it whole rather than overwrite its
  // start.
  pasta.escrever("para", "outro conteúdo mais comprido");
  plataforma::copiar_com_atributos(de, pasta / "para");
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "para"), "conteúdo");
  EXPECT_EQ(fs::status(pasta / "para").permissions() & fs::perms::all, fs::perms(0751));
  EXPECT_EQ(fs::last_write_time(pasta / "para"), antigo);
  EXPECT_THROW(plataforma::copiar_com_atributos(pasta / "nao-existe", pasta / "x"), fs::filesystem_error);
}

}  // namespace
