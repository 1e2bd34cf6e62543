#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalis {

// The few calls that differ between Windows (the users' platform) and other systems.
namespace plataforma {

// Absolute path of the running executable, links resolved.
std::filesystem::path caminho_executavel();

// A path as UTF-8 text, and back. On Windows a narrow path would use the ANSI code page.
std::string texto_utf8(const std::filesystem::path& caminho);
std::filesystem::path caminho_utf8(std::string_view texto);

// The local date and time now, as the machine's clock and time zone give it.
std::tm hora_local();

// Windows: groups the program's windows and taskbar icon under one identity. Elsewhere: nothing.
void definir_id_aplicacao(const std::wstring& identificador);

// This process's id.
long long id_processo();

// Whether a process with this id is still running. Windows: a handle that may only wait on it,
// polled with a zero time-out (any signal but the console breaks would end it there). Elsewhere:
// the null signal; a process that has ended but was not yet reaped counts as ended.
bool processo_ativo(long long pid);

// Starts `programa` with `argumentos` (UTF-8) in the folder `pasta`, detached so that it outlives
// this process: its own session or process group, no console, no handle inherited (standard
// streams go to the null device), this process's environment. Throws std::system_error when
// it cannot be started.
void iniciar_destacado(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                       const std::filesystem::path& pasta);

// Windows: starts `programa` through the administrator-consent prompt ("runas"), its arguments
// joined by `linha_de_comando_windows`, in `pasta`; true once the prompt was accepted and the
// process started. Elsewhere there is no such prompt: always false.
bool iniciar_como_administrador(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                                const std::filesystem::path& pasta);

// The arguments joined into one command line that Windows programs split back into the same
// arguments: each one holding a blank or a quote, or empty, is quoted, with its quotes and the
// backslashes before them (or before the closing quote) escaped, so no text can end an
// argument early and pass as an option of its own.
std::string linha_de_comando_windows(const std::vector<std::string>& argumentos);

// Copies the file `de` over `para` with its times and permissions (Windows: its attributes).
// Throws std::filesystem::filesystem_error.
void copiar_com_atributos(const std::filesystem::path& de, const std::filesystem::path& para);

// Makes `pasta` (its parents too) a folder only this user may enter: on POSIX created 0700, and
// refused when it is a link, not a folder, or another user's. The reason (Portuguese) when it
// cannot be had; nothing when it is ready.
std::optional<std::string> preparar_pasta_privada(const std::filesystem::path& pasta);

// Hands `alvo` (a path or an address, UTF-8) to the platform's default program and returns at
// once. Windows: the shell's "open" action. Elsewhere: `xdg-open` from PATH, started detached
// with `alvo` as its one argument (no shell reads it). False when it could not be started.
bool abrir_com_predefinido(std::string_view alvo);

}  // namespace plataforma

}  // namespace corvalis
