#pragma once

// The main window's widget tree, written the way uic writes a form. It is kept in code because
// uic always adds a `namespace Ui`, which would clash with the controller class `Ui`.

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QWidget;

// The layout: every widget and menu action of the main window, as a member named as its object.
class Ui_corvalis {
 public:
  // "Ficheiro"
  QAction* actionNovo_Compromisso = nullptr;
  QAction* actionCompromisso_Diferente = nullptr;
  QAction* actionSair = nullptr;
  // "Abrir"
  QAction* actionCompromisso_no_Explorador = nullptr;
  QAction* actionCompromisso_no_CaseWare_Working_Papers = nullptr;
  QAction* action01 = nullptr;
  QAction* action02 = nullptr;
  QAction* action01_2 = nullptr;
  QAction* action02_2 = nullptr;
  QAction* actionCr_ditos_a_Receber = nullptr;
  QAction* actionCr_ditos_a_Receber_Confirma_es_Externas = nullptr;
  QAction* actionFolha_D_vidas_a_Pagar = nullptr;
  QAction* actionD_vidas_a_Pagar_Confirma_es_Externas = nullptr;
  QAction* actionAtivo_Fixo_Tang_vel = nullptr;
  QAction* actionAtivo_Intang_vel = nullptr;
  QAction* actionANCDV = nullptr;
  QAction* actionCaixa_e_DO = nullptr;
  QAction* actionEstado = nullptr;
  QAction* actionGastos_a_Reconhecer = nullptr;
  QAction* actionInstrumentos_Financeirso = nullptr;
  QAction* actionInvent_rios = nullptr;
  QAction* actionInvestimentos_Financeiros = nullptr;
  QAction* actionPropriedades_de_Investimento = nullptr;
  QAction* actionEstado_2 = nullptr;
  QAction* actionFinanciamentos_Obtidos = nullptr;
  QAction* actionImpostos_Diferidos = nullptr;
  QAction* actionProvis_es = nullptr;
  QAction* actionRendimentos_a_Reconhecer = nullptr;
  QAction* actionCapital = nullptr;
  QAction* actionIRC = nullptr;
  QAction* actionGastos = nullptr;
  QAction* actionResultados_Rendimentos = nullptr;
  QAction* actionForm_Divulgacoes_Obrigatorias = nullptr;
  // "Editar"
  QAction* actionAno_N = nullptr;
  QAction* actionAno_N_1 = nullptr;
  QAction* actionAno_N_2 = nullptr;
  QAction* actionInterinos = nullptr;
  QAction* actionTodas_as_folhas = nullptr;
  QAction* actionAn_lise_Risco = nullptr;
  QAction* actionPlaneamento = nullptr;
  QAction* action01_BL_xlsx = nullptr;
  QAction* action02_3 = nullptr;
  QAction* actionAtivos_Fixos_Tang_veis = nullptr;
  QAction* actionAtivos_Intang_veis = nullptr;
  QAction* actionAtivos_N_o_Correntes_Detidos_para_Venda = nullptr;
  QAction* actionCaixa_e_Dep_sitos_Banc_rios = nullptr;
  QAction* actionCapital_2 = nullptr;
  QAction* actionCr_ditos_a_Receber_2 = nullptr;
  QAction* actionCr_ditos_a_Receber_Confirma_es_Externas_2 = nullptr;
  QAction* actionGastos_a_Reconhecer_2 = nullptr;
  QAction* actionRendimentos_a_Reconhecer_2 = nullptr;
  QAction* actionD_vidas_a_Pagar = nullptr;
  QAction* actionD = nullptr;
  QAction* actionEstado_3 = nullptr;
  QAction* actionFinanciamentos_Obtidos_2 = nullptr;
  QAction* actionGastos_2 = nullptr;
  QAction* actionImpostos_Diferidos_2 = nullptr;
  QAction* actionInstrumentos_Financeiros = nullptr;
  QAction* actionInvent_rios_2 = nullptr;
  QAction* actionInvestimentos_Financeiros_2 = nullptr;
  QAction* actionIRC_2 = nullptr;
  QAction* actionPropriedades_de_Investimento_2 = nullptr;
  QAction* actionProvis_es_2 = nullptr;
  QAction* actionRendimentos = nullptr;
  QAction* actionForm_Divulgacoes_Obrigatorias_2 = nullptr;
  // "Preencher"
  QAction* actionAn_lise_de_Risco = nullptr;
  QAction* actionExtratos_a_partir_do_SAF_T = nullptr;
  QAction* actionBalancetes_01_e_Planeamento = nullptr;
  QAction* actionPlaneamento_2 = nullptr;
  QAction* actionRiscos_das_R_bricas = nullptr;
  QAction* actionFolhas_Testes_Substantivos = nullptr;
  QAction* actionFolhas_Confirma_es_Externas = nullptr;
  QAction* actionAtualizar_Confirma_es_Externas = nullptr;
  // "Ajuda"
  QAction* actionManual = nullptr;
  QAction* actionVerificar_Atualiza_es = nullptr;
  QAction* actionAcerca = nullptr;

  QWidget* centralwidget = nullptr;

