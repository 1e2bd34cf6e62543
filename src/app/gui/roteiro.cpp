#include "app/gui/roteiro.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "app/gui/primeiro_desenho.hpp"
#include "app/gui/ui.hpp"
#include "app/plataforma.hpp"

namespace corvalis {

namespace {

constexpr int INTERVALO_MS = 20;
constexpr qint64 ESPERA_MAXIMA_MS = 10 * 60 * 1000;

QString sem_aceleradores(QString texto) { return texto.remove(QLatin1Char('&')); }

class Roteiro : public QObject {
 public:
  Roteiro(QMainWindow* janela, Ui* ui, QString pasta_de_arranque, QStringList linhas)
      : QObject(janela), _janela(janela), _ui(ui), _arranque(std::move(pasta_de_arranque)), _linhas(std::move(linhas)) {
    connect(ui, &Ui::dialogoAberto, this, &Roteiro::seguir);
    _relogio.setInterval(INTERVALO_MS);
    connect(&_relogio, &QTimer::timeout, this, &Roteiro::passo);
  }

  void comecar() {
    _ocupado.start();
    _relogio.start();
  }

 private:
  // One tick: a box gets its answer; otherwise, once the window is idle, the next line.
  void passo() {
    if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return responder(caixa);
    if (_linha_em_curso) return;  // its click is still on the stack, in a nested loop
    if (!livre()) {
      if (_ocupado.elapsed() > ESPERA_MAXIMA_MS) falhar(QStringLiteral("10 minutos sem a janela ficar livre"));
      return;
    }
    _ocupado.restart();
    if (_indice == _linhas.size()) {
      _relogio.stop();
      _registo.flush();
      QCoreApplication::exit(0);
      return;
    }
    const QString linha = _linhas.at(_indice++);
    _linha_em_curso = true;
    // Outside this tick, so that a box the line opens is answered by the next ticks.
    QTimer::singleShot(0, this, [this, linha] {
      fazer(linha);
      _linha_em_curso = false;
    });
  }

  // No action running and no progress dialog left open (a finished one is closed here).
  bool livre() {
    if (_ui->thread) return false;
    for (DialogoProgresso* d : _janela->findChildren<DialogoProgresso*>()) {
      if (!d->isVisible()) continue;
      if (!d->em_execucao() && d->botaoFechar()->isEnabled()) d->botaoFechar()->click();
      return false;
    }
    return true;
  }

  void fazer(const QString& linha) {
    const QString limpa = linha.trimmed();
    if (limpa.isEmpty() || limpa.startsWith(QLatin1Char('#'))) return;
    const QString palavra = limpa.section(QLatin1Char(' '), 0, 0);
    const QString resto = limpa.section(QLatin1Char(' '), 1).trimmed();
    if (palavra == QLatin1String("registo")) {
      _registo.setFileName(caminho(resto));
      if (!_registo.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        return falhar(QStringLiteral("não foi possível escrever o registo %1").arg(resto));
      }
    }
    registar(QStringLiteral("== ") + limpa);
    if (palavra == QLatin1String("registo")) return;
    if (palavra == QLatin1String("capturas")) {
      _capturas = caminho(resto);
      if (!QDir().mkpath(_capturas)) falhar(QStringLiteral("não foi possível criar a pasta %1").arg(resto));
    } else if (palavra == QLatin1String("carregar")) {
      carregar(resto.section(QLatin1Char(' '), 0, 0), resto.section(QLatin1Char(' '), 1).trimmed());
    } else if (palavra == QLatin1String("marcar")) {
      marcar(resto.section(QLatin1Char(' '), 0, 0), resto.section(QLatin1Char(' '), 1).trimmed());
    } else if (palavra == QLatin1String("valor")) {
      valor(resto.section(QLatin1Char(' '), 0, 0), resto.section(QLatin1Char(' '), 1).trimmed());
    } else if (palavra == QLatin1String("responder")) {
      _respostas.push_back(resto);
    } else if (palavra == QLatin1String("clicar")) {
      clicar(resto);
    } else {
      falhar(QStringLiteral("linha desconhecida: %1").arg(limpa));
    }
  }

