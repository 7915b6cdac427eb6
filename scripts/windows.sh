#!/usr/bin/env bash
# windows.sh [--third-party] [--test]: builds the configurator for 64-bit Windows on Debian 12 and
# packs it as an NSIS installer and a portable zip (in build-windows/packages).
# The third-party libraries (qtbase, OpenSSL, libmosquitto, pugixml, and for the tests GoogleTest
# and expat) are cross-built once from Debian's source packages into a cache outside the source
# tree (KT_WINDOWS_CACHE, by default ~/.cache/kt40518-windows) that later runs reuse.
#   --third-party  only the cached third-party stage
#   --test         also the core test programs, the byte check of the images against the Linux
#                  CLI, the installer under Wine and a start of the configurator, all under Wine
set -euo pipefail
only_third_party=0
run_tests=0
for arg in "$@"; do
  case $arg in
  --third-party) only_third_party=1 ;;
  --test) run_tests=1 ;;
  *) echo "usage: scripts/windows.sh [--third-party] [--test]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
root=$PWD
build=${KT_WINDOWS_BUILD:-$root/build-windows}
cache=${KT_WINDOWS_CACHE:-$HOME/.cache/kt40518-windows}
prefix=$cache/prefix
jobs=$(nproc)
mkdir -p "$cache/src" "$prefix"

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev nsis wine wine64 xvfb xauth zip unzip dpkg-dev perl cmake ninja-build
    qt6-base-dev qt6-base-dev-tools python3-markdown imagemagick)
  # The checks under Wine: Wine's own fonts, the fonts of the offscreen platform, a keyboard and
  # screenshots on the X display, and the Linux benchmark that writes the maximal configuration.
  # pdftotext and pdffonts read the report the Windows CLI writes.
  [ "$run_tests" = 1 ] && packages+=(fonts-wine fonts-dejavu-core xdotool python3 libbenchmark-dev poppler-utils)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # Source packages come through a deb-src entry beside the system's own deb entry.
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      sed 's/^Types: deb$/Types: deb-src/' "$f" | $SUDO tee "${f%.sources}-src.sources" >/dev/null
    done
    missing+=(dpkg-dev)
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Unpacks Debian's source package NAME into $cache/src/NAME (once) and prints its folder.
source_of() {
  local name=$1 dir=$cache/src/$1
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    # A mirror may hold a security update's upstream tarball without its .dsc: then the upstream
    # source is unpacked as it is (Debian's patches do not touch the cross build).
    (cd "$dir" && apt-get source -qq "$name" >"$dir/apt-get.log" 2>&1) ||
      (cd "$dir" && for t in ./*.orig.tar.*; do
        case $t in *.asc) ;; *) [ -f "$t" ] && tar -xf "$t" ;; esac
      done)
    find "$dir" -mindepth 1 -maxdepth 1 -type d | grep -q . ||
      { echo "windows.sh: no source of $name (see $dir/apt-get.log)" >&2; return 1; }
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | sort -V | tail -1
}

build_qt() {
  [ -f "$prefix/.qtbase-done" ] && return 0
  local src build=$cache/build-qtbase
  src=$(source_of qt6-base) || return 1
  # A build folder that was configured before is built on (an interrupted first build resumes).
  if [ ! -f "$build/build.ninja" ]; then
    rm -rf "$build" && mkdir -p "$build"
    (cd "$build" && "$src/configure" -prefix "$prefix" -release -shared -nomake examples -nomake tests \
    -no-opengl -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -no-dbus -no-icu \
    -schannel -no-openssl -no-sql-sqlite -qt-host-path /usr -- \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DFEATURE_sql=OFF \
    -DFEATURE_tabletevent=OFF)
  fi
  cmake --build "$build" --parallel "$jobs"
  cmake --install "$build"
  touch "$prefix/.qtbase-done"
}

build_openssl() {
  [ -f "$prefix/.openssl-done" ] && return 0
  local src build=$cache/build-openssl
  src=$(source_of openssl) || return 1
  # A configured build folder is built on (an interrupted build resumes).
  if [ ! -f "$build/Makefile" ]; then
    rm -rf "$build" && cp -a "$src" "$build"
    (cd "$build" && ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefix" \
      --libdir=lib shared no-tests no-engine no-module >/dev/null)
  fi
  # The libraries only: the openssl program is not needed.
  (cd "$build" && make -j"$jobs" build_libs >/dev/null && make install_dev >/dev/null)
  touch "$prefix/.openssl-done"
}

build_mosquitto() {
  [ -f "$prefix/.mosquitto-done" ] && return 0
  local src build=$cache/build-mosquitto
  src=$(source_of mosquitto) || return 1
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKT_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DOPENSSL_ROOT_DIR="$prefix" -DWITH_BROKER=OFF -DWITH_APPS=OFF \
    -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF -DWITH_CJSON=OFF -DWITH_TLS=ON \
    -DWITH_THREADING=OFF -DWITH_STATIC_LIBRARIES=OFF -DWITH_SRV=OFF -DWITH_WEBSOCKETS=OFF >/dev/null
  cmake --build "$build" --parallel "$jobs"
  cmake --install "$build" >/dev/null
  # Its install rules leave out the import library that a program links against.
  cp "$build/lib/libmosquitto.dll.a" "$prefix/lib/"
  touch "$prefix/.mosquitto-done"
}

# pugixml and expat (the XML judge of the tests) from Debian's sources, GoogleTest from the
# sources Debian ships in /usr/src/googletest: all built as DLL-free static libraries.
build_cmake_stage() {
  local name=$1 src=$2 build=$cache/build-$1
  shift 2
  [ -f "$prefix/.$name-done" ] && return 0
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKT_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" --parallel "$jobs"
  cmake --install "$build" >/dev/null
  touch "$prefix/.$name-done"
}

build_small_libraries() {
  local src
  src=$(source_of pugixml) || return 1
  build_cmake_stage pugixml "$src" -DPUGIXML_BUILD_TESTS=OFF
  build_cmake_stage googletest /usr/src/googletest -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
  src=$(source_of expat) || return 1
  [ -f "$src/CMakeLists.txt" ] || src=$src/expat
  build_cmake_stage expat "$src" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF
}

# The cross-built programs run under Wine through scripts/wine-run.sh (a private prefix under the
# cache folder, the DLLs of the prefix and of the compiler on its search path).
wine_run() {
  "$root/scripts/wine-run.sh" "$@"
}

# A Linux folder as a Windows program names it (Wine's drive Z: is the root).
windows_path() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}

project_version() {
  sed -n 's/^project(KT40518 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

# The programs of the package, and with --test the core test programs (those that need no
# Linux-only facility: no network namespaces, no POSIX signals, no Linux package).
programs=(kt40518 kt40518-cli Ethernet_Update)
failures=()
test_programs=(storage_windows_tests storage_file_tests fleet_variants_tests compiler_tests common_tests text_tests language_file_tests state_tests
  params_tests topics_core_tests check_core_tests sheets_tests update_tests cli_tests app_core_tests
  params_window_tests topics_window_tests check_window_tests sheets_window_tests common_window_tests)

build_project() {
  local tests=OFF
  [ "$run_tests" = 1 ] && tests=ON
  # pkg-config finds libmosquitto of the prefix, never the Linux one.
  PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKT_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST -DKT_TESTS="$tests" -DKT_WERROR=ON >/dev/null
  local targets=("${programs[@]}" kt_languages kt_manual)
  # The broker commands have a program of their own where the platform hands them over. (grep reads
  # the whole list: one that stopped at the first match would end the listing with SIGPIPE, which
  # pipefail takes for "no such target".)
  if cmake --build "$build" --target help | grep '^kt40518-cli-broker:' >/dev/null; then
    programs+=(kt40518-cli-broker)
    targets+=(kt40518-cli-broker)
  fi
  cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
}

# The test programs, each on its own: one that does not build for Windows is named (and counts as
# a failed check) and the others still run.
build_tests() {
  local kept=() t
  for t in "${test_programs[@]}"; do
    if cmake --build "$build" --parallel "$jobs" --target "$t" >"$build/$t.build.log" 2>&1; then
      kept+=("$t")
    else
      echo "FAIL  $t builds for Windows (see $build/$t.build.log)"
      failures+=("$t builds")
    fi
  done
  test_programs=("${kept[@]}")
}

# Copies a Windows program or plugin's DLLs into folder, following their own imports: those of
# the prefix (Qt, OpenSSL, libmosquitto) and of the compiler's runtime. System DLLs stay out.
gcc_runtime_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
deploy_dlls() {
  local folder=$1 file=$2 dll found
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    [ -f "$folder/$dll" ] && continue
    found=
    for dir in "$prefix/bin" "$prefix/lib" "$gcc_runtime_dir" /usr/x86_64-w64-mingw32/lib; do
      if [ -f "$dir/$dll" ]; then found=$dir/$dll; break; fi
    done
    [ -n "$found" ] || continue
    cp "$found" "$folder/"
    deploy_dlls "$folder" "$folder/$dll"
  done
}

# Lays out beside the programs in folder what they need to start on Windows: the DLLs, the
# windows platform plugin and a style (and, for tests, the offscreen platform).
deploy_programs() {
  local folder=$1 with_offscreen=$2 exe plugin
  for exe in "$folder"/*.exe; do deploy_dlls "$folder" "$exe"; done
  mkdir -p "$folder/platforms" "$folder/styles"
  local plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)
  [ "$with_offscreen" = 1 ] && plugins+=(platforms/qoffscreen.dll)
  for plugin in "${plugins[@]}"; do
    cp "$prefix/plugins/$plugin" "$folder/$plugin"
    deploy_dlls "$folder" "$folder/$plugin"
  done
}

# The icon of the Start-menu entry and the programs list: the one the programs carry in their
# resources (resources/windows/kt40518.ico, made from dist/icons with ImageMagick:
# convert dist/icons/kt40518-{16,32,48,64,128,256}.png resources/windows/kt40518.ico).
make_icon() {
  cp "$root/resources/windows/kt40518.ico" "$1"
}

# The release programs and every DLL the package ships, without their symbol tables (a debugger
# gets nothing from the package either way: it carries no debug information of ours).
strip_binaries() {
  find "$1" -type f \( -name '*.exe' -o -name '*.dll' \) -print0 |
    xargs -0 x86_64-w64-mingw32-strip --strip-unneeded
}

# The size of a folder's files in KiB, as the programs list shows it.
size_kib() {
  du -sk --apparent-size "$1" | cut -f1
}

# The two packages: a folder laid out as an installed tree (bin/ with the programs,
# share/kt40518/ with the shipped languages, which is what makes the program keep its data in
# the user's folders) packed by NSIS, and a portable folder (data beside the programs) zipped.
pack() {
  local version stage=$build/stage packages=$build/packages p
  version=$(project_version)
  rm -rf "$stage" && mkdir -p "$stage/installed/bin" "$stage/installed/share/kt40518" "$packages"
  for p in "${programs[@]}"; do cp "$build/bin/$p.exe" "$stage/installed/bin/"; done
  deploy_programs "$stage/installed/bin" 0
  # The manual beside the programs, where F1 and Help look first.
  cp -r "$build/bin/manual" "$stage/installed/bin/manual"
  cp -r "$build/bin/LANGUAGE" "$stage/installed/share/kt40518/LANGUAGE"
  make_icon "$stage/installed/share/kt40518/kt40518.ico"
  cp "$root/LICENSE" "$stage/installed/share/kt40518/LICENSE.txt"
  local unstripped
  unstripped=$(size_kib "$stage/installed")
  strip_binaries "$stage/installed"
  echo "windows.sh: installed size $unstripped KiB before stripping, $(size_kib "$stage/installed") KiB after"

  local portable=$stage/KT40518-$version
  mkdir -p "$portable"
  cp -r "$stage/installed/bin/." "$portable/"
  cp -r "$build/bin/LANGUAGE" "$portable/LANGUAGE"
  cp "$root/LICENSE" "$portable/LICENSE.txt"
  rm -f "$packages/kt40518-$version-portable.zip"
  (cd "$stage" && zip -qr "$packages/kt40518-$version-portable.zip" "KT40518-$version")

  # The uninstaller removes exactly the files the installer put in place, so that nothing else in
  # the chosen folder (and none of the user's data) goes with it.
  local list=$stage/files.nsh rel
  : >"$list"
  (cd "$stage/installed" && find . -type f | sort) | while read -r rel; do
    rel=${rel#./}
    printf 'Delete "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$list"
  done
  (cd "$stage/installed" && find . -mindepth 1 -type d | sort -r) | while read -r rel; do
    rel=${rel#./}
    printf 'RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$list"
  done
  makensis -V2 -DVERSION="$version" -DSTAGE="$stage/installed" -DFILES="$list" \
    -DICON="$stage/installed/share/kt40518/kt40518.ico" -DLICENSE_FILE="$root/LICENSE" \
    -DCOPYRIGHT="$(grep -m1 '^Copyright' "$root/LICENSE")" \
    -DSIZE_KB="$(size_kib "$stage/installed")" \
    -DOUTFILE="$packages/kt40518-$version-setup.exe" "$root/packaging/windows/kt40518.nsi"
  echo "windows.sh: packages in $packages:"
  ls -l "$packages"
}

# A private X server for the programs under Wine: Qt's Windows event loop makes a hidden window
# even for offscreen runs, and a Qt error shows as a message box there.
start_display() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=:$n
      return 0
    fi
  done
  echo "windows.sh: no X display could be started" >&2
  return 1
}

stop_wine() {
  WINEPREFIX=$KT_WINEPREFIX wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}

check() {
  local what=$1
  shift
  if "$@"; then
    echo "PASS  $what"
  else
    echo "FAIL  $what"
    failures+=("$what")
  fi
}

# The test programs, each as one .exe under Wine (offscreen), from the folder of the programs.
run_test_programs() {
  deploy_programs "$build/bin" 1
  local t started
  for t in "${test_programs[@]}"; do
    started=$(date +%s)
    check "$t.exe under Wine" bash -c "cd '$build/bin' && QT_QPA_PLATFORM=offscreen \
      '$root/scripts/wine-run.sh' '$t.exe' --gtest_brief=1 >'$build/$t.wine.log' 2>&1 || \
      { tail -40 '$build/$t.wine.log'; exit 1; }"
    # How long it took and how many tests it left out on Windows (their reasons are in its log:
    # links Wine cannot make, FIFOs Windows does not have).
    echo "      $(($(date +%s) - started)) s, $(tr -d '\r' <"$build/$t.wine.log" |
      sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}\.$/\1/p' | grep . || echo 0) skipped"
  done
}

# The Linux CLI of the same sources, built beside (or taken from the Linux build folder).
linux_cli() {
  if [ ! -x "$root/build/bin/kt40518-cli" ]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DKT_TESTS=OFF >/dev/null
  fi
  cmake --build "$root/build" --parallel "$jobs" --target kt40518-cli >/dev/null
  echo "$root/build/bin/kt40518-cli"
}

# The byte check: every fixture configuration, and every parameter document of the tests and the
# fuzz corpus crossed with every topic document there, compiled by both CLIs: the same exit code,
# and on success the same two images, byte for byte.
byte_check() {
  local cli work n=0 same=0 ok_both=0 pargen topics dir
  cli=$(linux_cli)
  work=$(mktemp -d)
  for dir in "$root"/tests/data/*/; do
    [ -f "$dir/ParGen.xml" ] || continue
    n=$((n + 1))
    cp -r "$dir" "$work/conf$n"
  done
  for pargen in "$root"/tests/data/compile_*/ParGen.xml "$root"/fuzz/corpus/par_gen/*; do
    for topics in "$root"/tests/data/compile_*/MQTT_Set_Topic.xml "$root"/fuzz/corpus/topics/*; do
      n=$((n + 1))
      mkdir -p "$work/conf$n"
      cp "$pargen" "$work/conf$n/ParGen.xml"
      cp "$topics" "$work/conf$n/MQTT_Set_Topic.xml"
    done
  done
  local i linux_rc windows_rc
  for i in $(seq 1 "$n"); do
    linux_rc=0
    "$cli" compile "$work/conf$i" --out "$work/linux$i" >/dev/null 2>&1 || linux_rc=$?
    windows_rc=0
    wine_run "$build/bin/kt40518-cli.exe" compile "$(windows_path "$work/conf$i")" \
      --out "$(windows_path "$work/windows$i")" >/dev/null 2>&1 || windows_rc=$?
    if [ "$linux_rc" != "$windows_rc" ]; then
      echo "  conf$i: exit $linux_rc on Linux, $windows_rc on Windows"
      continue
    fi
    if [ "$linux_rc" = 0 ]; then
      if cmp -s "$work/linux$i/bank1.bin" "$work/windows$i/bank1.bin" &&
        cmp -s "$work/linux$i/bank2.bin" "$work/windows$i/bank2.bin"; then
        ok_both=$((ok_both + 1))
      else
        echo "  conf$i: the images differ"
        continue
      fi
    fi
    same=$((same + 1))
  done
  echo "  byte check: $same of $n configurations alike ($ok_both compiled, images byte-identical)"
  rm -rf "$work"
  [ "$same" = "$n" ] && [ "$ok_both" -gt 0 ]
}

# The subsystem each program declares (2 a Windows GUI program, 3 a console program) and its
# resources: the icon (RT_GROUP_ICON 14), the version information (RT_VERSION 16) with the product's
# name and version, and the manifest (RT_MANIFEST 24).
pe_check() {
  local version exe want subsystem types rc=0
  version=$(project_version)
  for exe in kt40518:2 Ethernet_Update:2 kt40518-cli:3 kt40518-cli-broker:3; do
    want=${exe#*:}
    exe=$build/bin/${exe%%:*}.exe
    [ -f "$exe" ] || { echo "  no $exe"; rc=1; continue; }
    subsystem=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Subsystem\s*0*\([0-9a-f]*\).*/\1/p')
    # The type entries of the resource directory's first level (three blanks after the offset).
    types=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
    echo "  $(basename "$exe"): subsystem $subsystem, resource types $types"
    [ "$subsystem" = "$want" ] || { echo "  $(basename "$exe"): subsystem $subsystem, not $want"; rc=1; }
    for type in e 10 18; do
      [[ " $types " == *" $type "* ]] || { echo "  $(basename "$exe"): no resource of type 0x$type"; rc=1; }
    done
    strings -el "$exe" | grep -x "KT40518 Configurator" >/dev/null && strings -el "$exe" | grep -x "$version" >/dev/null ||
      { echo "  $(basename "$exe"): the version information lacks the product or $version"; rc=1; }
  done
  return "$rc"
}

# The Windows CLI's PDF report of a fixture, set in a face the system has: the offscreen platform
# takes the system's Fonts folder (here the prefix's, with Wine's own faces), and pdftotext finds
# its text. QT_QPA_FONTDIR is handed over empty, so that the program's own choice is what runs.
report_font_check() {
  local dir rc=0
  dir=$(mktemp -d)
  cp -r "$root/tests/data/compile_worked_example" "$dir/Plant"
  QT_QPA_FONTDIR= wine_run "$build/bin/kt40518-cli.exe" report "$(windows_path "$dir/Plant")" \
    --pdf "$(windows_path "$dir/report.pdf")" >"$dir/report.log" 2>&1 || { cat "$dir/report.log"; rc=1; }
  if [ "$rc" = 0 ]; then
    echo "  fonts: $(pdffonts "$dir/report.pdf" 2>/dev/null | sed -n '3,$p' | awk '{print $1}' | sort -u | tr '\n' ' ')"
    # (The "fi" of "configuration" may come out as its ligature.)
    pdftotext "$dir/report.pdf" - | grep "Commissioning report of the con.*guration Plant" >/dev/null ||
      { echo "  pdftotext does not find the report's title"; rc=1; }
  fi
  rm -rf "$dir"
  return "$rc"
}

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\KT40518'

# How many programs-list entries of ours a hive holds (0 or 1), read with Wine's reg.
entries_in() {
  wine_run reg query "$1\\$uninstall_key" /v DisplayName 2>/dev/null | grep -c 'KT40518 Configurator' || true
}

# One way of installing, silently: the setup with its arguments (none: the default), where the
# programs, the shortcut and the entry must be, the install again over it (an upgrade: still one
# entry), the installed CLI compiling a configuration in the user's Documents folder, and the
# uninstaller of the entry, which removes the programs, the shortcut and the entry but never that
# configuration.
install_one_way() {
  local hive=$1 folder=$2 start_menu=$3 setup=$4 documents key
  shift 4
  documents=$(ls -d "$KT_WINEPREFIX"/drive_c/users/*/Documents 2>/dev/null | head -1)
  wine_run "$setup" /S "$@" || { echo "  the setup failed"; return 1; }
  [ -f "$folder/bin/kt40518.exe" ] && [ -f "$folder/bin/platforms/qwindows.dll" ] &&
    [ -f "$folder/share/kt40518/LANGUAGE/English.lng" ] || { echo "  not installed in $folder"; return 1; }
  [ -f "$start_menu/KT40518 Configurator.lnk" ] || { echo "  no Start-menu shortcut in $start_menu"; return 1; }
  [ ! -e "$start_menu/KT40518" ] || { echo "  a Start-menu folder"; return 1; }
  [ -f "$folder/uninstall.exe" ] || { echo "  no uninstaller"; return 1; }
  key="$hive\\$uninstall_key"
  local value
  for value in DisplayName DisplayVersion Publisher EstimatedSize URLInfoAbout DisplayIcon UninstallString; do
    wine_run reg query "$key" /v "$value" >/dev/null 2>&1 || { echo "  $key has no $value"; return 1; }
  done
  local other=HKLM
  [ "$hive" = HKLM ] && other=HKCU
  [ "$(entries_in "$other")" = 0 ] || { echo "  an entry under $other too"; return 1; }
  wine_run "$setup" /S "$@" || { echo "  the upgrade failed"; return 1; }
  WINEPREFIX=$KT_WINEPREFIX wineserver -w
  [ "$(entries_in "$hive")" = 1 ] && [ "$(entries_in "$other")" = 0 ] ||
    { echo "  after the upgrade: not exactly one entry"; return 1; }
  mkdir -p "$documents/KT40518/Mine"
  cp "$root"/tests/data/compile_worked_example/*.xml "$documents/KT40518/Mine/"
  wine_run "$folder/bin/kt40518-cli.exe" compile "$(windows_path "$documents/KT40518/Mine")" >/dev/null ||
    { echo "  the installed CLI does not compile"; return 1; }
  # The uninstaller as the programs list starts it; it goes on from a copy of itself, and the
  # prefix's server waits until it is done.
  local quiet
  quiet=$(wine_run reg query "$key" /v QuietUninstallString | tr -d '\r' |
    sed -n 's/.*REG_SZ\s*"\(.*\)"\(.*\)$/\1\2/p')
  echo "  uninstall: $quiet"
  # shellcheck disable=SC2086 # the entry's arguments after the program's path
  wine_run "${quiet%%.exe*}.exe" ${quiet#*.exe} || return 1
  WINEPREFIX=$KT_WINEPREFIX wineserver -w
  [ ! -e "$folder" ] || { echo "  left behind: $(find "$folder" | head -5)"; return 1; }
  [ ! -e "$start_menu/KT40518 Configurator.lnk" ] || { echo "  the Start-menu shortcut is left"; return 1; }
  [ "$(entries_in "$hive")" = 0 ] || { echo "  the programs-list entry is left"; return 1; }
  [ -f "$documents/KT40518/Mine/ParGen.xml" ] && [ -f "$documents/KT40518/Mine/bin/bank1.bin" ] ||
    { echo "  the user's configuration is gone"; return 1; }
  rm -rf "$documents/KT40518/Mine"
}

# Both ways, each silently into the private prefix: for the current user (the default of a silent
# install, and /CurrentUser) and for all users (/AllUsers).
installer_check() {
  local setup user
  setup=$build/packages/kt40518-$(project_version)-setup.exe
  wine_run wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX=$KT_WINEPREFIX wineserver -w
  user=$(ls -d "$KT_WINEPREFIX"/drive_c/users/*/AppData 2>/dev/null | grep -v /Public/ | head -1)
  user=${user%/AppData}
  # Wine links the prefix's Documents to the Linux home folder: the private prefix gets a folder of
  # its own instead, so that nothing of the checks lands outside it.
  if [ -L "$user/Documents" ]; then rm "$user/Documents" && mkdir "$user/Documents"; fi
  local mine="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  local common="$KT_WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  echo "  for the current user, by default:"
  install_one_way HKCU "$user/AppData/Local/Programs/KT40518" "$mine" "$setup" || return 1
  echo "  for the current user, /CurrentUser:"
  install_one_way HKCU "$user/AppData/Local/Programs/KT40518" "$mine" "$setup" /CurrentUser || return 1
  echo "  for all users, /AllUsers:"
  install_one_way HKLM "$KT_WINEPREFIX/drive_c/Program Files/KT40518" "$common" "$setup" /AllUsers
}

# The portable configurator starts on the X display with the windows platform and shows its main
# window; a screenshot of the display is kept.
smoke_check() {
  local version dir pid wid
  version=$(project_version)
  dir=$(mktemp -d)
  (cd "$dir" && unzip -q "$build/packages/kt40518-$version-portable.zip")
  (cd "$dir/KT40518-$version" && QT_QPA_PLATFORM=windows wine_run kt40518.exe >/dev/null 2>&1) &
  pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'KT40518' 2>/dev/null | head -1) || true
  import -window root "$build/kt40518-under-wine.png" 2>/dev/null || true
  WINEPREFIX=$KT_WINEPREFIX wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local made_data=0
  [ -d "$dir/KT40518-$version/PROJECTS" ] || [ -f "$dir/KT40518-$version/Tessaro.xml" ] && made_data=1
  rm -rf "$dir"
  echo "  screenshot: $build/kt40518-under-wine.png"
  [ -n "$wid" ]
}

