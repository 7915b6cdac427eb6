#!/usr/bin/env bash
# manual_pictures_test.sh PYTHON: the manual builds from docs/manual with every picture it names, and
# its build fails, naming the picture and writing nothing, when one is missing.
set -euo pipefail
python=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" "$root/scripts/build_manual.py" "$root/docs/manual" "$work/whole"
test -f "$work/whole/index.html"
for picture in $(grep -ho '!\[[^]]*\]([^)]*)' "$root"/docs/manual/*.md | sed 's/.*(\(.*\))/\1/' | sort -u); do
  test -f "$work/whole/$picture" || { echo "FAIL: $picture not beside the built manual"; exit 1; }
done

cp -r "$root/docs/manual" "$work/src"
rm "$work/src/images/data-map.png"
if "$python" "$root/scripts/build_manual.py" "$work/src" "$work/holed" 2>"$work/err"; then
  echo "FAIL: the manual was built without images/data-map.png"; exit 1
fi
grep -q 'the picture images/data-map.png is missing' "$work/err" || { echo "FAIL: the missing picture is not named:"; cat "$work/err"; exit 1; }
test ! -e "$work/holed/index.html" || { echo "FAIL: a manual with a hole was written"; exit 1; }
echo "ok"
