#include "app/gui/mainwindow.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A menu action: the member that holds it, its object name and its text.
struct AcaoDaJanela {
  QAction* Ui_corvalis::*membro;
  const char* nome;
  const char16_t* texto;
};

#define ACAO(membro, texto) AcaoDaJanela{&Ui_corvalis::membro, #membro, texto}

const AcaoDaJanela ACOES[] = {
    ACAO(actionNovo_Compromisso, u"Novo Compromisso"),
    ACAO(actionCompromisso_Diferente, u"Abrir Compromisso"),
    ACAO(actionSair, u"Sair"),
    ACAO(actionCompromisso_no_Explorador, u"Compromisso no Explorador"),
    ACAO(actionCompromisso_no_CaseWare_Working_Papers, u"Compromisso no CaseWare Working Papers"),
    ACAO(action01, u"Folha Planeamento"),
    ACAO(action02, u"Folha Análise de Risco"),
    ACAO(action01_2, u"Folha 01 (Balancete e Extratos)"),
    ACAO(action02_2, u"Folha 02 (Dem. Fin., Rácios e Ajustamentos)"),
    ACAO(actionCr_ditos_a_Receber, u"Créditos a Receber"),
    ACAO(actionCr_ditos_a_Receber_Confirma_es_Externas, u"Créditos a Receber - Confirmações Externas"),
    ACAO(actionFolha_D_vidas_a_Pagar, u"Dívidas a Pagar"),
    ACAO(actionD_vidas_a_Pagar_Confirma_es_Externas, u"Dívidas a Pagar - Confirmações Externas"),
    ACAO(actionAtivo_Fixo_Tang_vel, u"Ativo Fixo Tangível"),
    ACAO(actionAtivo_Intang_vel, u"Ativo Intangível"),
    ACAO(actionANCDV, u"Ativos Não Correntes Detidos Para Venda"),
    ACAO(actionCaixa_e_DO, u"Caixa e DO"),
    ACAO(actionEstado, u"Estado"),
    ACAO(actionGastos_a_Reconhecer, u"Gastos a Reconhecer"),
    ACAO(actionInstrumentos_Financeirso, u"Instrumentos Financeiros"),
    ACAO(actionInvent_rios, u"Inventários"),
    ACAO(actionInvestimentos_Financeiros, u"Investimentos Financeiros"),
    ACAO(actionPropriedades_de_Investimento, u"Propriedades de Investimento"),
    ACAO(actionEstado_2, u"Estado"),
    ACAO(actionFinanciamentos_Obtidos, u"Financiamentos Obtidos"),
    ACAO(actionImpostos_Diferidos, u"Impostos Diferidos"),
    ACAO(actionProvis_es, u"Provisões"),
    ACAO(actionRendimentos_a_Reconhecer, u"Rendimentos a Reconhecer"),
    ACAO(actionCapital, u"Capital"),
    ACAO(actionIRC, u"IRC"),
    ACAO(actionGastos, u"Resultados (Gastos)"),
    ACAO(actionResultados_Rendimentos, u"Resultados (Rendimentos)"),
    ACAO(actionForm_Divulgacoes_Obrigatorias, u"Form Divulgações Obrigatórias"),
    ACAO(actionAno_N, u"Ano N"),
    ACAO(actionAno_N_1, u"Ano N-1"),
    ACAO(actionAno_N_2, u"Ano N+1"),
    ACAO(actionInterinos, u"Interinos"),
    ACAO(actionTodas_as_folhas, u"Todas as folhas"),
    ACAO(actionAn_lise_Risco, u"Análise Risco"),
    ACAO(actionPlaneamento, u"Planeamento"),
    ACAO(action01_BL_xlsx, u"01"),
    ACAO(action02_3, u"02"),
    ACAO(actionAtivos_Fixos_Tang_veis, u"Ativos Fixos Tangíveis"),
    ACAO(actionAtivos_Intang_veis, u"Ativos Intangíveis"),
    ACAO(actionAtivos_N_o_Correntes_Detidos_para_Venda, u"Ativos Não Correntes Detidos para Venda"),
    ACAO(actionCaixa_e_Dep_sitos_Banc_rios, u"Caixa e Depósitos Bancários"),
    ACAO(actionCapital_2, u"Capital"),
    ACAO(actionCr_ditos_a_Receber_2, u"Créditos a Receber"),
    ACAO(actionCr_ditos_a_Receber_Confirma_es_Externas_2, u"Créditos a Receber - Confirmações Externas"),
    ACAO(actionGastos_a_Reconhecer_2, u"Diferimentos - Gastos a Reconhecer"),
    ACAO(actionRendimentos_a_Reconhecer_2, u"Diferimentos - Rendimentos a Reconhecer"),
    ACAO(actionD_vidas_a_Pagar, u"Dívidas a Pagar"),
    ACAO(actionD, u"Dívidas a Pagar - Confirmações Externas"),
    ACAO(actionEstado_3, u"Estado"),
    ACAO(actionFinanciamentos_Obtidos_2, u"Financiamentos Obtidos"),
    ACAO(actionGastos_2, u"Gastos"),
    ACAO(actionImpostos_Diferidos_2, u"Impostos Diferidos"),
    ACAO(actionInstrumentos_Financeiros, u"Instrumentos Financeiros"),
    ACAO(actionInvent_rios_2, u"Inventários"),
    ACAO(actionInvestimentos_Financeiros_2, u"Investimentos Financeiros"),
    ACAO(actionIRC_2, u"IRC"),
    ACAO(actionPropriedades_de_Investimento_2, u"Propriedades de Investimento"),
    ACAO(actionProvis_es_2, u"Provisões"),
    ACAO(actionRendimentos, u"Rendimentos"),
    ACAO(actionForm_Divulgacoes_Obrigatorias_2, u"Form Divulgações Obrigatórias"),
    ACAO(actionAn_lise_de_Risco, u"Análise de Risco"),
    ACAO(actionExtratos_a_partir_do_SAF_T, u"Extratos a partir dos ficheiros SAF-T"),
    ACAO(actionBalancetes_01_e_Planeamento, u"Balancetes"),
    ACAO(actionPlaneamento_2, u"Planeamento"),
    ACAO(actionRiscos_das_R_bricas, u"Riscos das Rúbricas"),
    ACAO(actionFolhas_Testes_Substantivos, u"Folhas Testes Substantivos"),
    ACAO(actionFolhas_Confirma_es_Externas, u"Folhas Confirmações Externas"),
    ACAO(actionAtualizar_Confirma_es_Externas, u"Movimentos nas folhas"),
    ACAO(actionManual, u"Manual"),
    ACAO(actionVerificar_Atualiza_es, u"Verificar Atualizações"),
    ACAO(actionAcerca, u"Acerca"),
};

