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
# Wine's own fonts (Debian's fonts-wine) in the prefix, where Wine finds them: without Tahoma the
# system font falls to a DejaVu math face whose metrics leave the text of line edits unpainted.
if [ -d /usr/share/wine/fonts ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf" ]; then
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
z() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
# Wine does not hand a program the caller's QT_ variables (it takes them for a Linux Qt's) unless
# they come as WINEQT_...: QT_QPA_PLATFORM=offscreen and the like reach the Windows Qt this way.
while IFS= read -r name; do
  export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_' || true)
# Qt's offscreen platform on Windows reads fonts only from one folder: DejaVu Sans, the face the
# Linux tests get from fontconfig (without it every letter is a box as wide as the font is high).
# QT_QPA_FONTDIR set but empty leaves the choice to the program.
if [ -z "${QT_QPA_FONTDIR+set}" ] && [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]; then
  fonts=$cache/offscreen-fonts
  if [ ! -f "$fonts/DejaVuSans.ttf" ]; then
    mkdir -p "$fonts"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold*.ttf \
      /usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf "$fonts/" 2>/dev/null || true
  fi
  export WINEQT_QPA_FONTDIR
  WINEQT_QPA_FONTDIR=$(z "$fonts")
fi
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
WINEPATH="$(z "$cache/prefix/bin");$(z "$gcc_dir");$(z /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
exec wine "$@"
