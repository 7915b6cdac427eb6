#!/usr/bin/env bash
# format-check.sh [--fix]: checks the C++ files of src/, tests/, bench/ and fuzz/ against the
# repository's .clang-format (clang-format --dry-run --Werror) and lists those that differ, exit 1
# when there are any. --fix formats them in place instead. CLANG_FORMAT names another binary.
set -uo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "format-check: $format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
# The files git knows, and new ones not yet added (never the ignored build folders).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files --cached --others --exclude-standard -- src tests bench fuzz; }
else
  list() { find src tests bench fuzz -type f; }
fi
mapfile -t files < <(list | grep -E '\.(c|cc|cpp|cxx|h|hh|hpp)$' | sort -u)

if [ "${1:-}" = --fix ]; then
  [ ${#files[@]} -eq 0 ] || "$format" -i "${files[@]}"
  exit $?
fi

differ=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
  echo "format-check: ${#differ[@]} of ${#files[@]} files do not match .clang-format ($("$format" --version)):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "format them with: scripts/format-check.sh --fix (or clang-format -i FILES)" >&2
  exit 1
fi
echo "format-check: all ${#files[@]} files match .clang-format"
