// The controller's menus: engagements, opening and resetting working files, help and updates.
// All but the update run on the main thread and answer with a message box.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>
#include <any>
#include <stdexcept>

#include "app/erros.hpp"
#include "app/gui/ui.hpp"
#include "app/plataforma.hpp"

namespace corvalis {

namespace {

QString para_qt(std::string_view texto) { return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())); }

std::string de_qt(const QString& texto) { return texto.toStdString(); }

// What the auditor reads of a failure: the message alone.
QString mensagem_de(const std::exception& erro) { return para_qt(erro.what()); }

const QString VERIFICAR = QStringLiteral("Verificar Atualizações");
const QString INSTALAR = QStringLiteral("Instalar Atualização");

}  // namespace

const std::vector<Ui::EntradaFolha> Ui::ABRIR_ACOES = {
    {&Ui_corvalis::action01, "Planeamento"},
    {&Ui_corvalis::action02, "Análise de Risco"},
    {&Ui_corvalis::action01_2, "01"},
    {&Ui_corvalis::action02_2, "02"},
    {&Ui_corvalis::actionCr_ditos_a_Receber, "Créditos a Receber"},
    {&Ui_corvalis::actionCr_ditos_a_Receber_Confirma_es_Externas, "Créditos a Receber - Confirmações Externas"},
    {&Ui_corvalis::actionFolha_D_vidas_a_Pagar, "Dívidas a Pagar"},
    {&Ui_corvalis::actionD_vidas_a_Pagar_Confirma_es_Externas, "Dívidas a Pagar - Confirmações Externas"},
    {&Ui_corvalis::actionAtivo_Fixo_Tang_vel, "Ativos Fixos Tangíveis"},
    {&Ui_corvalis::actionAtivo_Intang_vel, "Ativos Intangíveis"},
    {&Ui_corvalis::actionANCDV, "Ativos Não Correntes Detidos para Venda"},
    {&Ui_corvalis::actionCaixa_e_DO, "Caixa e Depósitos Bancários"},
    {&Ui_corvalis::actionEstado, "Estado"},
    {&Ui_corvalis::actionGastos_a_Reconhecer, "Gastos a reconhecer"},
    {&Ui_corvalis::actionInstrumentos_Financeirso, "Instrumentos Financeiros"},
    {&Ui_corvalis::actionInvent_rios, "Inventários"},
    {&Ui_corvalis::actionInvestimentos_Financeiros, "Investimentos Financeiros"},
    {&Ui_corvalis::actionPropriedades_de_Investimento, "Propriedades de Investimento"},
    {&Ui_corvalis::actionEstado_2, "Estado"},
    {&Ui_corvalis::actionFinanciamentos_Obtidos, "Financiamentos Obtidos"},
    {&Ui_corvalis::actionImpostos_Diferidos, "Impostos diferidos"},
    {&Ui_corvalis::actionProvis_es, "Provisões"},
    {&Ui_corvalis::actionRendimentos_a_Reconhecer, "Rendimentos a Reconhecer"},
    {&Ui_corvalis::actionCapital, "Capital"},
    {&Ui_corvalis::actionIRC, "IRC"},
    {&Ui_corvalis::actionGastos, "Gastos"},
    {&Ui_corvalis::actionResultados_Rendimentos, "Rendimentos"},
    {&Ui_corvalis::actionForm_Divulgacoes_Obrigatorias, "Form Divulgações Obrigatórias"},
};

