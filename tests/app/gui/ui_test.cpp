#include "app/gui/ui.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "app/erros.hpp"
#include "app/gui/janela_apoio.hpp"
#include "app/paths.hpp"

using namespace corvalis;
using namespace apoio_janela;

namespace fs = std::filesystem;

namespace {

TEST(Controlador, EstadoInicial) {
  Janela j;
  EXPECT_EQ(j.janela.windowTitle(), QStringLiteral("Corvalis - Cliente A"));
  EXPECT_TRUE(j.ui._mensagemBarra->text().isEmpty());
  EXPECT_TRUE(j.ui.centralwidget->isEnabled());
  EXPECT_EQ(j.ui._lerFonteSelecionada(), "Extratos");
  EXPECT_EQ(j.ui._lerFicheiros(), FicheirosSaft{});
  EXPECT_EQ(j.ui._lerIgnorados(), ExtratosIgnorados{});
  EXPECT_FALSE(j.ui.preencherFolhasExtratos->isEnabled());
  EXPECT_FALSE(j.ui.preencherAnaliseRisco->isEnabled());
  EXPECT_FALSE(j.ui.radioButtonSAFT->isEnabled());
  for (QWidget* w : std::initializer_list<QWidget*>{j.ui.checkBoxIgnorarN, j.ui.checkBoxAFT, j.ui.checkBoxGastos,
                                                    j.ui.pushButtonGerarAmostra, j.ui.preencherRiscosRubricas}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
}

// The state rules, from the four paths alone (no file is read).
TEST(Controlador, EstadoDosBotoesPeloConjuntoCarregado) {
  Janela j;
  struct Caso {
    const char* nome;
    bool n, n_minus_1, n_plus_1, interinos;
    const char* fonte;
    bool comando2, comando3;
  };
  const Caso casos[] = {
      {"nothing", false, false, false, false, "Extratos", false, false},
      {"N", true, false, false, false, "SAF-T", true, false},
      {"Interinos", false, false, false, true, "SAF-T", true, false},
      {"N-1 alone", false, true, false, false, "Extratos", true, false},
      {"N with N-1", true, true, false, false, "SAF-T", true, true},
      {"Interinos with N-1", false, true, false, true, "SAF-T", true, true},
      {"N with N+1", true, false, true, false, "SAF-T", true, true},
      {"Interinos with N+1: no cut-off", false, false, true, true, "SAF-T", true, false},
  };
  for (const Caso& caso : casos) {
    j.ui._trocarCompromisso(j.compromisso);
    const bool carregados[] = {caso.n, caso.n_minus_1, caso.n_plus_1, caso.interinos};
    for (int i = 0; i < 4; ++i) {
      (j.ui.*Ui::WIDGETS_IMPORTAR[i].caminho)->setText(carregados[i] ? QStringLiteral("/x/%1.xml").arg(i) : QString());
    }
    j.ui._atualizarEstadoBotoes();
    EXPECT_EQ(j.ui._lerFonteSelecionada(), caso.fonte) << caso.nome;
    EXPECT_EQ(j.ui.radioButtonSAFT->isEnabled(), caso.n || caso.interinos) << caso.nome;
    EXPECT_EQ(j.ui.preencherFolhasExtratos->isEnabled(), caso.comando2) << caso.nome;
    EXPECT_EQ(j.ui.actionExtratos_a_partir_do_SAF_T->isEnabled(), caso.comando2) << caso.nome;
    EXPECT_EQ(j.ui.preencherAnaliseRisco->isEnabled(), caso.comando3) << caso.nome;
    EXPECT_EQ(j.ui.actionAn_lise_de_Risco->isEnabled(), caso.comando3) << caso.nome;
    const bool saft = std::string(caso.fonte) == "SAF-T";
    EXPECT_EQ(j.ui.preencherBalancetes->text(),
              saft ? QStringLiteral("1) Preencher balancetes e leadsheets a partir dos ficheiros SAF-T")
                   : QStringLiteral("1) Preencher balancetes e leadsheets a partir dos extratos"))
        << caso.nome;
    EXPECT_EQ(j.ui.checkBoxIgnorarN->isEnabled(), !saft) << caso.nome;
  }
}

TEST(Controlador, CarregarEDescarregarN) {
  Janela j;
  j.carregar(j.ui.importarSaftN, j.saft("n.xml", "500000000", "2025"));
  EXPECT_EQ(j.ui.lineEditSaftN->text(), j.saft("n.xml", "500000000", "2025"));
  EXPECT_EQ(j.ui.importarSaftN->text(), QStringLiteral("X"));
  EXPECT_TRUE(j.ui.radioButtonSAFT->isChecked());
  EXPECT_TRUE(j.ui.radioButtonSAFT->isEnabled());
  EXPECT_TRUE(j.ui.preencherFolhasExtratos->isEnabled());
  EXPECT_EQ(j.ui.preencherBalancetes->text(), QStringLiteral("1) Preencher balancetes e leadsheets a partir dos ficheiros SAF-T"));
  EXPECT_EQ(j.ui.preencherPlaneamento->text(), QStringLiteral("4) Preencher planeamento a partir dos ficheiros SAF-T"));
  // The total check found nothing: its dialog closed by itself.
  EXPECT_TRUE(QTest::qWaitFor([&j] { return !j.dialogo() || !j.dialogo()->isVisible(); }));

  j.ui.actionAno_N->trigger();  // the "Editar" entry unloads too, asking nothing
  EXPECT_TRUE(j.ui.lineEditSaftN->text().isEmpty());
  EXPECT_EQ(j.ui.importarSaftN->text(), QStringLiteral("..."));
  EXPECT_TRUE(j.ui.radioButtonExtratos->isChecked());
  EXPECT_FALSE(j.ui.radioButtonSAFT->isEnabled());
  EXPECT_EQ(j.ui.thread, nullptr);
}

TEST(Controlador, VerificacaoDosTotaisComAvisoFicaAberta) {
  Janela j;
  j.carregar(j.ui.importarSaftNMenos1, j.saft("n1.xml", "500000000", "2024", "90.00"));
  DialogoProgresso* dialogo = j.dialogo();
  ASSERT_NE(dialogo, nullptr);
  EXPECT_TRUE(dialogo->isVisible());
  const QString texto = texto_do_dialogo(dialogo);
  EXPECT_TRUE(texto.startsWith("A iniciar...\nA verificar os totais do SAF-T de N-1...\nConcluído.\n1 aviso(s):\n  - SAF-T de N-1: "))
      << texto.toStdString();
  EXPECT_FALSE(j.ui.lineEditSaftNMenos1->text().isEmpty()) << "the file stays loaded";
}

TEST(Controlador, FonteBalancetes) {
  Janela j;
  j.ui.radioButtonBalancetes->click();
  EXPECT_EQ(j.ui.preencherBalancetes->text(), Ui::TEXTO_BALANCETES_BALANCETE_ANALITICO);
  EXPECT_EQ(j.ui.preencherPlaneamento->text(), QStringLiteral("4) Preencher planeamento a partir dos balancetes"));
  EXPECT_TRUE(j.ui.checkBoxIgnorarN->isEnabled());
  QCheckBox* restritas[] = {j.ui.checkBoxAFT, j.ui.checkBoxAI, j.ui.checkBoxPI, j.ui.checkBoxInvFin,
                            j.ui.checkBoxInventarios, j.ui.checkBoxRendimentos, j.ui.checkBoxGastos};
  QCheckBox* livres[] = {j.ui.checkBoxDivPagar, j.ui.checkBoxCredReceber, j.ui.checkBoxCaixaDO, j.ui.checkBoxFinObtidos};
  for (QCheckBox* c : restritas) {
    EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  }
  for (QCheckBox* c : livres) EXPECT_TRUE(c->isChecked() && c->isEnabled()) << c->objectName().toStdString();

  j.ui.radioButtonExtratos->click();
  EXPECT_EQ(j.ui.preencherBalancetes->text(), QStringLiteral("1) Preencher balancetes e leadsheets a partir dos extratos"));
  for (QCheckBox* c : restritas) {
    EXPECT_FALSE(c->isChecked()) << "not restored: " << c->objectName().toStdString();
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  }

  // A first current-period file selects "SAF-T" even over "Balancetes"; a second keeps the choice.
  j.ui.radioButtonBalancetes->click();
  j.carregar(j.ui.importarSaftInterinos, j.saft("i.xml", "500000000", "2025"));
  EXPECT_TRUE(j.ui.radioButtonSAFT->isChecked());
  j.ui.radioButtonBalancetes->click();
  responder_proxima_caixa("Sim");  // N with Interinos is a coherence message
  j.carregar(j.ui.importarSaftN, j.saft("n.xml", "500000000", "2025"));
  EXPECT_FALSE(j.ui.lineEditSaftN->text().isEmpty());
  EXPECT_TRUE(j.ui.radioButtonBalancetes->isChecked());
}

TEST(Controlador, PerguntaSoPeloQueENovo) {
  Janela j;
  j.carregar(j.ui.importarSaftN, j.saft("n.xml", "500000000", "2025"));

  CaixaVista caixa;
  responder_proxima_caixa("Sim", &caixa);
  j.carregar(j.ui.importarSaftNMenos1, j.saft("n1.xml", "599999999", "2024"));
  EXPECT_EQ(caixa.vezes, 1);
  EXPECT_EQ(caixa.titulo, QStringLiteral("SAF-T incoerente"));
  EXPECT_FALSE(j.ui.lineEditSaftNMenos1->text().isEmpty());

  responder_proxima_caixa("Sim", &caixa);
  j.carregar(j.ui.importarSaftNMais1, j.saft("n2.xml", "599999999", "2027"));
  EXPECT_EQ(caixa.vezes, 2);
  EXPECT_EQ(caixa.texto,
            QStringLiteral("- O NIF do SAF-T de N+1 (599999999) é diferente do do SAF-T de N (500000000): não parecem "
                           "ser da mesma empresa.\n\n- O SAF-T de N+1 é do exercício 2027, mas com o SAF-T de N seria de "
                           "esperar o exercício 2026.\n\nCarregar este ficheiro mesmo assim?"));
}

TEST(Controlador, NaoDeixaARanhuraVaziaSemVerificacao) {
  Janela j;
  j.carregar(j.ui.importarSaftN, j.saft("n.xml", "500000000", "2025"));
  ASSERT_TRUE(QTest::qWaitFor([&j] { return !j.dialogo(); })) << "the first check's dialog is gone";

  CaixaVista caixa;
  responder_proxima_caixa(QStringLiteral("Não"), &caixa);
  j.ui.escolhas << j.saft("n1.xml", "599999999", "2024");
  j.ui.importarSaftNMenos1->click();
  EXPECT_EQ(caixa.vezes, 1);
  EXPECT_TRUE(j.ui.lineEditSaftNMenos1->text().isEmpty());
  EXPECT_EQ(j.ui.importarSaftNMenos1->text(), QStringLiteral("..."));
  EXPECT_EQ(j.ui.thread, nullptr) << "no total check runs";
  EXPECT_EQ(j.dialogo(), nullptr);
  EXPECT_FALSE(j.ui.preencherAnaliseRisco->isEnabled());

  j.ui.importarSaftNMais1->click();  // a cancelled chooser changes nothing either
  EXPECT_TRUE(j.ui.lineEditSaftNMais1->text().isEmpty());
  EXPECT_EQ(j.ui.thread, nullptr);
}

TEST(Controlador, BloqueioNaPastaDeInstalacao) {
  Janela j(diretorio_instalacao());
  const QString bloqueio = QStringLiteral(
      "Aberto na pasta de instalação — as folhas estão bloqueadas para proteger os modelos. Use \"Ficheiro ▸ Abrir "
      "Compromisso\" para abrir um compromisso.");
  EXPECT_FALSE(j.ui.centralwidget->isEnabled());
  EXPECT_FALSE(j.ui.groupBoxAmostragem->isEnabled());
  for (QMenu* m : {j.ui.menuFicheiro, j.ui.menuImportar, j.ui.menuPreencher}) EXPECT_FALSE(m->menuAction()->isEnabled());
  for (QMenu* m : {j.ui.menuFicheiro_2, j.ui.menuAjuda}) EXPECT_TRUE(m->menuAction()->isEnabled());
  EXPECT_EQ(j.ui._mensagemBarra->text(), bloqueio);

  j.ui._atualizacao_disponivel = InfoAtualizacao{.versao = "9.9.9"};
  j.ui._atualizarBarraEstado();
  EXPECT_EQ(j.ui._mensagemBarra->text(), bloqueio) << "an update does not replace the lock message";

  // A menu's status tip shows over the message only while the pointer is on its entry.
  j.janela.show();
  QStatusTipEvent dica(QStringLiteral("Sair do programa"));
  QCoreApplication::sendEvent(&j.janela, &dica);
  EXPECT_EQ(j.janela.statusBar()->currentMessage(), QStringLiteral("Sair do programa"));
  QStatusTipEvent fim_da_dica{QString()};
  QCoreApplication::sendEvent(&j.janela, &fim_da_dica);
  EXPECT_TRUE(j.ui._mensagemBarra->isVisible()) << "the lock message is back once the menu closes";
  EXPECT_EQ(j.ui._mensagemBarra->text(), bloqueio);
  const QRect area = j.ui._mensagemBarra->geometry();
  EXPECT_LE(area.right(), j.janela.statusBar()->width()) << "the message fits the window at its default size";
  EXPECT_GE(area.height(), j.ui._mensagemBarra->heightForWidth(area.width())) << "no line of it is cut";
  j.janela.hide();

  j.ui._trocarCompromisso(j.compromisso);
  EXPECT_TRUE(j.ui.centralwidget->isEnabled());
  EXPECT_TRUE(j.ui.menuPreencher->menuAction()->isEnabled());
  EXPECT_FALSE(j.ui.preencherAnaliseRisco->isEnabled()) << "the state rules apply again";
  EXPECT_EQ(j.ui._mensagemBarra->text(),
            QStringLiteral("Está disponível a versão 9.9.9 — Ajuda ▸ \"Instalar Atualização\""));
}

TEST(Controlador, TrocarDeCompromisso) {
  Janela j;
  j.carregar(j.ui.importarSaftN, j.saft("n.xml", "500000000", "2025"));
  j.ui.checkBoxIgnorarNMais1->setChecked(true);
  j.ui.checkBoxCaixaDO->setChecked(false);
  const fs::path outro = j.compromisso.parent_path() / "Cliente B";
  fs::create_directories(outro);

  j.ui._trocarCompromisso(outro);
  EXPECT_EQ(j.ui.pasta_trabalho, outro);
  EXPECT_EQ(fs::current_path(), outro);
  EXPECT_EQ(j.janela.windowTitle(), QStringLiteral("Corvalis - Cliente B"));
  EXPECT_EQ(j.ui._lerFicheiros(), FicheirosSaft{});
  EXPECT_EQ(j.ui.importarSaftN->text(), QStringLiteral("..."));
  EXPECT_EQ(j.ui._lerIgnorados(), ExtratosIgnorados{});
  EXPECT_TRUE(j.ui.radioButtonExtratos->isChecked());
  EXPECT_FALSE(j.ui.checkBoxCaixaDO->isChecked()) << "the step-6 boxes stay as they were";
}

TEST(Controlador, DuranteUmaExecucaoNadaSeDispara) {
  Janela j;
  j.ui.lineEditSaftNMenos1->setText(QStringLiteral("/x/n1.xml"));
  j.ui._atualizarEstadoBotoes();
  std::atomic<bool> liberta = false;
  bool chamado = false;
  j.ui._executarAcao(
      [&liberta] {
        while (!liberta) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ResultadoAcao{};
      },
      [&chamado](const ResultadoAcao&) { chamado = true; });

  DialogoProgresso* dialogo = j.dialogo();
  ASSERT_NE(dialogo, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialogo));
  for (QWidget* w : j.janela.findChildren<QWidget*>()) {
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w) || qobject_cast<QRadioButton*>(w) ||
        qobject_cast<QCheckBox*>(w)) {
      if (w->objectName() == "radioButtonNova" || w->objectName() == "radioButtonComplementar" ||
          w->objectName() == "checkBoxTodaPopulacao" || w->objectName().startsWith("qt_") ||
          w->window() != &j.janela) {
        continue;
      }
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
  }
  for (QAction* menu : j.ui.menubar->actions()) EXPECT_FALSE(menu->isEnabled()) << menu->text().toStdString();

