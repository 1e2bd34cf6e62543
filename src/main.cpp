// Corvalis: the entry point. Parses the command line, runs the update-apply mode or opens the
// main window on the engagement folder.

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/gui/captura.hpp"
#include "app/gui/roteiro.hpp"
#include "app/gui/ui.hpp"
#include "app/gui/traducao.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "gui.hpp"

using namespace corvalis;

namespace {

std::unique_ptr<QApplication> aplicacao_para_caixas;

void garantir_aplicacao() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char nome[] = "Corvalis";
  static char* argv[] = {nome, nullptr};
  aplicacao_para_caixas = std::make_unique<QApplication>(argc, argv);
  usar_portugues(*aplicacao_para_caixas);
}

}  // namespace

void _mostrar_erro(const std::string& mensagem) {
  std::cout << mensagem << std::endl;
  garantir_aplicacao();
  QMessageBox::critical(nullptr, QStringLiteral("Atualização"), QString::fromStdString(mensagem));
}

void _mostrar_informacao(const std::string& mensagem) {
  std::cout << mensagem << std::endl;
  garantir_aplicacao();
  QMessageBox::information(nullptr, QStringLiteral("Atualização"), QString::fromStdString(mensagem));
}

int main(int argc, char** argv) {
  // The install folder is fixed before anything changes the current folder.
  diretorio_instalacao();

  Argumentos argumentos;
  try {
    argumentos = _analisar_argumentos(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ArgumentosInvalidos& erro) {
    std::cerr << "Corvalis: " << erro.what() << std::endl;
    return 2;
  }

  if (argumentos.aplicar_atualizacao) {
    return _aplicar_atualizacao(argumentos, SaidaAtualizacao{&_mostrar_erro, &_mostrar_informacao});
  }

  // Resolved before the change of folder, so a relative argument is taken from where we started.
  const std::filesystem::path pasta_de_arranque = std::filesystem::current_path();
  const std::filesystem::path pasta_trabalho = _resolver_pasta_trabalho(argumentos.pasta);
  std::error_code erro_pasta;
  std::filesystem::current_path(pasta_trabalho, erro_pasta);
  plataforma::definir_id_aplicacao(L"corvalis");

  QApplication aplicacao(argc, argv);
  usar_portugues(aplicacao);
  if (std::filesystem::exists(plataforma::caminho_utf8(caminho_logo()))) {
    aplicacao.setWindowIcon(QIcon(QString::fromStdString(caminho_logo())));
  }

  QMainWindow janela;
  Ui ui;
  ui.setupUI(&janela, pasta_trabalho);
  ui.initialiseUi();
  preparar_captura(&janela);
  preparar_roteiro(&janela, &ui, pasta_de_arranque);
  janela.show();
  return aplicacao.exec();
}
