#!/usr/bin/env bash
# screenshots.sh [--lang English|Italiano|Deutsch] [--dark] [--scale N] [--build DIR] [--out DIR]
# Takes the manual's pictures, and one of every other window, from the real configurator under a
# private Xvfb: a portable copy of the programs in a temporary folder, a demonstration configuration
# and a small fleet made there, the windows opened with the keyboard as a user would, each window
# saved by its own X window id. English pictures go
# to docs/manual/images (the manual names them); other languages to docs/manual/images/LANGUAGE
# unless --out names a folder. Needs xvfb, xdotool, imagemagick, mosquitto and openssl
# (scripts/setup.sh installs them). Every packet stays on this machine: the pictures' broker is a mosquitto of the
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
# The certificate doctor's material: a CA, a client certificate it signed and the client's key,
# encrypted. The key's password is made here, kept in a file of mode 600 and handed to openssl as
# that file, never as an argument; the script writes it into the document itself.
tls=$work/tls
mkdir -p "$tls"
(
  umask 077
  head -c 18 /dev/urandom | base64 | tr -d '/+=\n' > "$tls/key-password"
)
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tls/ca.key" 2>/dev/null
openssl req -x509 -new -key "$tls/ca.key" -subj "/CN=Line 1 CA" -days 3650 \
  -addext basicConstraints=critical,CA:TRUE -out "$tls/ca.crt" 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes256 -pass "file:$tls/key-password" \
  -out "$tls/client.key" 2>/dev/null
openssl req -new -key "$tls/client.key" -passin "file:$tls/key-password" -subj "/CN=gx40518-line1" \
  -out "$tls/client.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\n' > "$tls/client.ext"
openssl x509 -req -in "$tls/client.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial -days 825 \
  -extfile "$tls/client.ext" -out "$tls/client.crt" 2>/dev/null
key_password=$(<"$tls/key-password")
# TLS stays off in the document, so that the broker test and the update talk to the plain broker;
# the certificate doctor's picture switches it on in the editor and leaves without saving.
cat > "$conf/ParGen.xml" <<XML
<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL><MQTT_Server_Port>$port</MQTT_Server_Port><Ethernet_IP1>127</Ethernet_IP1><Ethernet_IP2>0</Ethernet_IP2><Ethernet_IP3>0</Ethernet_IP3><Ethernet_IP4>1</Ethernet_IP4><MQTT_Client_ID>gx40518-line1</MQTT_Client_ID><MQTT_Keep_Alive>60</MQTT_Keep_Alive><MQTT_ASync_Send_Time>10</MQTT_ASync_Send_Time><NTP_Server_URL>192.168.2.1</NTP_Server_URL><NTP_Poll_Time>3600</NTP_Poll_Time><DNETS_ID_DEV>12</DNETS_ID_DEV><TLS_Enable>0</TLS_Enable><TLS_En_Server_Auth>1</TLS_En_Server_Auth><TLS_Server_Auth_Certificate>$(<"$tls/ca.crt")</TLS_Server_Auth_Certificate><TLS_En_Client_Auth>1</TLS_En_Client_Auth><TLS_Client_Auth_Certificate>$(<"$tls/client.crt")</TLS_Client_Auth_Certificate><TLS_Client_Auth_Key>$(<"$tls/client.key")</TLS_Client_Auth_Key><TLS_Client_Auth_Key_Password>$key_password</TLS_Client_Auth_Key_Password></Par_Gen>
XML
unset key_password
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
# The Fleet window's fleet: Line1 and three configurations made beside it from a template by the
# variants command, one per sheet line, each device at its own loopback address (Line1's comes
# from where its last update said it answers).
mkdir -p "$work/fleet-template"
cp "$conf/MQTT_Set_Topic.xml" "$work/fleet-template/"
sed -e 's|<Ethernet_IP4>1</Ethernet_IP4>|<Ethernet_IP4>${ip4}</Ethernet_IP4>|' \
  -e 's|<MQTT_Client_ID>gx40518-line1</MQTT_Client_ID>|<MQTT_Client_ID>gx40518-${name}</MQTT_Client_ID>|' \
  "$conf/ParGen.xml" > "$work/fleet-template/ParGen.xml"
{
  echo 'name,ip4,address'
  echo 'press1,2,127.0.0.2'
  echo 'press2,3,127.0.0.3'
  echo 'press3,4,127.0.0.4'
} > "$app/fleet.csv"
"$app/kt40518-cli" variants "$work/fleet-template" "$app/fleet.csv" --out "$app/PROJECTS" >/dev/null 2>&1
cat > "$app/Tessaro.xml" <<XML
<Conf_Settings><lastproj><projectname>Line1</projectname></lastproj><lastipadd><ipaddress>127.0.0.1</ipaddress></lastipadd><lastlang><language>$lang</language></lastlang></Conf_Settings>
XML

# The dark palette is the user's choice kept beside the settings (the value is Base64 of "dark").
if [ "$dark" = 1 ]; then printf 'Appearance/palette=ZGFyaw==\n' > "$app/window-layout.ini"; fi