  QTest::keyClick(dialogo, Qt::Key_Escape);
  dialogo->close();
  EXPECT_TRUE(dialogo->isVisible()) << "Escape and close are ignored while running";

  liberta = true;
  j.esperar_fim();
  EXPECT_TRUE(chamado);
  EXPECT_TRUE(dialogo->isVisible()) << "closes only when the auditor says so";
  for (QAction* menu : j.ui.menubar->actions()) EXPECT_TRUE(menu->isEnabled()) << menu->text().toStdString();
  EXPECT_TRUE(j.ui.preencherFolhasExtratos->isEnabled());
  EXPECT_FALSE(j.ui.preencherAnaliseRisco->isEnabled()) << "command 3 follows its rule after the run";
  EXPECT_FALSE(j.ui.radioButtonSAFT->isEnabled());
  EXPECT_TRUE(j.ui.importarSaftN->isEnabled());
}

// What the action prints reaches the dialog line by line, before the end.
TEST(Controlador, SaidaCapturadaLinhaALinha) {
  struct Caso {
    const char* nome;
    std::string impresso;
    const char* esperado;
  };
  const Caso casos[] = {
      {"carriage returns overwrite", "um\rdois\rtres\n", "A iniciar...\ndois\ntres\nConcluído."},
      {"a last text without a line break is never shown", "visivel\ninvisivel", "A iniciar...\nvisivel\nConcluído."},
      {"CR LF adds an empty line", "linha\r\n", "A iniciar...\nlinha\n\nConcluído."},
  };
  for (const Caso& caso : casos) {
    Janela j;
    const std::string impresso = caso.impresso;
    j.ui._executarAcao([impresso] {
      std::cout << impresso << std::flush;
      return ResultadoAcao{};
    });
    j.esperar_fim();
    ASSERT_NE(j.dialogo(), nullptr) << caso.nome;
    EXPECT_EQ(texto_do_dialogo(j.dialogo()), QString::fromUtf8(caso.esperado)) << caso.nome;
  }
  EXPECT_TRUE(std::cout.good());
}

