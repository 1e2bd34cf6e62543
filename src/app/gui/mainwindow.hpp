#pragma once

// The main window's widget tree, `Ui_corvalis`, which uic compiles from the form mainwindow.ui.
// uic also declares `namespace Ui`, which would clash with the controller class `Ui`: that
// namespace, which nothing uses, gets another name while the generated header is read.
#define Ui Ui_formulario
#include "ui_mainwindow.h"
#undef Ui
