#include "app/plataforma.hpp"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "ooxml/error.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;
#endif

namespace corvalis {

namespace plataforma {

std::filesystem::path caminho_executavel() {
#ifdef _WIN32
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
    if (n < buffer.size()) return std::filesystem::weakly_canonical(std::filesystem::path(buffer.data()));
    buffer.resize(buffer.size() * 2);
  }
#else
  return std::filesystem::canonical("/proc/self/exe");
#endif
}

std::string texto_utf8(const std::filesystem::path& caminho) {
  const std::u8string texto = caminho.u8string();
  return std::string(texto.begin(), texto.end());
}

std::filesystem::path caminho_utf8(std::string_view texto) {
  return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

void definir_id_aplicacao([[maybe_unused]] const std::wstring& identificador) {
#ifdef _WIN32
  SetCurrentProcessExplicitAppUserModelID(identificador.c_str());
#endif
}

std::tm hora_local() {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &agora);
#else
  localtime_r(&agora, &local);
#endif
  return local;
}

long long id_processo() {
#ifdef _WIN32
  return static_cast<long long>(GetCurrentProcessId());
#else
  return static_cast<long long>(::getpid());
#endif
}

#ifndef _WIN32
namespace {

// Linux keeps an ended child as a zombie until its parent reaps it; the null signal still
// reaches it, but it runs no more.
bool e_zombie(long long pid) {
  std::ifstream estado("/proc/" + std::to_string(pid) + "/stat");
  std::string linha;
  if (!std::getline(estado, linha)) return false;
  // "pid (nome) E ...": the name may hold ") ", so the state follows the last ")".
  const std::size_t fecho = linha.rfind(')');
  return fecho != std::string::npos && fecho + 2 < linha.size() && linha[fecho + 2] == 'Z';
}

}  // namespace
#endif

bool processo_ativo(long long pid) {
#ifdef _WIN32
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
  HANDLE processo = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!processo) return false;
  const DWORD resposta = WaitForSingleObject(processo, 0);
  CloseHandle(processo);
  return resposta == WAIT_TIMEOUT;
#else
  // 0 and negative ids name process groups, not a process.
  if (pid <= 0 || pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return !e_zombie(pid);
  return errno == EPERM;
#endif
}

std::string linha_de_comando_windows(const std::vector<std::string>& argumentos) {
  std::string linha;
  for (const std::string& argumento : argumentos) {
    if (!linha.empty()) linha += ' ';
    if (!argumento.empty() && argumento.find_first_of(" \t\n\v\"") == std::string::npos) {
      linha += argumento;
      continue;
    }
    linha += '"';
    std::size_t barras = 0;
    for (const char c : argumento) {
      if (c == '\\') {
        ++barras;
        continue;
      }
      // Backslashes count only before a quote: there each one is doubled, and the quote escaped.
      linha.append(c == '"' ? barras * 2 + 1 : barras, '\\');
      linha += c;
      barras = 0;
    }
    // Before the closing quote, so that it still closes.
    linha.append(barras * 2, '\\');
    linha += '"';
  }
  return linha;
}

#ifdef _WIN32
namespace {

std::wstring largo(std::string_view texto) { return caminho_utf8(texto).wstring(); }

}  // namespace
#endif

void iniciar_destacado(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                       const std::filesystem::path& pasta) {
#ifdef _WIN32
  std::vector<std::string> todos{texto_utf8(programa)};
  todos.insert(todos.end(), argumentos.begin(), argumentos.end());
  std::wstring linha = largo(linha_de_comando_windows(todos));
  STARTUPINFOW arranque{};
  arranque.cb = sizeof(arranque);
  PROCESS_INFORMATION processo{};
  if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, pasta.c_str(), &arranque, &processo)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateProcessW");
  }
  CloseHandle(processo.hThread);
  CloseHandle(processo.hProcess);
