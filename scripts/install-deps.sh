#!/usr/bin/env bash
# Installs the Debian packages (and npm packages of the test clients) the project needs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config libasio-dev nlohmann-json3-dev libgtest-dev libgmock-dev
          libicu-dev libssl-dev libpng-dev libdeflate-dev libfreetype-dev fonts-dejavu-core
          libtesseract-dev tesseract-ocr-eng libplist-dev python3
          clang-19 libclang-rt-19-dev)  # clang and its libFuzzer runtime: scripts/fuzz.sh
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian (with its own npm); take Debian's only when there is none.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node clients used by tests and the demo (the MCP SDK client).
for dir in tests/*/; do
  if [ -f "$dir/package.json" ] && [ ! -d "$dir/node_modules" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error </dev/null)
  fi
done
