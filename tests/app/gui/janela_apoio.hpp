#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

// The test program's one application object (offscreen unless told otherwise), made on first use.
QApplication& aplicacao_de_teste();

// Clicks, as soon as it opens, the button labelled `texto_botao` of the next modal message box,
// keeping its title and text in `caixa_vista` when given. Returns at once; the click happens
// inside the box's own event loop.
struct CaixaVista {
  QString titulo;
  QString texto;
  int vezes = 0;
};
void responder_proxima_caixa(const QString& texto_botao, CaixaVista* caixa_vista = nullptr);

// The widget or action named `nome` under `raiz`; fails the test when there is none.
template <typename T>
T* filho(const QObject* raiz, const char* nome) {
  T* encontrado = raiz->findChild<T*>(QString::fromLatin1(nome));
  if (!encontrado) throw std::runtime_error(std::string("não existe: ") + nome);
  return encontrado;
}
