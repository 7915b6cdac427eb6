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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_BENCH=ON -DKT_TESTS=OFF -DKT_WERROR=ON >/dev/null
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
for program in kt_startup_bench kt_topics_bench kt_check_bench kt_compile_bench kt_xml_check_bench kt_variants_bench \
  kt_fleet_bench kt_report_bench; do
  echo "== $program"
  if ! "$bin/$program" "${bench_args[@]}" 2>&1 | tee "$results/$program.txt"; then
    failed=1
  fi
done

# The same start-up counted in instructions (valgrind's callgrind), which a busy machine does not
# disturb: one process showing the main window over a fresh folder, one showing a bare window of
# the same size, each from its start to its first paint.
echo "== start-up instructions (callgrind)"
if command -v valgrind >/dev/null; then
  size=$(grep -o 'window size [0-9]*x[0-9]*' "$results/kt_startup_bench.txt" | cut -d' ' -f3)
  declare -A instructions
  for which in bare main; do
    mkdir -p "$work/cg-$which"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg-$which.out" \
      "$bin/kt_startup_bench" "--first-paint=$which" "$work/cg-$which" "${size:-720x346}" \
      >/dev/null 2>"$work/cg-$which.err" || true
    instructions[$which]=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg-$which.err")
  done
  if [ -n "${instructions[bare]}" ] && [ -n "${instructions[main]}" ]; then
    awk -v b="${instructions[bare]}" -v m="${instructions[main]}" 'BEGIN {
        printf "FIGURE\tStart-up instructions from process start to first paint, main / bare\t%.2fx (%.1fM / %.1fM)\twithin 3x\t%s\n",
          m / b, m / 1e6, b / 1e6, (m <= 3 * b) ? "yes" : "NO" }' | tee "$results/callgrind.txt"
  else
    echo "callgrind gave no count" | tee "$results/callgrind.txt"
    failed=1
  fi
else
  echo "valgrind is not installed: no instruction count" | tee "$results/callgrind.txt"
fi

# The whole compile process of the maximal configuration against a process that only parses the
# same two files with pugixml, in instructions from process start to exit.
echo "== compile instructions (callgrind)"
if command -v valgrind >/dev/null; then
  conf=$work/maximal
  mkdir -p "$conf"
  "$bin/kt_compile_bench" --make-configuration "$conf"
  valgrind --tool=callgrind --callgrind-out-file="$work/cg-compile.out" \
    "$bin/kt40518-cli" compile "$conf" --out "$work/maximal-out" >/dev/null 2>"$work/cg-compile.err" || true
  valgrind --tool=callgrind --callgrind-out-file="$work/cg-parse.out" \
    "$bin/kt_parse_process" "$conf/ParGen.xml" "$conf/MQTT_Set_Topic.xml" >/dev/null 2>"$work/cg-parse.err" || true
  compile_count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg-compile.err")
  parse_count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg-parse.err")
  if [ -n "$compile_count" ] && [ -n "$parse_count" ] && [ -s "$work/maximal-out/bank2.bin" ]; then
    awk -v c="$compile_count" -v p="$parse_count" 'BEGIN {
        printf "FIGURE\tWhole process instructions, kt40518-cli compile (maximal) / pugixml parse of both files\t%.2fx (%.1fM / %.1fM)\twithin 3x\t%s\n",
          c / p, c / 1e6, p / 1e6, (c <= 3 * p) ? "yes" : "NO" }' | tee "$results/callgrind-compile.txt"
  else
    echo "callgrind gave no count for the compile" | tee "$results/callgrind-compile.txt"
    failed=1
  fi
else
  echo "valgrind is not installed: no instruction count" | tee "$results/callgrind-compile.txt"
fi

echo "== kt_memory_probe"
if ! "$bin/kt_memory_probe" 2>&1 | tee "$results/kt_memory_probe.txt"; then
  failed=1
fi

