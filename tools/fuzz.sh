#!/usr/bin/env bash
# Fuzzes the portable code natively: builds fuzz/ with clang and libFuzzer
# (address and undefined-behaviour sanitizers) in build/fuzz, checks that the
# same code builds warning-free with gcc (build/fuzz-gcc) and replays the
# seeds and regression cases there, then runs every input kind for SECONDS
# (default 60) and prints one line per kind: execs, execs/s, corpus size,
# crashes. Exit code 1 when any kind crashed or broke an invariant (the
# inputs stay in build/fuzz/crashes/), 2 when the build failed.
#   tools/fuzz.sh [SECONDS]
# FUZZ_JOBS=n runs n kinds at a time (default: all at once). FUZZ_COVERAGE=1
# afterwards replays the corpora in a coverage build (build/fuzz-cov) and
# prints llvm-cov's line coverage of the fuzzed sources.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
kinds=(ini script plan cmdline path names regentry initext lint)

# clang with libFuzzer and the sanitizer run-times, llvm-profdata and
# llvm-cov, gcc and cmake (Debian packages), installed when missing.
need=()
for p in clang-14 libclang-rt-14-dev llvm-14 g++ cmake make; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "installing: ${need[*]}"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${need[@]}" || exit 2
fi

build=$root/build/fuzz
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
cmake --build "$build" -j"$(nproc)" >/dev/null || { cmake --build "$build" 2>&1 | tail -n 30; exit 2; }
cmake -S fuzz -B build/fuzz-gcc -DCMAKE_CXX_COMPILER=g++ -DDRV_FUZZ_LIBFUZZER=OFF >/dev/null || exit 2
cmake --build build/fuzz-gcc -j"$(nproc)" >/dev/null || { cmake --build build/fuzz-gcc 2>&1 | tail -n 30; exit 2; }

# The seeds and dictionary of each kind.
seeds_of() {
  case $1 in
    ini|script|lint) echo fuzz/corpus/scripts ;;
    plan) echo fuzz/corpus/plan fuzz/corpus/scripts ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
  [ -d "tests/fuzzcases/cases/$1" ] && echo "tests/fuzzcases/cases/$1"
}
dict_of() {
  case $1 in
    ini|script|plan|initext|lint) echo fuzz/dict/script.dict ;;
    cmdline) echo fuzz/dict/cmdline.dict ;;
    regentry) echo fuzz/dict/regentry.dict ;;
    *) echo fuzz/dict/path.dict ;;
  esac
}

# The gcc build replays every seed and regression case.
for kind in "${kinds[@]}"; do
  # shellcheck disable=SC2046
  build/fuzz-gcc/drvfuzz_replay "$kind" $(seeds_of "$kind") >/dev/null || { echo "fuzz: replay of $kind failed" >&2; exit 1; }
done

mkdir -p "$build/crashes" "$build/logs"
run_kind() {
  local kind=$1 corpus=$build/corpus/$1
  mkdir -p "$corpus"
  # shellcheck disable=SC2046
  "$build/fuzz_$kind" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -dict="$(dict_of "$kind")" -artifact_prefix="$build/crashes/$kind-" \
    "$corpus" $(seeds_of "$kind") >"$build/logs/$kind.log" 2>&1
}
jobs_max=${FUZZ_JOBS:-${#kinds[@]}}
for kind in "${kinds[@]}"; do
  rm -f "$build/crashes/$kind-"*
  run_kind "$kind" &
  while (($(jobs -rp | wc -l) >= jobs_max)); do wait -n; done
done
wait

failed=0
total=0
printf '%-8s %12s %10s %8s %8s\n' kind execs execs/s corpus crashes
for kind in "${kinds[@]}"; do
  log=$build/logs/$kind.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  corpus=$(find "$build/corpus/$kind" -type f | wc -l)
  crashes=$(find "$build/crashes" -name "$kind-*" -type f | wc -l)
  printf '%-8s %12s %10s %8s %8s\n' "$kind" "${execs:-?}" "${rate:-?}" "$corpus" "$crashes"
  total=$((total + ${execs:-0}))
  if ((crashes > 0)) || [ -z "$execs" ]; then
    failed=1
    grep -m 3 -E 'invariant failed|ERROR:|runtime error' "$log" | sed "s/^/  $kind: /"
  fi
done
echo "total execs: $total"

if [ "${FUZZ_COVERAGE:-0}" = 1 ]; then
  cov=$root/build/fuzz-cov
  cmake -S fuzz -B "$cov" -DCMAKE_CXX_COMPILER=clang++-14 -DDRV_FUZZ_LIBFUZZER=OFF -DDRV_FUZZ_COVERAGE=ON >/dev/null &&
    cmake --build "$cov" -j"$(nproc)" >/dev/null || exit 2
  rm -f "$cov"/*.profraw
  for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2046
    LLVM_PROFILE_FILE="$cov/$kind.profraw" "$cov/drvfuzz_replay" "$kind" "$build/corpus/$kind" $(seeds_of "$kind") >/dev/null
  done
  llvm-profdata-14 merge -sparse "$cov"/*.profraw -o "$cov/all.profdata" || exit 2
  llvm-cov-14 report "$cov/drvfuzz_replay" -instr-profile="$cov/all.profdata" \
    scripts/TextUtil.cpp scripts/Ini.cpp scripts/UninstallProfile.cpp scripts/ScriptLoader.cpp \
    scripts/RemovalPlan.cpp scripts/PlanEntry.cpp env/PathParts.cpp inventory/CommandLine.cpp removal/NameRules.cpp \
    removal/RegistryEntry.cpp removal/IniText.cpp tools/unmdump/Lint.cpp
fi
exit "$failed"
