#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/gui/ui.hpp"

// The test program's one application object (offscreen unless told otherwise), made on first use.
QApplication& aplicacao_de_teste();

// Clicks, as soon as it opens, the button labelled `texto_botao` of the next modal message box,
// keeping its title and text in `caixa_vista` when given. Returns at once; the click happens
// inside the box's own event loop.
struct CaixaVista {
  QString titulo;
  QString texto;
  int vezes = 0;
};
void responder_proxima_caixa(const QString& texto_botao, CaixaVista* caixa_vista = nullptr);

// The widget or action named `nome` under `raiz`; fails the test when there is none.
template <typename T>
T* filho(const QObject* raiz, const char* nome) {
  T* encontrado = raiz->findChild<T*>(QString::fromLatin1(nome));
  if (!encontrado) throw std::runtime_error(std::string("não existe: ") + nome);
  return encontrado;
}

namespace apoio_janela {

namespace fs = std::filesystem;
using namespace corvalis;

// The controller with the file chooser replaced by a queue of answers.
class UiDeTeste : public Ui {
 public:
  QStringList escolhas;

 protected:
  QString _escolherFicheiroSaft() override { return escolhas.isEmpty() ? QString() : escolhas.takeFirst(); }
};

struct PastaAtualGuardada {
  fs::path original = fs::current_path();
  ~PastaAtualGuardada() { fs::current_path(original); }
};

struct Janela {
  QApplication& aplicacao = aplicacao_de_teste();
  PastaAtualGuardada pasta_atual;
  QTemporaryDir temporaria;
  fs::path compromisso = fs::path(temporaria.path().toStdString()) / "Cliente A";
  QMainWindow janela;
  UiDeTeste ui;

  explicit Janela(std::optional<fs::path> pasta = std::nullopt) {
    fs::create_directories(compromisso);
    ui.setupUI(&janela, pasta.value_or(compromisso));
    ui.initialiseUi();
    janela.show();
  }

  // A SAF-T with its header and declared totals, written beside the engagement.
  QString saft(const std::string& nome, const std::string& nif, const std::string& ano,
               const std::string& credito = "100.00") const {
    const fs::path caminho = fs::path(temporaria.path().toStdString()) / nome;
    std::ofstream(caminho) << "<?xml version=\"1.0\"?>\n<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">"
                           << "<Header><TaxRegistrationNumber>" << nif << "</TaxRegistrationNumber><FiscalYear>" << ano
                           << "</FiscalYear></Header><GeneralLedgerEntries><NumberOfEntries>0</NumberOfEntries>"
                           << "<TotalDebit>100.00</TotalDebit><TotalCredit>" << credito
                           << "</TotalCredit></GeneralLedgerEntries></AuditFile>\n";
    return QString::fromStdString(caminho.string());
  }

  void carregar(QToolButton* botao, const QString& caminho) {
    ui.escolhas << caminho;
    botao->click();
    esperar_fim();
  }

  void esperar_fim() { ASSERT_TRUE(QTest::qWaitFor([this] { return ui.thread == nullptr; }, 10000)); }

  DialogoProgresso* dialogo() const { return janela.findChild<DialogoProgresso*>(); }
};

inline QString texto_do_dialogo(const DialogoProgresso* dialogo) {
  return dialogo->findChild<QPlainTextEdit*>("texto")->toPlainText();
}

}  // namespace apoio_janela
