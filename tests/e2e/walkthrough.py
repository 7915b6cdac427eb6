#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-program walk-through of the configurator, driven from the keyboard as a person would.

The built programs are copied into a fresh program folder and run on a private X server (Xvfb).
xdotool types into the windows: a new configuration, its communication parameters, one publish
and one subscribe topic, the compile, the update dialog with the device address 127.0.0.1 and the
stand-in updater; then the main window is closed as a window manager closes it. The files on disk
are checked afterwards: the settings file, both documents, both images and the updater's job file.

When it can, the walk-through runs inside a network namespace of its own in which only the
loopback interface exists, so the echo check of the update dialog cannot reach any other host.

On a failure a screenshot of the whole screen is saved into the current folder and its path is
printed. Exit 0 on success, 1 on a failure, 77 (skipped) when something it needs is missing: a
display (Xvfb, xdotool, ImageMagick's import) or root for the echo check. With KT_REQUIRE_ALL=1 (CI,
through scripts/test.sh), where root, network namespaces and Xvfb are known to be there, a missing
need (the network namespace too) is a failure instead.

Usage: walkthrough.py --bin-dir DIR [--keep] [--shots DIR]
"""

import argparse
import ctypes
import ctypes.util
import glob
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SKIP = 77
IN_NAMESPACE = "KT_WALKTHROUGH_NETNS"

# What the walk-through types.
CONF_NAME = "Plant_A1"
DEVICE_ID = "17"
MQTT_SERVER = "broker.walkthrough.test"
ETHERNET_IP = "10.20.30.40"
NTP_POLL = "3600"
# Check boxes left alone store an empty text; the subscribe table hides its Retained column.
PUB = {"Topic": "plant/a1/boiler/temp", "QoS": "1", "DataType": "Int", "Dimension": "2",
       "Position": "10", "Template": "$VALUE$", "OnChange": "Y", "OnCMD": "", "OnTimer": "Y",
       "Time": "500", "Mnemonic": "Boiler temperature", "Retained": ""}
SUB = {"Topic": "plant/a1/valve/set", "QoS": "2", "DataType": "Float", "Dimension": "4",
       "Position": "20", "Template": "$VALUE$", "Mnemonic": "Valve set point", "Retained": ""}
DEVICE_IP = "127.0.0.1"

MAIN_TITLE = r"Configurator KT40518"
# Generous limits: the programs may run under AddressSanitizer on a loaded machine.
WINDOW_WAIT_S = 60
UPDATER_WAIT_S = 150
POST_FLIGHT_WAIT_S = 150


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def missing_need(need, reason):
    """The exit for want of root, a network namespace or a display: skipped, or a failure with
    KT_REQUIRE_ALL=1. need is the tests' common wording ("needs root", "needs a display", ...)."""
    log("%s: %s" % (need, reason))
    if os.environ.get("KT_REQUIRE_ALL") == "1":
        log("FAIL: KT_REQUIRE_ALL=1: this machine must have what the test needs")
        return 1
    log("skipped")
    return SKIP


# ---------------------------------------------------------------- X server and xdotool helpers

class Screen:
    def __init__(self, display, env, shots_dir):
        self.display = display
        self.env = env
        self.shots_dir = shots_dir
        self.shot_count = 0

    def run(self, *args, timeout=30, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.strip()))
        return result.stdout

    def windows(self, title_pattern):
        """Visible windows whose title matches the pattern, as a list of ids."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern], env=self.env,
                                capture_output=True, text=True, timeout=30)
        return [line.strip() for line in result.stdout.splitlines() if line.strip()]

    def title(self, wid):
        return self.run("xdotool", "getwindowname", wid, check=False).strip()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True, timeout=60)
        return path

    def step_shot(self, name):
        """A screenshot along the way, kept only when asked for (--shots)."""
        if not self.shots_dir:
            return
        self.shot_count += 1
        self.screenshot(os.path.join(self.shots_dir, "%02d_%s.png" % (self.shot_count, name)))

    def window_image(self, wid):
        """The window's picture as PNG bytes; empty when it cannot be taken."""
        result = subprocess.run(["import", "-window", wid, "png:-"], env=self.env, capture_output=True, timeout=60)
        return result.stdout if result.returncode == 0 else b""

    def settle(self, wid, what, timeout=WINDOW_WAIT_S):
        """Waits until the window is painted (more than one colour) and its picture is the same in
        two looks one after the other: its first paint, or its repaint after a change of focus, is
        done."""
        deadline = time.monotonic() + timeout
        before = b""
        while time.monotonic() < deadline:
            now = self.window_image(wid)
            if now and now == before:
                colours = subprocess.run(["identify", "-format", "%k", "png:-"], input=now, env=self.env,
                                         capture_output=True, timeout=60).stdout.strip()
                if colours.isdigit() and int(colours) > 1:
                    return
            before = now
            time.sleep(0.1)
        raise Failure("%s did not settle within %d s" % (what, timeout))

    def focus(self, wid):
        """Gives the window the keyboard; without a window manager nobody else does."""
        for _ in range(20):
            self.run("xdotool", "windowfocus", "--sync", wid, timeout=30, check=False)
            focused = self.run("xdotool", "getwindowfocus", check=False).strip()
            if focused == wid:
                # The program has taken the focus-in once the focused control's frame is drawn.
                self.settle(wid, "window %s (%s) after taking the focus" % (wid, self.title(wid)))
                return
            time.sleep(0.25)
        raise Failure("window %s (%s) does not take the keyboard focus" % (wid, self.title(wid)))

    def keys(self, *keys):
        self.run("xdotool", "key", "--delay", "80", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "60", text)