#undef ACAO

const char16_t* const ENTRADAS_FOLHA_PROCEDIMENTO[] = {
    u"Inventários - 100.102.3 - Compras N",
    u"Inventários - 100.102.4 - Compras N+1",
    u"Gastos - 1600.102.3 - FSE N",
    u"Gastos - 1600.102.4 - FSE N+1",
    u"Gastos - 1600.102.7 - G. Pessoal",
    u"Gastos - 1600.102.9 - Outros Gastos N",
    u"Gastos - 1600.102.10 - Outros Gastos N+1",
    u"Gastos - 1600.102.11 - G. Financiamento N",
    u"Gastos - 1600.102.12 - G. Financiamento N+1",
    u"Rendimentos - 1500.102.2 - 75 e 78 N",
    u"Rendimentos - 1500.102.4 - Notas de Crédito N",
    u"Rendimentos - 1500.102.4.1 - Notas de Crédito N+1",
    u"Rendimentos - 1500.102.5 - Faturas N",
};

const char16_t* const ENTRADAS_NIVEL_CONFIANCA[] = {
    u"Risco baixo - 90%",
    u"Risco moderado - 95%",
    u"Risco alto - 99%",
};

QString texto(const char16_t* t) { return QString::fromUtf16(t); }

template <typename W>
W* criar(QWidget* pai, const char* nome) {
  auto* widget = new W(pai);
  widget->setObjectName(nome);
  return widget;
}

QGroupBox* criar_grupo(QWidget* pai, const char* nome) {
  auto* grupo = criar<QGroupBox>(pai, nome);
  QFont negrito;
  negrito.setBold(true);
  grupo->setFont(negrito);
  return grupo;
}

// The group's title is bold; what it holds is not, so each child gets its own normal font.
void fontes_normais_nos_filhos(QGroupBox* grupo) {
  QFont normal;
  normal.setBold(false);
  for (QWidget* filho : grupo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    filho->setFont(normal);
  }
}

// Lines of a group sit close together: the window holds three groups in 542 pixels.
constexpr int LINHAS_JUNTAS = 2;

void compactar(QBoxLayout* layout) {
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(LINHAS_JUNTAS);
}

void compactar(QGridLayout* layout) {
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setVerticalSpacing(LINHAS_JUNTAS);
}

}  // namespace

