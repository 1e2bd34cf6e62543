#pragma once

class QMainWindow;

namespace corvalis {

// Pictures for the documentation (scripts/captura_janela.sh), chosen by the environment. With
// CORVALIS_CAPTURA naming a PNG file, the program saves a picture once the window is drawn and
// ends: of the window; of the window after the menu named by CORVALIS_CAPTURA_MENU (an object
// name) was opened, hovered and closed; or, with CORVALIS_CAPTURA_ESCOLHA set, of the SAF-T file
// chooser. Without CORVALIS_CAPTURA it does nothing.
void preparar_captura(QMainWindow* janela);

}  // namespace corvalis
