#!/usr/bin/env bash
# Builds every program. Usage: scripts/build.sh [release|test]
#   release: optimised programs in build/release
#   test:    debug build with AddressSanitizer and UndefinedBehaviorSanitizer in build/test,
#            warnings as errors
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
case "$kind" in
  release) cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null ;;
  test) cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null ;;
  *) echo "usage: scripts/build.sh [release|test]" >&2; exit 2 ;;
esac
cmake --build "build/$kind" -j"$jobs"
