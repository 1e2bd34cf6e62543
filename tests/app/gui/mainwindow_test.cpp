/*
 * Checks the main-window form as built by Ui_corvalis::setupUi on its own: which widgets and
 * actions start enabled or checked, the combo defaults, that the two radio groups are independent,
 * the tab focus order, the menu layout, and that every label and button fits at the window's own
 * size. JanelaMontada creates the shared test application first and then a fresh window and form,
 * so each test starts from the state setupUi leaves.
 */
#include "app/gui/mainwindow.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTest>

#include "app/gui/janela_apoio.hpp"

namespace {

// Members are built in declaration order, so the QApplication exists before the QMainWindow, which
// a widget requires.
struct JanelaMontada {
  QApplication& aplicacao = aplicacao_de_teste();
  QMainWindow janela;
  Ui_corvalis ui;
  JanelaMontada() { ui.setupUi(&janela); }
};

TEST(JanelaPrincipal, EstadoLogoAposMontar) {
  JanelaMontada m;
  struct Caso {
    const char* nome;
    bool habilitado;
  };
  // Each widget's enabled state right after setupUi; filho throws on a missing name, so a renamed
  // widget fails here.
  const Caso widgets[] = {
      {"preencherBalancetes", true},       {"preencherFolhasExtratos", false}, {"preencherAnaliseRisco", false},
      {"preencherPlaneamento", true},      {"atualizarConfirmacoesExternas", false},
      {"radioButtonSAFT", false},          {"radioButtonExtratos", true},      {"checkBoxTodaPopulacao", true},
      {"labelDe", false},                  {"dateEditDe", false},              {"labelA", false},
      {"dateEditA", false},
  };
  for (const Caso& caso : widgets) {
    EXPECT_EQ(filho<QWidget>(&m.janela, caso.nome)->isEnabled(), caso.habilitado) << caso.nome;
  }
  const Caso acoes[] = {
      {"actionExtratos_a_partir_do_SAF_T", false}, {"actionAn_lise_de_Risco", false},
      {"actionAtualizar_Confirma_es_Externas", false}, {"actionBalancetes_01_e_Planeamento", true},
  };
  for (const Caso& caso : acoes) {
    EXPECT_EQ(filho<QAction>(&m.janela, caso.nome)->isEnabled(), caso.habilitado) << caso.nome;
  }

  // The radio buttons and check boxes that setupUi leaves checked; the next list holds those it
  // leaves unchecked.
  const char* marcadas[] = {"radioButtonExtratos", "radioButtonNova", "checkBoxTodaPopulacao", "checkBoxAFT",
                            "checkBoxAI", "checkBoxPI", "checkBoxInvFin", "checkBoxDivPagar", "checkBoxCredReceber",
                            "checkBoxCaixaDO", "checkBoxFinObtidos", "checkBoxInventarios", "checkBoxRendimentos",
                            "checkBoxGastos"};
  for (const char* nome : marcadas) EXPECT_TRUE(filho<QAbstractButton>(&m.janela, nome)->isChecked()) << nome;
  const char* desmarcadas[] = {"radioButtonSAFT", "radioButtonBalancetes", "radioButtonComplementar",
                               "checkBoxIgnorarN", "checkBoxIgnorarNMenos1", "checkBoxIgnorarNMais1",
                               "checkBoxIgnorarInterinos"};
  for (const char* nome : desmarcadas) EXPECT_FALSE(filho<QAbstractButton>(&m.janela, nome)->isChecked()) << nome;

  // The procedure combo has 13 entries and opens on the purchases entry; confidence opens at 90%.
  EXPECT_EQ(m.ui.comboBoxFolhaProcedimento->count(), 13);
  EXPECT_EQ(m.ui.comboBoxFolhaProcedimento->currentText(), QStringLiteral("Inventários - 100.102.3 - Compras N"));
  EXPECT_EQ(m.ui.comboBoxNivelConfianca->currentText(), QStringLiteral("Risco baixo - 90%"));
  EXPECT_EQ(m.janela.objectName(), QStringLiteral("corvalis"));
}

TEST(JanelaPrincipal, OsDoisGruposDeBotoesDeRadioSaoIndependentes) {
  JanelaMontada m;
  m.janela.show();
  // The click goes near the left edge at mid-height, a point inside the button whatever its width.
  QTest::mouseClick(m.ui.radioButtonComplementar, Qt::LeftButton, {}, QPoint(6, m.ui.radioButtonComplementar->height() / 2));
  EXPECT_TRUE(m.ui.radioButtonComplementar->isChecked());
  EXPECT_FALSE(m.ui.radioButtonNova->isChecked());
  // Checking a selection-type button must leave the source choice alone, and the reverse below, so
  // the two sets of buttons are not one exclusive group.
  EXPECT_TRUE(m.ui.radioButtonExtratos->isChecked()) << "the source keeps its choice";
  QTest::mouseClick(m.ui.radioButtonBalancetes, Qt::LeftButton, {}, QPoint(6, m.ui.radioButtonBalancetes->height() / 2));
  EXPECT_TRUE(m.ui.radioButtonBalancetes->isChecked());
  EXPECT_FALSE(m.ui.radioButtonExtratos->isChecked());
  EXPECT_TRUE(m.ui.radioButtonComplementar->isChecked()) << "the selection type keeps its choice";
}

TEST(JanelaPrincipal, OrdemDoFoco) {
  JanelaMontada m;
  const QStringList esperada = {
      "importarSaftN", "importarSaftNMenos1", "importarSaftNMais1", "importarSaftInterinos", "preencherBalancetes",
      "preencherFolhasExtratos", "preencherAnaliseRisco", "preencherPlaneamento", "preencherRiscosRubricas",
      "preencherTestesSubstantivos", "preencherConfirmacoesExternas", "atualizarConfirmacoesExternas",
      "checkBoxIgnorarN", "checkBoxIgnorarNMenos1", "checkBoxIgnorarNMais1", "checkBoxIgnorarInterinos",
      "radioButtonSAFT", "radioButtonExtratos", "comboBoxFolhaProcedimento", "comboBoxNivelConfianca",
      "spinBoxMaterialidadeExecucao", "spinBoxFalhasEsperadas", "radioButtonNova", "radioButtonComplementar",
      "checkBoxTodaPopulacao", "dateEditDe", "dateEditA", "pushButtonCalcularDimensaoAmostra",
      "pushButtonGerarAmostra"};
  QStringList percorrida;
  QWidget* w = m.ui.importarSaftN;
  // nextInFocusChain is circular, so the walk stops when it comes back to the first widget.
  do {
    // Widgets not in the list, such as containers, are skipped and only the first visit counts, so
    // the result is the relative tab order of the listed widgets.
    if (esperada.contains(w->objectName()) && !percorrida.contains(w->objectName())) percorrida << w->objectName();
    w = w->nextInFocusChain();
  } while (w != m.ui.importarSaftN);
  EXPECT_EQ(percorrida, esperada);
  // The path fields are filled by the buttons beside them and take no keyboard focus.
  for (const char* nome : {"lineEditSaftN", "lineEditSaftNMenos1", "lineEditSaftNMais1", "lineEditSaftInterinos"}) {
    EXPECT_EQ(filho<QWidget>(&m.janela, nome)->focusPolicy(), Qt::NoFocus) << nome;
  }
}

TEST(JanelaPrincipal, MenusPelaOrdem) {
  JanelaMontada m;
  QStringList titulos;
  for (QAction* a : m.ui.menubar->actions()) titulos << a->text();
  EXPECT_EQ(titulos, (QStringList{"Ficheiro", "Abrir", "Editar", "Preencher", "Ajuda"}));
  // The "SAF-T" entries reach the slots by position, and the separators split "Preencher" in four.
  QStringList saft;
  for (QAction* a : m.ui.menuSAF_T->actions()) saft << a->objectName();
  EXPECT_EQ(saft, (QStringList{"actionAno_N", "actionAno_N_1", "actionAno_N_2", "actionInterinos"}));
  QStringList preencher;
  // Separators are written as "|", so the joined text also checks where the four sections of
  // "Preencher" split.
  for (QAction* a : m.ui.menuPreencher->actions()) preencher << (a->isSeparator() ? "|" : a->text());
  EXPECT_EQ(preencher.join(";"), QStringLiteral("Análise de Risco;Extratos a partir dos ficheiros SAF-T;|;Balancetes;"
                                                "Planeamento;Riscos das Rúbricas;|;Folhas Testes Substantivos;"
                                                "Folhas Confirmações Externas;|;Movimentos nas folhas"));
}

// Every text fits, in the window's own size, with a status bar message showing.
TEST(JanelaPrincipal, CabeTudoEm847Por542) {
  JanelaMontada m;
  m.janela.statusBar()->showMessage(QStringLiteral("mensagem"));
  m.janela.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.janela));
  EXPECT_EQ(m.janela.size(), QSize(847, 542));
  // A wrapping label must be tall enough for its text at its width; other labels and buttons need
  // their full hinted width and at least their minimum height.
  for (QWidget* w : m.ui.centralwidget->findChildren<QWidget*>()) {
    const auto* rotulo = qobject_cast<QLabel*>(w);
    if (rotulo && rotulo->wordWrap()) {
      EXPECT_GE(w->height(), w->heightForWidth(w->width())) << w->objectName().toStdString();
    } else if (rotulo || qobject_cast<QAbstractButton*>(w)) {
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
      EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    }
  }
  // A child widget takes its parent's font unless its own is set, so this checks that each group's
  // bold title does not spread to its direct children.
  for (QGroupBox* grupo : m.ui.centralwidget->findChildren<QGroupBox*>()) {
    EXPECT_TRUE(grupo->font().bold()) << grupo->objectName().toStdString();
    for (QWidget* w : grupo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      EXPECT_FALSE(w->font().bold()) << w->objectName().toStdString();
    }
  }
}

}  // namespace
