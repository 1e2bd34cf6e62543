#include "app/gui/primeiro_desenho.hpp"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace corvalis {

namespace {

class VigiaDesenho : public QObject {
 public:
  VigiaDesenho(QWidget* janela, std::function<void()> acao) : QObject(janela), _acao(std::move(acao)) {
    janela->installEventFilter(this);
  }

  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Paint) {
      objeto->removeEventFilter(this);
      // Queued, so the whole paint pass (children included) is over when it runs.
      QTimer::singleShot(0, objeto, std::move(_acao));
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> _acao;
};

}  // namespace

void ao_primeiro_desenho(QWidget* janela, std::function<void()> acao) { new VigiaDesenho(janela, std::move(acao)); }

}  // namespace corvalis
