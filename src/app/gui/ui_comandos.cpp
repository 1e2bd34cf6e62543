// The controller's commands: the seven fills and the sampling panel. Each handler reads the widgets
// at the click, asks what its command asks first, and runs one action on the worker.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>

#include <any>

#include "app/gui/ui.hpp"
#include "app/plataforma.hpp"

namespace corvalis {

namespace {

QString para_qt(const std::string& texto) { return QString::fromStdString(texto); }

Data data_de(const QDate& dia) {
  return std::chrono::year(dia.year()) / std::chrono::month(static_cast<unsigned>(dia.month())) /
         std::chrono::day(static_cast<unsigned>(dia.day()));
}

}  // namespace

const Ui::CaixaFolhaPreencher Ui::CHECKBOXES_FOLHAS_PREENCHER[11] = {
    {&Ui_corvalis::checkBoxAFT, "AFT"},
    {&Ui_corvalis::checkBoxAI, "AI"},
    {&Ui_corvalis::checkBoxPI, "PI"},
    {&Ui_corvalis::checkBoxInvFin, "Inv. Fin."},
    {&Ui_corvalis::checkBoxDivPagar, "Dív. Pagar"},
    {&Ui_corvalis::checkBoxCredReceber, "Cred. Receber"},
    {&Ui_corvalis::checkBoxCaixaDO, "Caixa/DO"},
    {&Ui_corvalis::checkBoxFinObtidos, "Fin. Obtidos"},
    {&Ui_corvalis::checkBoxInventarios, "Inventários"},
    {&Ui_corvalis::checkBoxRendimentos, "Rendimentos"},
    {&Ui_corvalis::checkBoxGastos, "Gastos"},
};

Ui::AcoesDaJanela Ui::acoes_do_programa() {
  AcoesDaJanela a;
  a.preencher_balancetes = [](std::string_view p, const FicheirosSaft& f, const ExtratosIgnorados& i,
                              std::string_view fonte) { return preencher_balancetes(p, f, i, fonte); };
  a.preencher_extratos = [](std::string_view p, const FicheirosSaft& f) { return preencher_extratos(p, f); };
  a.preencher_analise_risco = [](std::string_view p, const FicheirosSaft& f) { return preencher_analise_risco(p, f); };
  a.preencher_planeamento = [](std::string_view p, const FicheirosSaft& f, std::string_view fonte) {
    return preencher_planeamento(p, f, fonte);
  };
  a.computar_riscos_rubricas = [](std::string_view p) { return computar_riscos_rubricas(p); };
  a.preencher_testes_substantivos = [](std::string_view p, const FicheirosSaft& f, const ExtratosIgnorados& i,
                                       const std::optional<std::vector<std::string>>& classes, std::string_view fonte) {
    return preencher_testes_substantivos(p, f, i, classes, fonte);
  };
  a.confirmacoes_externas_ja_preenchidas = [](std::string_view p) { return confirmacoes_externas_ja_preenchidas(p); };
  a.preencher_confirmacoes_externas = [](std::string_view p, const FicheirosSaft& f, std::string_view fonte,
                                         bool atualizar) { return preencher_confirmacoes_externas(p, f, fonte, atualizar); };
  a.calcular_dimensao_amostra = [](std::string_view p, const PedidoAmostragem& pedido) {
    return calcular_dimensao_amostra(p, pedido);
  };
  a.gerar_amostra = [](std::string_view p, const PedidoAmostragem& pedido) { return gerar_amostra(p, pedido); };
  a.reforco_amostragem_disponivel = [](std::string_view p, const PedidoAmostragem& pedido) {
    return reforco_amostragem_disponivel(p, pedido);
  };
  a.criar_compromisso = [](std::string_view pai, std::string_view nome) { return criar_compromisso(pai, nome); };
  a.popular_compromisso_no_local = [](std::string_view p) { return popular_compromisso_no_local(p); };
  a.abrir_compromisso = [](std::string_view p) { return abrir_compromisso(p); };
  a.limpar_folha = [](std::string_view p, const std::optional<std::string>& chave) { return limpar_folha(p, chave); };
  a.abrir_ficheiro = [](std::string_view p, std::string_view chave) { abrir_ficheiro(p, chave); };
  a.verificar_atualizacoes = [] { return verificar_atualizacoes(); };
  a.instalar_atualizacao = [](const InfoAtualizacao& info, const std::optional<std::string>& p) {
    return instalar_atualizacao(info, p);
  };
  return a;
}

std::vector<std::string> Ui::_lerClassesSubstantivas() const {
  std::vector<std::string> classes;
  for (const CaixaFolhaPreencher& c : CHECKBOXES_FOLHAS_PREENCHER) {
    if ((this->*c.caixa)->isChecked()) classes.emplace_back(c.classe);
  }
  return classes;
}

// Every closure below takes copies: the worker must not read the widgets, nor the controller.

void Ui::_clicarPreencherBalancetes() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  _executarAcao([acao = acoes.preencher_balancetes, pasta, ficheiros = _lerFicheiros(), ignorados = _lerIgnorados(),
                 fonte = _lerFonteSelecionada()] { return acao(pasta, ficheiros, ignorados, fonte); });
}

