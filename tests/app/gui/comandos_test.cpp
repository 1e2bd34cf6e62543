// The window's commands: which action each button and menu entry runs, with which of the widgets'
// state; the questions before commands 7 and "Gerar amostra"; the sampling panel on a real sheet.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "apoio/ferramentas.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/substantive/amostragem_folha.hpp"
#include "app/excel_writer/substantive/gastos.hpp"
#include "app/gui/janela_apoio.hpp"
#include "documentais_apoio.hpp"
#include "ooxml/workbook.hpp"

using namespace corvalis;
using namespace apoio_janela;

namespace {

// While alive, answers every message box as it opens with the next queued answer, keeping what
// each said; a box with no answer left is rejected and counted.
class Caixas {
 public:
  explicit Caixas(QStringList respostas = {}) : _respostas(std::move(respostas)) {
    _vigia.setInterval(10);
    QObject::connect(&_vigia, &QTimer::timeout, [this] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!caixa) return;
      vistas.push_back({caixa->windowTitle(), caixa->text(), 1});
      const QString resposta = _respostas.isEmpty() ? QString() : _respostas.takeFirst();
      for (QAbstractButton* botao : caixa->buttons()) {
        if (QString(botao->text()).remove('&') == resposta) return botao->click();
      }
      ++sem_resposta;
      caixa->reject();
    });
    _vigia.start();
  }

  std::vector<CaixaVista> vistas;
  int sem_resposta = 0;

 private:
  QStringList _respostas;
  QTimer _vigia;
};

std::string descrever(const FicheirosSaft& f) {
  std::string texto;
  for (Periodo p : PERIODOS) {
    if (!f[p].empty()) texto.append(" ").append(rotulo(p)).append("=").append(f[p]);
  }
  return texto;
}

std::string descrever(const ExtratosIgnorados& i) {
  std::string texto = " ignorados:";
  for (Periodo p : PERIODOS) {
    if (i[p]) texto.append(" ").append(rotulo(p));
  }
  return texto;
}

// Every action replaced by one that notes how it was called, prints a line and ends cleanly.
struct Gravador {
  std::string chamada;  // written on the worker, read once it has been waited for

  void instalar(Ui& ui) {
    Ui::AcoesDaJanela& a = ui.acoes;
    a.preencher_balancetes = [this](std::string_view p, const FicheirosSaft& f, const ExtratosIgnorados& i,
                                    std::string_view fonte) {
      return nota("balancetes " + std::string(p) + descrever(f) + descrever(i) + " " + std::string(fonte));
    };
    a.preencher_extratos = [this](std::string_view p, const FicheirosSaft& f) {
      return nota("extratos " + std::string(p) + descrever(f));
    };
    a.preencher_analise_risco = [this](std::string_view p, const FicheirosSaft& f) {
      return nota("analise_risco " + std::string(p) + descrever(f));
    };
    a.preencher_planeamento = [this](std::string_view p, const FicheirosSaft& f, std::string_view fonte) {
      return nota("planeamento " + std::string(p) + descrever(f) + " " + std::string(fonte));
    };
    a.computar_riscos_rubricas = [this](std::string_view p) { return nota("riscos_rubricas " + std::string(p)); };
    a.preencher_testes_substantivos = [this](std::string_view p, const FicheirosSaft& f, const ExtratosIgnorados& i,
                                             const std::optional<std::vector<std::string>>& classes,
                                             std::string_view fonte) {
      std::string lista;
      for (const std::string& c : classes.value()) lista += (lista.empty() ? "" : ",") + c;
      return nota("testes " + std::string(p) + descrever(f) + descrever(i) + " [" + lista + "] " + std::string(fonte));
    };
    a.confirmacoes_externas_ja_preenchidas = [](std::string_view) { return std::vector<std::string>{}; };
    a.preencher_confirmacoes_externas = [this](std::string_view p, const FicheirosSaft& f, std::string_view fonte,
                                               bool atualizar) {
      return nota("confirmacoes " + std::string(p) + descrever(f) + " " + std::string(fonte) +
                  (atualizar ? " atualizar" : " sem atualizar"));
    };
    const auto amostragem = [this](const char* nome) {
      return [this, nome](std::string_view p, const PedidoAmostragem& q) {
        std::string texto = std::string(nome) + " " + std::string(p) + " " + q.grupo + " " + q.folha + " " +
                            std::to_string(q.nivel_confianca) + " " + std::to_string(q.erro_tolerado) + " " +
                            std::to_string(q.falhas_esperadas) + " " + q.modo;
        if (q.data_inicio) texto += " de " + std::to_string(static_cast<unsigned>(q.data_inicio->month()));
        if (q.data_fim) texto += " a " + std::to_string(static_cast<unsigned>(q.data_fim->month()));
        if (q.semente || q.semente_reforco) texto += " com semente";
        return nota(texto + (q.aplicar_reforco ? " com reforço" : ""));
      };
    };
    a.calcular_dimensao_amostra = amostragem("dimensao");
    a.gerar_amostra = amostragem("gerar");
  }