void Ui_corvalis::setupUi(QMainWindow* janela) {
  if (janela->objectName().isEmpty()) janela->setObjectName("corvalis");
  janela->resize(847, 542);
  _criarAcoes(janela);

  centralwidget = criar<QWidget>(janela, "centralwidget");
  auto* vertical = new QVBoxLayout(centralwidget);
  vertical->setObjectName("verticalLayout");
  vertical->setContentsMargins(4, 4, 4, 4);
  vertical->setSpacing(3);
  _criarGrupoImportar();
  _criarGrupoExecutar();
  _criarGrupoAmostragem();
  vertical->addWidget(groupboxImportarSaft);
  vertical->addWidget(groupboxExecutarPrograma);
  vertical->addWidget(groupBoxAmostragem);
  janela->setCentralWidget(centralwidget);

  _criarMenus(janela);
  _definirOrdemFoco();
  retranslateUi(janela);
}

void Ui_corvalis::_criarAcoes(QMainWindow* janela) {
  for (const AcaoDaJanela& acao : ACOES) {
    QAction* nova = new QAction(janela);
    nova->setObjectName(acao.nome);
    this->*acao.membro = nova;
  }
  actionAn_lise_de_Risco->setEnabled(false);
  actionExtratos_a_partir_do_SAF_T->setEnabled(false);
  actionAtualizar_Confirma_es_Externas->setEnabled(false);
}

void Ui_corvalis::_criarGrupoImportar() {
  groupboxImportarSaft = criar_grupo(centralwidget, "groupboxImportarSaft");
  auto* grelha = new QGridLayout(groupboxImportarSaft);
  grelha->setObjectName("gridLayoutImportarSaft");
  compactar(grelha);
  struct Ranhura {
    QLabel** rotulo;
    QLineEdit** caminho;
    QToolButton** botao;
    const char* nomes[3];
  };
  const Ranhura ranhuras[] = {
      {&labelSaftN, &lineEditSaftN, &importarSaftN, {"labelSaftN", "lineEditSaftN", "importarSaftN"}},
      {&labelSaftNMenos1, &lineEditSaftNMenos1, &importarSaftNMenos1,
       {"labelSaftNMenos1", "lineEditSaftNMenos1", "importarSaftNMenos1"}},
      {&labelSaftNMais1, &lineEditSaftNMais1, &importarSaftNMais1,
       {"labelSaftNMais1", "lineEditSaftNMais1", "importarSaftNMais1"}},
      {&labelSaftInterinos, &lineEditSaftInterinos, &importarSaftInterinos,
       {"labelSaftInterinos", "lineEditSaftInterinos", "importarSaftInterinos"}},
  };
  int indice = 0;
  for (const Ranhura& ranhura : ranhuras) {
    *ranhura.rotulo = criar<QLabel>(groupboxImportarSaft, ranhura.nomes[0]);
    (*ranhura.rotulo)->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    *ranhura.caminho = criar<QLineEdit>(groupboxImportarSaft, ranhura.nomes[1]);
    (*ranhura.caminho)->setReadOnly(true);
    (*ranhura.caminho)->setFocusPolicy(Qt::NoFocus);
    *ranhura.botao = criar<QToolButton>(groupboxImportarSaft, ranhura.nomes[2]);
    const int linha = indice / 2;
    const int coluna = (indice % 2) * 3;
    grelha->addWidget(*ranhura.rotulo, linha, coluna);
    grelha->addWidget(*ranhura.caminho, linha, coluna + 1);
    grelha->addWidget(*ranhura.botao, linha, coluna + 2);
    ++indice;
  }
  fontes_normais_nos_filhos(groupboxImportarSaft);
}