const std::vector<Ui::EntradaFolha> Ui::LIMPAR_ACOES = {
    {&Ui_corvalis::actionTodas_as_folhas, std::nullopt},
    {&Ui_corvalis::actionAn_lise_Risco, "Análise de Risco"},
    {&Ui_corvalis::actionPlaneamento, "Planeamento"},
    {&Ui_corvalis::action01_BL_xlsx, "01"},
    {&Ui_corvalis::action02_3, "02"},
    {&Ui_corvalis::actionAtivos_Fixos_Tang_veis, "Ativos Fixos Tangíveis"},
    {&Ui_corvalis::actionAtivos_Intang_veis, "Ativos Intangíveis"},
    {&Ui_corvalis::actionAtivos_N_o_Correntes_Detidos_para_Venda, "Ativos Não Correntes Detidos para Venda"},
    {&Ui_corvalis::actionCaixa_e_Dep_sitos_Banc_rios, "Caixa e Depósitos Bancários"},
    {&Ui_corvalis::actionCapital_2, "Capital"},
    {&Ui_corvalis::actionCr_ditos_a_Receber_2, "Créditos a Receber"},
    {&Ui_corvalis::actionCr_ditos_a_Receber_Confirma_es_Externas_2, "Créditos a Receber - Confirmações Externas"},
    {&Ui_corvalis::actionGastos_a_Reconhecer_2, "Gastos a reconhecer"},
    {&Ui_corvalis::actionRendimentos_a_Reconhecer_2, "Rendimentos a Reconhecer"},
    {&Ui_corvalis::actionD_vidas_a_Pagar, "Dívidas a Pagar"},
    {&Ui_corvalis::actionD, "Dívidas a Pagar - Confirmações Externas"},
    {&Ui_corvalis::actionEstado_3, "Estado"},
    {&Ui_corvalis::actionFinanciamentos_Obtidos_2, "Financiamentos Obtidos"},
    {&Ui_corvalis::actionGastos_2, "Gastos"},
    {&Ui_corvalis::actionImpostos_Diferidos_2, "Impostos diferidos"},
    {&Ui_corvalis::actionInstrumentos_Financeiros, "Instrumentos Financeiros"},
    {&Ui_corvalis::actionInvent_rios_2, "Inventários"},
    {&Ui_corvalis::actionInvestimentos_Financeiros_2, "Investimentos Financeiros"},
    {&Ui_corvalis::actionIRC_2, "IRC"},
    {&Ui_corvalis::actionPropriedades_de_Investimento_2, "Propriedades de Investimento"},
    {&Ui_corvalis::actionProvis_es_2, "Provisões"},
    {&Ui_corvalis::actionRendimentos, "Rendimentos"},
    {&Ui_corvalis::actionForm_Divulgacoes_Obrigatorias_2, "Form Divulgações Obrigatórias"},
};

void Ui::_verificarChavesDosMenus(const std::vector<EntradaFolha>& tabela) {
  for (const EntradaFolha& entrada : tabela) {
    if (!entrada.chave) continue;
    const bool conhecida = std::any_of(FOLHAS_TESTE.begin(), FOLHAS_TESTE.end(),
                                       [&](const auto& par) { return par.first == *entrada.chave; });
    if (!conhecida) {
      std::string mensagem = "Entrada de menu com uma folha desconhecida: '";
      mensagem.append(*entrada.chave).append("'.");
      throw std::logic_error(mensagem);
    }
  }
}

void Ui::_ligarMenus() {
  _verificarChavesDosMenus(ABRIR_ACOES);
  _verificarChavesDosMenus(LIMPAR_ACOES);
  // "Abrir"
  for (const EntradaFolha& e : ABRIR_ACOES) {
    const std::string chave(*e.chave);
    connect(this->*e.entrada, &QAction::triggered, this,
            [this, chave] { acoes.abrir_ficheiro(plataforma::texto_utf8(pasta_trabalho), chave); });
  }
  connect(actionCompromisso_no_Explorador, &QAction::triggered, this,
          [this] { abrir_pasta_trabalho(plataforma::texto_utf8(pasta_trabalho)); });
  connect(actionCompromisso_no_CaseWare_Working_Papers, &QAction::triggered, this, &Ui::_abrirCompromissoCaseWare);
  // "Ficheiro"
  connect(actionNovo_Compromisso, &QAction::triggered, this, &Ui::_novoCompromisso);
  connect(actionCompromisso_Diferente, &QAction::triggered, this, &Ui::_abrirCompromisso);
  connect(actionSair, &QAction::triggered, qApp, &QApplication::quit);
  // "Editar"
  for (const EntradaFolha& e : LIMPAR_ACOES) {
    const std::optional<std::string> chave = e.chave ? std::optional<std::string>(*e.chave) : std::nullopt;
    connect(this->*e.entrada, &QAction::triggered, this, [this, chave] { _limparFolha(chave); });
  }
  // "Ajuda"
  connect(actionManual, &QAction::triggered, this, [] { abrir_manual(); });
  connect(actionVerificar_Atualiza_es, &QAction::triggered, this, &Ui::_clicarAtualizacoes);
  connect(actionAcerca, &QAction::triggered, this, &Ui::_mostrarAcerca);
}

