#include "app/gui/thread_acao.hpp"

#include <iostream>

namespace corvalis {

void EscritorDeSinal::write(std::string_view texto) {
  _buffer.append(texto);
  std::size_t inicio = 0;
  for (std::size_t fim = _buffer.find_first_of("\r\n"); fim != std::string::npos;
       fim = _buffer.find_first_of("\r\n", inicio)) {
    _emitir(_buffer.substr(inicio, fim - inicio), _buffer[fim] == '\r');
    inicio = fim + 1;
  }
  _buffer.erase(0, inicio);
}

EscritorDeSinal::int_type EscritorDeSinal::overflow(int_type caractere) {
  if (traits_type::eq_int_type(caractere, traits_type::eof())) return traits_type::not_eof(caractere);
  const char c = traits_type::to_char_type(caractere);
  write(std::string_view(&c, 1));
  return caractere;
}

std::streamsize EscritorDeSinal::xsputn(const char* texto, std::streamsize tamanho) {
  write(std::string_view(texto, static_cast<std::size_t>(tamanho)));
  return tamanho;
}

namespace {

// Puts standard output back however the action ends.
class SaidaSubstituida {
 public:
  explicit SaidaSubstituida(std::streambuf* nova) : _anterior(std::cout.rdbuf(nova)) {}
  ~SaidaSubstituida() {
    std::cout.rdbuf(_anterior);
    std::cout.clear();
  }
  SaidaSubstituida(const SaidaSubstituida&) = delete;
  SaidaSubstituida& operator=(const SaidaSubstituida&) = delete;

 private:
  std::streambuf* _anterior;
};

}  // namespace

void ThreadAcao::run() {
  EscritorDeSinal escritor([this](const std::string& linha, bool substituir) {
    emit progresso(QString::fromStdString(linha), substituir);
  });
  SaidaSubstituida saida(&escritor);
  try {
    auto resultado = std::make_shared<const ResultadoAcao>(_funcao());
    emit concluido(std::move(resultado), nullptr);
  } catch (...) {
    emit concluido(nullptr, std::current_exception());
  }
}

void ThreadVerificacao::run() {
  try {
    auto resultado = std::make_shared<const ResultadoAcao>(_funcao());
    emit concluido(std::move(resultado), nullptr);
  } catch (...) {
    emit concluido(nullptr, std::current_exception());
  }
}

}  // namespace corvalis
