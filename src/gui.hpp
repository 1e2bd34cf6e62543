#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvalis {

// The entry point's work that needs no window: the command line and the engagement folder.

// The options of the command line.
struct Argumentos {
  std::optional<std::string> pasta;  // the engagement folder (window mode)
  bool aplicar_atualizacao = false;
  std::optional<std::string> origem;       // apply mode: the staging folder
  std::optional<std::string> destino;      // apply mode: the install folder to overwrite
  std::optional<long long> pid;            // apply mode: the old instance to wait for
  std::optional<std::string> compromisso;  // apply mode: engagement to reopen afterwards
  bool elevado = false;                    // apply mode: started through the consent prompt
};

// A command line the program does not accept; the process ends with status 2.
class ArgumentosInvalidos : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the process arguments (without the program name), strictly: an unknown option, a
// missing value, a second folder or a "--pid" that is not a whole number throws.
Argumentos _analisar_argumentos(const std::vector<std::string>& argumentos);

// The engagement folder: `pasta` made absolute against the current folder, links resolved;
// with no folder, the current folder itself.
std::filesystem::path _resolver_pasta_trabalho(const std::optional<std::string>& pasta);

// How the apply mode shows its outcome (message boxes in the program, captured in tests).
struct SaidaAtualizacao {
  void (*mostrar_erro)(const std::string& mensagem);
  void (*mostrar_informacao)(const std::string& mensagem);
};

// The apply mode; returns the exit status.
int _aplicar_atualizacao(const Argumentos& argumentos, const SaidaAtualizacao& saida);

}  // namespace corvalis
