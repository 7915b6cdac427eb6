#!/usr/bin/env bash
# windows.sh [--third-party]: builds the configurator for 64-bit Windows on Debian 12.
# The third-party libraries (qtbase, OpenSSL, libmosquitto) are cross-built once from Debian's
# source packages of the versions the Linux build uses, into a cache outside the source tree
# (KT_WINDOWS_CACHE, by default ~/.cache/kt40518-windows) that later runs reuse.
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
cache=${KT_WINDOWS_CACHE:-$HOME/.cache/kt40518-windows}
prefix=$cache/prefix
jobs=$(nproc)
mkdir -p "$cache/src" "$prefix"

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev nsis wine wine64 xvfb xauth zip unzip dpkg-dev perl cmake ninja-build
    qt6-base-dev qt6-base-dev-tools)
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
  (cd "$build" && make -j"$jobs" build_sw >/dev/null && make install_sw >/dev/null)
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

install_packages
stage_started=$(date +%s)
build_qt
build_openssl
build_mosquitto
build_small_libraries
echo "windows.sh: third-party stage ready ($(($(date +%s) - stage_started)) s in this run)"
[ "$only_third_party" = 1 ] && exit 0