class Program:
    """The configurator, with its output in a log file."""

    def __init__(self, folder, env):
        self.log_path = os.path.join(folder, "kt40518.log")
        self.log_file = open(self.log_path, "w")
        self.process = subprocess.Popen([os.path.join(folder, "kt40518")], cwd=folder, env=env,
                                        stdout=self.log_file, stderr=subprocess.STDOUT)

    def alive(self):
        return self.process.poll() is None

    def output(self):
        self.log_file.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log_file.close()


def wait_window(screen, program, title_pattern, what, timeout=WINDOW_WAIT_S):
    """Waits until a window with this title is shown; a message box of the program ends the wait."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = screen.windows(title_pattern)
        if found:
            return found[0]
        check_no_message_box(screen, program, "while waiting for " + what)
        time.sleep(0.2)
    raise Failure("%s did not appear within %d s" % (what, timeout))


def wait_gone(screen, program, wid, what, timeout=WINDOW_WAIT_S):
    """Waits until the window is no longer shown (a message box above it ends the wait)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=screen.env,
                               capture_output=True, text=True, timeout=30).stdout.split()
        if wid not in shown:
            return
        check_no_message_box(screen, program, "while waiting for %s to close" % what)
        time.sleep(0.2)
    raise Failure("%s is still open after %d s" % (what, timeout))


def check_no_message_box(screen, program, when):
    if program is not None and not program.alive():
        raise Failure("the configurator ended %s (exit %s)" % (when, program.process.returncode))
    boxes = screen.windows(r"^(Error|Warning|Confirm|Information)$")
    if boxes:
        raise Failure("a message box \"%s\" came up %s (its text is in the screenshot)" %
                      (screen.title(boxes[0]), when))


def send_delete_window(display, wid):
    """Sends WM_DELETE_WINDOW to the window, as a window manager's close button does."""
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    x11 = ctypes.CDLL(name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class Event(ctypes.Union):  # XEvent: 24 longs
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display %s" % display)
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(wid)
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.l[1] = 0  # CurrentTime
        if not x11.XSendEvent(dpy, int(wid), 0, 0, ctypes.byref(event)):
            raise Failure("XSendEvent failed")
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


def start_xvfb(env, log_path):
    """Starts a private X server on a free display; returns the process and the display name."""
    read_fd, write_fd = os.pipe()
    with open(log_path, "w") as log_file:
        # -noreset: the server must not reset itself when its last client leaves (the probe below,
        # a screenshot), or a program connecting at that moment is refused.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-noreset", "-screen", "0", "1280x900x24",
                                 "-nolisten", "tcp"],
                                pass_fds=(write_fd,), env=env, stdout=log_file, stderr=subprocess.STDOUT)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)  # the server writes its display number when it is ready
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    if not number.strip():
        xvfb.kill()
        raise Failure("Xvfb did not start (see %s)" % log_path)
    display = ":" + number.decode().strip()
    # Wait until a client gets through, as the programs will.
    deadline = time.monotonic() + 30
    while subprocess.run(["xdotool", "getmouselocation"], env=dict(env, DISPLAY=display),
                         capture_output=True, timeout=30).returncode != 0:
        if time.monotonic() > deadline or xvfb.poll() is not None:
            xvfb.kill()
            raise Failure("no client can connect to Xvfb on %s (see %s)" % (display, log_path))
        time.sleep(0.2)
    return xvfb, display