void Ui_corvalis::_criarGrupoExecutar() {
  groupboxExecutarPrograma = criar_grupo(centralwidget, "groupboxExecutarPrograma");
  QWidget* grupo = groupboxExecutarPrograma;
  auto* vertical = new QVBoxLayout(grupo);
  vertical->setObjectName("verticalLayoutExecutar");
  compactar(vertical);

  auto* comandos = new QGridLayout();
  comandos->setObjectName("gridLayoutComandos");
  comandos->setVerticalSpacing(LINHAS_JUNTAS);
  QPushButton** botoes[] = {&preencherBalancetes,         &preencherFolhasExtratos,   &preencherAnaliseRisco,
                            &preencherPlaneamento,        &preencherRiscosRubricas,   &preencherTestesSubstantivos,
                            &preencherConfirmacoesExternas, &atualizarConfirmacoesExternas};
  const char* nomes[] = {"preencherBalancetes",         "preencherFolhasExtratos",   "preencherAnaliseRisco",
                         "preencherPlaneamento",        "preencherRiscosRubricas",   "preencherTestesSubstantivos",
                         "preencherConfirmacoesExternas", "atualizarConfirmacoesExternas"};
  for (int i = 0; i < 8; ++i) {
    *botoes[i] = criar<QPushButton>(grupo, nomes[i]);
    comandos->addWidget(*botoes[i], i / 2, i % 2);
  }
  preencherFolhasExtratos->setEnabled(false);
  preencherAnaliseRisco->setEnabled(false);
  atualizarConfirmacoesExternas->setEnabled(false);
  vertical->addLayout(comandos);
  vertical->addItem(new QSpacerItem(20, 3, QSizePolicy::Minimum, QSizePolicy::Fixed));

  auto* fontes = new QHBoxLayout();
  fontes->setObjectName("horizontalLayoutFontes");
  ignorarExtratoLabel = criar<QLabel>(grupo, "ignorarExtratoLabel");
  ignorarExtratoLabel->setMinimumWidth(180);
  ignorarExtratoLabel->setWordWrap(true);
  fontes->addWidget(ignorarExtratoLabel);
  for (auto [caixa, nome] : {std::pair{&checkBoxIgnorarN, "checkBoxIgnorarN"},
                             std::pair{&checkBoxIgnorarNMenos1, "checkBoxIgnorarNMenos1"},
                             std::pair{&checkBoxIgnorarNMais1, "checkBoxIgnorarNMais1"},
                             std::pair{&checkBoxIgnorarInterinos, "checkBoxIgnorarInterinos"}}) {
    *caixa = criar<QCheckBox>(grupo, nome);
    fontes->addWidget(*caixa);
  }
  line = criar<QFrame>(grupo, "line");
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  fontes->addWidget(line);
  labelDimensaoExtratos = criar<QLabel>(grupo, "labelDimensaoExtratos");
  fontes->addWidget(labelDimensaoExtratos);
  for (auto [radio, nome] : {std::pair{&radioButtonSAFT, "radioButtonSAFT"},
                             std::pair{&radioButtonExtratos, "radioButtonExtratos"},
                             std::pair{&radioButtonBalancetes, "radioButtonBalancetes"}}) {
    *radio = criar<QRadioButton>(grupo, nome);
    fontes->addWidget(*radio);
  }
  radioButtonSAFT->setEnabled(false);
  radioButtonExtratos->setChecked(true);
  fontes->addStretch();
  vertical->addLayout(fontes);

  // One row, label first; the eleven boxes take two lines so that every text shows at the
  // window's size.
  auto* folhas = new QHBoxLayout();
  folhas->setObjectName("horizontalLayoutFolhas");
  labelFolhasPreencher = criar<QLabel>(grupo, "labelFolhasPreencher");
  folhas->addWidget(labelFolhasPreencher);
  auto* caixas = new QGridLayout();
  caixas->setObjectName("gridLayoutFolhas");
  caixas->setVerticalSpacing(LINHAS_JUNTAS);
  QCheckBox** membros[] = {&checkBoxAFT,        &checkBoxAI,          &checkBoxPI,          &checkBoxInvFin,
                           &checkBoxDivPagar,   &checkBoxCredReceber, &checkBoxCaixaDO,     &checkBoxFinObtidos,
                           &checkBoxInventarios, &checkBoxRendimentos, &checkBoxGastos};
  const char* nomes_caixas[] = {"checkBoxAFT",        "checkBoxAI",          "checkBoxPI",      "checkBoxInvFin",
                                "checkBoxDivPagar",   "checkBoxCredReceber", "checkBoxCaixaDO", "checkBoxFinObtidos",
                                "checkBoxInventarios", "checkBoxRendimentos", "checkBoxGastos"};
  for (int i = 0; i < 11; ++i) {
    *membros[i] = criar<QCheckBox>(grupo, nomes_caixas[i]);
    (*membros[i])->setChecked(true);
    caixas->addWidget(*membros[i], i / 6, i % 6);
  }
  folhas->addLayout(caixas);
  folhas->addStretch();
  vertical->addLayout(folhas);
  fontes_normais_nos_filhos(groupboxExecutarPrograma);
}