  QGroupBox* groupboxImportarSaft = nullptr;
  QLabel* labelSaftN = nullptr;
  QLineEdit* lineEditSaftN = nullptr;
  QToolButton* importarSaftN = nullptr;
  QLabel* labelSaftNMenos1 = nullptr;
  QLineEdit* lineEditSaftNMenos1 = nullptr;
  QToolButton* importarSaftNMenos1 = nullptr;
  QLabel* labelSaftNMais1 = nullptr;
  QLineEdit* lineEditSaftNMais1 = nullptr;
  QToolButton* importarSaftNMais1 = nullptr;
  QLabel* labelSaftInterinos = nullptr;
  QLineEdit* lineEditSaftInterinos = nullptr;
  QToolButton* importarSaftInterinos = nullptr;

  QGroupBox* groupboxExecutarPrograma = nullptr;
  QPushButton* preencherBalancetes = nullptr;
  QPushButton* preencherFolhasExtratos = nullptr;
  QPushButton* preencherAnaliseRisco = nullptr;
  QPushButton* preencherPlaneamento = nullptr;
  QPushButton* preencherRiscosRubricas = nullptr;
  QPushButton* preencherTestesSubstantivos = nullptr;
  QPushButton* preencherConfirmacoesExternas = nullptr;
  QPushButton* atualizarConfirmacoesExternas = nullptr;
  QLabel* ignorarExtratoLabel = nullptr;
  QCheckBox* checkBoxIgnorarN = nullptr;
  QCheckBox* checkBoxIgnorarNMenos1 = nullptr;
  QCheckBox* checkBoxIgnorarNMais1 = nullptr;
  QCheckBox* checkBoxIgnorarInterinos = nullptr;
  QFrame* line = nullptr;
  QLabel* labelDimensaoExtratos = nullptr;
  QRadioButton* radioButtonSAFT = nullptr;
  QRadioButton* radioButtonExtratos = nullptr;
  QRadioButton* radioButtonBalancetes = nullptr;
  QLabel* labelFolhasPreencher = nullptr;
  QCheckBox* checkBoxAFT = nullptr;
  QCheckBox* checkBoxAI = nullptr;
  QCheckBox* checkBoxPI = nullptr;
  QCheckBox* checkBoxInvFin = nullptr;
  QCheckBox* checkBoxDivPagar = nullptr;
  QCheckBox* checkBoxCredReceber = nullptr;
  QCheckBox* checkBoxCaixaDO = nullptr;
  QCheckBox* checkBoxFinObtidos = nullptr;
  QCheckBox* checkBoxInventarios = nullptr;
  QCheckBox* checkBoxRendimentos = nullptr;
  QCheckBox* checkBoxGastos = nullptr;

  QGroupBox* groupBoxAmostragem = nullptr;
  QLabel* labelFolhaProcedimento = nullptr;
  QComboBox* comboBoxFolhaProcedimento = nullptr;
  QLabel* labelNivelConfianca = nullptr;
  QComboBox* comboBoxNivelConfianca = nullptr;
  QLabel* labelMaterialidadeExecucao = nullptr;
  QSpinBox* spinBoxMaterialidadeExecucao = nullptr;
  QLabel* labelFalhasEsperadas = nullptr;
  QSpinBox* spinBoxFalhasEsperadas = nullptr;
  QLabel* labelTipoSelecao = nullptr;
  QRadioButton* radioButtonNova = nullptr;
  QRadioButton* radioButtonComplementar = nullptr;
  QLabel* labelIntervaloDatas = nullptr;
  QCheckBox* checkBoxTodaPopulacao = nullptr;
  QLabel* labelDe = nullptr;
  QDateEdit* dateEditDe = nullptr;
  QLabel* labelA = nullptr;
  QDateEdit* dateEditA = nullptr;
  QPushButton* pushButtonCalcularDimensaoAmostra = nullptr;
  QPushButton* pushButtonGerarAmostra = nullptr;

  QMenuBar* menubar = nullptr;
  QMenu* menuFicheiro_2 = nullptr;
  QMenu* menuFicheiro = nullptr;
  QMenu* menuCr_ditos_a_Receber_e_D_vidas_a_Pagar = nullptr;
  QMenu* menuAbrir = nullptr;
  QMenu* menuOutra = nullptr;
  QMenu* menuOutras_Folhas_do_Passivo = nullptr;
  QMenu* menuOutras_Folhas = nullptr;
  QMenu* menuImportar = nullptr;
  QMenu* menuSAF_T = nullptr;
  QMenu* menuLimpar_Folha = nullptr;
  QMenu* menuPreencher = nullptr;
  QMenu* menuAjuda = nullptr;

  // Builds the whole tree on `janela` (sizes, order, focus chain, initial states), then sets its texts.
  void setupUi(QMainWindow* janela);

  // Sets every title, text and combo entry of the window.
  void retranslateUi(QMainWindow* janela);

 private:
  void _criarAcoes(QMainWindow* janela);
  void _criarGrupoImportar();
  void _criarGrupoExecutar();
  void _criarGrupoAmostragem();
  void _criarMenus(QMainWindow* janela);
  void _definirOrdemFoco();
  void _traduzirAcoes();
  void _traduzirGrupos();
};
