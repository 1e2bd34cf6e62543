#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <string>
#include <vector>

class QCloseEvent;
class QDialogButtonBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace corvalis {

// The modal dialog an action runs in: its printed lines while it runs, then its outcome and a
// recap of its warnings. It cannot be closed before the run ends.
class DialogoProgresso : public QDialog {
  Q_OBJECT

 public:
  explicit DialogoProgresso(QWidget* pai = nullptr);

  // Adds `texto` as a new line, or, when both it and the last line shown are temporary
  // (`substituir`), writes it over that last line.
  void acrescentar_linha(const QString& texto, bool substituir);

  // Ends the run: the outcome by the kind of `erro` (none, expected, defect), the warnings recapped
  // after a clean end, and "Fechar" enabled.
  void concluir(const std::vector<std::string>& avisos, std::exception_ptr erro);

  // True from creation until `concluir`.
  bool em_execucao() const { return _em_execucao; }

  // The close button and Escape: ignored while the run goes on.
  void reject() override;

  // Every line as shown, its title, the "Fechar" button: what a scripted run reads and presses.
  QString texto() const;
  QPushButton* botaoFechar() const;

 signals:
  // After each line is shown (the ending's lines included).
  void linhaMostrada();
  // When the end arrives, before the dialog shows it.
  void aConcluir();
  // Once the end is shown and "Fechar" enabled.
  void concluido();

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  QPlainTextEdit* _texto;
  QProgressBar* _barra;
  QDialogButtonBox* _botoes;
  bool _em_execucao = true;
  bool _ultima_linha_e_temporaria = false;
};

}  // namespace corvalis
