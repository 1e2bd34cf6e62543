#pragma once

#include <filesystem>

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>

namespace corvalis {

// Where an error was raised. Clang 14 over libstdc++ 12 (the fuzzing build) has no
// std::source_location, whose libstdc++ needs a builtin that clang gained later; there the same
// three facts come from the older builtins both compilers have.
#if defined(__cpp_lib_source_location)
using LugarDoCodigo = std::source_location;
#else
class LugarDoCodigo {
 public:
  static constexpr LugarDoCodigo current(const char* ficheiro = __builtin_FILE(),
                                         std::uint_least32_t linha = __builtin_LINE(),
                                         const char* funcao = __builtin_FUNCTION()) noexcept {
    LugarDoCodigo lugar;
    lugar._ficheiro = ficheiro;
    lugar._linha = linha;
    lugar._funcao = funcao;
    return lugar;
  }
  constexpr const char* file_name() const noexcept { return _ficheiro; }
  constexpr std::uint_least32_t line() const noexcept { return _linha; }
  constexpr const char* function_name() const noexcept { return _funcao; }

 private:
  const char* _ficheiro = "";
  std::uint_least32_t _linha = 0;
  const char* _funcao = "";
};
#endif

// The program's error kinds. Each one records where it was raised, so that a defect's
// technical trace can say it; the auditor only ever sees the Portuguese message.
//
// Kinds that two different handlers must catch (ErroDeDados is both an expected error and
// a value error) share one virtual base, so `catch (const std::exception&)` still matches.

// Common base of every error the project raises.
class Erro : public virtual std::exception {
 public:
  explicit Erro(std::string mensagem, LugarDoCodigo onde = LugarDoCodigo::current());

  const char* what() const noexcept override { return _mensagem.c_str(); }
  const std::string& mensagem() const noexcept { return _mensagem; }
  // Where the error was raised.
  const LugarDoCodigo& onde() const noexcept { return _onde; }

 private:
  std::string _mensagem;
  LugarDoCodigo _onde;
};

// A failure the auditor can fix by changing what was loaded or typed.
class ErroEsperado : public virtual Erro {
 public:
  explicit ErroEsperado(std::string mensagem, LugarDoCodigo onde = LugarDoCodigo::current())
      : Erro(std::move(mensagem), onde) {}
};

// The value-error kind: an argument or value out of its domain. On its own it is a defect.
class ErroDeValor : public virtual Erro {
 public:
  explicit ErroDeValor(std::string mensagem, LugarDoCodigo onde = LugarDoCodigo::current())
      : Erro(std::move(mensagem), onde) {}
};

// Bad data in a sheet or a parameter: caught by handlers of ErroEsperado and of ErroDeValor.
class ErroDeDados : public ErroEsperado, public ErroDeValor {
 public:
  explicit ErroDeDados(std::string mensagem, LugarDoCodigo onde = LugarDoCodigo::current())
      : Erro(mensagem, onde), ErroEsperado(mensagem, onde), ErroDeValor(mensagem, onde) {}
};

// The requested confidence can only be met by testing the whole population.
class ConfiancaExigeTotalidade : public ErroDeValor {
 public:
  explicit ConfiancaExigeTotalidade(std::string mensagem,
                                    LugarDoCodigo onde = LugarDoCodigo::current())
      : Erro(mensagem, onde), ErroDeValor(mensagem, onde) {}
};

// Any failure of an update the auditor asked to install.
class ErroAtualizacao : public virtual Erro {
 public:
  explicit ErroAtualizacao(std::string mensagem, LugarDoCodigo onde = LugarDoCodigo::current())
      : Erro(std::move(mensagem), onde) {}
};

// A file that could not be opened or read, in Portuguese: "Não foi possível ler '{caminho}':
// {motivo}." (the file does not exist, is a folder, may not be read, or the system's own words).
std::string mensagem_de_ficheiro(const std::filesystem::filesystem_error& erro);

// True for the kinds whose message alone is shown (no technical trace).
bool e_erro_esperado(const std::exception& erro) noexcept;

// Technical trace of an exception: its demangled type, its message and, for the project's
// own errors, the file, line and function where it was raised.
std::string rastreio_tecnico(const std::exception& erro);

// The same for whatever is in flight (also for exceptions that are not std::exception).
std::string rastreio_tecnico(std::exception_ptr erro);

}  // namespace corvalis