# ---------------------------------------------------------------- the walk-through

def new_configuration(screen, program, main):
    log("Step 1: New Configuration")
    screen.focus(main)
    # The main window opens with the focus on its first button, "New Configuration".
    screen.keys("space")
    dialog = wait_window(screen, program, r"^Create New Configuration$", "the new configuration dialog")
    screen.focus(dialog)
    screen.type(CONF_NAME)  # the name field has the focus
    screen.step_shot("new_configuration")
    screen.keys("Return")  # Enter in the name field is OK
    wait_gone(screen, program, dialog, "the new configuration dialog")


def set_communication(screen, program, main):
    log("Step 2: Set Communication")
    screen.focus(main)
    # The focus is back on "New Configuration": Open Configuration, then Set Communication.
    screen.keys("Tab", "Tab", "space")
    dialog = wait_window(screen, program, r"^Set Communication$", "the parameter editor")
    screen.focus(dialog)
    # The editor opens in the first field (ID Device) with its text selected. Keyboard order:
    # each panel's header, then its rows; the buttons last.
    screen.type(DEVICE_ID)
    # Baudrate, Number Byte In, Number Byte Out, the MQTT header, then Server URL.
    screen.keys(*["Tab"] * 5)
    screen.type(MQTT_SERVER)
    # Port, Client ID, Keep Alive, Clean Session, Will Flag, Username, Password, Test connection,
    # the Ethernet header, then the first octet of the IP address.
    screen.keys(*["Tab"] * 10)
    # The dots move on to the next octet; every octet is selected when it gets the focus.
    screen.type(ETHERNET_IP)
    screen.step_shot("parameters_typed")
    # Back from the fourth octet over the first three panels to ID Device (18 steps), its panel
    # header, round the end of the order to Cancel, OK and the last field, NTP Poll Time.
    screen.keys(*["shift+Tab"] * 22)
    screen.type(NTP_POLL)
    screen.step_shot("poll_time_typed")
    screen.keys("Tab", "space")  # OK: the document is written only when every rule holds
    wait_gone(screen, program, dialog, "the parameter editor")


def set_topics(screen, program, main):
    log("Step 3: MQTT Set Topic")
    screen.focus(main)
    screen.keys("Tab", "space")  # from Set Communication to MQTT Set Topic
    dialog = wait_window(screen, program, r"^Set MQTT Topics$", "the topic editor")
    screen.focus(dialog)
    # The editor opens in the publish table on row 1, Topic. Typing opens the cell's editor, Tab
    # commits it and moves to the next shown column; Space toggles a check-box cell; a letter
    # picks the entry of a drop-down list.
    screen.type(PUB["Topic"])
    screen.keys("Tab", "Tab")  # Retained stays clear
    screen.type(PUB["QoS"])
    screen.keys("Tab")
    screen.type(PUB["DataType"][0])
    screen.keys("Tab")
    screen.type(PUB["Dimension"])
    screen.keys("Tab")
    screen.type(PUB["Position"])
    screen.keys("Tab")
    screen.type(PUB["Template"])
    screen.keys("Tab", "space", "Tab", "Tab", "space", "Tab")  # OnChange on, OnCMD off, OnTimer on
    screen.type(PUB["Time"])
    screen.keys("Tab")
    screen.type(PUB["Mnemonic"])
    screen.keys("Return")
    screen.step_shot("publish_row")
    # Ctrl+Shift+Tab leaves the table for the page tabs; Right shows the subscribe page, Tab
    # enters its table on row 1, Topic. Shown columns: Topic, QoS, Data Type, Dimension,
    # Position, Template, Mnemonic.
    screen.keys("ctrl+shift+Tab", "Right", "Tab")
    screen.type(SUB["Topic"])
    screen.keys("Tab")
    screen.type(SUB["QoS"])
    screen.keys("Tab")
    screen.type(SUB["DataType"][0])
    screen.keys("Tab")
    screen.type(SUB["Dimension"])
    screen.keys("Tab")
    screen.type(SUB["Position"])
    screen.keys("Tab")
    screen.type(SUB["Template"])
    screen.keys("Tab")
    screen.type(SUB["Mnemonic"])
    screen.keys("Return")
    screen.step_shot("subscribe_row")
    # Ctrl+Tab leaves the table for the tool bar's nine actions; OK comes after them.
    screen.keys("ctrl+Tab", *(["Tab"] * 9), "space")
    wait_gone(screen, program, dialog, "the topic editor")