  ResultadoAcao nota(std::string texto) {
    std::cout << "a correr" << std::endl;
    chamada = std::move(texto);
    return {};
  }
};

// The window with the actions recorded; the paths are set as a load would leave them (nothing is read).
struct JanelaGravada : Janela {
  Gravador gravador;
  std::string pasta = compromisso.string();

  JanelaGravada() { gravador.instalar(ui); }

  void com_ficheiros(const FicheirosSaft& f) {
    for (const Ui::WidgetsImportar& w : Ui::WIDGETS_IMPORTAR) {
      (ui.*w.caminho)->setText(QString::fromStdString(f[w.periodo]));
      (ui.*w.botao)->setText(f[w.periodo].empty() ? "..." : "X");
    }
    ui._atualizarEstadoBotoes();
  }

  // Runs what `disparar` starts; the call noted, after the dialog showed the action's line.
  std::string correr(const std::function<void()>& disparar) {
    gravador.chamada.clear();
    disparar();
    esperar_fim();
    DialogoProgresso* d = dialogo();
    if (!d) return "(sem diálogo)";
    EXPECT_EQ(texto_do_dialogo(d), QStringLiteral("A iniciar...\na correr\nConcluído."));
    delete d;
    return gravador.chamada;
  }
};

TEST(Comandos, CadaBotaoEEntradaDoMenuCorreASuaAcaoComOQueAJanelaMostra) {
  const FicheirosSaft carregados{"", "/x/n1.xml", "", "/x/i.xml"};
  struct Estado {
    const char* nome;
    QRadioButton* Ui_corvalis::*fonte;
    std::string texto_fonte, classes;
  };
  const Estado estados[] = {
      {"Extratos, three boxes unchecked", &Ui_corvalis::radioButtonExtratos, "Extratos",
       "AI,Inv. Fin.,Dív. Pagar,Cred. Receber,Caixa/DO,Fin. Obtidos,Inventários,Rendimentos"},
      {"Balancetes unchecks the line-level tests", &Ui_corvalis::radioButtonBalancetes, "Balancetes",
       "Dív. Pagar,Cred. Receber,Caixa/DO,Fin. Obtidos"},
      {"SAF-T", &Ui_corvalis::radioButtonSAFT, "SAF-T", "AI,Inv. Fin.,Dív. Pagar,Cred. Receber,Caixa/DO,Fin. Obtidos,Inventários,Rendimentos"},
  };
  for (const Estado& estado : estados) {
    JanelaGravada j;
    j.com_ficheiros(carregados);
    (j.ui.*estado.fonte)->click();
    j.ui.checkBoxIgnorarNMenos1->setChecked(true);  // read even where disabled ("SAF-T")
    for (QCheckBox* c : {j.ui.checkBoxAFT, j.ui.checkBoxPI, j.ui.checkBoxGastos}) c->setChecked(false);
    const std::string base = j.pasta + descrever(carregados);
    const std::string ignorados = descrever(ExtratosIgnorados{false, true, false, false});
    const struct {
      QPushButton* botao;
      QAction* menu;
      std::string esperado;
    } comandos[] = {
        {j.ui.preencherBalancetes, j.ui.actionBalancetes_01_e_Planeamento,
         "balancetes " + base + ignorados + " " + estado.texto_fonte},
        {j.ui.preencherFolhasExtratos, j.ui.actionExtratos_a_partir_do_SAF_T, "extratos " + base},
        {j.ui.preencherAnaliseRisco, j.ui.actionAn_lise_de_Risco, "analise_risco " + base},
        {j.ui.preencherPlaneamento, j.ui.actionPlaneamento_2, "planeamento " + base + " " + estado.texto_fonte},
        {j.ui.preencherRiscosRubricas, j.ui.actionRiscos_das_R_bricas, "riscos_rubricas " + j.pasta},
        {j.ui.preencherTestesSubstantivos, j.ui.actionFolhas_Testes_Substantivos,
         "testes " + base + ignorados + " [" + estado.classes + "] " + estado.texto_fonte},
        {j.ui.preencherConfirmacoesExternas, j.ui.actionFolhas_Confirma_es_Externas,
         "confirmacoes " + base + " " + estado.texto_fonte + " sem atualizar"},
    };
    for (const auto& c : comandos) {
      const std::string nome = std::string(estado.nome) + ": " + c.botao->objectName().toStdString();
      ASSERT_TRUE(c.botao->isEnabled() && c.menu->isEnabled()) << nome;
      EXPECT_EQ(j.correr([&] { c.botao->click(); }), c.esperado) << nome;
      EXPECT_EQ(j.correr([&] { c.menu->trigger(); }), c.esperado) << nome << " (menu)";
    }
  }
}

