#pragma once

#include <functional>

class QWidget;

namespace corvalis {

// Calls `acao` once, on the main thread, right after the first paint of `janela` has finished
// (used to save a picture of the window and to time the start-up).
void ao_primeiro_desenho(QWidget* janela, std::function<void()> acao);

}  // namespace corvalis
