#pragma once

#include <filesystem>

class QMainWindow;

namespace corvalis {

class Ui;

// A scripted run of the window, for tests, comparisons and pictures. With CORVALIS_ROTEIRO naming
// a text file, the window, once drawn, does that file's lines in order, each once the window is
// idle (no action running, a finished progress dialog closed with "Fechar"), then quits with
// status 0; a line that cannot be done ends the program with status 3 and the reason on standard
// error. The rest of a line after its word is its last argument:
//
//   registo LOG                 log each line ("== "), each box and each progress dialog to LOG
//   capturas PASTA              save K-durante.png and K-depois.png of the K-th progress dialog
//   carregar PERIODO CAMINHO    the slot's import button, the file chooser answering CAMINHO
//   marcar OBJETO sim|nao       check or uncheck a check box or radio button, as a click would
//   valor OBJETO TEXTO          a combo box's entry, a spin box's value or a date (AAAA-MM-DD)
//   responder BOTAO             the button to press in the next message box
//   clicar OBJETO               a button or a menu action
//
// Relative paths are taken from the folder the program started in. Without CORVALIS_ROTEIRO it
// does nothing.
void preparar_roteiro(QMainWindow* janela, Ui* ui, const std::filesystem::path& pasta_de_arranque);

}  // namespace corvalis
