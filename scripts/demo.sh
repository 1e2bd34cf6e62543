#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on a demo engagement.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
"$raiz/scripts/setup.sh"

build="${CORVALIS_BUILD:-$raiz/build/release}"
. "$raiz/scripts/cache_compilacao.sh"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALIS_TESTS=OFF >/dev/null
cmake --build "$build"

compromisso="${1:-$raiz/build/demo}"
"$build/bin/gerar_saft" demo "$compromisso"
# The working files from their templates; a copy already there (filled) is kept.
for modelo in "$build"/bin/*.xlsx; do
  livro="$(basename "$modelo")"
  if [ ! -e "$compromisso/$livro" ]; then
    cp "$modelo" "$compromisso/$livro"
  fi
done

# The main job, headless first, as the window runs it: the ledgers (command 2) and the trial
# balances (command 1) of the demo pair into 01_BL.xlsx, the risk analysis (3), the planning
# workbook (4) and its rubric matrix (5), the substantive tests (6) and the confirmation letters (7).
# Each prints its progress, then its warnings.
lote="$build/bin/corvalis-lote"
par=(--n "$compromisso/SAF-T 2025.xml" --n-1 "$compromisso/SAF-T 2024.xml")
for acao in extratos balancetes analise-risco planeamento testes-substantivos; do
  echo "== corvalis-lote $acao"
  "$lote" "$acao" "$compromisso" "${par[@]}"
done
for acao in riscos-rubricas; do
  echo "== corvalis-lote $acao"
  "$lote" "$acao" "$compromisso"
done
echo "== corvalis-lote confirmacoes"
"$lote" confirmacoes "$compromisso" "${par[@]}" --atualizar
echo "Papéis de trabalho preenchidos em $compromisso"

# The window on the demo engagement. Without a display, say how to see it under Xvfb.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "A abrir o Corvalis no compromisso de demonstração: $compromisso"
  exec "$build/bin/Corvalis" "$compromisso"
fi
cat <<AVISO
Não há ecrã (DISPLAY vazio), por isso a janela não foi aberta. Para a abrir num ecrã virtual:
  xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$build/bin/Corvalis" "$compromisso"
(fica a correr sem ninguém a ver; termine com Ctrl+C). Para guardar uma imagem da janela:
  CORVALIS_BUILD="$build" "$raiz/scripts/captura_janela.sh" janela.png "$compromisso"
AVISO
