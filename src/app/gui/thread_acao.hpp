#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/actions.hpp"

namespace corvalis {

// Standard output's stand-in while an action runs: it turns each printed line into a call of
// its emit function. A carriage return ends a temporary line (one the next temporary line
// overwrites), a line feed an ordinary one. What is never ended is never emitted.
class EscritorDeSinal : public std::streambuf {
 public:
  using Emissor = std::function<void(const std::string& linha, bool substituir)>;

  explicit EscritorDeSinal(Emissor emitir) : _emitir(std::move(emitir)) {}

  // Takes whatever was printed and emits every line it completes.
  void write(std::string_view texto);

  // Does nothing: a line is shown once it ends, never before.
  void flush() {}

 protected:
  int_type overflow(int_type caractere) override;
  std::streamsize xsputn(const char* texto, std::streamsize tamanho) override;

 private:
  Emissor _emitir;
  std::string _buffer;
};

// A finished action: its result, or the exception it raised (exactly one of the two is set).
using ResultadoPartilhado = std::shared_ptr<const ResultadoAcao>;

// The worker an action runs on, with standard output captured into `progresso`. Nothing it does
// reaches a widget: it only emits, and both signals are queued to the main thread in order.
class ThreadAcao : public QThread {
  Q_OBJECT

 public:
  using Funcao = std::function<ResultadoAcao()>;

  explicit ThreadAcao(Funcao funcao, QObject* pai = nullptr) : QThread(pai), _funcao(std::move(funcao)) {}

 signals:
  // One printed line; `substituir` when it ended with a carriage return.
  void progresso(const QString& texto, bool substituir);
  // The end of the run: the result and no error, or no result and the error.
  void concluido(ResultadoPartilhado resultado, std::exception_ptr erro);

 protected:
  void run() override;

 private:
  Funcao _funcao;
};

// The update check's worker: it captures nothing and prints nothing, so it may run beside an
// action. One signal, queued to the main thread.
class ThreadVerificacao : public QThread {
  Q_OBJECT

 public:
  using Funcao = std::function<ResultadoAcao()>;

  explicit ThreadVerificacao(Funcao funcao, QObject* pai = nullptr) : QThread(pai), _funcao(std::move(funcao)) {}

 signals:
  // The check's result and no error, or no result and what it raised.
  void concluido(ResultadoPartilhado resultado, std::exception_ptr erro);

 protected:
  void run() override;

 private:
  Funcao _funcao;
};

}  // namespace corvalis

Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(corvalis::ResultadoPartilhado)
