#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on a demo engagement.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
"$raiz/scripts/setup.sh"

build="${CORVALIS_BUILD:-$raiz/build/release}"
export CCACHE_DIR="${CCACHE_DIR:-$raiz/build/ccache}"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALIS_TESTS=OFF >/dev/null
cmake --build "$build"

compromisso="${1:-$raiz/build/demo}"
"$build/bin/gerar_saft" demo "$compromisso"
