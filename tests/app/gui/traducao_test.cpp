// Qt's own texts and the window's dates in European Portuguese, whatever the system's language.
#include "app/gui/traducao.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>

#include "app/gui/janela_apoio.hpp"

using namespace corvalis;

namespace {

TEST(Traducao, TextosDoQtEDatasEmPortugues) {
  QApplication& aplicacao = aplicacao_de_teste();  // made as the program makes it
  ASSERT_TRUE(usar_portugues(aplicacao)) << "install Debian's qt6-translations-l10n (scripts/setup.sh)";

  struct Caso {
    const char* contexto;
    const char* ingles;
    const char* portugues;
  };
  const Caso casos[] = {
      {"QPlatformTheme", "Cancel", "Cancelar"},
      {"QFileDialog", "Look in:", "Procurar em:"},
      {"QFileDialog", "File &name:", "&Nome do Ficheiro:"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(QCoreApplication::translate(caso.contexto, caso.ingles), QString::fromUtf8(caso.portugues))
        << caso.ingles;
  }

  EXPECT_EQ(QLocale().name(), QStringLiteral("pt_PT"));
  QDateEdit data(QDate(2026, 1, 1));
  EXPECT_EQ(data.text(), QStringLiteral("01/01/26")) << "Portugal's short date, not \"1 Jan 2026\"";
}

}  // namespace