  void carregar(const QString& periodo, const QString& ficheiro) {
    const std::optional<Periodo> p = periodo_do_rotulo(periodo.toStdString());
    if (!p) return falhar(QStringLiteral("período desconhecido: %1").arg(periodo));
    QToolButton* botao = _ui->*Ui::WIDGETS_IMPORTAR[static_cast<int>(*p)].botao;
    if (!botao->isEnabled()) return falhar(QStringLiteral("o botão de %1 está desativado").arg(periodo));
    if (botao->text() != QLatin1String("...")) return falhar(QStringLiteral("%1 já tem um ficheiro carregado").arg(periodo));
    _ui->_respostaEscolha = caminho(ficheiro);
    botao->click();
    _ui->_respostaEscolha.reset();
  }

  void marcar(const QString& nome, const QString& estado) {
    auto* botao = widget_ativo<QAbstractButton>(nome);
    if (!botao) return;
    if (!botao->isCheckable() || (estado != QLatin1String("sim") && estado != QLatin1String("nao"))) {
      return falhar(QStringLiteral("não se pode marcar %1 com '%2'").arg(nome, estado));
    }
    const bool desejado = estado == QLatin1String("sim");
    if (botao->isChecked() != desejado) botao->click();
    if (botao->isChecked() != desejado) falhar(QStringLiteral("%1 não ficou '%2'").arg(nome, estado));
  }

  void valor(const QString& nome, const QString& texto) {
    auto* widget = widget_ativo<QWidget>(nome);
    if (!widget) return;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      const int indice = combo->findText(texto, Qt::MatchExactly);
      if (indice < 0) return falhar(QStringLiteral("%1 não tem a entrada '%2'").arg(nome, texto));
      combo->setCurrentIndex(indice);
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
      bool ok = false;
      const int numero = texto.toInt(&ok);
      if (!ok || numero < spin->minimum() || numero > spin->maximum()) {
        return falhar(QStringLiteral("%1 não aceita '%2'").arg(nome, texto));
      }
      spin->setValue(numero);
    } else if (auto* data = qobject_cast<QDateEdit*>(widget)) {
      const QDate dia = QDate::fromString(texto, Qt::ISODate);
      if (!dia.isValid()) return falhar(QStringLiteral("%1 não aceita '%2'").arg(nome, texto));
      data->setDate(dia);
    } else {
      falhar(QStringLiteral("%1 não recebe valores").arg(nome));
    }
  }

  void clicar(const QString& nome) {
    if (auto* acao = _janela->findChild<QAction*>(nome)) {
      if (!acao_ativa(acao)) return falhar(QStringLiteral("%1 está desativado").arg(nome));
      acao->trigger();
      return;
    }
    if (auto* botao = widget_ativo<QAbstractButton>(nome)) botao->click();
  }

  // An entry counts as usable only when every menu it sits in is usable too.
  static bool acao_ativa(QAction* acao) {
    if (!acao->isEnabled()) return false;
    for (QObject* dono : acao->associatedObjects()) {
      if (auto* menu = qobject_cast<QMenu*>(dono); menu && !acao_ativa(menu->menuAction())) return false;
    }
    return true;
  }

  template <class T>
  T* widget_ativo(const QString& nome) {
    T* widget = _janela->findChild<T*>(nome);
    if (!widget) {
      falhar(QStringLiteral("não existe o objeto %1").arg(nome));
      return nullptr;
    }
    if (!widget->isEnabled()) {
      falhar(QStringLiteral("%1 está desativado").arg(nome));
      return nullptr;
    }
    return widget;
  }

