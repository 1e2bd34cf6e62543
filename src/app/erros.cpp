#include "app/erros.hpp"

#include "app/plataforma.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace corvalis {

Erro::Erro(std::string mensagem, LugarDoCodigo onde) : _mensagem(std::move(mensagem)), _onde(onde) {}

namespace {

std::string nome_legivel(const std::type_info& tipo) {
  int estado = 0;
  std::unique_ptr<char, void (*)(void*)> nome(abi::__cxa_demangle(tipo.name(), nullptr, nullptr, &estado),
                                              std::free);
  return estado == 0 && nome ? std::string(nome.get()) : std::string(tipo.name());
}

}  // namespace

bool e_erro_esperado(const std::exception& erro) noexcept {
  return dynamic_cast<const ErroEsperado*>(&erro) != nullptr;
}

std::string rastreio_tecnico(const std::exception& erro) {
  std::string texto = nome_legivel(typeid(erro)) + ": " + erro.what();
  if (const auto* proprio = dynamic_cast<const Erro*>(&erro)) {
    const LugarDoCodigo& onde = proprio->onde();
    texto += "\n  em ";
    texto += onde.file_name();
    texto += ':';
    texto += std::to_string(onde.line());  // appended apart: ":" + ... warns falsely in Release
    texto += " (";
    texto += onde.function_name();
    texto += ")";
  }
  return texto;
}

std::string rastreio_tecnico(std::exception_ptr erro) {
  if (!erro) return {};
  try {
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    return rastreio_tecnico(e);
  } catch (...) {
    const std::type_info* tipo = abi::__cxa_current_exception_type();
    return (tipo ? nome_legivel(*tipo) : std::string("exceção desconhecida")) + ": (sem mensagem)";
  }
}

std::string mensagem_de_ficheiro(const std::filesystem::filesystem_error& erro) {
  std::string motivo;
  if (erro.code() == std::errc::no_such_file_or_directory) {
    motivo = "o ficheiro não existe";
  } else if (erro.code() == std::errc::is_a_directory) {
    motivo = "é uma pasta, não um ficheiro";
  } else if (erro.code() == std::errc::permission_denied) {
    motivo = "não há permissão para o ler";
  } else {
    motivo = erro.code().message();
  }
  std::string mensagem = "Não foi possível ler '";
  mensagem += plataforma::texto_utf8(erro.path1());
  mensagem += "': ";
  mensagem += motivo;
  mensagem += '.';
  return mensagem;
}

}  // namespace corvalis