def update_device(screen, program, main):
    log("Step 4: Update Device UDP")
    screen.focus(main)
    screen.keys("Tab", "space")  # from MQTT Set Topic to Update Device UDP: compile, then the dialog
    dialog = wait_window(screen, program, r"^Update Device by Ethernet \(UDP\)$", "the update dialog")
    screen.focus(dialog)
    # The first octet has the focus and shows the remembered address (the program's default
    # device address on a first run): select it and type the loopback address over all four
    # octets, the dots moving on. Nothing is sent before the update button is pressed.
    screen.keys("ctrl+a")
    screen.type(DEVICE_IP)
    screen.step_shot("update_dialog")
    # Fourth octet, then the options list, Read Back, Cancel and the update button.
    screen.keys("Tab", "Tab", "Tab", "Tab", "space")
    updater = wait_window(screen, program, r"KT40518 Ethernet Update$", "the stand-in updater")
    screen.step_shot("updater")
    log("  the stand-in updater is running")
    wait_gone(screen, None, updater, "the stand-in updater", timeout=UPDATER_WAIT_S)
    check_no_message_box(screen, program, "after the updater ended")
    # Back in the update dialog: the post-flight echoes the address the images give (ETHERNET_IP,
    # which the namespace's loopback answers, as a device that came back would); the dialog ignores
    # Escape until the post-flight has ended, and closes after.
    deadline = time.monotonic() + POST_FLIGHT_WAIT_S
    while True:
        screen.focus(dialog)
        screen.keys("Escape")
        try:
            wait_gone(screen, program, dialog, "the update dialog", timeout=2)
            return
        except Failure:
            if time.monotonic() > deadline:
                raise


def close_main_window(screen, program, main):
    log("Closing the main window")
    send_delete_window(screen.display, main)
    try:
        program.process.wait(timeout=WINDOW_WAIT_S)
    except subprocess.TimeoutExpired:
        check_no_message_box(screen, program, "while closing")
        raise Failure("the configurator did not end after the close request")
    if program.process.returncode != 0:
        raise Failure("the configurator ended with exit code %d" % program.process.returncode)


# ---------------------------------------------------------------- checks on disk

def expect(condition, text):
    if not condition:
        raise Failure(text)


def expect_equal(actual, wanted, what):
    if actual != wanted:
        raise Failure("%s: %r, wanted %r" % (what, actual, wanted))


def read_xml(path):
    expect(os.path.isfile(path), "%s was not written" % path)
    return ET.parse(path).getroot()


def child_text(parent, *path):
    node = parent
    for name in path:
        node = node.find(name)
        if node is None:
            raise Failure("element %s missing under %s" % ("/".join(path), parent.tag))
    return node.text or ""


def dump(cli, path):
    result = subprocess.run([cli, "dump", "--json", path], capture_output=True, text=True, timeout=60)
    expect(result.returncode == 0, "kt40518-cli dump %s failed: %s" % (path, result.stderr))
    data = json.loads(result.stdout)
    expect(data.get("problems") == [], "kt40518-cli reports problems in %s: %s" % (path, data.get("problems")))
    return data


def field(data, name):
    for f in data["fields"]:
        if f["name"] == name:
            return f["value"]
    raise Failure("field %s missing from the dump of %s" % (name, data.get("kind")))


def text_size(text):
    """Bytes that a text takes in the MQTT data area: UTF-8 and a zero, nothing when empty."""
    return len(text.encode("utf-8")) + 1 if text else 0


def strip_breaks(text):
    return text.replace("\r", "").replace("\n", "")


