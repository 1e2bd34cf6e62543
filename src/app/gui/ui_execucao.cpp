// The controller's part that runs actions: one worker at a time, inside a progress dialog.

#include <QAbstractButton>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "app/gui/ui.hpp"

namespace corvalis {

void Ui::_executarAcao(ThreadAcao::Funcao funcao, std::function<void(const ResultadoAcao&)> ao_concluir,
                       bool fechar_se_sem_avisos) {
  // Every trigger is disabled while a run goes on, so a second one never starts: standard output
  // has room for one capture only.
  Q_ASSERT(!thread);
  auto* dialogo = new DialogoProgresso(_janela);
  dialogo->setAttribute(Qt::WA_DeleteOnClose);
  dialogo->acrescentar_linha(QStringLiteral("A iniciar..."), false);
  dialogo->show();
  _dialogo = dialogo;
  _ao_concluir = std::move(ao_concluir);
  _fechar_se_sem_avisos = fechar_se_sem_avisos;
  _desabilitarTudo();

  thread = new ThreadAcao(std::move(funcao), this);
  connect(thread, &ThreadAcao::progresso, dialogo, &DialogoProgresso::acrescentar_linha, Qt::QueuedConnection);
  connect(thread, &ThreadAcao::concluido, this, &Ui::_acaoConcluida, Qt::QueuedConnection);
  emit dialogoAberto(dialogo);
  thread->start();
}

void Ui::_acaoConcluida(ResultadoPartilhado resultado, std::exception_ptr erro) {
  const std::vector<std::string> avisos = (!erro && resultado) ? resultado->avisos : std::vector<std::string>{};
  if (_dialogo) {
    _dialogo->concluir(avisos, erro);
    if (_fechar_se_sem_avisos && !erro && avisos.empty()) _dialogo->accept();
  }
  _dialogo = nullptr;
  _largarThreadTerminada();
  _reabilitarTudo();
  auto ao_concluir = std::move(_ao_concluir);
  _ao_concluir = nullptr;
  if (!erro && resultado && ao_concluir) ao_concluir(*resultado);
}

void Ui::_largarThreadTerminada() {
  if (!thread) return;
  // The end signal leaves the worker before it puts standard output back and winds down.
  thread->wait();
  thread->deleteLater();
  thread = nullptr;
}

void Ui::_desabilitarTudo() {
  for (const WidgetsImportar& w : WIDGETS_IMPORTAR) (this->*w.botao)->setEnabled(false);
  for (QWidget* widget : std::initializer_list<QWidget*>{
           preencherFolhasExtratos, preencherAnaliseRisco, preencherBalancetes, preencherPlaneamento,
           preencherRiscosRubricas, preencherTestesSubstantivos, preencherConfirmacoesExternas,
           pushButtonCalcularDimensaoAmostra, pushButtonGerarAmostra, checkBoxIgnorarN, checkBoxIgnorarNMenos1,
           checkBoxIgnorarNMais1, checkBoxIgnorarInterinos, radioButtonSAFT, radioButtonExtratos,
           radioButtonBalancetes, checkBoxAFT, checkBoxAI, checkBoxPI, checkBoxInvFin, checkBoxDivPagar,
           checkBoxCredReceber, checkBoxCaixaDO, checkBoxFinObtidos, checkBoxInventarios, checkBoxRendimentos,
           checkBoxGastos}) {
    widget->setEnabled(false);
  }
  for (QMenu* menu : {menuFicheiro_2, menuFicheiro, menuImportar, menuPreencher, menuAjuda}) menu->setEnabled(false);
}

void Ui::_reabilitarTudo() {
  for (const WidgetsImportar& w : WIDGETS_IMPORTAR) (this->*w.botao)->setEnabled(true);
  for (QRadioButton* radio : {radioButtonSAFT, radioButtonExtratos, radioButtonBalancetes}) radio->setEnabled(true);
  for (QMenu* menu : {menuFicheiro_2, menuFicheiro, menuImportar, menuPreencher, menuAjuda}) menu->setEnabled(true);
  _atualizarEstadoBotoes();
  _aplicarModoPasta();
}

}  // namespace corvalis