void Ui_corvalis::_criarGrupoAmostragem() {
  groupBoxAmostragem = criar_grupo(centralwidget, "groupBoxAmostragem");
  QWidget* grupo = groupBoxAmostragem;
  auto* grelha = new QGridLayout(grupo);
  grelha->setObjectName("gridLayoutAmostragem");
  compactar(grelha);

  labelFolhaProcedimento = criar<QLabel>(grupo, "labelFolhaProcedimento");
  comboBoxFolhaProcedimento = criar<QComboBox>(grupo, "comboBoxFolhaProcedimento");
  for (std::size_t i = 0; i < std::size(ENTRADAS_FOLHA_PROCEDIMENTO); ++i) comboBoxFolhaProcedimento->addItem(QString());
  labelNivelConfianca = criar<QLabel>(grupo, "labelNivelConfianca");
  comboBoxNivelConfianca = criar<QComboBox>(grupo, "comboBoxNivelConfianca");
  for (std::size_t i = 0; i < std::size(ENTRADAS_NIVEL_CONFIANCA); ++i) comboBoxNivelConfianca->addItem(QString());
  labelMaterialidadeExecucao = criar<QLabel>(grupo, "labelMaterialidadeExecucao");
  spinBoxMaterialidadeExecucao = criar<QSpinBox>(grupo, "spinBoxMaterialidadeExecucao");
  spinBoxMaterialidadeExecucao->setRange(0, 10'000'000);
  spinBoxMaterialidadeExecucao->setSingleStep(1000);
  labelFalhasEsperadas = criar<QLabel>(grupo, "labelFalhasEsperadas");
  spinBoxFalhasEsperadas = criar<QSpinBox>(grupo, "spinBoxFalhasEsperadas");
  spinBoxFalhasEsperadas->setRange(0, 100);

  labelTipoSelecao = criar<QLabel>(grupo, "labelTipoSelecao");
  auto* tipo = new QHBoxLayout();
  tipo->setObjectName("horizontalLayoutTipoSelecao");
  radioButtonNova = criar<QRadioButton>(grupo, "radioButtonNova");
  radioButtonNova->setChecked(true);
  radioButtonComplementar = criar<QRadioButton>(grupo, "radioButtonComplementar");
  tipo->addWidget(radioButtonNova);
  tipo->addWidget(radioButtonComplementar);
  tipo->addStretch();

  labelIntervaloDatas = criar<QLabel>(grupo, "labelIntervaloDatas");
  auto* datas = new QHBoxLayout();
  datas->setObjectName("horizontalLayoutDatas");
  checkBoxTodaPopulacao = criar<QCheckBox>(grupo, "checkBoxTodaPopulacao");
  checkBoxTodaPopulacao->setChecked(true);
  labelDe = criar<QLabel>(grupo, "labelDe");
  dateEditDe = criar<QDateEdit>(grupo, "dateEditDe");
  dateEditDe->setDate(QDate(2026, 1, 1));
  labelA = criar<QLabel>(grupo, "labelA");
  dateEditA = criar<QDateEdit>(grupo, "dateEditA");
  dateEditA->setDate(QDate(2026, 12, 31));
  for (QLabel* rotulo : {labelDe, labelA}) {
    rotulo->setMaximumWidth(22);
    rotulo->setAlignment(Qt::AlignCenter);
  }
  for (QDateEdit* data : {dateEditDe, dateEditA}) data->setCalendarPopup(true);
  for (QWidget* w : std::initializer_list<QWidget*>{labelDe, dateEditDe, labelA, dateEditA}) w->setEnabled(false);
  datas->addWidget(checkBoxTodaPopulacao);
  datas->addWidget(labelDe);
  datas->addWidget(dateEditDe);
  datas->addWidget(labelA);
  datas->addWidget(dateEditA);
  datas->addStretch();

  pushButtonCalcularDimensaoAmostra = criar<QPushButton>(grupo, "pushButtonCalcularDimensaoAmostra");
  pushButtonGerarAmostra = criar<QPushButton>(grupo, "pushButtonGerarAmostra");

  grelha->addWidget(labelFolhaProcedimento, 0, 0);
  grelha->addWidget(comboBoxFolhaProcedimento, 0, 1);
  grelha->addWidget(labelNivelConfianca, 1, 0);
  grelha->addWidget(comboBoxNivelConfianca, 1, 1);
  grelha->addWidget(labelMaterialidadeExecucao, 2, 0);
  grelha->addWidget(spinBoxMaterialidadeExecucao, 2, 1);
  grelha->addWidget(labelFalhasEsperadas, 3, 0);
  grelha->addWidget(spinBoxFalhasEsperadas, 3, 1);
  grelha->addWidget(labelTipoSelecao, 4, 0);
  grelha->addLayout(tipo, 4, 1);
  grelha->addWidget(labelIntervaloDatas, 5, 0);
  grelha->addLayout(datas, 5, 1);
  grelha->addWidget(pushButtonCalcularDimensaoAmostra, 6, 0);
  grelha->addWidget(pushButtonGerarAmostra, 6, 1);
  fontes_normais_nos_filhos(groupBoxAmostragem);
}

