#pragma once

#include <filesystem>

#include <exception>
#include <source_location>
#include <string>

namespace corvalis {

// The program's error kinds. Each one records where it was raised, so that a defect's
// technical trace can say it; the auditor only ever sees the Portuguese message.
//
// Kinds that two different handlers must catch (ErroDeDados is both an expected error and
// a value error) share one virtual base, so `catch (const std::exception&)` still matches.

// Common base of every error the project raises.
class Erro : public virtual std::exception {
 public:
  explicit Erro(std::string mensagem, std::source_location onde = std::source_location::current());

  const char* what() const noexcept override { return _mensagem.c_str(); }
  const std::string& mensagem() const noexcept { return _mensagem; }
  // Where the error was raised.
  const std::source_location& onde() const noexcept { return _onde; }

 private:
  std::string _mensagem;
  std::source_location _onde;
};

// A failure the auditor can fix by changing what was loaded or typed.
class ErroEsperado : public virtual Erro {
 public:
  explicit ErroEsperado(std::string mensagem, std::source_location onde = std::source_location::current())
      : Erro(std::move(mensagem), onde) {}
};

// The value-error kind: an argument or value out of its domain. On its own it is a defect.
class ErroDeValor : public virtual Erro {
 public:
  explicit ErroDeValor(std::string mensagem, std::source_location onde = std::source_location::current())
      : Erro(std::move(mensagem), onde) {}
};

// Bad data in a sheet or a parameter: caught by handlers of ErroEsperado and of ErroDeValor.
class ErroDeDados : public ErroEsperado, public ErroDeValor {
 public:
  explicit ErroDeDados(std::string mensagem, std::source_location onde = std::source_location::current())
      : Erro(mensagem, onde), ErroEsperado(mensagem, onde), ErroDeValor(mensagem, onde) {}
};

// The requested confidence can only be met by testing the whole population.
class ConfiancaExigeTotalidade : public ErroDeValor {
 public:
  explicit ConfiancaExigeTotalidade(std::string mensagem,
                                    std::source_location onde = std::source_location::current())
      : Erro(mensagem, onde), ErroDeValor(mensagem, onde) {}
};

// Any failure of an update the auditor asked to install.
class ErroAtualizacao : public virtual Erro {
 public:
  explicit ErroAtualizacao(std::string mensagem, std::source_location onde = std::source_location::current())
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
