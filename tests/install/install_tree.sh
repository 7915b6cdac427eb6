#!/usr/bin/env bash
# install_tree.sh BUILD_DIR SOURCE_DIR: installs the build into a throw-away root and checks that
# the installed programs keep the user's data under a fresh HOME and nothing beside themselves.
set -euo pipefail
build=$1
source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/dest/usr"
for f in bin/kt40518 bin/kt40518-cli libexec/kt40518/Ethernet_Update libexec/kt40518/kt40518-cli-broker \
         share/kt40518/LANGUAGE/Italiano.lng share/kt40518/LANGUAGE/Deutsch.lng \
         share/applications/example.velmor.kt40518.desktop share/metainfo/example.velmor.kt40518.metainfo.xml \
         share/icons/hicolor/scalable/apps/kt40518.svg share/icons/hicolor/48x48/apps/kt40518.png \
         share/man/man1/kt40518.1 share/man/man1/kt40518-cli.1 share/bash-completion/completions/kt40518-cli; do
  [ -e "$usr/$f" ] || fail "$f is not installed"
done
desktop-file-validate "$usr/share/applications/example.velmor.kt40518.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/example.velmor.kt40518.metainfo.xml" >/dev/null \
  || fail "the AppStream metadata does not validate"
MANWIDTH=80 man -l "$usr/share/man/man1/kt40518-cli.1" 2>/dev/null | grep -q 'compile CONFIG_DIR' \
  || fail "the manual page of kt40518-cli does not render"
words=$(bash -c 'source "$1"; COMP_WORDS=(kt40518-cli com); COMP_CWORD=1; _kt40518_cli; echo "${COMPREPLY[*]}"' \
  sh "$usr/share/bash-completion/completions/kt40518-cli")
[ "$words" = compile ] || fail "bash completion offers '$words' for 'com'"

# A fresh user: nothing but HOME; the XDG variables unset so the defaults below HOME hold.
export HOME="$root/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_DATA_DIRS
export XDG_RUNTIME_DIR="$root/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
before=$(cd "$root/dest" && find . | sort)

# The command-line tool compiles a configuration of the user's.
cp -r "$source/tests/data/compile_worked_example" "$HOME/cfg"
"$usr/bin/kt40518-cli" compile "$HOME/cfg" >/dev/null
[ "$(stat -c %s "$HOME/cfg/bin/bank1.bin")" = 2048 ] || fail "bank1.bin is not 2048 bytes"
[ -s "$HOME/cfg/bin/bank2.bin" ] || fail "bank2.bin was not written"
# Its broker commands run in the program of the package's private folder: a usage error comes
# back from there with the usage exit code.
status=0
err=$("$usr/bin/kt40518-cli" test-broker 2>&1 >/dev/null) || status=$?
[ "$status" = 2 ] && grep -q "test-broker needs a configuration folder" <<<"$err" \
  || fail "kt40518-cli test-broker did not reach the broker program: exit $status, $err"

# The configurator shows its main window offscreen and makes its folders in the user's data folder.
QT_QPA_PLATFORM=offscreen "$usr/bin/kt40518" &
app=$!
data="$HOME/.local/share/kt40518"
for _ in $(seq 1 100); do
  [ -d "$data/PROJECTS" ] && [ -d "$data/MASTER" ] && [ -d "$data/LANGUAGE" ] && break
  sleep 0.1
done
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
for d in MASTER PROJECTS LANGUAGE; do
  [ -d "$data/$d" ] || fail "$d was not made in $data"
done

# The stand-in updater looks for its job where the configurator writes it.
out=$(QT_QPA_PLATFORM=offscreen "$usr/libexec/kt40518/Ethernet_Update" 2>&1 || true)
grep -q "$data/Ethernet_Update.xml" <<<"$out" || fail "the updater does not read its job from $data: $out"

after=$(cd "$root/dest" && find . | sort)
[ "$before" = "$after" ] || fail "files appeared in the installed tree: $(diff <(echo "$before") <(echo "$after") | tail -n +2)"
echo "installed tree: programs, desktop files, manual pages and completion in place; data under HOME"