# The configurator from the portable zip under Wine, driven from the keyboard through one compile
# and one update to 127.0.0.1 with the stand-in updater: the images equal the Linux CLI's, the job
# file names Windows paths, the history entry holds the updater's outcome (tests/windows/gui_smoke.py;
# on a failure it prints the path of a screenshot of the display).
gui_smoke_check() {
  local version dir cli rc=0
  version=$(project_version)
  cli=$(linux_cli)
  dir=$(mktemp -d)
  (cd "$dir" && unzip -q "$build/packages/kt40518-$version-portable.zip")
  python3 "$root/tests/windows/gui_smoke.py" --portable "$dir/KT40518-$version" \
    --fixture "$root/tests/data/compile_worked_example" --linux-cli "$cli" \
    --wine-run "$root/scripts/wine-run.sh" || rc=$?
  rm -rf "$dir"
  return "$rc"
}

# The main window and the parameter editor in each shipped language, shot for a person to look at
# (in build-windows/language-shots, outside the source tree).
language_shots_check() {
  local version dir rc=0
  version=$(project_version)
  dir=$(mktemp -d)
  (cd "$dir" && unzip -q "$build/packages/kt40518-$version-portable.zip")
  rm -rf "$build/language-shots"
  python3 "$root/tests/windows/language_shots.py" --portable "$dir/KT40518-$version" \
    --fixture "$root/tests/data/compile_worked_example" --wine-run "$root/scripts/wine-run.sh" \
    --out "$build/language-shots" English Italiano Deutsch || rc=$?
  rm -rf "$dir"
  return "$rc"
}