#else
  // Absolute: the change of folder happens before the program is looked up.
  std::vector<std::string> textos{std::filesystem::absolute(programa).string()};
  textos.insert(textos.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (std::string& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t atributos;
  posix_spawn_file_actions_init(&acoes);
  posix_spawnattr_init(&atributos);
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
  for (const int descritor : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&acoes, descritor, "/dev/null", descritor == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
  posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
  pid_t filho = 0;
  const int erro = ::posix_spawn(&filho, argv[0], &acoes, &atributos, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  posix_spawnattr_destroy(&atributos);
  if (erro != 0) throw std::system_error(erro, std::generic_category(), "posix_spawn " + textos[0]);
#endif
}

bool iniciar_como_administrador([[maybe_unused]] const std::filesystem::path& programa,
                                [[maybe_unused]] const std::vector<std::string>& argumentos,
                                [[maybe_unused]] const std::filesystem::path& pasta) {
#ifdef _WIN32
  const std::wstring parametros = largo(linha_de_comando_windows(argumentos));
  // The shell answers above 32 when the prompt was accepted and the process started.
  const HINSTANCE resposta =
      ShellExecuteW(nullptr, L"runas", programa.c_str(), parametros.c_str(), pasta.c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(resposta) > 32;
#else
  return false;
#endif
}

void copiar_com_atributos(const std::filesystem::path& de, const std::filesystem::path& para) {
#ifdef _WIN32
  // CopyFileW keeps the times and attributes.
  if (!CopyFileW(de.c_str(), para.c_str(), FALSE)) {
    throw std::filesystem::filesystem_error(
        "CopyFileW", de, para, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  }
#else
  std::filesystem::copy_file(de, para, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(para, std::filesystem::status(de).permissions());
  std::filesystem::last_write_time(para, std::filesystem::last_write_time(de));
#endif
}

bool abrir_com_predefinido(std::string_view alvo) {
#ifdef _WIN32
  const std::wstring largo_alvo = largo(alvo);
  const HINSTANCE resposta = ShellExecuteW(nullptr, L"open", largo_alvo.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(resposta) > 32;
#else
  // posix_spawn does not search PATH.
  const char* caminhos = std::getenv("PATH");
  std::string_view resto = caminhos ? caminhos : "";
  while (!resto.empty()) {
    const std::size_t fim = std::min(resto.find(':'), resto.size());
    const std::string_view pasta = resto.substr(0, fim);
    resto.remove_prefix(std::min(fim + 1, resto.size()));
    if (pasta.empty()) continue;
    const std::filesystem::path programa = std::filesystem::path(pasta) / "xdg-open";
    if (::access(programa.c_str(), X_OK) != 0) continue;
    try {
      std::error_code erro;
      const std::filesystem::path atual = std::filesystem::current_path(erro);
      iniciar_destacado(programa, {std::string(alvo)}, erro ? std::filesystem::path("/") : atual);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  return false;
#endif
}

std::optional<std::string> preparar_pasta_privada(const std::filesystem::path& pasta) {
  std::error_code erro;
  std::filesystem::create_directories(pasta.parent_path(), erro);
#ifdef _WIN32
  // Under the user's own temporary folder, which others cannot enter.
  std::filesystem::create_directory(pasta, erro);
  if (erro) return ooxml::system_reason(erro.default_error_condition().value());
  return std::nullopt;
#else
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) return ooxml::system_reason(errno);
  // A folder someone else made (or a link they placed) in a shared temporary folder would let
  // them swap the payload between its check and its use.
  struct stat estado {};
  if (::lstat(pasta.c_str(), &estado) != 0) return ooxml::system_reason(errno);
  if (S_ISLNK(estado.st_mode) || !S_ISDIR(estado.st_mode) || estado.st_uid != ::geteuid()) {
    return "a pasta " + pasta.string() + " é uma ligação, não é uma pasta ou pertence a outro utilizador";
  }
  if ((estado.st_mode & 07777) != 0700 && ::chmod(pasta.c_str(), 0700) != 0) return ooxml::system_reason(errno);
  return std::nullopt;
#endif
}

}  // namespace plataforma

}  // namespace corvalis