TEST(Comandos, PassoSeisSoComCaixaDOEGastos) {
  JanelaGravada j;
  for (const Ui::CaixaFolhaPreencher& c : Ui::CHECKBOXES_FOLHAS_PREENCHER) {
    (j.ui.*c.caixa)->setChecked(c.classe == "Gastos" || c.classe == "Caixa/DO");
  }
  EXPECT_EQ(j.correr([&] { j.ui.preencherTestesSubstantivos->click(); }),
            "testes " + j.pasta + descrever(ExtratosIgnorados{}) + " [Caixa/DO,Gastos] Extratos");
  for (const Ui::CaixaFolhaPreencher& c : Ui::CHECKBOXES_FOLHAS_PREENCHER) (j.ui.*c.caixa)->setChecked(false);
  EXPECT_EQ(j.correr([&] { j.ui.preencherTestesSubstantivos->click(); }),
            "testes " + j.pasta + descrever(ExtratosIgnorados{}) + " [] Extratos")
      << "no box checked runs no filler, and says so to the action";
}

TEST(Comandos, ConfirmacoesExternasPerguntaSoPeloQueJaFoiPreenchido) {
  const std::vector<std::string> rubricas = {"Clientes (03_Ativo_Creditos a Receber.xlsx)",
                                             "Fornecedores (04_Passivo_Dividas a pagar.xlsx)"};
  struct Caso {
    const char* nome;
    std::function<std::vector<std::string>(std::string_view)> espreitar;
    QStringList respostas;
    bool pergunta;
    const char* final;
  };
  const Caso casos[] = {
      {"a fresh engagement asks nothing", [](std::string_view) { return std::vector<std::string>{}; }, {}, false,
       " sem atualizar"},
      {"\"Não\" still runs, without updating", [&](std::string_view) { return rubricas; }, {"Não"}, true,
       " sem atualizar"},
      {"\"Sim\" updates", [&](std::string_view) { return rubricas; }, {"Sim"}, true, " atualizar"},
      {"a failing peek counts as nothing filled",
       [](std::string_view) -> std::vector<std::string> { throw ErroEsperado("livro ilegível"); }, {}, false,
       " sem atualizar"},
  };
  for (const Caso& caso : casos) {
    JanelaGravada j;
    j.ui.acoes.confirmacoes_externas_ja_preenchidas = caso.espreitar;
    Caixas caixas(caso.respostas);
    EXPECT_EQ(j.correr([&] { j.ui.preencherConfirmacoesExternas->click(); }),
              "confirmacoes " + j.pasta + " Extratos" + caso.final)
        << caso.nome;
    ASSERT_EQ(caixas.vistas.size(), caso.pergunta ? 1u : 0u) << caso.nome;
    EXPECT_EQ(caixas.sem_resposta, 0) << caso.nome;
    if (!caso.pergunta) continue;
    EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Confirmações Externas"));
    EXPECT_EQ(caixas.vistas[0].texto,
              QStringLiteral(
                  "As seguintes rubricas já foram preenchidas:\n  - Clientes (03_Ativo_Creditos a Receber.xlsx)\n  - "
                  "Fornecedores (04_Passivo_Dividas a pagar.xlsx)\n\nO Corvalis vai procurar saldos que sejam "
                  "diferentes no balancete/extrato atual e nas folhas já preenchidas, e atualizá-los em conformidade - "
                  "incluindo o extrato apresentado nas folhas por entidade (ou, com a fonte de informação "
                  "\"Balancetes\", a linha correspondente na folha índice). Não serão acrescentadas nem removidas "
                  "entidades da amostra - para repor a amostra, limpe a folha primeiro.\n\nAtualizar as folhas já "
                  "preenchidas?"));
  }
}

