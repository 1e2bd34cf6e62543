#include "app/gui/captura.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "app/gui/primeiro_desenho.hpp"
#include "app/gui/ui.hpp"

namespace corvalis {

namespace {

// Long enough for Xvfb to map and paint a popup or a dialog.
constexpr int PAUSA_MS = 400;

void guardar_e_sair(QWidget* widget, const QString& ficheiro) {
  QCoreApplication::exit(widget->grab().save(ficheiro) ? 0 : 1);
}

void captar_escolha(QMainWindow* janela, const QString& ficheiro) {
  auto* dialogo = new QFileDialog(janela, Ui::TITULO_ESCOLHA_SAFT, QString(), Ui::FILTRO_ESCOLHA_SAFT);
  dialogo->show();
  QTimer::singleShot(PAUSA_MS, dialogo, [dialogo, ficheiro] { guardar_e_sair(dialogo, ficheiro); });
}

// Opens the menu, rests on its first entry (its status tip replaces the status bar's text for a
// while), closes it, and pictures the window as it is left.
void captar_depois_do_menu(QMainWindow* janela, QMenu* menu, const QString& ficheiro) {
  janela->menuBar()->setActiveAction(menu->menuAction());
  QTimer::singleShot(PAUSA_MS, janela, [janela, menu, ficheiro] {
    if (!menu->actions().isEmpty()) menu->setActiveAction(menu->actions().first());
    QTimer::singleShot(PAUSA_MS, janela, [janela, menu, ficheiro] {
      menu->hide();
      QTimer::singleShot(PAUSA_MS, janela, [janela, ficheiro] { guardar_e_sair(janela, ficheiro); });
    });
  });
}

}  // namespace

void preparar_captura(QMainWindow* janela) {
  const QString ficheiro = qEnvironmentVariable("CORVALIS_CAPTURA");
  if (ficheiro.isEmpty()) return;
  const QString nome_menu = qEnvironmentVariable("CORVALIS_CAPTURA_MENU");
  const bool escolha = qEnvironmentVariableIsSet("CORVALIS_CAPTURA_ESCOLHA");
  ao_primeiro_desenho(janela, [janela, ficheiro, nome_menu, escolha] {
    if (escolha) return captar_escolha(janela, ficheiro);
    if (QMenu* menu = nome_menu.isEmpty() ? nullptr : janela->findChild<QMenu*>(nome_menu)) {
      return captar_depois_do_menu(janela, menu, ficheiro);
    }
    guardar_e_sair(janela, ficheiro);
  });
}

}  // namespace corvalis
