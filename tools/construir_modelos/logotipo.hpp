#pragma once

// The firm's logo, drawn in code so that no binary image is kept as a source: a navy tile with
// a white open ring and a gold dot, as PNG bytes and as a Windows icon wrapping them.

#include <string>

// The logo as a PNG image of `lado` × `lado` pixels (RGBA).
std::string logotipo_png(int lado);

// A .ico file holding the logo at 256, 48, 32 and 16 pixels, each as an embedded PNG.
std::string logotipo_ico();