QString Ui::_escolherPasta(const QString& titulo) { return QFileDialog::getExistingDirectory(_janela, titulo); }

std::optional<QString> Ui::_pedirNomeCompromisso() {
  bool aceite = false;
  const QString nome = QInputDialog::getText(_janela, QStringLiteral("Novo Compromisso"),
                                             QStringLiteral("Nome do compromisso:"), QLineEdit::Normal, QString(), &aceite);
  if (!aceite) return std::nullopt;
  return nome;
}

void Ui::_novoCompromisso() {
  const QString pai = _escolherPasta(QStringLiteral("Escolher a pasta onde criar o compromisso"));
  if (pai.isEmpty()) return;
  const std::optional<QString> nome = _pedirNomeCompromisso();
  if (!nome || nome->trimmed().isEmpty()) return;
  std::string criada;
  try {
    criada = acoes.criar_compromisso(de_qt(pai), de_qt(nome->trimmed()));
  } catch (const std::exception& erro) {
    // The folder is not empty, the name is refused, a template is missing, or the system said no.
    _mostrarErro(mensagem_de(erro));
    return;
  }
  const std::filesystem::path pasta = plataforma::caminho_utf8(criada);
  _trocarCompromisso(pasta);
  _mostrarInformacao(QStringLiteral("Novo Compromisso"),
                     QStringLiteral("O compromisso '%1' foi criado com sucesso em:\n%2")
                         .arg(para_qt(plataforma::texto_utf8(pasta.filename())), para_qt(criada)));
}

void Ui::_abrirCompromisso() {
  const QString escolhida = _escolherPasta(QStringLiteral("Abrir Compromisso"));
  if (escolhida.isEmpty()) return;
  const std::string pasta = de_qt(escolhida);
  try {
    const ResultadoAberturaCompromisso aberto = acoes.abrir_compromisso(pasta);
    if (aberto.vazio) {
      const auto resposta = QMessageBox::question(
          _janela, QStringLiteral("Abrir Compromisso"),
          QStringLiteral("Não foram encontradas folhas de trabalho nesta pasta.\nCriar aqui um novo compromisso?"),
          QMessageBox::Yes | QMessageBox::No);
      if (resposta != QMessageBox::Yes) return;
      acoes.popular_compromisso_no_local(pasta);
    } else if (!aberto.core_criados.empty()) {
      QStringList linhas{QStringLiteral("As folhas seguintes não existiam e foram criadas a partir dos modelos:")};
      for (const std::string& nome : aberto.core_criados) linhas << QStringLiteral("  - ") + para_qt(nome);
      _mostrarInformacao(QStringLiteral("Abrir Compromisso"), linhas.join(QLatin1Char('\n')));
    }
  } catch (const std::exception& erro) {
    // A template missing or a copy refused: the window stays on the engagement it had.
    _mostrarErro(mensagem_de(erro));
    return;
  }
  _trocarCompromisso(plataforma::caminho_utf8(pasta));
}

void Ui::_abrirCompromissoCaseWare() {
  const std::optional<std::string> ficheiro = encontrar_ficheiro_caseware(plataforma::texto_utf8(pasta_trabalho));
  if (!ficheiro) {
    _mostrarErro(QStringLiteral("Não foi encontrado nenhum ficheiro de compromisso (.ac) nesta pasta."));
    return;
  }
  abrir_caminho(*ficheiro);
}

