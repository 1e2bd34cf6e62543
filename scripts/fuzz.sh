#!/usr/bin/env bash
# Builds every libFuzzer harness of fuzz/ with clang and runs each for SECONDS (default 60).
# Seeds: fuzz/corpus/<harness>/ (kept in the repository) plus, read only, the test fixtures and the
# reference samples ($CORVALIS_REFERENCIA, default ../shared/reference beside the clone). What a run
# finds goes to build/fuzz/corpus/<harness>/ (never the kept corpus); crashers to
# build/fuzz/crashes/<harness>/. Extra arguments: names of the harnesses to run (default: all).
# CORVALIS_FUZZ_PARALELO=N runs N harnesses at once.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
segundos="${1:-60}"
shift || true

build="${CORVALIS_BUILD_FUZZ:-$raiz/build/fuzz}"
referencia="${CORVALIS_REFERENCIA:-$raiz/../shared/reference}"
. "$raiz/scripts/cache_compilacao.sh"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVALIS_FUZZ=ON \
      -DCORVALIS_GUI=OFF -DCORVALIS_TESTS=OFF -DCORVALIS_BENCH=OFF >/dev/null
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  cmake --build "$build" --target corvalis_fuzz
  for programa in "$build"/fuzz/fuzz_*; do
    harnesses+=("$(basename "$programa" | sed 's/^fuzz_//')")
  done
else
  cmake --build "$build" --target "${harnesses[@]/#/fuzz_}"
fi

# Seeds found at run time for each harness, by file name: nothing of these is ever committed.
sementes_extra() {
  local nome="$1"
  local padroes=()
  case "$nome" in
    saft) padroes=("*.xml") ;;
    zip | workbook | sheet_reader | extrato_folha) padroes=("*.xlsx" "*.xlsm") ;;
    extrato_csv) padroes=("*.csv") ;;
    modelo)
      find "$raiz/templates" -type f -name "*.json"
      return 0
      ;;
    *) return 0 ;;
  esac
  for pasta in "$raiz/tests" "$referencia"; do
    [ -d "$pasta" ] || continue
    for padrao in "${padroes[@]}"; do
      # Small files only: libFuzzer's seeds are read whole, and big ones slow every run.
      find "$pasta" -type f -name "$padrao" -size -256k 2>/dev/null | head -n 40
    done
  done
}

# One harness: seeds, the run, and its summary line in $build/resumo_<harness>.txt.
correr() {
  local nome="$1"
  local programa="$build/fuzz/fuzz_$nome"
  local corpus="$build/corpus/$nome"
  local crashes="$build/crashes/$nome"
  local sementes="$build/sementes/$nome"
  mkdir -p "$corpus" "$crashes"
  rm -rf "$sementes"
  mkdir -p "$sementes"
  while IFS= read -r ficheiro; do
    ln -sf "$ficheiro" "$sementes/$(echo "$ficheiro" | md5sum | cut -c1-16)_$(basename "$ficheiro")"
  done < <(sementes_extra "$nome")
  # The byte scanner reads a worksheet part alone: the workbooks' sheets, taken out of them.
  if [ "$nome" = sheet_scan ]; then
    sementes_extra sheet_reader | python3 -c '
import sys, zipfile, hashlib, os
destino = sys.argv[1]
for caminho in sys.stdin.read().splitlines():
    try:
        with zipfile.ZipFile(caminho) as z:
            for n in z.namelist():
                if n.startswith("xl/worksheets/") and n.endswith(".xml"):
                    dados = z.read(n)
                    with open(os.path.join(destino, hashlib.md5(dados).hexdigest()[:16] + ".xml"), "wb") as f:
                        f.write(dados)
    except Exception:
        pass
' "$sementes"
  fi
  local registo="$build/registo_$nome.txt"
  echo "== $nome: $segundos s"
  # Fork mode: a crash, a timeout or an out-of-memory is kept and the run goes on to the end.
  # The first folder is where libFuzzer writes what it finds; the kept corpus is only read.
  local estado=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$programa" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$segundos" -artifact_prefix="$crashes/" -rss_limit_mb=2048 -timeout=20 \
    "$corpus" "$raiz/fuzz/corpus/$nome" "$sementes" >"$registo" 2>&1 || estado=$?
  local ultima execucoes cov ft achados lentos
  ultima=$(grep -E '^#[0-9]+: cov' "$registo" | tail -n 1)
  execucoes=$(echo "$ultima" | grep -oE '^#[0-9]+' | tr -d '#')
  cov=$(echo "$ultima" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+')
  ft=$(echo "$ultima" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+')
  # Crashes, leaks, timeouts and out-of-memory are findings; an input over 10 s on a loaded
  # machine is listed apart (replay it alone before calling it slow).
  achados=$(find "$crashes" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  lentos=$(find "$crashes" -type f -name 'slow-unit-*' | wc -l)
  echo "$nome: execs=${execucoes:-?} cov=${cov:-?} ft=${ft:-?} crashes=$achados slow=$lentos (exit $estado; log $registo)" \
    >"$build/resumo_$nome.txt"
  cat "$build/resumo_$nome.txt"
}

# CORVALIS_FUZZ_PARALELO harnesses run at once (default 1).
paralelo="${CORVALIS_FUZZ_PARALELO:-1}"
for nome in "${harnesses[@]}"; do
  rm -f "$build/resumo_$nome.txt"
  correr "$nome" &
  while [ "$(jobs -rp | wc -l)" -ge "$paralelo" ]; do wait -n || true; done
done
wait

echo
echo "== summary"
falhou=0
for nome in "${harnesses[@]}"; do
  if [ -f "$build/resumo_$nome.txt" ]; then
    cat "$build/resumo_$nome.txt"
    grep -q 'crashes=0 slow=[0-9]* (exit 0;' "$build/resumo_$nome.txt" || falhou=1
  else
    echo "$nome: no summary"
    falhou=1
  fi
done
exit "$falhou"