void Ui_corvalis::_criarMenus(QMainWindow* janela) {
  menubar = new QMenuBar(janela);
  menubar->setObjectName("menubar");
  menubar->setGeometry(QRect(0, 0, 847, 22));
  auto menu = [](QWidget* pai, const char* nome) { return criar<QMenu>(pai, nome); };
  menuFicheiro_2 = menu(menubar, "menuFicheiro_2");
  menuFicheiro = menu(menubar, "menuFicheiro");
  menuCr_ditos_a_Receber_e_D_vidas_a_Pagar = menu(menuFicheiro, "menuCr_ditos_a_Receber_e_D_vidas_a_Pagar");
  menuAbrir = menu(menuFicheiro, "menuAbrir");
  menuOutra = menu(menuAbrir, "menuOutra");
  menuOutras_Folhas_do_Passivo = menu(menuAbrir, "menuOutras_Folhas_do_Passivo");
  menuOutras_Folhas = menu(menuAbrir, "menuOutras_Folhas");
  menuImportar = menu(menubar, "menuImportar");
  menuSAF_T = menu(menuImportar, "menuSAF_T");
  menuLimpar_Folha = menu(menuImportar, "menuLimpar_Folha");
  menuPreencher = menu(menubar, "menuPreencher");
  menuAjuda = menu(menubar, "menuAjuda");
  janela->setMenuBar(menubar);

  for (QMenu* m : {menuFicheiro_2, menuFicheiro, menuImportar, menuPreencher, menuAjuda}) {
    menubar->addAction(m->menuAction());
  }
  menuFicheiro_2->addActions({actionNovo_Compromisso, actionCompromisso_Diferente});
  menuFicheiro_2->addSeparator();
  menuFicheiro_2->addAction(actionSair);

  menuFicheiro->addActions({actionCompromisso_no_Explorador, actionCompromisso_no_CaseWare_Working_Papers});
  menuFicheiro->addSeparator();
  menuFicheiro->addActions({action01, action02});
  menuFicheiro->addSeparator();
  menuFicheiro->addActions({action01_2, action02_2});
  menuFicheiro->addSeparator();
  menuFicheiro->addAction(menuCr_ditos_a_Receber_e_D_vidas_a_Pagar->menuAction());
  menuFicheiro->addAction(menuAbrir->menuAction());
  menuCr_ditos_a_Receber_e_D_vidas_a_Pagar->addActions(
      {actionCr_ditos_a_Receber, actionCr_ditos_a_Receber_Confirma_es_Externas, actionFolha_D_vidas_a_Pagar,
       actionD_vidas_a_Pagar_Confirma_es_Externas});
  for (QMenu* m : {menuOutra, menuOutras_Folhas_do_Passivo, menuOutras_Folhas}) menuAbrir->addAction(m->menuAction());
  menuAbrir->addSeparator();
  menuAbrir->addAction(actionForm_Divulgacoes_Obrigatorias);
  menuOutra->addActions({actionAtivo_Fixo_Tang_vel, actionAtivo_Intang_vel, actionANCDV, actionCaixa_e_DO,
                         actionEstado, actionGastos_a_Reconhecer, actionInstrumentos_Financeirso, actionInvent_rios,
                         actionInvestimentos_Financeiros, actionPropriedades_de_Investimento});
  menuOutras_Folhas_do_Passivo->addActions({actionEstado_2, actionFinanciamentos_Obtidos, actionImpostos_Diferidos,
                                            actionProvis_es, actionRendimentos_a_Reconhecer});
  menuOutras_Folhas->addActions({actionCapital, actionIRC, actionGastos, actionResultados_Rendimentos});

  menuImportar->addAction(menuSAF_T->menuAction());
  menuImportar->addSeparator();
  menuImportar->addAction(menuLimpar_Folha->menuAction());
  menuSAF_T->addActions({actionAno_N, actionAno_N_1, actionAno_N_2, actionInterinos});
  menuLimpar_Folha->addAction(actionTodas_as_folhas);
  menuLimpar_Folha->addSeparator();
  menuLimpar_Folha->addActions(
      {actionAn_lise_Risco, actionPlaneamento, action01_BL_xlsx, action02_3, actionAtivos_Fixos_Tang_veis,
       actionAtivos_Intang_veis, actionAtivos_N_o_Correntes_Detidos_para_Venda, actionCaixa_e_Dep_sitos_Banc_rios,
       actionCapital_2, actionCr_ditos_a_Receber_2, actionCr_ditos_a_Receber_Confirma_es_Externas_2,
       actionGastos_a_Reconhecer_2, actionRendimentos_a_Reconhecer_2, actionD_vidas_a_Pagar, actionD, actionEstado_3,
       actionFinanciamentos_Obtidos_2, actionGastos_2, actionImpostos_Diferidos_2, actionInstrumentos_Financeiros,
       actionInvent_rios_2, actionInvestimentos_Financeiros_2, actionIRC_2, actionPropriedades_de_Investimento_2,
       actionProvis_es_2, actionRendimentos, actionForm_Divulgacoes_Obrigatorias_2});

  menuPreencher->addActions({actionAn_lise_de_Risco, actionExtratos_a_partir_do_SAF_T});
  menuPreencher->addSeparator();
  menuPreencher->addActions({actionBalancetes_01_e_Planeamento, actionPlaneamento_2, actionRiscos_das_R_bricas});
  menuPreencher->addSeparator();
  menuPreencher->addActions({actionFolhas_Testes_Substantivos, actionFolhas_Confirma_es_Externas});
  menuPreencher->addSeparator();
  menuPreencher->addAction(actionAtualizar_Confirma_es_Externas);

  menuAjuda->addActions({actionManual, actionVerificar_Atualiza_es});
  menuAjuda->addSeparator();
  menuAjuda->addAction(actionAcerca);
}

