#!/usr/bin/env bash
# Builds every libFuzzer harness of fuzz/ with clang and runs each for SECONDS (default 60).
# Seeds: fuzz/corpus/<harness>/ (kept in the repository) plus, read only, the test fixtures and the
# reference samples ($CORVALIS_REFERENCIA, default ../shared/reference beside the clone). What a run
# finds goes to build/fuzz/corpus/<harness>/ (never the kept corpus); crashers to
# build/fuzz/crashes/<harness>/. Extra arguments: names of the harnesses to run (default: all).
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

resumo=()
falhou=0
for nome in "${harnesses[@]}"; do
  programa="$build/fuzz/fuzz_$nome"
  corpus="$build/corpus/$nome"
  crashes="$build/crashes/$nome"
  sementes="$build/sementes/$nome"
  mkdir -p "$corpus" "$crashes"
  rm -rf "$sementes"
  mkdir -p "$sementes"
  while IFS= read -r ficheiro; do
    ln -sf "$ficheiro" "$sementes/$(echo "$ficheiro" | md5sum | cut -c1-16)_$(basename "$ficheiro")"
  done < <(sementes_extra "$nome")
  registo="$build/registo_$nome.txt"
  echo "== $nome: $segundos s"
  # The first folder is where libFuzzer writes what it finds; the kept corpus is only read.
  set +e
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$programa" -max_total_time="$segundos" -artifact_prefix="$crashes/" -print_final_stats=1 \
    -rss_limit_mb=2048 -timeout=20 "$corpus" "$raiz/fuzz/corpus/$nome" "$sementes" >"$registo" 2>&1
  estado=$?
  set -e
  execucoes=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$registo" | grep -o '[0-9]*$' || echo "?")
  ultima=$(grep -E '^#[0-9]+' "$registo" | tail -n 1)
  cov=$(echo "$ultima" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo "?")
  ft=$(echo "$ultima" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || echo "?")
  achados=$(find "$crashes" -type f | wc -l)
  if [ "$estado" -ne 0 ] || [ "$achados" -ne 0 ]; then falhou=1; fi
  linha="$nome: execs=${execucoes:-?} cov=${cov:-?} ft=${ft:-?} crashes=$achados (exit $estado; log $registo)"
  echo "$linha"
  resumo+=("$linha")
done

echo
echo "== summary"
printf '%s\n' "${resumo[@]}"
exit "$falhou"