# The real program over a program folder holding both full documents, on a virtual X display and
# driven by keys as a person would: its peak resident set once the main window has settled, then
# after the topic editor was opened (Tab to step 3, Space) and has loaded the full document.
echo "== kt40518 (the program itself, Xvfb)"
folder=$work/program
"$bin/kt_memory_probe" --make-folder "$folder"
cp "$bin/kt40518" "$folder/"
cat >"$work/drive.sh" <<'DRIVE'
set -u
folder=$1
export QT_QPA_PLATFORM=xcb
"$folder/kt40518" & app=$!
peak() { awk '/^VmHWM:/ {printf "%.1f", $2 / 1024}' "/proc/$app/status"; }
main=$(timeout 10 xdotool search --sync --onlyvisible --pid "$app" --name '^Velmor' | head -1)
if [ -z "$main" ]; then echo "the main window did not appear"; kill "$app"; exit 1; fi
xdotool windowfocus --sync "$main"
sleep 2
before=$(peak)
xdotool key Tab Tab Tab space
editor=
for _ in $(seq 100); do
  editor=$(xdotool search --onlyvisible --pid "$app" --name '.' | grep -vx "$main" | head -1)
  [ -n "$editor" ] && break
  sleep 0.1
done
if [ -z "$editor" ]; then echo "the topic editor did not open"; kill "$app"; exit 1; fi
sleep 2
after=$(peak)
echo "topic editor window: $(xdotool getwindowname "$editor")"
kill "$app"
wait "$app" 2>/dev/null
met=$(awk -v mb="$after" 'BEGIN {print (mb < 150) ? "yes" : "NO"}')
printf 'FIGURE\tPeak RSS of kt40518 (Xvfb), full topic document open in the editor\t%s MB (before opening the editor %s MB)\tunder 150 MB\t%s\n' \
  "$after" "$before" "$met"
DRIVE
if ! QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s "-screen 0 1280x900x24" bash "$work/drive.sh" "$folder" 2>&1 |
  tee "$results/kt40518.txt"; then
  failed=1
fi

# The start-up race: the configurator itself over the same program folder against a bare Qt
# Widgets window of the main window's size, started in turn (15 each, after one of each not
# counted) on one private Xvfb, each from its process start to the server mapping its window.
echo "== start-up race (Xvfb)"
if [ -x "$bin/kt_startup_race" ]; then
  race=$work/race
  "$bin/kt_memory_probe" --make-folder "$race"
  cp "$bin/kt40518" "$race/"
  size=$(grep -o 'window size [0-9]*x[0-9]*' "$results/kt_startup_bench.txt" | cut -d' ' -f3)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/race-display" >/dev/null 2>&1 &
  race_xvfb=$!
  for _ in $(seq 300); do [ -s "$work/race-display" ] && break; sleep 0.1; done
  if [ -s "$work/race-display" ]; then
    if ! DISPLAY=:$(tr -d '[:space:]' <"$work/race-display") QT_QPA_PLATFORM=xcb \
      "$bin/kt_startup_race" 15 configurator bare "$race/kt40518" -- "$bin/kt_bare_window" "${size:-720x346}" 2>&1 |
      tee "$results/race.txt"; then
      failed=1
    fi
  else
    echo "Xvfb did not start" | tee "$results/race.txt"
    failed=1
  fi
  kill "$race_xvfb" 2>/dev/null || true
  wait "$race_xvfb" 2>/dev/null || true
else
  echo "kt_startup_race was not built (no xcb headers): no race" | tee "$results/race.txt"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "Figures ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $load_before before, $load_after after;"
echo "windows offscreen, the program itself on Xvfb; medians of $repetitions repetitions of at least $min_time s each)"
for name in kt_startup_bench callgrind race kt_topics_bench kt_check_bench kt_compile_bench callgrind-compile kt_xml_check_bench kt_variants_bench \
  kt_fleet_bench kt_report_bench kt_memory_probe kt40518; do
  grep '^FIGURE' "$results/$name.txt" || true
done | cut -f2- |
  awk -F'\t' 'BEGIN {
      printf "%-80s  %-48s  %-13s  %s\n", "Measure", "Figure", "Target", "Met"
      printf "%-80s  %-48s  %-13s  %s\n", "-------", "------", "------", "---"
    }
    { printf "%-80s  %-48s  %-13s  %s\n", $1, $2, $3, $4 }'
exit "$failed"
