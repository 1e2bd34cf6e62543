#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/actions.hpp"
#include "app/gui/dialogo_progresso.hpp"
#include "app/gui/mainwindow.hpp"
#include "app/gui/thread_acao.hpp"
#include "app/periodos.hpp"

class QMainWindow;
class QThread;

namespace corvalis {

// The main window's controller: reads widgets, calls one function of the action layer and shows
// what comes back. Which files make which command meaningful is the action layer's to say.
// Its operations are public so that each command's handler, added beside them, reaches them.

class Ui : public QObject, public Ui_corvalis {
  Q_OBJECT

 public:
  // A period slot's widgets: its import button, its path and its entry in "Editar ▸ SAF-T".
  struct WidgetsImportar {
    Periodo periodo;
    QToolButton* Ui_corvalis::*botao;
    QLineEdit* Ui_corvalis::*caminho;
    QAction* Ui_corvalis::*entrada_menu;
  };
  static const WidgetsImportar WIDGETS_IMPORTAR[4];

  // Title and filter of the SAF-T file chooser.
  static const QString TITULO_ESCOLHA_SAFT;
  static const QString FILTRO_ESCOLHA_SAFT;

  // Text of command 1 when the source is "Balancetes".
  static const QString TEXTO_BALANCETES_BALANCETE_ANALITICO;

  Ui() = default;
  // Waits for a worker still running, so that it never outlives its thread object.
  ~Ui() override;

  std::filesystem::path pasta_trabalho;
  QMainWindow* _janela = nullptr;
  // The status bar's lasting message (the install-folder lock, an update): a widget of the bar,
  // not a temporary message, so that a menu's status tips hide it only while they show.
  QLabel* _mensagemBarra = nullptr;
  ThreadAcao* thread = nullptr;
  QThread* thread_verificacao = nullptr;
  QPointer<DialogoProgresso> _dialogo;
  std::function<void(const ResultadoAcao&)> _ao_concluir;
  bool _fechar_se_sem_avisos = false;
  // The version of a newer release found by the last update check.
  std::optional<std::string> _atualizacao_disponivel;
  QString _texto_balancetes_extratos;
  QString _texto_planeamento_extratos;
  bool _atualizando_estado_botoes = false;

  // Builds the layout on `janela` for the engagement folder `pasta` and sets the title.
  void setupUI(QMainWindow* janela, const std::filesystem::path& pasta);

  // Wires what is built so far, then settles the buttons and the install-folder lock.
  void initialiseUi();

  // The loaded set from the four paths ("" for an empty slot).
  FicheirosSaft _lerFicheiros() const;
  // The four ignore boxes, enabled or not.
  ExtratosIgnorados _lerIgnorados() const;
  // The auditor's chosen source: "SAF-T", "Balancetes" or "Extratos".
  std::string _lerFonteSelecionada() const;

  // Unloads a loaded slot; otherwise asks for a file, checks that it fits the others and loads it,
  // then checks its control totals in the progress dialog.
  void _importarSaft(Periodo periodo);
  // True when `caminho` fits the loaded set in `periodo`, or the auditor accepts what is new.
  bool _confirmarCoerenciaDoSaft(Periodo periodo, const std::string& caminho);

  // Source choice, wording and enabled state of the commands, from the loaded set.
  void _atualizarEstadoBotoes();
  // Locks the window when the engagement folder is the install folder, and updates the status bar.
  void _aplicarModoPasta();
  void _atualizarBarraEstado();
  void _atualizarTitulo();
  // Makes `pasta` the engagement folder (and the current folder), unloading every slot.
  void _trocarCompromisso(const std::filesystem::path& pasta);
  // Date window of the sampling panel: usable only when "Toda a população" is unchecked.
  void _alternarIntervaloDatas();

  // A warning box with hand-made "Sim" and "Não"; true only for "Sim".
  bool _perguntarSeContinua(const QString& titulo, const QString& texto);
  void _mostrarErro(const QString& mensagem);
  void _mostrarInformacao(const QString& titulo, const QString& mensagem);

  // Runs `funcao` on the worker inside a new progress dialog, with every trigger disabled.
  // `ao_concluir` gets the result after a clean end; `fechar_se_sem_avisos` closes the dialog
  // by itself when there is neither error nor warning.
  void _executarAcao(ThreadAcao::Funcao funcao, std::function<void(const ResultadoAcao&)> ao_concluir = {},
                     bool fechar_se_sem_avisos = false);
  // The end of a run, on the main thread.
  void _acaoConcluida(ResultadoPartilhado resultado, std::exception_ptr erro);
  // Waits until the worker has really finished, then lets it go.
  void _largarThreadTerminada();
  void _desabilitarTudo();
  void _reabilitarTudo();

 protected:
  // The platform's open-file chooser; "" when cancelled.
  virtual QString _escolherFicheiroSaft();
};

}  // namespace corvalis
