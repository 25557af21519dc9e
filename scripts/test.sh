#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh test
# Every include is of a header whose target the includer links.
python3 scripts/check-includes.py build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j"$(nproc)" --timeout 600
# Every decoder under its fuzzer for a short, fixed budget (about two minutes in all).
scripts/fuzz.sh 30
