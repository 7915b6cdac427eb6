#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARGS...]: runs a program of the Windows build under Wine, in a private
# prefix under the cache folder of scripts/windows.sh (KT_WINEPREFIX overrides it), with the DLLs
# of the cross-built libraries and of the compiler's runtime on its search path. No Mono or Gecko
# prompt, and no menu entries written into the user's desktop.
set -euo pipefail
cache=${KT_WINDOWS_CACHE:-$HOME/.cache/kt40518-windows}
export WINEPREFIX=${KT_WINEPREFIX:-$cache/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (flock 9; [ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1 && wineserver -w; }) 9>"$WINEPREFIX.lock"
fi
z() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
WINEPATH="$(z "$cache/prefix/bin");$(z "$gcc_dir");$(z /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
exec wine "$@"
