#!/usr/bin/env bash
# Saves a picture of the main window as a virtual X display (Xvfb) draws it, at its own size.
# Usage: scripts/captura_janela.sh [SAIDA.png] [PASTA_DO_COMPROMISSO]
# Defaults: docs/janela.png and the demo engagement (build/demo, made by scripts/demo.sh).
# The program saves the picture itself (QWidget::grab) once the window is first drawn, when the
# environment variable CORVALIS_CAPTURA names the file, and then ends.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
saida="$(realpath -m "${1:-$raiz/docs/janela.png}")"
compromisso="${2:-$raiz/build/demo}"

build="${CORVALIS_BUILD:-$raiz/build/release}"
. "$raiz/scripts/cache_compilacao.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALIS_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target Corvalis >/dev/null

mkdir -p "$(dirname "$saida")" "$compromisso"
CORVALIS_CAPTURA="$saida" timeout 60 \
  xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$build/bin/Corvalis" "$compromisso"
echo "Imagem da janela: $saida"