# The maximal configuration (every parameter, every topic row), written by the Linux benchmark of
# the compile into folder; without Google Benchmark, the largest test fixture instead.
maximal_configuration() {
  local folder=$1
  mkdir -p "$folder"
  if dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed'; then
    if ! cmake --build "$root/build" --target help 2>/dev/null | grep '^kt_compile_bench:' >/dev/null; then
      cmake -S "$root" -B "$root/build" -G Ninja -DKT_BENCH=ON >/dev/null
    fi
    cmake --build "$root/build" --parallel "$jobs" --target kt_compile_bench >/dev/null &&
      "$root/build/bin/kt_compile_bench" --make-configuration "$folder" && return 0
  fi
  echo "  no benchmark build: the largest fixture stands in for the maximal configuration"
  cp "$(ls -S "$root"/tests/data/compile_*/ParGen.xml | head -1)" "$folder/"
  cp "$(ls -S "$root"/tests/data/compile_*/MQTT_Set_Topic.xml | head -1)" "$folder/"
}

# kt40518-cli.exe killed at seeded random times during compiles of the maximal configuration; after
# each kill the next reader completes the pair, which must be both old or both new images
# (tests/windows/pair_kills.sh; KT_KILL_SEED repeats a run).
pair_kills_check() {
  local cli dir rc=0
  cli=$(linux_cli)
  dir=$(mktemp -d)
  maximal_configuration "$dir/maximal" || { rm -rf "$dir"; return 1; }
  bash "$root/tests/windows/pair_kills.sh" "$dir/maximal" "$cli" "$build/bin/kt40518-cli.exe" \
    "${KT_KILL_ROUNDS:-30}" || rc=$?
  rm -rf "$dir"
  return "$rc"
}