TEST(Comandos, ParametrosDaAmostragemComoOPainelOsMostra) {
  JanelaGravada j;
  j.ui.comboBoxFolhaProcedimento->setCurrentIndex(11);  // "Rendimentos - 1500.102.4.1 - Notas de Crédito N+1"
  j.ui.comboBoxNivelConfianca->setCurrentIndex(2);
  j.ui.spinBoxMaterialidadeExecucao->setValue(25'000);
  j.ui.spinBoxFalhasEsperadas->setValue(2);
  const std::string comum = " " + j.pasta + " Rendimentos 1500.102.4.1 0.990000 25000.000000 2.000000 ";
  EXPECT_EQ(j.correr([&] { j.ui.pushButtonCalcularDimensaoAmostra->click(); }), "dimensao" + comum + "nova");
  j.ui.radioButtonComplementar->click();
  j.ui.checkBoxTodaPopulacao->click();
  EXPECT_TRUE(j.ui.dateEditDe->isEnabled() && j.ui.dateEditA->isEnabled() && j.ui.labelDe->isEnabled());
  j.ui.dateEditDe->setDate(QDate(2026, 3, 1));
  j.ui.dateEditA->setDate(QDate(2026, 2, 1));  // the window does not check the order
  EXPECT_EQ(j.correr([&] { j.ui.pushButtonCalcularDimensaoAmostra->click(); }),
            "dimensao" + comum + "complementar de 3 a 2");
  EXPECT_TRUE(j.ui.radioButtonExtratos->isChecked()) << "the two radio groups are independent";
}

// The peek runs on a worker: the window keeps its event loop, nothing can start meanwhile, and
// what it prints is shown nowhere. Then the question, by the count it gave.
TEST(Comandos, EspreitadelaDoReforcoNumaThread) {
  struct Caso {
    const char* nome;
    std::size_t reforco;
    bool falha;
    QStringList respostas;
    const char* final;
  };
  const Caso casos[] = {
      {"no reforço: no question", 0, false, {}, ""},
      {"\"Sim\" draws the reforço", 3, false, {"Sim"}, " com reforço"},
      {"\"Não\" draws only inside", 3, false, {"Não"}, ""},
      {"a failing peek counts as no reforço", 3, true, {}, ""},
  };
  for (const Caso& caso : casos) {
    JanelaGravada j;
    std::atomic<bool> liberta = false;
    std::atomic<bool> a_espreitar = false;
    j.ui.acoes.reforco_amostragem_disponivel = [&](std::string_view, const PedidoAmostragem&) -> std::size_t {
      a_espreitar = true;
      std::cout << "linha da espreitadela" << std::endl;
      while (!liberta) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (caso.falha) throw std::runtime_error("folha ilegível");
      return caso.reforco;
    };
    Caixas caixas(caso.respostas);
    j.ui.spinBoxMaterialidadeExecucao->setValue(1000);
    j.gravador.chamada.clear();
    j.ui.pushButtonGerarAmostra->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a_espreitar.load(); })) << caso.nome;
    int batidas = 0;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&batidas] { ++batidas; });
    relogio.start(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return batidas >= 5; }, 2000)) << caso.nome << ": the event loop runs";
    EXPECT_EQ(j.dialogo(), nullptr) << caso.nome;
    for (QWidget* w : std::initializer_list<QWidget*>{j.ui.pushButtonGerarAmostra, j.ui.preencherBalancetes,
                                                      j.ui.importarSaftN, j.ui.comboBoxFolhaProcedimento,
                                                      j.ui.spinBoxMaterialidadeExecucao}) {
      EXPECT_FALSE(w->isEnabled()) << caso.nome << ": " << w->objectName().toStdString();
    }
    EXPECT_FALSE(j.ui.menuPreencher->isEnabled()) << caso.nome;
    liberta = true;
    j.esperar_fim();
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.dialogo() && !j.dialogo()->em_execucao(); })) << caso.nome;
    j.esperar_fim();
    EXPECT_EQ(texto_do_dialogo(j.dialogo()), QStringLiteral("A iniciar...\na correr\nConcluído.")) << caso.nome;
    EXPECT_EQ(j.gravador.chamada,
              "gerar " + j.pasta + " Inventários 100.102.3 0.900000 1000.000000 0.000000 nova" + caso.final)
        << caso.nome;
    ASSERT_EQ(caixas.vistas.size(), caso.respostas.size()) << caso.nome;
    if (!caso.respostas.isEmpty()) {
      EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Amostragem"));
      EXPECT_EQ(caixas.vistas[0].texto,
                QStringLiteral("Com os parâmetros atuais, o período já amostrado fora do intervalo desta corrida "
                               "precisa de mais 3 elemento(s) para atingir o novo alvo.\n\nA amostra deste período "
                               "(dentro do intervalo indicado) vai ser gerada de qualquer forma.\n\nDesenhar também os "
                               "elementos de reforço fora do intervalo?"));
    }
    EXPECT_TRUE(j.ui.groupBoxAmostragem->isEnabled() && j.ui.spinBoxMaterialidadeExecucao->isEnabled()) << caso.nome;
  }
}

