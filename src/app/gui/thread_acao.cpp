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

// Runs `funcao` and hands its result, or what it raised, to `concluir`.
template <typename Concluir>
void correr(const std::function<ResultadoAcao()>& funcao, Concluir concluir) {
  ResultadoPartilhado resultado;
  try {
    resultado = std::make_shared<const ResultadoAcao>(funcao());
  } catch (...) {
    concluir(nullptr, std::current_exception());
    return;
  }
  concluir(std::move(resultado), nullptr);
}

}  // namespace

void ThreadAcao::run() {
  EscritorDeSinal escritor([this](const std::string& linha, bool substituir) {
    emit progresso(QString::fromStdString(linha), substituir);
  });
  SaidaSubstituida saida(&escritor);
  correr(_funcao, [this](ResultadoPartilhado r, std::exception_ptr e) { emit concluido(std::move(r), e); });
}

void ThreadVerificacao::run() {
  correr(_funcao, [this](ResultadoPartilhado r, std::exception_ptr e) { emit concluido(std::move(r), e); });
}

}  // namespace corvalis