def check_files(prog_dir, cli):
    conf_dir = os.path.join(prog_dir, "PROJECTS", CONF_NAME)

    settings = read_xml(os.path.join(prog_dir, "Tessaro.xml"))
    expect_equal(settings.tag, "Conf_Settings", "root of Tessaro.xml")
    expect_equal(child_text(settings, "lastproj", "projectname"), CONF_NAME, "Tessaro.xml projectname")
    expect_equal(child_text(settings, "lastipadd", "ipaddress"), DEVICE_IP, "Tessaro.xml ipaddress")

    par_gen = read_xml(os.path.join(conf_dir, "ParGen.xml"))
    expect_equal(par_gen.tag, "Par_Gen", "root of ParGen.xml")
    typed = {"DNETS_ID_DEV": DEVICE_ID, "MQTT_Server_URL": MQTT_SERVER, "NTP_Poll_Time": NTP_POLL}
    for index, octet in enumerate(ETHERNET_IP.split(".")):
        typed["Ethernet_IP%d" % (index + 1)] = octet
    for name, value in typed.items():
        expect_equal(child_text(par_gen, name), value, "ParGen.xml " + name)

    topics = read_xml(os.path.join(conf_dir, "MQTT_Set_Topic.xml"))
    pub_rows = topics.findall("MQTT_Publish/row")
    sub_rows = topics.findall("MQTT_Subscribe/row")
    expect_equal(len(pub_rows), 1, "publish rows in MQTT_Set_Topic.xml")
    expect_equal(len(sub_rows), 1, "subscribe rows in MQTT_Set_Topic.xml")
    for name, value in PUB.items():
        expect_equal(pub_rows[0].get(name), value, "publish row " + name)
    for name, value in SUB.items():
        expect_equal(sub_rows[0].get(name), value, "subscribe row " + name)

    bank1_path = os.path.join(conf_dir, "bin", "bank1.bin")
    bank2_path = os.path.join(conf_dir, "bin", "bank2.bin")
    expect(os.path.isfile(bank1_path) and os.path.isfile(bank2_path), "the images were not written")
    with open(bank1_path, "rb") as f:
        bank1 = f.read()
    with open(bank2_path, "rb") as f:
        bank2 = f.read()

    # The parameter block: 2048 bytes whose last four hold the byte sum of the others.
    expect_equal(len(bank1), 2048, "size of bank1.bin")
    expect_equal(struct.unpack_from("<I", bank1, 0x7FC)[0], sum(bank1[:0x7FC]), "checksum of bank1.bin")
    expect_equal(struct.unpack_from("<i", bank1, 0x1C)[0], int(DEVICE_ID), "DeviceNet ID in bank1.bin")
    expect_equal(".".join(str(b) for b in bank1[0x28:0x2C]), ETHERNET_IP, "Ethernet address in bank1.bin")
    expect_equal(struct.unpack_from("<I", bank1, 0x590)[0], 0x80000, "MQTT area address in bank1.bin")
    block = dump(cli, bank1_path)
    expect_equal(field(block, "DNet_ID_Device"), int(DEVICE_ID), "dumped DNet_ID_Device")
    expect_equal(field(block, "Eth_IP_Address"), ETHERNET_IP, "dumped Eth_IP_Address")

    # The MQTT data area: a fixed part of 174 bytes, every non-empty text with its zero, one
    # subscribe row (a 12-byte topic string, a 4-byte QoS, a 27-byte record) and one publish
    # record of 49 bytes.
    texts = [child_text(par_gen, name) for name in
             ("MQTT_Server_URL", "MQTT_Client_ID", "MQTT_Will_Topic_Name", "MQTT_Will_Message", "MQTT_Username",
              "MQTT_Password", "TLS_Server_Auth_Certificate", "TLS_Client_Auth_Certificate", "TLS_Client_Auth_Key",
              "TLS_Client_Auth_Key_Password", "NTP_Server_URL")]
    texts += [strip_breaks(SUB["Topic"]), SUB["Template"]]
    texts += [PUB["Mnemonic"], strip_breaks(PUB["Topic"]), strip_breaks(PUB["Template"])]
    wanted_size = 174 + sum(text_size(t) for t in texts) + (12 + 4 + 27) + 49
    expect_equal(len(bank2), wanted_size, "size of bank2.bin")
    for text in (MQTT_SERVER, PUB["Topic"], PUB["Mnemonic"], SUB["Topic"]):
        expect(text.encode() + b"\0" in bank2, "bank2.bin does not hold %r" % text)
    area = dump(cli, bank2_path)
    expect_equal(field(area, "Server_Address"), MQTT_SERVER, "dumped Server_Address")
    expect_equal(field(area, "Publish_Topic_Count"), 1, "dumped Publish_Topic_Count")
    expect_equal(field(area, "Topic_Filter_Count"), 1, "dumped Topic_Filter_Count")
    expect_equal(field(area, "NTP_Server_Poll"), int(NTP_POLL), "dumped NTP_Server_Poll")
    values = [f["value"] for f in area["fields"]]
    for text in (PUB["Topic"], PUB["Mnemonic"], SUB["Topic"]):
        expect(text in values, "the dump of bank2.bin does not show %r" % text)

    # The same documents compiled by the command-line tool give the same images.
    out = os.path.join(prog_dir, "cli-images")
    os.makedirs(out)
    result = subprocess.run([cli, "compile", conf_dir, "--out", out], capture_output=True, text=True, timeout=60)
    expect(result.returncode == 0, "kt40518-cli compile failed: %s" % result.stderr)
    for name, image in (("bank1.bin", bank1), ("bank2.bin", bank2)):
        with open(os.path.join(out, name), "rb") as f:
            expect(f.read() == image, "%s differs from the command-line compile of the same documents" % name)

    # The update's history entry: the updater ended with 0 and the device answered at the address
    # its images give (the namespace's loopback answers there).
    entries = sorted(glob.glob(os.path.join(conf_dir, "history", "*", "entry.xml")))
    expect_equal(len(entries), 1, "history entries")
    entry = read_xml(entries[0])
    expect_equal(child_text(entry, "Post_Flight"), "passed", "the post-flight in the history entry")
    expect(ETHERNET_IP in child_text(entry, "Post_Flight_Text"),
           "the post-flight text does not name %s: %r" % (ETHERNET_IP, child_text(entry, "Post_Flight_Text")))

    # The job file beside the program: the address and the three operations in their order.
    job = read_xml(os.path.join(prog_dir, "Ethernet_Update.xml"))
    expect_equal(job.tag, "Ethernet_Update", "root of Ethernet_Update.xml")
    expect_equal(child_text(job, "IP_Address_Dev"), DEVICE_IP, "IP_Address_Dev of the job")
    operations = job.findall("Operations/Operation")
    wanted = [(os.path.join(prog_dir, "MASTER", "Sim40518.sim"), "0x8000", "1"),
              (bank1_path, "0x07000", "2"),
              (bank2_path, "0x80000", "2")]
    expect_equal(len(operations), len(wanted), "operations in the job")
    for op, (file_name, start, bank) in zip(operations, wanted):
        expect_equal(os.path.realpath(child_text(op, "Ope_FileName")), os.path.realpath(file_name),
                     "Ope_FileName of the job")
        expect_equal(child_text(op, "Ope_Start_Address"), start, "Ope_Start_Address of " + file_name)
        expect_equal(child_text(op, "Ope_Bank_Type"), bank, "Ope_Bank_Type of " + file_name)
        expect_equal(child_text(op, "Ope_Read_Back"), "1", "Ope_Read_Back of " + file_name)
    expect_equal([child_text(op, "Ope_GoToApp_After") for op in operations], ["0", "0", "1"],
                 "Ope_GoToApp_After of the operations")


