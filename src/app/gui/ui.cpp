#include "app/gui/ui.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>

#include <system_error>
#include <utility>

#include "app/plataforma.hpp"

namespace corvalis {

namespace {

const QString CARREGADO = QStringLiteral("X");
const QString VAZIO = QStringLiteral("...");

QString para_qt(const std::string& texto) { return QString::fromStdString(texto); }

}  // namespace

const Ui::WidgetsImportar Ui::WIDGETS_IMPORTAR[4] = {
    {Periodo::N, &Ui_corvalis::importarSaftN, &Ui_corvalis::lineEditSaftN, &Ui_corvalis::actionAno_N},
    {Periodo::N_MINUS_1, &Ui_corvalis::importarSaftNMenos1, &Ui_corvalis::lineEditSaftNMenos1,
     &Ui_corvalis::actionAno_N_1},
    {Periodo::N_PLUS_1, &Ui_corvalis::importarSaftNMais1, &Ui_corvalis::lineEditSaftNMais1,
     &Ui_corvalis::actionAno_N_2},
    {Periodo::INTERINOS, &Ui_corvalis::importarSaftInterinos, &Ui_corvalis::lineEditSaftInterinos,
     &Ui_corvalis::actionInterinos},
};

const QString Ui::TITULO_ESCOLHA_SAFT = QStringLiteral("Abrir Ficheiro SAF-T");
const QString Ui::FILTRO_ESCOLHA_SAFT = QStringLiteral("Ficheiro SAF-T (*.xml);;Todos os ficheiros (*.*)");
const QString Ui::TEXTO_BALANCETES_BALANCETE_ANALITICO =
    QStringLiteral("1) Preencher balancete 01 a partir dos balancete analíticos");

Ui::~Ui() {
  if (thread) thread->wait();
  // An update check in flight ends within its time-outs.
  if (thread_verificacao) thread_verificacao->wait();
}

void Ui::setupUI(QMainWindow* janela, const std::filesystem::path& pasta) {
  _janela = janela;
  pasta_trabalho = pasta;
  setupUi(janela);
  _mensagemBarra = new QLabel(janela->statusBar());
  _mensagemBarra->setObjectName(QStringLiteral("mensagemBarra"));
  _mensagemBarra->setWordWrap(true);  // the lock message is wider than the window
  janela->statusBar()->addWidget(_mensagemBarra, 1);
  _texto_balancetes_extratos = preencherBalancetes->text();
  _texto_planeamento_extratos = preencherPlaneamento->text();
  radioButtonNova->setChecked(true);
  _atualizarTitulo();
}

void Ui::initialiseUi() {
  for (const WidgetsImportar& w : WIDGETS_IMPORTAR) {
    const Periodo periodo = w.periodo;
    connect(this->*w.botao, &QToolButton::clicked, this, [this, periodo] { _importarSaft(periodo); });
    connect(this->*w.entrada_menu, &QAction::triggered, this, [this, periodo] { _importarSaft(periodo); });
  }
  const struct {
    QPushButton* botao;
    QAction* entrada_menu;
    void (Ui::*tratar)();
  } comandos[] = {
      {preencherBalancetes, actionBalancetes_01_e_Planeamento, &Ui::_clicarPreencherBalancetes},
      {preencherFolhasExtratos, actionExtratos_a_partir_do_SAF_T, &Ui::_clicarPreencherExtratos},
      {preencherAnaliseRisco, actionAn_lise_de_Risco, &Ui::_clicarPreencherAnaliseRisco},
      {preencherPlaneamento, actionPlaneamento_2, &Ui::_clicarPreencherPlaneamento},
      {preencherRiscosRubricas, actionRiscos_das_R_bricas, &Ui::_clicarComputarRiscosRubricas},
      {preencherTestesSubstantivos, actionFolhas_Testes_Substantivos, &Ui::_clicarPreencherTestesSubstantivos},
      {preencherConfirmacoesExternas, actionFolhas_Confirma_es_Externas, &Ui::_clicarPreencherConfirmacoesExternas},
  };
  for (const auto& c : comandos) connect(c.botao, &QPushButton::clicked, this, c.tratar);
  for (QRadioButton* radio : {radioButtonSAFT, radioButtonExtratos, radioButtonBalancetes}) {
    connect(radio, &QRadioButton::toggled, this, &Ui::_atualizarEstadoBotoes);
  }
  for (const auto& c : comandos) connect(c.entrada_menu, &QAction::triggered, this, c.tratar);
  connect(checkBoxTodaPopulacao, &QCheckBox::toggled, this, &Ui::_alternarIntervaloDatas);
  connect(pushButtonCalcularDimensaoAmostra, &QPushButton::clicked, this, &Ui::_clicarCalcularDimensaoAmostra);
  connect(pushButtonGerarAmostra, &QPushButton::clicked, this, &Ui::_clicarGerarAmostra);
  _ligarMenus();
  _atualizarEstadoBotoes();
  _aplicarModoPasta();
  _verificarAtualizacoes(true);
}

FicheirosSaft Ui::_lerFicheiros() const {
  FicheirosSaft ficheiros;
  for (const WidgetsImportar& w : WIDGETS_IMPORTAR) ficheiros[w.periodo] = (this->*w.caminho)->text().toStdString();
  return ficheiros;
}

ExtratosIgnorados Ui::_lerIgnorados() const {
  ExtratosIgnorados ignorados;
  ignorados.n = checkBoxIgnorarN->isChecked();
  ignorados.n_minus_1 = checkBoxIgnorarNMenos1->isChecked();
  ignorados.n_plus_1 = checkBoxIgnorarNMais1->isChecked();
  ignorados.interinos = checkBoxIgnorarInterinos->isChecked();
  return ignorados;
}

std::string Ui::_lerFonteSelecionada() const {
  if (radioButtonSAFT->isChecked()) return "SAF-T";
  if (radioButtonBalancetes->isChecked()) return "Balancetes";
  return "Extratos";
}

QString Ui::_escolherFicheiroSaft() {
  if (_respostaEscolha) return *std::exchange(_respostaEscolha, std::nullopt);
  return QFileDialog::getOpenFileName(nullptr, TITULO_ESCOLHA_SAFT, QString(), FILTRO_ESCOLHA_SAFT);
}

void Ui::_importarSaft(Periodo periodo) {
  const WidgetsImportar& w = WIDGETS_IMPORTAR[static_cast<int>(periodo)];
  QToolButton* botao = this->*w.botao;
  QLineEdit* caminho = this->*w.caminho;
  if (botao->text() == CARREGADO) {
    botao->setText(VAZIO);
    caminho->clear();
    _atualizarEstadoBotoes();
    return;
  }
  const QString escolhido = _escolherFicheiroSaft();
  if (escolhido.isEmpty()) return;
  const std::string ficheiro = escolhido.toStdString();
  if (!_confirmarCoerenciaDoSaft(periodo, ficheiro)) return;

  caminho->setText(escolhido);
  botao->setText(CARREGADO);
  _atualizarEstadoBotoes();
  const std::string rotulo_periodo(rotulo(periodo));
  _executarAcao([ficheiro, rotulo_periodo] { return verificar_totais_do_saft(ficheiro, rotulo_periodo); }, {},
                true);
}

bool Ui::_confirmarCoerenciaDoSaft(Periodo periodo, const std::string& caminho) {
  std::vector<std::string> antes;
  std::vector<std::string> depois;
  FicheirosSaft com_novo = _lerFicheiros();
  com_novo[periodo] = caminho;
  try {
    antes = incoerencias_entre_saft(_lerFicheiros());
    depois = incoerencias_entre_saft(com_novo);
  } catch (const std::exception& erro) {
    // A file that can no longer be read: say so here, the event loop must never see it.
    _mostrarErro(para_qt(erro.what()));
    return false;
  }
  QStringList novas;
  for (const std::string& mensagem : depois) {
    if (std::find(antes.begin(), antes.end(), mensagem) == antes.end()) novas << QStringLiteral("- ") + para_qt(mensagem);
  }
  if (novas.isEmpty()) return true;
  return _perguntarSeContinua(QStringLiteral("SAF-T incoerente"),
                              novas.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nCarregar este ficheiro mesmo assim?"));
}

void Ui::_atualizarEstadoBotoes() {
  if (_atualizando_estado_botoes) return;
  _atualizando_estado_botoes = true;
  const FicheirosSaft ficheiros = _lerFicheiros();
  const bool periodo_atual = fonte_da_informacao(ficheiros) == "SAF-T";

  if (!periodo_atual && radioButtonSAFT->isChecked()) {
    radioButtonExtratos->setChecked(true);
  } else if (periodo_atual && !radioButtonSAFT->isEnabled()) {
    radioButtonSAFT->setChecked(true);
  }
  radioButtonSAFT->setEnabled(periodo_atual);

  const std::string fonte = _lerFonteSelecionada();
  const QString extratos = QStringLiteral("a partir dos extratos");
  if (fonte == "SAF-T") {
    preencherBalancetes->setText(QString(_texto_balancetes_extratos).replace(extratos, "a partir dos ficheiros SAF-T"));
    preencherPlaneamento->setText(QString(_texto_planeamento_extratos).replace(extratos, "a partir dos ficheiros SAF-T"));
  } else if (fonte == "Balancetes") {
    preencherBalancetes->setText(TEXTO_BALANCETES_BALANCETE_ANALITICO);
    preencherPlaneamento->setText(QString(_texto_planeamento_extratos).replace(extratos, "a partir dos balancetes"));
  } else {
    preencherBalancetes->setText(_texto_balancetes_extratos);
    preencherPlaneamento->setText(_texto_planeamento_extratos);
  }

  const bool extratos_ok = extratos_habilitado(ficheiros);
  const bool risco_ok = analise_risco_habilitado(ficheiros);
  const bool balancetes_ok = balancetes_habilitado(ficheiros);
  const bool planeamento_ok = planeamento_habilitado(ficheiros);
  preencherFolhasExtratos->setEnabled(extratos_ok);
  actionExtratos_a_partir_do_SAF_T->setEnabled(extratos_ok);
  preencherAnaliseRisco->setEnabled(risco_ok);
  actionAn_lise_de_Risco->setEnabled(risco_ok);
  preencherBalancetes->setEnabled(balancetes_ok);
  actionBalancetes_01_e_Planeamento->setEnabled(balancetes_ok);
  preencherPlaneamento->setEnabled(planeamento_ok);
  actionPlaneamento_2->setEnabled(planeamento_ok);
  atualizarConfirmacoesExternas->setEnabled(false);
  actionAtualizar_Confirma_es_Externas->setEnabled(false);
  for (QPushButton* b : {preencherRiscosRubricas, preencherTestesSubstantivos, preencherConfirmacoesExternas,
                         pushButtonCalcularDimensaoAmostra, pushButtonGerarAmostra}) {
    b->setEnabled(true);
  }

  const bool ignorar = fonte == "Extratos" || fonte == "Balancetes";
  for (QCheckBox* c : {checkBoxIgnorarN, checkBoxIgnorarNMenos1, checkBoxIgnorarNMais1, checkBoxIgnorarInterinos}) {
    c->setEnabled(ignorar);
  }
  const bool so_balancetes = fonte == "Balancetes";
  for (QCheckBox* c : {checkBoxAFT, checkBoxAI, checkBoxPI, checkBoxInvFin, checkBoxInventarios, checkBoxRendimentos,
                       checkBoxGastos}) {
    if (so_balancetes) c->setChecked(false);
    c->setEnabled(!so_balancetes);
  }
  for (QCheckBox* c : {checkBoxDivPagar, checkBoxCredReceber, checkBoxCaixaDO, checkBoxFinObtidos}) c->setEnabled(true);
  _atualizando_estado_botoes = false;
}

void Ui::_aplicarModoPasta() {
  const bool bloqueada = pasta_e_de_instalacao(plataforma::texto_utf8(pasta_trabalho));
  centralwidget->setEnabled(!bloqueada);
  for (QMenu* menu : {menuFicheiro, menuImportar, menuPreencher}) menu->setEnabled(!bloqueada);
  _atualizarBarraEstado();
}

void Ui::_atualizarBarraEstado() {
  if (pasta_e_de_instalacao(plataforma::texto_utf8(pasta_trabalho))) {
    _mensagemBarra->setText(QStringLiteral(
        "Aberto na pasta de instalação — as folhas estão bloqueadas para proteger os modelos. "
        "Use \"Ficheiro ▸ Abrir Compromisso\" para abrir um compromisso."));
  } else if (_atualizacao_disponivel) {
    _mensagemBarra->setText(QStringLiteral("Está disponível a versão %1 — Ajuda ▸ \"Instalar Atualização\"")
                                .arg(para_qt(_atualizacao_disponivel->versao)));
  } else {
    _mensagemBarra->clear();
  }
}

void Ui::_atualizarTitulo() {
  const QString nome = QString::fromStdString(plataforma::texto_utf8(pasta_trabalho.filename()));
  _janela->setWindowTitle(nome.isEmpty() ? QStringLiteral("Corvalis") : QStringLiteral("Corvalis - ") + nome);
}

void Ui::_trocarCompromisso(const std::filesystem::path& pasta) {
  pasta_trabalho = pasta;
  std::error_code erro;
  std::filesystem::current_path(pasta, erro);
  for (const WidgetsImportar& w : WIDGETS_IMPORTAR) {
    (this->*w.caminho)->clear();
    (this->*w.botao)->setText(VAZIO);
  }
  for (QCheckBox* c : {checkBoxIgnorarN, checkBoxIgnorarNMenos1, checkBoxIgnorarNMais1, checkBoxIgnorarInterinos}) {
    c->setChecked(false);
  }
  radioButtonExtratos->setChecked(true);
  _atualizarTitulo();
  _atualizarEstadoBotoes();
  _aplicarModoPasta();
}

void Ui::_alternarIntervaloDatas() {
  const bool intervalo = !checkBoxTodaPopulacao->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{labelDe, dateEditDe, labelA, dateEditA}) w->setEnabled(intervalo);
}

bool Ui::_perguntarSeContinua(const QString& titulo, const QString& texto, QMessageBox::Icon icone) {
  QMessageBox caixa(icone, titulo, texto, QMessageBox::NoButton, _janela);
  // Made by hand: the toolkit's own yes/no buttons would read in English.
  QPushButton* sim = caixa.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
  QPushButton* nao = caixa.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
  caixa.setEscapeButton(nao);
  caixa.exec();
  return caixa.clickedButton() == sim;
}

void Ui::_mostrarErro(const QString& mensagem) { QMessageBox::critical(_janela, QStringLiteral("Erro"), mensagem); }

void Ui::_mostrarInformacao(const QString& titulo, const QString& mensagem) {
  QMessageBox::information(_janela, titulo, mensagem);
}

}  // namespace corvalis
