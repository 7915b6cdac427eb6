#!/usr/bin/env bash
# bench.sh: installs the dependencies, builds the benchmarks (Release, in build-bench) and runs
# every benchmark program, then prints each figure beside its target in one table.
#
# Environment: KT_BENCH_MIN_TIME (seconds per benchmark, default 1), KT_BENCH_REPETITIONS (default
# 3; the figures are the medians). Windows are shown on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_BENCH=ON -DKT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

bin=$PWD/$build/bin
results=$PWD/$build/bench-results
rm -rf "$results"
mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/xdg"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg

min_time=${KT_BENCH_MIN_TIME:-1}
repetitions=${KT_BENCH_REPETITIONS:-3}
bench_args=(--benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions"
  --benchmark_report_aggregates_only=true)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
failed=0
for program in kt_startup_bench kt_topics_bench kt_compile_bench; do
  echo "== $program"
  if ! "$bin/$program" "${bench_args[@]}" 2>&1 | tee "$results/$program.txt"; then
    failed=1
  fi
done

echo "== kt_memory_probe"
if ! "$bin/kt_memory_probe" 2>&1 | tee "$results/kt_memory_probe.txt"; then
  failed=1
fi

# The real program over a program folder holding both full documents, shown offscreen until it has
# settled; its editor opens only on a click, so this is the main window with the configuration active.
echo "== kt40518 (the program itself)"
folder=$work/program
mkdir -p "$folder"
"$bin/kt_memory_probe" --make-folder "$folder"
cp "$bin/kt40518" "$folder/"
"$folder/kt40518" >"$results/kt40518.txt" 2>&1 &
pid=$!
sleep 3
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if [ -n "$peak" ]; then
  mb=$(awk -v kb="$peak" 'BEGIN {printf "%.1f", kb / 1024}')
  met=$(awk -v kb="$peak" 'BEGIN {print (kb / 1024 < 150) ? "yes" : "NO"}')
  printf 'FIGURE\tPeak RSS of kt40518 after 3 s, full configuration active, editor closed\t%s MB\tunder 150 MB\t%s\n' \
    "$mb" "$met" | tee -a "$results/kt40518.txt"
else
  echo "kt40518 did not stay up" | tee -a "$results/kt40518.txt"
  failed=1
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "Figures ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $load_before before, $load_after after;"
echo "platform $QT_QPA_PLATFORM; medians of $repetitions repetitions of at least $min_time s each)"
for name in kt_startup_bench kt_topics_bench kt_compile_bench kt_memory_probe kt40518; do
  grep '^FIGURE' "$results/$name.txt" || true
done | cut -f2- |
  awk -F'\t' 'BEGIN {
      printf "%-80s  %-48s  %-13s  %s\n", "Measure", "Figure", "Target", "Met"
      printf "%-80s  %-48s  %-13s  %s\n", "-------", "------", "------", "---"
    }
    { printf "%-80s  %-48s  %-13s  %s\n", $1, $2, $3, $4 }'
exit "$failed"