def check_program_output(program):
    """The output of both programs: no sanitizer report, and the stand-in updater (which inherits
    the configurator's output) found a sound job."""
    output = program.output()
    for mark in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
        expect(mark not in output, "a sanitizer reported an error (see the output below)")
    expect("Stand-in updater" in output, "the stand-in updater did not run")
    faults = [line for line in output.splitlines() if line.startswith("fault:")]
    expect(not faults, "the stand-in updater found faults in the job: %s" % faults)
    expect(len(re.findall(r"^operation: ", output, re.M)) == 3, "the stand-in updater did not list 3 operations")


# ---------------------------------------------------------------- set-up and main

def echo_allowed():
    """Whether the update dialog's echo check can open a socket: root or CAP_NET_RAW (raw socket),
    or a group inside net.ipv4.ping_group_range (ping socket)."""
    if os.geteuid() == 0:
        return True
    try:
        with open("/proc/self/status") as f:
            caps = [line.split()[1] for line in f if line.startswith("CapEff:")]
        if caps and int(caps[0], 16) & (1 << 13):  # CAP_NET_RAW
            return True
        with open("/proc/sys/net/ipv4/ping_group_range") as f:
            low, high = (int(x) for x in f.read().split())
    except (OSError, ValueError):
        return True  # let the walk-through tell
    return any(low <= gid <= high for gid in os.getgroups() + [os.getegid()])