test_under_wine() {
  local started
  started=$(date +%s)
  export KT_WINEPREFIX=${KT_WINEPREFIX:-$cache/wine-test}
  rm -rf "$KT_WINEPREFIX"
  trap stop_wine EXIT
  start_display
  check "the programs' subsystems (GUI 2, CLI 3) and resources (icon, version, manifest)" pe_check
  check "kt40518-cli.exe report: a PDF whose text pdftotext finds" report_font_check
  check "installer: per-user and all-users silent installs, upgrades, uninstalls, user's data kept" installer_check
  check "kt40518-cli.exe compile gives the Linux images" byte_check
  check "kt40518.exe shows its main window" smoke_check
  check "kt40518.exe under Wine: one compile and one update to 127.0.0.1" gui_smoke_check
  check "kt40518.exe in English, Italiano and Deutsch (screenshots in $build/language-shots)" language_shots_check
  check "kt40518-cli.exe killed during compiles leaves whole pairs" pair_kills_check
  build_tests
  run_test_programs
  echo "windows.sh: the checks under Wine took $(($(date +%s) - started)) s"
  echo "windows.sh: ${#failures[@]} check(s) failed${failures[*]:+: ${failures[*]}}"
  [ ${#failures[@]} -eq 0 ]
}

# Everything runs from here, so that the whole script is read before any of it runs.
main() {
  install_packages
  local started
  started=$(date +%s)
  build_qt
  build_openssl
  build_mosquitto
  build_small_libraries
  echo "windows.sh: third-party stage ready ($(($(date +%s) - started)) s in this run)"
  [ "$only_third_party" = 1 ] && return 0
  started=$(date +%s)
  build_project
  pack
  echo "windows.sh: programs and packages built in $(($(date +%s) - started)) s"
  if [ "$run_tests" = 1 ]; then
    test_under_wine
  fi
}

main