# A private X server, as large as the scaled windows need. It picks a free display number itself
# and writes it once it accepts clients, so that a run never draws on another run's server.
screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%dx24", 1400 * s, 1000 * s }')
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(tr -d '[:space:]' < "$work/display")
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/xdg QT_SCALE_FACTOR=$scale
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$app" && exec ./kt40518) &
app_pid=$!

# The visible windows of the configurator, one id a line.
windows() { xdotool search --onlyvisible --pid "$app_pid" --name '.' 2>/dev/null | sort || true; }
# Gives a window the keyboard. The wait for the focus event is bounded: a window that has the focus
# already sends none.
focus() {
  timeout 3 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1" >/dev/null 2>&1 || true
  sleep 0.2
}
# Waits for a visible window that is not among the ids in $1, focuses it and sets $win to it.
win=
new_window() {
  local id
  for _ in $(seq 100); do
    id=$(comm -13 <(echo "$1") <(windows) | tail -1)
    if [ -n "$id" ]; then
      focus "$id"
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
  focus "$main"
  sleep 0.1
  while [ "$stop" -lt "$1" ]; do xdotool key Tab; stop=$((stop + 1)); sleep 0.1; done
  while [ "$stop" -gt "$1" ]; do xdotool key shift+Tab; stop=$((stop - 1)); sleep 0.1; done
  xdotool key space
  new_window "$before"
}
# Waits until the window's picture holds still (two grabs in a row alike, the raw pixels compared,
# at most about six seconds), then saves it.
settled() {
  local previous= current=
  for _ in $(seq 40); do
    current=$(import -window "$1" ppm:- 2>/dev/null | md5sum)
    [ -n "$previous" ] && [ "$current" = "$previous" ] && return 0
    previous=$current
    sleep 0.15
  done
}
shot() { # shot WINDOW_ID NAME
  settled "$1"
  import -window "$1" "$out/$2.png"
  echo "$out/$2.png"
}
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }

new_window ""
main=$win
shot "$main" main-window
# The Tab order of the main window: 1 New, 2 Open, 3 Set Communication, 4 MQTT Set Topic,
# 5 Update Device, 6 Report..., 7 Fleet..., 8 Help, 9 About, 10 Options.
press_main 1
shot "$win" new-configuration
keys Escape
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
# The certificate doctor: back from the DeviceNet ID, past the first panel's header, the buttons
# and the NTP panel, to Enable TLS; Space shows the certificates with their verdicts, and Tab goes
# down to the key's Details so that the three verdicts are in view. Cancel keeps the document.
press_main 3
for _ in $(seq 7); do xdotool key shift+Tab; sleep 0.05; done
keys space
sleep 0.5
for _ in $(seq 8); do xdotool key Tab; sleep 0.05; done
sleep 0.5
shot "$win" certificate-doctor
# Details of the server certificate: five stops back, its button beside the verdict.
params=$win
before=$(windows)
for _ in $(seq 5); do xdotool key shift+Tab; sleep 0.05; done
keys space
new_window "$before"
shot "$win" certificate-details
keys Escape
focus "$params"
keys Escape
press_main 4
shot "$win" topic-editor
# The template window: Ctrl+Enter on row 1's Template cell (Home, then right to the column).
editor=$win
before=$(windows)
keys Home Right Right Right Right Right Right ctrl+Return
new_window "$before"
shot "$win" topic-template
keys Escape
focus "$editor"
win=$editor
keys Home
# The map beside the tables: Ctrl+Tab to the tool bar's nine actions, then past them, OK, Cancel,
# the findings and the map's export to the publish map's cells; over to row 3, whose bytes overlap
# row 4, picked with Enter.
keys ctrl+Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Right Right Right Right Right Right Right Return
shot "$win" data-map
# The live monitor: its key, Ctrl+M. Messages come from mosquitto_pub on this machine, as the
# device would publish them.
editor=$win
before=$(windows)
keys ctrl+m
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
focus "$editor"
keys Escape
press_main 5
upd=$win
shot "$upd" update-dialog
# Execute: the device of the pictures is this machine (127.0.0.1), so the ping is answered and the
# stand-in updater runs; its window, then the outcome line.
before=$(windows)
focus "$upd"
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
focus "$upd"
for _ in $(seq 8); do xdotool key Tab; sleep 0.05; done
keys space
new_window "$before"
shot "$win" history
keys Escape
focus "$upd"
keys Escape
# The Fleet window: the folder is PROJECTS already; the sheet typed in, then List and Check answers;
# every device answers at its loopback address.
press_main 7
fleet=$win
keys Tab
xdotool type --delay 5 "$app/fleet.csv"
keys Tab Tab Tab space
sleep 1
keys Tab space
sleep 3
shot "$fleet" fleet
keys Escape
press_main 9
shot "$win" about
keys Escape
# Options: its third page holds the palette choice, Dark picked (Cancel keeps the setting).
press_main 10
keys ctrl+Tab ctrl+Tab Tab Tab Tab Down
shot "$win" options
keys Escape
echo "pictures in $out"