  void responder(QMessageBox* caixa) {
    if (_respostas.empty()) return falhar(QStringLiteral("caixa \"%1\" sem resposta em fila").arg(caixa->windowTitle()));
    const QString resposta = _respostas.front();
    _respostas.pop_front();
    for (QAbstractButton* botao : caixa->buttons()) {
      if (sem_aceleradores(botao->text()) != resposta) continue;
      registar(QStringLiteral("caixa: %1 | %2 | %3")
                   .arg(caixa->windowTitle(), QString(caixa->text()).replace(QLatin1Char('\n'), QLatin1String("\\n")),
                        resposta));
      botao->click();
      return;
    }
    falhar(QStringLiteral("a caixa \"%1\" não tem o botão %2").arg(caixa->windowTitle(), resposta));
  }

  // The K-th progress dialog: one picture at its first line after "A iniciar..." (or at its end,
  // when it prints none) while it runs, one once it has ended, and its lines in the log.
  void seguir(DialogoProgresso* dialogo) {
    const int k = ++_dialogos;
    auto durante = std::make_shared<bool>(false);
    const auto captar_durante = [this, dialogo, k, durante] {
      if (*durante) return;
      *durante = true;
      captar(dialogo, k, QStringLiteral("durante"));
    };
    connect(dialogo, &DialogoProgresso::linhaMostrada, this, [dialogo, captar_durante] {
      if (dialogo->em_execucao()) captar_durante();
    });
    connect(dialogo, &DialogoProgresso::aConcluir, this, captar_durante);
    connect(dialogo, &DialogoProgresso::concluido, this, [this, dialogo, k] {
      registar(QStringLiteral("dialogo: ") + dialogo->windowTitle());
      for (const QString& linha : dialogo->texto().split(QLatin1Char('\n'))) registar(QStringLiteral("  ") + linha);
      captar(dialogo, k, QStringLiteral("depois"));
    });
  }

  void captar(QWidget* widget, int k, const QString& quando) {
    if (_capturas.isEmpty()) return;
    const QString ficheiro = QDir(_capturas).filePath(QStringLiteral("%1-%2.png").arg(k).arg(quando));
    if (!widget->grab().save(ficheiro)) falhar(QStringLiteral("não foi possível guardar %1").arg(ficheiro));
  }

  void registar(const QString& texto) {
    if (!_registo.isOpen()) return;
    _registo.write(texto.toUtf8());
    _registo.write("\n");
  }

  QString caminho(const QString& texto) const { return QDir(_arranque).absoluteFilePath(texto); }

  // Ends at once: a worker may still be writing, and a box may hold a nested loop.
  [[noreturn]] void falhar(const QString& razao) {
    _registo.flush();
    std::fprintf(stderr, "Corvalis (roteiro), linha %lld: %s\n", static_cast<long long>(_indice),
                 razao.toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(3);
  }

  QMainWindow* _janela;
  Ui* _ui;
  QString _arranque;
  QStringList _linhas;
  qsizetype _indice = 0;
  bool _linha_em_curso = false;
  QTimer _relogio;
  QElapsedTimer _ocupado;
  QFile _registo;
  QString _capturas;
  std::deque<QString> _respostas;
  int _dialogos = 0;
};

}  // namespace

void preparar_roteiro(QMainWindow* janela, Ui* ui, const std::filesystem::path& pasta_de_arranque) {
  const QString nome = qEnvironmentVariable("CORVALIS_ROTEIRO");
  if (nome.isEmpty()) return;
  const QString arranque = QString::fromStdString(plataforma::texto_utf8(pasta_de_arranque));
  QFile ficheiro(QDir(arranque).absoluteFilePath(nome));
  if (!ficheiro.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "Corvalis (roteiro): não foi possível ler %s\n", nome.toUtf8().constData());
    std::_Exit(3);
  }
  QStringList linhas = QString::fromUtf8(ficheiro.readAll()).split(QLatin1Char('\n'));
  auto* roteiro = new Roteiro(janela, ui, arranque, std::move(linhas));
  ao_primeiro_desenho(janela, [roteiro] { roteiro->comecar(); });
}

}  // namespace corvalis
