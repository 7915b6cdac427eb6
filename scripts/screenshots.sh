#!/usr/bin/env bash
# screenshots.sh [--lang English|Italiano|Deutsch] [--dark] [--scale N] [--build DIR] [--out DIR]
# Takes the manual's pictures from the real configurator under a private Xvfb: a portable copy of
# the programs in a temporary folder, a demonstration configuration made there, the windows opened
# with the keyboard as a user would, each window saved by its own X window id. English pictures go
# to docs/manual/images (the manual names them); other languages to docs/manual/images/LANGUAGE
# unless --out names a folder. Needs xvfb, xdotool, imagemagick and mosquitto (scripts/setup.sh
# installs them). Every packet stays on this machine: the pictures' broker is a mosquitto of the
# script's own on 127.0.0.1, and the pictures' device answers at 127.0.0.1, before and after its
# update.
set -euo pipefail
cd "$(dirname "$0")/.."
lang=English
dark=0
scale=1
build=build
out=
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) lang=$2; shift 2 ;;
    --dark) dark=1; shift ;;
    --scale) scale=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--lang English|Italiano|Deutsch] [--dark] [--scale N] [--build DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
case "$lang" in English|Italiano|Deutsch) ;; *) echo "unknown language $lang" >&2; exit 2 ;; esac
case "$scale" in 1|1.5|2) ;; *) echo "--scale takes 1, 1.5 or 2" >&2; exit 2 ;; esac
if [ -z "$out" ]; then
  if [ "$lang" = English ]; then out=docs/manual/images; else out=docs/manual/images/$lang; fi
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
bin=$(cd "$build/bin" && pwd)
for p in kt40518 kt40518-cli kt40518-cli-broker Ethernet_Update; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
broker_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A portable program folder with one configuration, Line1, opened at start in the language asked.
app=$work/app
mkdir -p "$app/PROJECTS/Line1" "$app/MASTER" "$work/xdg"
chmod 700 "$work/xdg"
cp "$bin/kt40518" "$bin/kt40518-cli" "$bin/kt40518-cli-broker" "$bin/Ethernet_Update" "$app/"
cp -r "$bin/LANGUAGE" "$app/"
printf 'firmware image stand-in' > "$app/MASTER/Sim40518.sim"
conf=$app/PROJECTS/Line1
# The pictures' broker: a free port on 127.0.0.1.
port=
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 20000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "no free port on 127.0.0.1" >&2; exit 1; }
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
broker_pid=$!
cat > "$conf/ParGen.xml" <<XML
<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL><MQTT_Server_Port>$port</MQTT_Server_Port><Ethernet_IP1>127</Ethernet_IP1><Ethernet_IP2>0</Ethernet_IP2><Ethernet_IP3>0</Ethernet_IP3><Ethernet_IP4>1</Ethernet_IP4><MQTT_Client_ID>gx40518-line1</MQTT_Client_ID><MQTT_Keep_Alive>60</MQTT_Keep_Alive><MQTT_ASync_Send_Time>10</MQTT_ASync_Send_Time><NTP_Server_URL>192.168.2.1</NTP_Server_URL><NTP_Poll_Time>3600</NTP_Poll_Time><DNETS_ID_DEV>12</DNETS_ID_DEV></Par_Gen>
XML
{
  echo 'Topic,Retained,QoS,DataType,Dimension,Position,IPAddress,InputTemplate,Template,OnChange,OnCMD,OnTimer,Time,Mnemonic'
  echo 'line1/temperature,N,1,Float,4,0,,,"{""t"":$VALUE$}",Y,N,N,,Oven temperature'
  echo 'line1/speed,N,0,Int,2,4,,,$VALUE$,N,N,Y,1000,Belt speed'
  echo 'line1/count,Y,1,Int,4,6,,,"{""count"":$VALUE$}",Y,N,N,,Pieces'
  echo 'line1/state,N,1,String,8,8,,,$VALUE$,Y,N,N,,Machine state'
} > "$work/publish.csv"
{
  echo 'Topic,Retained,QoS,DataType,Dimension,Position,IPAddress,Port,EthType,InputTemplate,Template,Mnemonic'
  echo 'line1/setpoint,N,1,Float,4,0,,,,,$VALUE$,Oven set point'
  echo 'line1/stop,N,1,Int,1,4,,,,,$VALUE$,Stop request'
} > "$work/subscribe.csv"
# Rows 3 and 4 of the publish table overlap on purpose: the findings and the data map show it.
"$app/kt40518-cli" import-topics "$conf" --csv "$work/publish.csv" >/dev/null 2>&1
"$app/kt40518-cli" import-topics "$conf" --csv "$work/subscribe.csv" --section subscribe >/dev/null 2>&1
cat > "$app/Tessaro.xml" <<XML
<Conf_Settings><lastproj><projectname>Line1</projectname></lastproj><lastipadd><ipaddress>127.0.0.1</ipaddress></lastipadd><lastlang><language>$lang</language></lastlang></Conf_Settings>
XML

