#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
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
#include <vector>

#include "app/gui/ui.hpp"

// Texts in failures read as text.
inline void PrintTo(const QString& texto, std::ostream* saida) { *saida << '"' << texto.toStdString() << '"'; }

// The test program's one application object (offscreen unless told otherwise), made on first use.
// Unless told otherwise, the window's update check asks a local port nobody listens on.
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

// While it lives, answers each modal message box that opens, in turn, with the standard button
// of the next answer, keeping what each box said. A box beyond the answers is closed (Escape) and
// kept too, so a test sees a box it did not expect.
class RespostasCaixas {
 public:
  struct Vista {
    QString titulo, texto, detalhe;
  };
  explicit RespostasCaixas(std::vector<QMessageBox::StandardButton> respostas = {});
  std::vector<Vista> vistas;

 private:
  std::vector<QMessageBox::StandardButton> _respostas;
  QPointer<QMessageBox> _ultima;
  QTimer _vigia;
};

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

// The controller with the choosers replaced by queues of answers (empty: cancelled), and the
// quit after an install recorded instead of done.
class UiDeTeste : public Ui {
 public:
  QStringList escolhas;
  QStringList pastas;
  std::vector<std::optional<QString>> nomes;
  bool atualizacao_lancada = false;

 protected:
  QString _escolherFicheiroSaft() override { return escolhas.isEmpty() ? QString() : escolhas.takeFirst(); }
  QString _escolherPasta(const QString&) override { return pastas.isEmpty() ? QString() : pastas.takeFirst(); }
  std::optional<QString> _pedirNomeCompromisso() override {
    if (nomes.empty()) return std::nullopt;
    std::optional<QString> nome = nomes.front();
    nomes.erase(nomes.begin());
    return nome;
  }
  void _atualizacaoLancada() override { atualizacao_lancada = true; }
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
    esperar_verificacao();
  }

  // The update check started with the window (or by a click) has been handled.
  void esperar_verificacao() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return ui.thread_verificacao == nullptr; }, 20000));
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