void Ui_corvalis::_definirOrdemFoco() {
  const QWidget* ordem[] = {
      importarSaftN,          importarSaftNMenos1,           importarSaftNMais1,
      importarSaftInterinos,  preencherBalancetes,           preencherFolhasExtratos,
      preencherAnaliseRisco,  preencherPlaneamento,          preencherRiscosRubricas,
      preencherTestesSubstantivos, preencherConfirmacoesExternas, atualizarConfirmacoesExternas,
      checkBoxIgnorarN,       checkBoxIgnorarNMenos1,        checkBoxIgnorarNMais1,
      checkBoxIgnorarInterinos, radioButtonSAFT,             radioButtonExtratos,
      comboBoxFolhaProcedimento, comboBoxNivelConfianca,     spinBoxMaterialidadeExecucao,
      spinBoxFalhasEsperadas, radioButtonNova,               radioButtonComplementar,
      checkBoxTodaPopulacao,  dateEditDe,                    dateEditA,
      pushButtonCalcularDimensaoAmostra, pushButtonGerarAmostra,
  };
  for (std::size_t i = 1; i < std::size(ordem); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(ordem[i - 1]), const_cast<QWidget*>(ordem[i]));
  }
}

void Ui_corvalis::retranslateUi(QMainWindow* janela) {
  janela->setWindowTitle(QStringLiteral("Corvalis"));
  _traduzirAcoes();
  _traduzirGrupos();
  menuFicheiro_2->setTitle(QStringLiteral("Ficheiro"));
  menuFicheiro->setTitle(QStringLiteral("Abrir"));
  menuCr_ditos_a_Receber_e_D_vidas_a_Pagar->setTitle(QStringLiteral("Créditos a Receber e Dívidas a Pagar"));
  menuAbrir->setTitle(QStringLiteral("Outras Folhas"));
  menuOutra->setTitle(QStringLiteral("Outras Folhas do Ativo"));
  menuOutras_Folhas_do_Passivo->setTitle(QStringLiteral("Outras Folhas do Passivo"));
  menuOutras_Folhas->setTitle(QStringLiteral("Folhas do CP e Resultados"));
  menuImportar->setTitle(QStringLiteral("Editar"));
  menuSAF_T->setTitle(QStringLiteral("SAF-T"));
  menuLimpar_Folha->setTitle(QStringLiteral("Limpar Folha"));
  menuPreencher->setTitle(QStringLiteral("Preencher"));
  menuAjuda->setTitle(QStringLiteral("Ajuda"));
}

void Ui_corvalis::_traduzirAcoes() {
  for (const AcaoDaJanela& acao : ACOES) (this->*acao.membro)->setText(texto(acao.texto));
}

