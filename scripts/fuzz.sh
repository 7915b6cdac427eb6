#!/usr/bin/env bash
# fuzz.sh SECONDS: builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) into
# build-fuzz and runs each for SECONDS with -max_total_time. Seeds: the committed seeds of
# fuzz/corpus/<document>/ and fixtures of tests/data, as fuzz/CMakeLists.txt lists them per target
# (the ordinary test run replays the same seeds once each: the <target>_replay tests). The growing
# corpus, the logs and every finding (crash-*, leak-*, timeout-*, oom-*) stay under
# build-fuzz/fuzz-run/<target>/, never in the repo.
# KT_FUZZ_JOBS (default 2) targets run at once, under nice; KT_FUZZ_TARGETS picks targets.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS}
jobs=${KT_FUZZ_JOBS:-2}
build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=${CXX:-clang++} cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT_FUZZ=ON -DKT_TESTS=OFF -DKT_WERROR=ON \
    || exit 1
fi
nice -n 10 cmake --build "$build" --target kt_fuzz -j "$(nproc)" || exit 1

# target -> largest input; the whole compile dumps what it builds and its input as an image, and
# the fields of a dump grow with its size, so its inputs stay at a few documents' worth.
declare -A max_len=(
  [fuzz_compile]=8192
)
# Every target, unless KT_FUZZ_TARGETS picks some. The seeds of each are listed by the build in
# fuzz-seeds/<target>.txt (fuzz/CMakeLists.txt names them; the replay tests use the same lists).
targets=${KT_FUZZ_TARGETS:-$(cd "$build/fuzz-seeds" && ls | sed 's/\.txt$//')}

run_one() {
  local target=$1 dir=$build/fuzz-run/$1
  rm -rf "$dir/seeds"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/seeds"
  # The seeds are copied: libFuzzer may add files to every corpus folder it is given. Seeds of the
  # same name from different folders are told apart by a number.
  local n=0 seed
  while IFS= read -r seed; do
    [ -n "$seed" ] || continue
    n=$((n + 1))
    cp "$seed" "$dir/seeds/$n-$(basename "$seed")"
  done <"$build/fuzz-seeds/$target.txt"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    nice -n 10 "$build/bin/$target" "$dir/corpus" "$dir/seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="${max_len[$target]:-65536}" -dict=fuzz/kt.dict -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" >"$dir/log.txt" 2>&1
  echo $? >"$dir/exit"
}

running=0
for t in $targets; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

status=0
printf '%-24s %12s %8s %8s %s\n' target executions corpus findings exit
for t in $targets; do
  dir=$build/fuzz-run/$t
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$' | tail -1)
  findings=$(find "$dir/findings" -type f | wc -l)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  code=$(cat "$dir/exit")
  printf '%-24s %12s %8s %8s %s\n' "$t" "${execs:-?}" "$corpus" "$findings" "$code"
  find "$dir/findings" -type f -printf '    %p\n'
  if [ "$findings" -ne 0 ] || [ "$code" -ne 0 ]; then status=1; fi
done
exit $status
