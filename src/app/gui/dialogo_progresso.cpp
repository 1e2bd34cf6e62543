#include "app/gui/dialogo_progresso.hpp"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/erros.hpp"

namespace corvalis {

namespace {

struct DescricaoErro {
  bool esperado;
  QString mensagem;
  QString rastreio;
};

DescricaoErro descrever(std::exception_ptr erro) {
  try {
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    return {e_erro_esperado(e), QString::fromStdString(e.what()), QString::fromStdString(rastreio_tecnico(e))};
  } catch (...) {
    // A foreign exception has no message: its type, as the trace names it, stands in.
    const QString rastreio = QString::fromStdString(rastreio_tecnico(std::current_exception()));
    return {false, rastreio.section(QLatin1Char('\n'), 0, 0), rastreio};
  }
}

}  // namespace

DialogoProgresso::DialogoProgresso(QWidget* pai) : QDialog(pai) {
  setObjectName("dialogoProgresso");
  setWindowTitle(QStringLiteral("A processar…"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(640, 360);

  _texto = new QPlainTextEdit(this);
  _texto->setObjectName("texto");
  _texto->setReadOnly(true);
  _texto->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  _barra = new QProgressBar(this);
  _barra->setObjectName("barra");
  _barra->setRange(0, 0);
  _barra->setTextVisible(false);
  _botoes = new QDialogButtonBox(QDialogButtonBox::Close, this);
  _botoes->setObjectName("botoes");
  _botoes->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
  _botoes->button(QDialogButtonBox::Close)->setEnabled(false);
  connect(_botoes, &QDialogButtonBox::rejected, this, &DialogoProgresso::reject);

  auto* vertical = new QVBoxLayout(this);
  vertical->addWidget(_texto);
  vertical->addWidget(_barra);
  vertical->addWidget(_botoes);
}

void DialogoProgresso::acrescentar_linha(const QString& texto, bool substituir) {
  if (substituir && _ultima_linha_e_temporaria) {
    QTextCursor cursor(_texto->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(texto);
  } else {
    _texto->appendPlainText(texto);
  }
  _ultima_linha_e_temporaria = substituir;
  emit linhaMostrada();
}

void DialogoProgresso::concluir(const std::vector<std::string>& avisos, std::exception_ptr erro) {
  emit aConcluir();
  _em_execucao = false;
  _barra->setRange(0, 1);
  _barra->setValue(1);
  if (erro) {
    const DescricaoErro descricao = descrever(erro);
    if (descricao.esperado) {
      setWindowTitle(QStringLiteral("Não foi possível concluir"));
      acrescentar_linha(descricao.mensagem, false);
    } else {
      setWindowTitle(QStringLiteral("Erro"));
      acrescentar_linha(QStringLiteral("ERRO: ") + descricao.mensagem, false);
      acrescentar_linha(descricao.rastreio, false);
    }
  } else {
    setWindowTitle(QStringLiteral("Concluído"));
    acrescentar_linha(QStringLiteral("Concluído."), false);
    if (!avisos.empty()) {
      acrescentar_linha(QStringLiteral("%1 aviso(s):").arg(avisos.size()), false);
      for (const std::string& aviso : avisos) {
        acrescentar_linha(QStringLiteral("  - ") + QString::fromStdString(aviso), false);
      }
    }
  }
  _botoes->button(QDialogButtonBox::Close)->setEnabled(true);
  emit concluido();
}

QString DialogoProgresso::texto() const { return _texto->toPlainText(); }

QPushButton* DialogoProgresso::botaoFechar() const { return _botoes->button(QDialogButtonBox::Close); }

void DialogoProgresso::reject() {
  if (_em_execucao) return;
  QDialog::reject();
}

void DialogoProgresso::closeEvent(QCloseEvent* evento) {
  if (_em_execucao) {
    evento->ignore();
    return;
  }
  QDialog::closeEvent(evento);
}

}  // namespace corvalis