void Ui::_clicarPreencherExtratos() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  _executarAcao([acao = acoes.preencher_extratos, pasta, ficheiros = _lerFicheiros()] { return acao(pasta, ficheiros); });
}

void Ui::_clicarPreencherAnaliseRisco() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  _executarAcao(
      [acao = acoes.preencher_analise_risco, pasta, ficheiros = _lerFicheiros()] { return acao(pasta, ficheiros); });
}

void Ui::_clicarPreencherPlaneamento() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  _executarAcao([acao = acoes.preencher_planeamento, pasta, ficheiros = _lerFicheiros(),
                 fonte = _lerFonteSelecionada()] { return acao(pasta, ficheiros, fonte); });
}

void Ui::_clicarComputarRiscosRubricas() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  _executarAcao([acao = acoes.computar_riscos_rubricas, pasta] { return acao(pasta); });
}

void Ui::_clicarPreencherTestesSubstantivos() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  _executarAcao([acao = acoes.preencher_testes_substantivos, pasta, ficheiros = _lerFicheiros(),
                 ignorados = _lerIgnorados(), classes = std::optional(_lerClassesSubstantivas()),
                 fonte = _lerFonteSelecionada()] { return acao(pasta, ficheiros, ignorados, classes, fonte); });
}

void Ui::_clicarPreencherConfirmacoesExternas() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  std::vector<std::string> preenchidas;
  try {
    preenchidas = acoes.confirmacoes_externas_ja_preenchidas(pasta);
  } catch (...) {
    // A peek that fails counts as nothing filled yet: the run itself reports what is wrong.
    preenchidas.clear();
  }
  bool atualizar = false;
  if (!preenchidas.empty()) {
    QStringList linhas{QStringLiteral("As seguintes rubricas já foram preenchidas:")};
    for (const std::string& rubrica : preenchidas) linhas << QStringLiteral("  - ") + para_qt(rubrica);
    linhas << QString()
           << QStringLiteral(
                  "O Corvalis vai procurar saldos que sejam diferentes no balancete/extrato atual e nas folhas já "
                  "preenchidas, e atualizá-los em conformidade - incluindo o extrato apresentado nas folhas por entidade "
                  "(ou, com a fonte de informação \"Balancetes\", a linha correspondente na folha índice). Não serão "
                  "acrescentadas nem removidas entidades da amostra - para repor a amostra, limpe a folha primeiro.")
           << QString() << QStringLiteral("Atualizar as folhas já preenchidas?");
    atualizar = _perguntarSeContinua(QStringLiteral("Confirmações Externas"), linhas.join(QLatin1Char('\n')),
                                     QMessageBox::Question);
  }
  _executarAcao([acao = acoes.preencher_confirmacoes_externas, pasta, ficheiros = _lerFicheiros(),
                 fonte = _lerFonteSelecionada(), atualizar] { return acao(pasta, ficheiros, fonte, atualizar); });
}