void Ui::_limparFolha(const std::optional<std::string>& chave) {
  const QString pergunta = chave ? QStringLiteral("Limpar a folha %1?").arg(para_qt(*chave))
                                 : QStringLiteral("Limpar todas as folhas?");
  const auto resposta = QMessageBox::warning(_janela, QStringLiteral("Limpar folhas"), pergunta,
                                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
  if (resposta != QMessageBox::Ok) return;
  try {
    acoes.limpar_folha(plataforma::texto_utf8(pasta_trabalho), chave);
  } catch (const std::exception& erro) {
    QMessageBox caixa(QMessageBox::Critical, QStringLiteral("Limpar Folhas"),
                      QStringLiteral("Ocorreu um erro na limpeza das folhas."), QMessageBox::Ok, _janela);
    caixa.setDetailedText(para_qt(rastreio_tecnico(erro)));
    caixa.exec();
    return;
  }
  _mostrarInformacao(QStringLiteral("Limpar Folhas"), chave ? QStringLiteral("A folha %1 foi limpa com sucesso!").arg(para_qt(*chave))
                                                            : QStringLiteral("As folhas foram todas limpas com sucesso!"));
  _atualizarEstadoBotoes();
}

void Ui::_mostrarAcerca() {
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  QStringList linhas;
  for (const auto& [rotulo, valor] : acerca(pasta.empty() ? std::nullopt : std::optional<std::string>(pasta))) {
    linhas << para_qt(rotulo) + QStringLiteral(": ") + para_qt(valor);
  }
  _mostrarInformacao(QStringLiteral("Acerca"), linhas.join(QLatin1Char('\n')));
}

void Ui::_clicarAtualizacoes() {
  // The entry's label already said "Instalar Atualização": no question.
  if (_atualizacao_disponivel) {
    _instalarAtualizacao();
  } else {
    _verificarAtualizacoes(false);
  }
}

void Ui::_verificarAtualizacoes(bool silenciosa) {
  if (thread_verificacao) return;
  thread_verificacao = new ThreadVerificacao(acoes.verificar_atualizacoes, this);
  connect(
      thread_verificacao, &ThreadVerificacao::concluido, this,
      [this, silenciosa](ResultadoPartilhado resultado, std::exception_ptr erro) {
        _verificacaoConcluida(std::move(resultado), erro, silenciosa);
      },
      Qt::QueuedConnection);
  thread_verificacao->start();
}

void Ui::_verificacaoConcluida(ResultadoPartilhado resultado, std::exception_ptr erro, bool silenciosa) {
  // The signal leaves the worker before its run ends.
  thread_verificacao->wait();
  thread_verificacao->deleteLater();
  thread_verificacao = nullptr;
  if (erro || !resultado) {
    if (!silenciosa) {
      QString mensagem;
      try {
        std::rethrow_exception(erro);
      } catch (const std::exception& e) {
        mensagem = mensagem_de(e);
      } catch (...) {
        mensagem = para_qt(rastreio_tecnico(std::current_exception()));
      }
      _mostrarErro(QStringLiteral("Não foi possível verificar as atualizações: ") + mensagem);
    }
    return;
  }
  const auto* info = std::any_cast<InfoAtualizacao>(&resultado->valor);
  if (!info) {
    _atualizacao_disponivel.reset();
    actionVerificar_Atualiza_es->setText(VERIFICAR);
    _atualizarBarraEstado();
    if (silenciosa) return;
    QStringList avisos;
    for (const std::string& aviso : resultado->avisos) avisos << para_qt(aviso);
    _mostrarInformacao(QStringLiteral("Atualizações"),
                       avisos.isEmpty() ? QStringLiteral("Já está a utilizar a versão mais recente (%1).").arg(para_qt(VERSAO))
                                        : avisos.join(QLatin1Char('\n')));
    return;
  }
  _atualizacao_disponivel = *info;
  actionVerificar_Atualiza_es->setText(INSTALAR);
  _atualizarBarraEstado();
  if (silenciosa) return;
  QStringList linhas{QStringLiteral("Está disponível a versão %1.").arg(para_qt(info->versao))};
  if (!info->data.empty()) linhas << QStringLiteral("Publicada a %1.").arg(para_qt(info->data));
  if (!info->notas.empty()) linhas << para_qt(info->notas);
  linhas << QStringLiteral("Clique em \"Instalar Atualização\" no menu Ajuda para a instalar.");
  _mostrarInformacao(QStringLiteral("Atualizações"), linhas.join(QLatin1Char('\n')));
}

void Ui::_instalarAtualizacao() {
  if (!_atualizacao_disponivel) return;
  const InfoAtualizacao info = *_atualizacao_disponivel;
  const std::string pasta = plataforma::texto_utf8(pasta_trabalho);
  const std::optional<std::string> reabrir = pasta.empty() ? std::nullopt : std::optional<std::string>(pasta);
  auto instalar = acoes.instalar_atualizacao;
  _executarAcao([instalar, info, reabrir] { return instalar(info, reabrir); },
                [this](const ResultadoAcao&) { _atualizacaoLancada(); });
}

void Ui::_atualizacaoLancada() { QApplication::quit(); }

}  // namespace corvalis