TEST(Controlador, ErrosNoDialogoESemCallback) {
  struct Caso {
    const char* nome;
    std::function<ResultadoAcao()> acao;
    const char* titulo;
    bool com_rastreio;
  };
  const Caso casos[] = {
      {"data error from a sampling action", [] () -> ResultadoAcao { throw ErroDeDados("Erro tolerado inválido."); },
       "Não foi possível concluir", false},
      {"expected error", [] () -> ResultadoAcao { throw ErroEsperado("SAF-T truncado."); }, "Não foi possível concluir",
       false},
      {"defect", [] () -> ResultadoAcao { throw std::logic_error("estado impossível"); }, "Erro", true},
  };
  for (const Caso& caso : casos) {
    Janela j;
    bool chamado = false;
    j.ui._executarAcao(caso.acao, [&chamado](const ResultadoAcao&) { chamado = true; }, true);
    j.esperar_fim();
    DialogoProgresso* dialogo = j.dialogo();
    ASSERT_NE(dialogo, nullptr) << caso.nome;
    EXPECT_TRUE(dialogo->isVisible()) << caso.nome << ": an error keeps the dialog open";
    EXPECT_EQ(dialogo->windowTitle(), QString::fromUtf8(caso.titulo)) << caso.nome;
    const QString texto = texto_do_dialogo(dialogo);
    EXPECT_EQ(texto.contains("ERRO: "), caso.com_rastreio) << caso.nome;
    EXPECT_EQ(texto.contains("std::logic_error: estado impossível"), caso.com_rastreio) << caso.nome;
    EXPECT_FALSE(texto.contains("aviso(s)")) << caso.nome;
    EXPECT_FALSE(chamado) << caso.nome;
    EXPECT_TRUE(j.ui.menuAjuda->isEnabled()) << caso.nome << ": re-enabled as after a success";
  }
}

}  // namespace
