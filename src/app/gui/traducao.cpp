#include "app/gui/traducao.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace corvalis {

namespace {

// Where the catalogues live: Qt's own folder on Linux, "translations" beside the program where
// the Windows deployment puts them.
bool carregar(QTranslator& tradutor, const QString& nome) {
  for (const QString& pasta : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
    if (tradutor.load(nome, pasta)) return true;
  }
  return false;
}

}  // namespace

bool usar_portugues(QCoreApplication& aplicacao) {
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
  // The Brazilian catalogue covers all of Qt's base texts; the European one, installed last and so
  // asked first, gives Portugal's words ("ficheiro", not "arquivo") wherever it has them. The
  // application owns the translators: they go with it.
  bool algum = false;
  for (const QString& nome : {QStringLiteral("qtbase_pt_BR"), QStringLiteral("qt_pt_PT")}) {
    auto* tradutor = new QTranslator(&aplicacao);
    if (carregar(*tradutor, nome)) {
      QCoreApplication::installTranslator(tradutor);
      algum = true;
    } else {
      delete tradutor;
    }
  }
  return algum;
}

}  // namespace corvalis
