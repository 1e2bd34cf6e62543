#pragma once

#include <QObject>
#include <QPointer>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions.hpp"
#include "app/actions_compromisso.hpp"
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

  // The action layer as the commands reach it. The program uses the real actions; a test may put
  // recorders in their place. Each one is copied into the worker's closure with its arguments.
  struct AcoesDaJanela {
    std::function<ResultadoAcao(std::string_view, const FicheirosSaft&, const ExtratosIgnorados&, std::string_view)>
        preencher_balancetes;
    std::function<ResultadoAcao(std::string_view, const FicheirosSaft&)> preencher_extratos;
    std::function<ResultadoAcao(std::string_view, const FicheirosSaft&)> preencher_analise_risco;
    std::function<ResultadoAcao(std::string_view, const FicheirosSaft&, std::string_view)> preencher_planeamento;
    std::function<ResultadoAcao(std::string_view)> computar_riscos_rubricas;
    std::function<ResultadoAcao(std::string_view, const FicheirosSaft&, const ExtratosIgnorados&,
                                const std::optional<std::vector<std::string>>&, std::string_view)>
        preencher_testes_substantivos;
    std::function<std::vector<std::string>(std::string_view)> confirmacoes_externas_ja_preenchidas;
    std::function<ResultadoAcao(std::string_view, const FicheirosSaft&, std::string_view, bool)>
        preencher_confirmacoes_externas;
    std::function<ResultadoAcao(std::string_view, const PedidoAmostragem&)> calcular_dimensao_amostra;
    std::function<ResultadoAcao(std::string_view, const PedidoAmostragem&)> gerar_amostra;
    std::function<std::size_t(std::string_view, const PedidoAmostragem&)> reforco_amostragem_disponivel;
    // The menus' engagement actions, with the program's templates, and the update's two actions.
    std::function<std::string(std::string_view, std::string_view)> criar_compromisso;
    std::function<std::vector<std::string>(std::string_view)> popular_compromisso_no_local;
    std::function<ResultadoAberturaCompromisso(std::string_view)> abrir_compromisso;
    std::function<std::vector<std::string>(std::string_view, const std::optional<std::string>&)> limpar_folha;
    std::function<void(std::string_view, std::string_view)> abrir_ficheiro;
    std::function<ResultadoAcao()> verificar_atualizacoes;
    std::function<ResultadoAcao(const InfoAtualizacao&, const std::optional<std::string>&)> instalar_atualizacao;
  };
  static AcoesDaJanela acoes_do_programa();

  // Step-6 box -> label of its substantive test, in the boxes' order.
  struct CaixaFolhaPreencher {
    QCheckBox* Ui_corvalis::*caixa;
    std::string_view classe;
  };
  static const CaixaFolhaPreencher CHECKBOXES_FOLHAS_PREENCHER[11];

  // A menu entry naming a working file: its action and its key of FOLHAS_TESTE (none: every file).
  struct EntradaFolha {
    QAction* Ui_corvalis::*entrada;
    std::optional<std::string_view> chave;
  };
  // "Abrir" and its submenus, each entry opening its working file.
  static const std::vector<EntradaFolha> ABRIR_ACOES;
  // "Editar ▸ Limpar Folha", each entry resetting its working file ("Todas as folhas": all).
  static const std::vector<EntradaFolha> LIMPAR_ACOES;
  // Throws std::logic_error for an entry whose key is not one of FOLHAS_TESTE: the window must not
  // start with a menu that names a file it does not know.
  static void _verificarChavesDosMenus(const std::vector<EntradaFolha>& tabela);

  Ui() = default;
  // Waits for a worker still running, so that it never outlives its thread object.
  ~Ui() override;

  std::filesystem::path pasta_trabalho;
  QMainWindow* _janela = nullptr;
  // The status bar's lasting message (the install-folder lock, an update): a widget of the bar,
  // not a temporary message, so that a menu's status tips hide it only while they show.
  QLabel* _mensagemBarra = nullptr;
  ThreadAcao* thread = nullptr;
  ThreadVerificacao* thread_verificacao = nullptr;
  QPointer<DialogoProgresso> _dialogo;
  std::function<void(const ResultadoAcao&)> _ao_concluir;
  bool _fechar_se_sem_avisos = false;
  // The newer release found by the last update check.
  std::optional<InfoAtualizacao> _atualizacao_disponivel;
  QString _texto_balancetes_extratos;
  QString _texto_planeamento_extratos;
  bool _atualizando_estado_botoes = false;
  AcoesDaJanela acoes = acoes_do_programa();
  // A scripted run's answer in the SAF-T chooser's place, used once.
  std::optional<QString> _respostaEscolha;

  // Builds the layout on `janela` for the engagement folder `pasta` and sets the title.
  void setupUI(QMainWindow* janela, const std::filesystem::path& pasta);

  // Wires every button and menu, settles the buttons and the install-folder lock, and starts the
  // silent update check. Throws std::logic_error when a menu names an unknown working file.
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

  // A box with hand-made "Sim" and "Não" (a warning unless told otherwise); true only for "Sim".
  bool _perguntarSeContinua(const QString& titulo, const QString& texto, QMessageBox::Icon icone = QMessageBox::Warning);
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

  // The seven commands and the sampling panel: each reads the widgets at the click and runs its
  // action through _executarAcao.
  void _clicarPreencherBalancetes();
  void _clicarPreencherExtratos();
  void _clicarPreencherAnaliseRisco();
  void _clicarPreencherPlaneamento();
  void _clicarComputarRiscosRubricas();
  void _clicarPreencherTestesSubstantivos();
  void _clicarPreencherConfirmacoesExternas();
  void _clicarCalcularDimensaoAmostra();
  void _clicarGerarAmostra();
  // The labels of the checked step-6 boxes, in the boxes' order.
  std::vector<std::string> _lerClassesSubstantivas() const;
  // The sampling request the panel shows; nothing, after the "Erro" box, for a bad entry.
  std::optional<PedidoAmostragem> _obterParametrosAmostragem();
  // Asks, on a worker, how many reforço rows `pedido` would leave undrawn, the window painting
  // and every trigger disabled meanwhile; then calls `depois` with the count (0 on any failure).
  void _espreitarReforco(const PedidoAmostragem& pedido, std::function<void(std::size_t)> depois);

  // The menus "Ficheiro", "Abrir", "Editar" and "Ajuda".
  void _ligarMenus();
  void _novoCompromisso();
  void _abrirCompromisso();
  void _abrirCompromissoCaseWare();
  // Asks, then resets the working file of `chave`, or every one.
  void _limparFolha(const std::optional<std::string>& chave);
  void _mostrarAcerca();
  // Installs the known update, or checks openly.
  void _clicarAtualizacoes();
  // Starts a check on its own worker, unless one runs; `silenciosa` only relabels and updates the bar.
  void _verificarAtualizacoes(bool silenciosa);
  void _verificacaoConcluida(ResultadoPartilhado resultado, std::exception_ptr erro, bool silenciosa);
  void _instalarAtualizacao();

 signals:
  // A run's progress dialog, just shown (the script hook follows it).
  void dialogoAberto(DialogoProgresso* dialogo);

 public:

 protected:
  // The platform's open-file chooser; "" when cancelled.
  virtual QString _escolherFicheiroSaft();
  // The platform's folder chooser; "" when cancelled.
  virtual QString _escolherPasta(const QString& titulo);
  // The engagement's name as typed; nothing when cancelled.
  virtual std::optional<QString> _pedirNomeCompromisso();
  // A successful install: the staged program waits for this one to end.
  virtual void _atualizacaoLancada();
};

}  // namespace corvalis
