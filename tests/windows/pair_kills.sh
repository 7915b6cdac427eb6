#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pair_kills.sh CONFIGURATION LINUX_CLI CLI_EXE [ROUNDS]: kills kt40518-cli.exe under Wine during
# compiles and checks that the image pair is always whole.
#
# Two variants of the configuration (as given, and with another device ID and server address) are
# compiled by the Linux CLI into the two expected pairs. Then a folder holding one variant's pair
# gets the other variant's documents, kt40518-cli.exe compiles it under Wine, and its Wine process
# is killed (SIGKILL, as a crash or a task manager ends it) after a random time between half and
# one and a half whole runs. After each kill a reader (kt40518-cli.exe dump) reads the first
# image, which completes a committed pair write first; then bank1.bin and bank2.bin must both be the
# old pair or both the new one, and no commit marker may be left. KT_KILL_SEED picks the times
# (printed, so that a failure can be run again). Exit 0 when every pair was whole.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: pair_kills.sh CONFIGURATION LINUX_CLI CLI_EXE [ROUNDS]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine-run.sh
configuration=$1
linux_cli=$2
cli_exe=$3
rounds=${4:-30}
seed=${KT_KILL_SEED:-$(($(date +%s) % 32768))}
RANDOM=$seed

z() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}
ms() { date +%s%3N; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b" "$work/live"
cp "$configuration/ParGen.xml" "$configuration/MQTT_Set_Topic.xml" "$work/a/"
cp "$configuration/MQTT_Set_Topic.xml" "$work/b/"
python3 - "$work/a/ParGen.xml" "$work/b/ParGen.xml" <<'EOF'
import sys
import xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
root = tree.getroot()
def element(name):
    node = root.find(name)
    if node is None:
        node = ET.SubElement(root, name)
    return node
device = element("DNETS_ID_DEV")
device.text = str((int(device.text or "0") + 1) % 64)
server = element("MQTT_Server_URL")
server.text = (server.text or "") + "b"
tree.write(sys.argv[2], encoding="utf-8")
EOF
for v in a b; do
  "$linux_cli" compile "$work/$v" --out "$work/expected-$v" >/dev/null
done
for f in bank1.bin bank2.bin; do
  if cmp -s "$work/expected-a/$f" "$work/expected-b/$f"; then
    echo "  pair kills: the two variants give the same $f; nothing to tell apart" >&2
    exit 1
  fi
done

# Which expected pair the live folder holds: a, b, or "mixed".
pair_on_disk() {
  local v
  for v in a b; do
    if cmp -s "$work/live/bin/bank1.bin" "$work/expected-$v/bank1.bin" &&
      cmp -s "$work/live/bin/bank2.bin" "$work/expected-$v/bank2.bin"; then
      echo "$v"
      return
    fi
  done
  echo mixed
}

# The first pair, whole; then the time of one whole run under Wine once Wine has started (the
# longest of three).
cp "$work/a/"*.xml "$work/live/"
"$wine_run" "$cli_exe" compile "$(z "$work/live")" >/dev/null 2>&1
run_ms=0
for _ in 1 2 3; do
  started=$(ms)
  "$wine_run" "$cli_exe" compile "$(z "$work/live")" >/dev/null 2>&1
  took=$(($(ms) - started))
  [ "$took" -gt "$run_ms" ] && run_ms=$took
done
[ "$(pair_on_disk)" = a ] || { echo "  pair kills: the first compile did not give the expected pair" >&2; exit 1; }

current=a
killed=0 ended=0 marked=0 old=0 new=0 mixed=0 reader_failed=0 markers_left=0
for round in $(seq 1 "$rounds"); do
  target=b
  [ "$current" = b ] && target=a
  cp "$work/$target/"*.xml "$work/live/"
  # The pair is written at the end of a run: the kills fall between half a run and a run and a half.
  delay=$((run_ms / 2 + RANDOM % (run_ms + 1)))
  "$wine_run" "$cli_exe" compile "$(z "$work/live")" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  if kill -KILL "$pid" 2>/dev/null; then
    killed=$((killed + 1))
  else
    ended=$((ended + 1))
  fi
  wait "$pid" 2>/dev/null || true
  # A kill after the commit marker and before the moves leaves the marker for the reader.
  [ -e "$work/live/bin/.pair-commit" ] && marked=$((marked + 1))
  # The reader: it completes a committed write before it reads.
  if ! "$wine_run" "$cli_exe" dump "$(z "$work/live/bin/bank1.bin")" >/dev/null 2>&1; then
    reader_failed=$((reader_failed + 1))
    echo "  round $round (kill after $delay ms): the reader failed"
  fi
  if [ -e "$work/live/bin/.pair-commit" ]; then
    markers_left=$((markers_left + 1))
    echo "  round $round (kill after $delay ms): the commit marker is left after the reader"
  fi
  case $(pair_on_disk) in
  "$current") old=$((old + 1)) ;;
  "$target")
    new=$((new + 1))
    current=$target
    ;;
  *)
    mixed=$((mixed + 1))
    echo "  round $round (kill after $delay ms): bank1.bin and bank2.bin are not one pair"
    cp -r "$work/live/bin" "$work/../kt40518-mixed-pair-$seed-$round" 2>/dev/null &&
      echo "  kept as $work/../kt40518-mixed-pair-$seed-$round"
    # Go on from a whole pair.
    "$wine_run" "$cli_exe" compile "$(z "$work/live")" >/dev/null 2>&1 || true
    current=$target
    ;;
  esac
done
echo "  pair kills: seed $seed, $rounds rounds (one run $run_ms ms): $killed killed during the run, $ended ended" \
  "before the kill, $marked left a commit marker; after the reader $old old pairs, $new new pairs, $mixed" \
  "mixed; $reader_failed reader failures, $markers_left markers left"
[ "$mixed" = 0 ] && [ "$reader_failed" = 0 ] && [ "$markers_left" = 0 ]
