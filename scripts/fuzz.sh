#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang 19 (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a fixed budget, as many at once
# as there are cores, from the seed corpus and the regression inputs kept in
# the repository. A harness that finds a failing input fails the run and
# leaves the input in build/libfuzzer/found/<name>/: add it to fuzz/regressions/<name>/.
# Usage: scripts/fuzz.sh [seconds per harness, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
budget=${1:-30}
# Clang 19, the newest in Debian, compiles the relay's coroutines with libstdc++ (clang 14 cannot).
cc=clang-19
cxx=clang++-19
if ! command -v "$cxx" >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     "$cxx" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "fuzz: $cxx with its libFuzzer runtime is missing (scripts/install-deps.sh installs clang-19 and libclang-rt-19-dev)" >&2
  exit 1
fi
# A build made by another compiler is made again.
grep -qs "CMAKE_CXX_COMPILER:.*=.*$cxx\$" build/libfuzzer/CMakeCache.txt || rm -rf build/libfuzzer
cmake -S fuzz -B build/libfuzzer -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build build/libfuzzer -j"$(nproc)" >/dev/null

# Reports name the lines of a fault when a symbolizer is at hand.
symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

names=()
for program in build/libfuzzer/fuzz_*; do [ -x "$program" ] && [ -f "$program" ] && names+=("${program#build/libfuzzer/fuzz_}"); done
rm -rf build/libfuzzer/work build/libfuzzer/found build/libfuzzer/logs
mkdir -p build/libfuzzer/logs

run() {
  local name=$1
  mkdir -p "build/libfuzzer/work/$name" "build/libfuzzer/found/$name"
  local sources=("fuzz/corpus/$name")
  [ -d "fuzz/regressions/$name" ] && sources+=("fuzz/regressions/$name")
  "build/libfuzzer/fuzz_$name" -max_total_time="$budget" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/libfuzzer/found/$name/" "build/libfuzzer/work/$name" "${sources[@]}" \
    >"build/libfuzzer/logs/$name.log" 2>&1
}

pids=()
for name in "${names[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  run "$name" &
  pids+=("$!")
done
failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/libfuzzer/logs/$name.log" | tail -1)
  if ((status != 0)); then
    failed=1
    echo "fuzz $name: FAILED (status $status, ${runs:-?} runs); input in build/libfuzzer/found/$name/"
    grep -m5 -E "ERROR|property failed|SUMMARY" "build/libfuzzer/logs/$name.log" || true
  else
    echo "fuzz $name: ${runs:-?} runs, nothing found"
  fi
done
exit "$failed"
