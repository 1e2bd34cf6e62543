/*
 * Builds the one QApplication that the GUI tests share, plus two helpers that answer modal message
 * boxes. Both helpers poll every 10 ms for the active modal widget from a QTimer, which keeps
 * firing inside the box's own event loop, so they can click buttons while the code under test is
 * blocked in exec(). responder_proxima_caixa answers a single box by button text and then disposes
 * of its timer; RespostasCaixas answers boxes in turn from a list of standard buttons for as long
 * as it lives.
 */
#include "app/gui/janela_apoio.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <string>

#include "apoio/portas.hpp"
#include "app/gui/traducao.hpp"
#include "app/update/atualizacoes.hpp"

using namespace corvalis;

QApplication& aplicacao_de_teste() {
  // The lambda runs once, on first use; the environment is set before the QApplication exists, and
  // only where the caller left a variable unset, so a run can override either.
  static QApplication* aplicacao = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty(VARIAVEL_AMBIENTE_MANIFESTO)) {
      const std::string fechada = "https://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/v1/manifesto.json";
      qputenv(VARIAVEL_AMBIENTE_MANIFESTO, fechada.c_str());
    }
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char nome[] = "corvalis-testes";
    static char* argv[] = {nome, nullptr};
    auto* nova = new QApplication(argc, argv);
    usar_portugues(*nova);  // as the program does
    return nova;
  }();
  return *aplicacao;
}

void responder_proxima_caixa(const QString& texto_botao, CaixaVista* caixa_vista) {
  // Parented to the application, so a timer whose box never opens is still destroyed along with
  // it.
  auto* vigia = new QTimer(&aplicacao_de_teste());
  vigia->setInterval(10);
  QObject::connect(vigia, &QTimer::timeout, vigia, [vigia, texto_botao, caixa_vista] {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caixa) return;
    if (caixa_vista) {
      caixa_vista->titulo = caixa->windowTitle();
      caixa_vista->texto = caixa->text();
      ++caixa_vista->vezes;
    }
    for (QAbstractButton* botao : caixa->buttons()) {
      if (botao->text() == texto_botao) {
        // The timer is inside its own slot, so it is deleted later; it is stopped before the click
        // so it cannot fire again while the click is handled.
        vigia->deleteLater();
        vigia->stop();
        botao->click();
        return;
      }
    }
    // A box without the wanted button is reported and rejected, so the test fails instead of
    // hanging in the box's loop.
    ADD_FAILURE() << "a caixa não tem o botão " << texto_botao.toStdString();
    vigia->deleteLater();
    vigia->stop();
    caixa->reject();
  });
  vigia->start();
}

RespostasCaixas::RespostasCaixas(std::vector<QMessageBox::StandardButton> respostas) : _respostas(std::move(respostas)) {
  _vigia.setInterval(10);
  QObject::connect(&_vigia, &QTimer::timeout, &_vigia, [this] {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box just answered may still be on its way out.
    if (!caixa || caixa == _ultima) return;
    // _ultima is a QPointer: it becomes null once the answered box is destroyed, so a later box at
    // the same address is still answered.
    _ultima = caixa;
    vistas.push_back({caixa->windowTitle(), caixa->text(), caixa->detailedText()});
    // The nth box seen gets the nth answer; with answers {Ok, Ok}, a third box finds vez 2 past
    // the end and is rejected.
    const std::size_t vez = vistas.size() - 1;
    // button() gives null when the box lacks that standard button, which also falls through to
    // reject.
    QAbstractButton* botao = vez < _respostas.size() ? caixa->button(_respostas[vez]) : nullptr;
    if (botao) {
      botao->click();
    } else {
      caixa->reject();
    }
  });
  _vigia.start();
}

// Qt's font and session libraries keep a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