TEST(Comandos, EntradaDeAmostragemInvalidaDaUmaCaixaDeErroESemDialogo) {
  struct Caso {
    const char* entrada;
    const char* confianca;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"Gastos - 1600.102.99 - Nada", "Risco baixo - 90%", "A folha '1600.102.99' não existe no grupo 'Gastos'."},
      {"Caixa - 1 - Depósitos", "Risco baixo - 90%", "Grupo de amostragem desconhecido: 'Caixa'"},
      {"Gastos", "Risco baixo - 90%", "Entrada de amostragem inválida: 'Gastos'"},
      {"Gastos - 1600.102.3 - FSE N", "Risco nenhum - 50%", "Nível de confiança desconhecido: 'Risco nenhum - 50%'"},
  };
  for (const Caso& caso : casos) {
    for (const char* botao : {"pushButtonCalcularDimensaoAmostra", "pushButtonGerarAmostra"}) {
      JanelaGravada j;
      bool espreitou = false;
      j.ui.acoes.reforco_amostragem_disponivel = [&](std::string_view, const PedidoAmostragem&) {
        espreitou = true;
        return std::size_t{0};
      };
      for (auto [combo, texto] : {std::pair{j.ui.comboBoxFolhaProcedimento, caso.entrada},
                                  std::pair{j.ui.comboBoxNivelConfianca, caso.confianca}}) {
        if (combo->findText(QString::fromUtf8(texto)) < 0) combo->addItem(QString::fromUtf8(texto));
        combo->setCurrentText(QString::fromUtf8(texto));
      }
      Caixas caixas({"OK"});
      filho<QPushButton>(&j.janela, botao)->click();
      ASSERT_EQ(caixas.vistas.size(), 1u) << caso.entrada << " " << botao;
      EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Erro"));
      EXPECT_EQ(caixas.vistas[0].texto, QString::fromUtf8(caso.mensagem));
      EXPECT_EQ(j.dialogo(), nullptr) << caso.entrada << " " << botao;
      EXPECT_EQ(j.ui.thread, nullptr);
      EXPECT_FALSE(espreitou);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The sampling panel on a filled "Gastos" sheet, with the real actions.

// Thirty-six expenses of 2024 on 62, three a month, one far above the rest.
std::vector<apoio_documentais::MovimentoSaft> gastos_do_ano() {
  std::vector<apoio_documentais::MovimentoSaft> movimentos;
  for (int i = 0; i < 36; ++i) {
    const double valor = i == 10 ? 40'000.0 : 250.0 + 61.0 * i;
    char data[16];
    std::snprintf(data, sizeof data, "2024-%02d-%02d", 1 + i / 3, 3 + 9 * (i % 3));
    movimentos.push_back({"2", "G" + std::to_string(i), data, "FT G" + std::to_string(i),
                          {{"6226", valor, 0}, {"2211", 0, valor}}});
  }
  return movimentos;
}

struct PainelDeAmostragem : Janela {
  std::string livro;

  PainelDeAmostragem() {
    livro = apoio_documentais::copia_do_modelo(compromisso, "06_Resultados_Gastos.xlsx");
    Gastos filler(livro);
    filler.extrato = apoio_documentais::ledger(apoio_documentais::escrever_saft(compromisso, "n.xml", gastos_do_ano()));
    filler.fill_excel_file();
    ui.comboBoxFolhaProcedimento->setCurrentText(QStringLiteral("Gastos - 1600.102.3 - FSE N"));
  }

  std::vector<amostragem_folha::LinhaAmostragem> linhas() const {
    ooxml::Workbook wb(livro);
    return amostragem_folha::ler_linhas(wb.sheet("1600.102.3"), ConfiguracaoSubstantiva::do_programa("Gastos"));
  }

  // Clicks and waits for the dialog's end (a peek runs first for "Gerar amostra"); its text.
  QString correr(QPushButton* botao) {
    botao->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialogo() && !dialogo()->em_execucao() && !ui.thread; }, 60'000));
    const QString texto = dialogo() ? texto_do_dialogo(dialogo()) : QString();
    if (dialogo()) delete dialogo();
    return texto;
  }
};

TEST(Comandos, GerarAmostraComTodaAPopulacaoNaoPergunta) {
  PainelDeAmostragem p;
  p.ui.spinBoxMaterialidadeExecucao->setValue(5'000);
  Caixas caixas;
  const QString texto = p.correr(p.ui.pushButtonGerarAmostra);
  EXPECT_TRUE(caixas.vistas.empty());
  EXPECT_TRUE(texto.contains("Semente (para reproduzir): ")) << texto.toStdString();
  EXPECT_TRUE(texto.endsWith("Concluído.")) << texto.toStdString();
  std::size_t marcadas = 0;
  for (const auto& l : p.linhas()) marcadas += l.marca != amostragem_folha::NAO;
  EXPECT_GT(marcadas, 0u);
}

TEST(Comandos, ComplementarComJanelaEAmostraAnteriorForaDelaPerguntaPeloReforco) {
  for (const QString resposta : {QStringLiteral("Não"), QStringLiteral("Sim")}) {
    PainelDeAmostragem p;
    p.ui.spinBoxMaterialidadeExecucao->setValue(5'000);
    p.correr(p.ui.pushButtonGerarAmostra);  // the earlier sample, over the whole year
    const Data fim = std::chrono::year(2024) / std::chrono::June / std::chrono::day(30);
    const auto fora = [&p, fim] {
      std::vector<std::string> marcas;
      for (const auto& l : p.linhas()) {
        if (*l.data > fim) marcas.push_back(l.marca);
      }
      return marcas;
    };
    const std::vector<std::string> fora_antes = fora();

    p.ui.radioButtonComplementar->click();
    p.ui.spinBoxMaterialidadeExecucao->setValue(1'000);
    p.ui.checkBoxTodaPopulacao->click();
    p.ui.dateEditDe->setDate(QDate(2024, 1, 1));
    p.ui.dateEditA->setDate(QDate(2024, 6, 30));
    PedidoAmostragem pedido = *p.ui._obterParametrosAmostragem();
    const std::size_t reforco = reforco_amostragem_disponivel(p.compromisso.string(), pedido);
    ASSERT_GT(reforco, 0u);

    Caixas caixas({resposta});
    const QString texto = p.correr(p.ui.pushButtonGerarAmostra);
    ASSERT_EQ(caixas.vistas.size(), 1u);
    EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Amostragem"));
    EXPECT_TRUE(caixas.vistas[0].texto.contains(QStringLiteral("precisa de mais %1 elemento(s)").arg(reforco)))
        << caixas.vistas[0].texto.toStdString();
    EXPECT_TRUE(texto.endsWith("Concluído.")) << texto.toStdString();
    if (resposta == QStringLiteral("Não")) {
      EXPECT_EQ(fora(), fora_antes) << "\"Não\" draws only inside the window";
      EXPECT_TRUE(texto.contains("não foram desenhados nesta corrida")) << texto.toStdString();
    } else {
      EXPECT_NE(fora(), fora_antes) << "\"Sim\" draws the reforço outside it";
    }
  }
}

TEST(Comandos, ConfiancaQueSoATotalidadeAtingeAcabaComUmAviso) {
  for (const bool gerar : {false, true}) {
    PainelDeAmostragem p;
    p.ui.comboBoxNivelConfianca->setCurrentText(QStringLiteral("Risco alto - 99%"));
    p.ui.spinBoxMaterialidadeExecucao->setValue(1);
    const std::string antes = apoio::ler_ficheiro(p.livro);
    Caixas caixas;
    const QString texto = p.correr(gerar ? p.ui.pushButtonGerarAmostra : p.ui.pushButtonCalcularDimensaoAmostra);
    EXPECT_TRUE(caixas.vistas.empty());
    const QStringList linhas = texto.split('\n');
    ASSERT_GE(linhas.size(), 3);
    EXPECT_EQ(linhas[linhas.size() - 3], QStringLiteral("Concluído.")) << texto.toStdString();
    EXPECT_EQ(linhas[linhas.size() - 2], QStringLiteral("1 aviso(s):")) << texto.toStdString();
    EXPECT_TRUE(linhas.back().startsWith("  - O nível de confiança pretendido só é atingível")) << texto.toStdString();
    EXPECT_EQ(apoio::ler_ficheiro(p.livro), antes) << "nothing drawn";
  }
}

}  // namespace