# The dark palette is the user's choice kept beside the settings (the value is Base64 of "dark").
if [ "$dark" = 1 ]; then printf 'Appearance/palette=ZGFyaw==\n' > "$app/window-layout.ini"; fi

# A private X server, as large as the scaled windows need.
display=:$((90 + RANDOM % 100))
screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%dx24", 1400 * s, 1000 * s }')
Xvfb "$display" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/xdg QT_SCALE_FACTOR=$scale
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$app" && exec ./kt40518) &
app_pid=$!

# The visible windows of the configurator, one id a line.
windows() { xdotool search --onlyvisible --pid "$app_pid" --name '.' 2>/dev/null | sort || true; }
# Waits for a visible window that is not among the ids in $1, focuses it and sets $win to it.
win=
new_window() {
  local id
  for _ in $(seq 100); do
    id=$(comm -13 <(echo "$1") <(windows) | tail -1)
    if [ -n "$id" ]; then
      xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
      win=$id
      return
    fi
    sleep 0.1
  done
  echo "no new window appeared" >&2
  exit 1
}
# The main window keeps the focus on the button last pressed; press_main N moves it to the Nth stop
# of the Tab order and presses it.
stop=1
press_main() {
  local before
  before=$(windows)
  xdotool windowfocus --sync "$main"
  sleep 0.3
  while [ "$stop" -lt "$1" ]; do xdotool key Tab; stop=$((stop + 1)); sleep 0.1; done
  while [ "$stop" -gt "$1" ]; do xdotool key shift+Tab; stop=$((stop - 1)); sleep 0.1; done
  xdotool key space
  new_window "$before"
}
shot() { # shot WINDOW_ID NAME
  sleep 0.8
  import -window "$1" "$out/$2.png"
  echo "$out/$2.png"
}
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }

new_window ""
main=$win
shot "$main" main-window
# The Tab order of the main window: 1 New, 2 Open, 3 Set Communication, 4 MQTT Set Topic,
# 5 Update Device, 6 Report..., 7 Help, 8 About, 9 Options.
press_main 2
shot "$win" open-configuration
keys Escape
press_main 3
shot "$win" parameter-editor
# The broker test: Test connection is the 13th stop of the Tab order from the DeviceNet ID.
for _ in $(seq 13); do xdotool key Tab; sleep 0.05; done
keys space
sleep 4
shot "$win" broker-test
keys Escape
press_main 4
shot "$win" topic-editor
# The map beside the tables: Ctrl+Tab to the buttons, then past them and the findings to the
# publish map's cells; over to row 3, whose bytes overlap row 4, picked with Enter.
keys ctrl+Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Right Right Right Right Right Right Right Return
shot "$win" data-map
# The live monitor: four stops back from the map's cells, past the map's tools and the findings.
# Messages come from mosquitto_pub on this machine, as the device would publish them.
editor=$win
before=$(windows)
keys shift+Tab shift+Tab shift+Tab shift+Tab space
new_window "$before"
sleep 2
mosquitto_pub -h 127.0.0.1 -p "$port" -t line1/temperature -m '{"t":21.5}'
mosquitto_pub -h 127.0.0.1 -p "$port" -t line1/speed -m 1250
mosquitto_pub -h 127.0.0.1 -p "$port" -t line1/speed -m 1260
mosquitto_pub -h 127.0.0.1 -p "$port" -t line1/count -r -m '{"count":4031}'
mosquitto_pub -h 127.0.0.1 -p "$port" -t line1/state -m RUN
sleep 1
shot "$win" monitor
keys Escape
xdotool windowfocus --sync "$editor"
keys Escape
press_main 5
upd=$win
shot "$upd" update-dialog
# Execute: the device of the pictures is this machine (127.0.0.1), so the ping is answered and the
# stand-in updater runs; its window, then the outcome line.
before=$(windows)
xdotool windowfocus --sync "$upd"
keys Return
new_window "$before"
shot "$win" updater
for _ in $(seq 200); do
  windows | grep -qx "$win" || break
  sleep 0.1
done
# The post-flight waits for the device at 127.0.0.1, which answers at once.
sleep 3
shot "$upd" update-done
# After the update the focus is back in the address; History... is the 8th stop after it.
before=$(windows)
xdotool windowfocus --sync "$upd"
for _ in $(seq 8); do xdotool key Tab; sleep 0.05; done
keys space
new_window "$before"
shot "$win" history
keys Escape
xdotool windowfocus --sync "$upd"
keys Escape
echo "pictures in $out"