void Ui_corvalis::_traduzirGrupos() {
  groupboxImportarSaft->setTitle(QStringLiteral("Importar SAF-T"));
  labelSaftN->setText(QStringLiteral("SAF-T N:"));
  labelSaftNMenos1->setText(QStringLiteral("SAF-T N-1:"));
  labelSaftNMais1->setText(QStringLiteral("SAF-T N+1:"));
  labelSaftInterinos->setText(QStringLiteral("SAF-T Interinos:"));
  for (QToolButton* b : {importarSaftN, importarSaftNMenos1, importarSaftNMais1, importarSaftInterinos}) {
    b->setText(QStringLiteral("..."));
  }

  groupboxExecutarPrograma->setTitle(QStringLiteral("Executar programa"));
  preencherBalancetes->setText(QStringLiteral("1) Preencher balancetes e leadsheets a partir dos extratos"));
  preencherFolhasExtratos->setText(QStringLiteral("2) Preencher folhas de extratos a partir dos ficheiros SAF-T"));
  preencherAnaliseRisco->setText(QStringLiteral("3) Preencher análise de risco"));
  preencherPlaneamento->setText(QStringLiteral("4) Preencher planeamento a partir dos extratos"));
  preencherRiscosRubricas->setText(QStringLiteral("5) Computar riscos das rúbricas"));
  preencherTestesSubstantivos->setText(QStringLiteral("6) Preencher folhas de testes substantivos"));
  preencherConfirmacoesExternas->setText(QStringLiteral("7) Preencher folhas de confirmações externas de saldos"));
  atualizarConfirmacoesExternas->setText(QStringLiteral("Ligar movimentos nas folhas aos extratos"));
  ignorarExtratoLabel->setText(QStringLiteral("Extratos/balancetes a ignorar nos passos 1 e 6:"));
  checkBoxIgnorarN->setText(QStringLiteral("N"));
  checkBoxIgnorarNMenos1->setText(QStringLiteral("N-1"));
  checkBoxIgnorarNMais1->setText(QStringLiteral("N+1"));
  checkBoxIgnorarInterinos->setText(QStringLiteral("Interinos"));
  labelDimensaoExtratos->setText(QStringLiteral("Fonte da informação:"));
  radioButtonSAFT->setText(QStringLiteral("SAF-T"));
  radioButtonExtratos->setText(QStringLiteral("Extratos"));
  radioButtonBalancetes->setText(QStringLiteral("Balancetes"));
  labelFolhasPreencher->setText(QStringLiteral("Folhas a preencher no passo 6:"));
  checkBoxAFT->setText(QStringLiteral("AFT"));
  checkBoxAI->setText(QStringLiteral("AI"));
  checkBoxPI->setText(QStringLiteral("PI"));
  checkBoxInvFin->setText(QStringLiteral("Inv. Fin."));
  checkBoxDivPagar->setText(QStringLiteral("Dív. Pagar"));
  checkBoxCredReceber->setText(QStringLiteral("Cred. Receber"));
  checkBoxCaixaDO->setText(QStringLiteral("Caixa/DO"));
  checkBoxFinObtidos->setText(QStringLiteral("Fin. Obtidos"));
  checkBoxInventarios->setText(QStringLiteral("Inventários"));
  checkBoxRendimentos->setText(QStringLiteral("Rendimentos"));
  checkBoxGastos->setText(QStringLiteral("Gastos"));

  groupBoxAmostragem->setTitle(QStringLiteral("Amostragem"));
  labelFolhaProcedimento->setText(QStringLiteral("Folha e procedimento"));
  for (int i = 0; i < comboBoxFolhaProcedimento->count(); ++i) {
    comboBoxFolhaProcedimento->setItemText(i, texto(ENTRADAS_FOLHA_PROCEDIMENTO[i]));
  }
  labelNivelConfianca->setText(QStringLiteral("Nível de confiança"));
  for (int i = 0; i < comboBoxNivelConfianca->count(); ++i) {
    comboBoxNivelConfianca->setItemText(i, texto(ENTRADAS_NIVEL_CONFIANCA[i]));
  }
  labelMaterialidadeExecucao->setText(QStringLiteral("Erro tolerado"));
  labelFalhasEsperadas->setText(QStringLiteral("Número de falhas esperadas na amostra"));
  labelTipoSelecao->setText(QStringLiteral("Tipo de seleção"));
  radioButtonNova->setText(QStringLiteral("Nova"));
  radioButtonComplementar->setText(QStringLiteral("Complementar"));
  labelIntervaloDatas->setText(QStringLiteral("Intervalo de datas a incluir"));
  checkBoxTodaPopulacao->setText(QStringLiteral("Toda a população"));
  labelDe->setText(QStringLiteral("De:"));
  labelA->setText(QStringLiteral("a:"));
  pushButtonCalcularDimensaoAmostra->setText(QStringLiteral("Calcular dimensão da amostra"));
  pushButtonGerarAmostra->setText(QStringLiteral("Gerar amostra"));
}
