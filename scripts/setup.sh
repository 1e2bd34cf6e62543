#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
# Only what is missing is installed; the package index is refreshed once, and only when needed.
set -euo pipefail

PACOTES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-translations-l10n libxml2-dev libxml2-utils libminizip-dev zlib1g-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  python3-openpyxl python3-scipy libreoffice-calc-nogui poppler-utils
  libxlsxwriter-dev curl  # benchmark peers
  clang libfuzzer-14-dev  # the fuzzing harnesses (scripts/fuzz.sh)
)

em_falta=()
for pacote in "${PACOTES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pacote" 2>/dev/null | grep -q 'install ok installed'; then
    em_falta+=("$pacote")
  fi
done

if [ ${#em_falta[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "A instalar: ${em_falta[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${em_falta[@]}"