def reexec_in_namespace():
    """Runs this script again inside a network namespace that has only its loopback interface.
    The loopback there also answers at ETHERNET_IP, as the device does after its update. Returns
    (only when it cannot) an exit code, or None when already inside."""
    if os.environ.get(IN_NAMESPACE):
        return None
    if not shutil.which("unshare") or not shutil.which("ip") or \
            subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        # Outside a namespace the post-flight would echo ETHERNET_IP on the host's network.
        return missing_need("needs a network namespace", "unshare -n is refused or unshare/ip are missing")
    env = dict(os.environ, **{IN_NAMESPACE: "1"})
    setup = 'ip link set lo up; ip addr add %s/32 dev lo; exec "$@"' % ETHERNET_IP
    command = ["unshare", "-n", "sh", "-ec", setup, "sh", sys.executable] + sys.argv
    sys.stdout.flush()
    os.execvpe("unshare", command, env)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", required=True, help="the folder of the built programs")
    parser.add_argument("--keep", action="store_true", help="keep the program folder")
    parser.add_argument("--shots", help="save a screenshot after each step into this folder")
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            return missing_need("needs a display", "%s is not installed" % tool)
    if not echo_allowed():
        return missing_need("needs root", "the echo check needs root, CAP_NET_RAW or a ping socket allowed for "
                            "this group")
    code = reexec_in_namespace()
    if code is not None:
        return code

    bin_dir = os.path.abspath(args.bin_dir)
    cli = os.path.join(bin_dir, "kt40518-cli")
    shots = os.path.abspath(args.shots) if args.shots else None
    if shots:
        os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kt40518-walkthrough-")
    prog_dir = os.path.join(work, "program")
    runtime_dir = os.path.join(work, "runtime")
    os.makedirs(prog_dir)
    os.makedirs(runtime_dir, mode=0o700)
    os.chmod(runtime_dir, 0o700)
    # Copies, not links: the program finds its folder from its own path.
    for name in ("kt40518", "Ethernet_Update"):
        shutil.copy2(os.path.join(bin_dir, name), prog_dir)
    shutil.copytree(os.path.join(bin_dir, "LANGUAGE"), os.path.join(prog_dir, "LANGUAGE"))
    os.makedirs(os.path.join(prog_dir, "MASTER"))
    with open(os.path.join(prog_dir, "MASTER", "Sim40518.sim"), "wb") as f:
        f.write(bytes(range(256)) * 16)  # a stand-in firmware image: the updater wants it present and not empty

    base_env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    base_env.pop("DISPLAY", None)
    xvfb = None
    program = None
    screen = None
    ok = False
    try:
        xvfb, display = start_xvfb(base_env, os.path.join(work, "xvfb.log"))
        env = dict(base_env, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime_dir,
                   ASAN_OPTIONS="detect_leaks=0:" + base_env.get("ASAN_OPTIONS", ""))
        screen = Screen(display, env, shots)
        log("Program folder %s, display %s" % (prog_dir, display))
        program = Program(prog_dir, env)
        main_window = wait_window(screen, program, MAIN_TITLE, "the main window")
        screen.step_shot("main_window")

        new_configuration(screen, program, main_window)
        set_communication(screen, program, main_window)
        set_topics(screen, program, main_window)
        update_device(screen, program, main_window)
        screen.step_shot("before_close")
        close_main_window(screen, program, main_window)
        check_program_output(program)
        check_files(prog_dir, cli)
        ok = True
        log("PASS: the walk-through wrote every file as typed")
    except (Failure, subprocess.TimeoutExpired, ET.ParseError, OSError) as error:
        log("FAIL: %s" % error)
        if screen is not None:
            shot = os.path.abspath("walkthrough_failure_%d.png" % os.getpid())
            screen.screenshot(shot)
            log("Screenshot of the screen at the failure: %s" % shot)
        if program is not None:
            log("---- output of the configurator and the updater ----\n" + program.output())
    finally:
        if program is not None:
            program.stop()
        if xvfb is not None:
            xvfb.send_signal(signal.SIGTERM)
            try:
                xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
        if args.keep or not ok:
            if not args.keep:  # the documents and images stay for a look; the program copies go
                for name in ("kt40518", "Ethernet_Update"):
                    if os.path.exists(os.path.join(prog_dir, name)):
                        os.remove(os.path.join(prog_dir, name))
            log("Program folder kept: %s" % prog_dir)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