std::optional<PedidoAmostragem> Ui::_obterParametrosAmostragem() {
  PedidoAmostragem pedido;
  try {
    std::tie(pedido.grupo, pedido.folha) =
        resolver_folha_procedimento(comboBoxFolhaProcedimento->currentText().toStdString());
    pedido.nivel_confianca = resolver_nivel_confianca(comboBoxNivelConfianca->currentText().toStdString());
  } catch (const std::exception& erro) {
    // Beside the resolvers' value errors, a configuration that cannot be read lands here too:
    // an exception must never reach the event loop.
    _mostrarErro(QString::fromUtf8(erro.what()));
    return std::nullopt;
  }
  pedido.erro_tolerado = static_cast<double>(spinBoxMaterialidadeExecucao->value());
  pedido.falhas_esperadas = spinBoxFalhasEsperadas->value();
  pedido.modo = std::string(radioButtonNova->isChecked() ? amostragem_folha::MODO_NOVA
                                                         : amostragem_folha::MODO_COMPLEMENTAR);
  if (!checkBoxTodaPopulacao->isChecked()) {
    pedido.data_inicio = data_de(dateEditDe->date());
    pedido.data_fim = data_de(dateEditA->date());
  }
  return pedido;
}

void Ui::_clicarCalcularDimensaoAmostra() {
  const std::optional<PedidoAmostragem> pedido = _obterParametrosAmostragem();
  if (!pedido) return;
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  _executarAcao([acao = acoes.calcular_dimensao_amostra, pasta, pedido = *pedido] { return acao(pasta, pedido); });
}

void Ui::_clicarGerarAmostra() {
  const std::optional<PedidoAmostragem> pedido = _obterParametrosAmostragem();
  if (!pedido) return;
  _espreitarReforco(*pedido, [this, pedido = *pedido](std::size_t reforco) mutable {
    if (reforco > 0) {
      const QString texto =
          QStringLiteral("Com os parâmetros atuais, o período já amostrado fora do intervalo desta corrida precisa de "
                         "mais %1 elemento(s) para atingir o novo alvo.\n\nA amostra deste período (dentro do intervalo "
                         "indicado) vai ser gerada de qualquer forma.\n\nDesenhar também os elementos de reforço fora "
                         "do intervalo?")
              .arg(reforco);
      pedido.aplicar_reforco = _perguntarSeContinua(QStringLiteral("Amostragem"), texto, QMessageBox::Question);
    }
    // No seed goes from here: the draw derives its own and prints it.
    const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
    _executarAcao([acao = acoes.gerar_amostra, pasta, pedido] { return acao(pasta, pedido); });
  });
}

void Ui::_espreitarReforco(const PedidoAmostragem& pedido, std::function<void(std::size_t)> depois) {
  Q_ASSERT(!thread);
  // The peek reads the whole sheet: on the worker, so the window keeps painting. Nothing can be
  // started meanwhile, and the panel is frozen so the draw runs with what it shows.
  _desabilitarTudo();
  groupBoxAmostragem->setEnabled(false);
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  thread = new ThreadAcao(
      [espreitar = acoes.reforco_amostragem_disponivel, pasta, pedido] {
        ResultadoAcao resultado;
        resultado.valor = espreitar(pasta, pedido);
        return resultado;
      },
      this);
  // Its printed lines are connected to nothing: the sizing it runs is not what the auditor asked.
  connect(
      thread, &ThreadAcao::concluido, this,
      [this, depois = std::move(depois)](ResultadoPartilhado resultado, std::exception_ptr) {
        _largarThreadTerminada();
        groupBoxAmostragem->setEnabled(true);
        _reabilitarTudo();
        const auto* reforco = resultado ? std::any_cast<std::size_t>(&resultado->valor) : nullptr;
        depois(reforco ? *reforco : 0);
      },
      Qt::QueuedConnection);
  thread->start();
}

}  // namespace corvalis
