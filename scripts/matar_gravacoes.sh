#!/usr/bin/env bash
# Kills a filler 1 000 times (or $1) at random moments of a save, across every save path: plain,
# ledger set aside and kept, ledger rewritten, every repair. Prints kills, spoilt files and leftovers.
#   scripts/matar_gravacoes.sh [kills] [build folder, default build/testes]
set -euo pipefail
mortes="${1:-1000}"
pasta="${2:-build/testes}"
cd "$(dirname "$0")/.."
cmake --build "$pasta" --target test_app_excel_writer_lento
CORVALIS_MORTES="$mortes" "$pasta/bin/test_app_excel_writer_lento" \
  --gtest_filter='TesteLento.MortesEmCadaCaminhoDeGuardarDeixamOLivroAntigoOuONovoESemRestos'
