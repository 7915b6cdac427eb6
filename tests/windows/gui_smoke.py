#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The configurator under Wine, driven from the keyboard as the Linux walk-through drives it.

A portable folder (the unpacked zip) gets a configuration made from a test fixture, whose device
address is 127.0.0.1 so that the post-flight echo stays on this machine, and a settings file that
opens it with the update address 127.0.0.1. kt40518.exe starts under Wine on the display in
DISPLAY (a private Xvfb of the caller); xdotool presses Update Device UDP (the compile, then the
update dialog) and the update button (the stand-in updater, Ethernet_Update.exe beside the
program), then closes the windows. Checked on disk afterwards: the images equal those of the
Linux CLI on the same documents, the job file names Windows paths, and the history entry holds the
updater's outcome.

On a failure a screenshot of the display is saved and its path printed. Exit 0 on success, 1 on
a failure.

Usage: gui_smoke.py --portable DIR --fixture DIR --linux-cli PATH --wine-run PATH [--shots DIR]
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import walkthrough as wt  # noqa: E402  (the same helpers as the Linux walk-through)

CONF_NAME = "Smoke_Wine"
DEVICE_IP = "127.0.0.1"


def windows_path(path):
    """A Linux path as a Windows program under Wine names it (drive Z: is the root)."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class Wine_Program(wt.Program):
    """kt40518.exe through wine-run.sh, with its output in a log file."""

    def __init__(self, folder, env, wine_run):
        self.log_path = os.path.join(os.path.dirname(folder), "kt40518.log")
        self.log_file = open(self.log_path, "w")
        self.process = subprocess.Popen([wine_run, "kt40518.exe"], cwd=folder, env=env, stdout=self.log_file,
                                        stderr=subprocess.STDOUT)


def prepare(folder, fixture, language="English"):
    """The configuration (the fixture, its device address 127.0.0.1), a stand-in firmware and the
    settings that open the configuration."""
    conf = os.path.join(folder, "PROJECTS", CONF_NAME)
    os.makedirs(conf)
    # The update sends nothing while the check finds an error: the fixture's gaps (a publish row
    # without type, dimension and position, no NTP poll time) are filled in.
    topics = ET.parse(os.path.join(fixture, "MQTT_Set_Topic.xml"))
    for row in topics.getroot().iter("row"):
        for attribute, value in (("DataType", "INT"), ("Dimension", "1"), ("Position", "0")):
            if not row.get(attribute):
                row.set(attribute, value)
    topics.write(os.path.join(conf, "MQTT_Set_Topic.xml"), encoding="utf-8", xml_declaration=False)
    par_gen = ET.parse(os.path.join(fixture, "ParGen.xml"))
    root = par_gen.getroot()
    settings = [("Ethernet_IP%d" % (index + 1), octet) for index, octet in enumerate(DEVICE_IP.split("."))]
    if root.find("NTP_Poll_Time") is None or not (root.find("NTP_Poll_Time").text or "").strip():
        settings.append(("NTP_Poll_Time", "3600"))
    for name, value in settings:
        node = root.find(name)
        if node is None:
            node = ET.SubElement(root, name)
        node.text = value
    par_gen.write(os.path.join(conf, "ParGen.xml"), encoding="utf-8", xml_declaration=False)
    os.makedirs(os.path.join(folder, "MASTER"), exist_ok=True)
    with open(os.path.join(folder, "MASTER", "Sim40518.sim"), "wb") as f:
        f.write(bytes(range(256)) * 16)
    with open(os.path.join(folder, "Tessaro.xml"), "w", encoding="utf-8") as f:
        f.write("<Conf_Settings><lastproj><projectname>%s</projectname></lastproj>"
                "<lastipadd><ipaddress>%s</ipaddress></lastipadd>"
                "<lastlang><language>%s</language></lastlang></Conf_Settings>" % (CONF_NAME, DEVICE_IP, language))
    return conf


def update_once(screen, program, main):
    wt.log("Update Device UDP: the compile, then the update dialog")
    screen.focus(main)
    # The focus starts on New Configuration: Open, Set Communication, MQTT Set Topic, Update.
    screen.keys("Tab", "Tab", "Tab", "Tab", "space")
    dialog = wt.wait_window(screen, program, r"^Update Device by Ethernet \(UDP\)$", "the update dialog")
    screen.focus(dialog)
    screen.keys("ctrl+a")
    screen.type(DEVICE_IP)
    screen.step_shot("update_dialog")
    # Fourth octet, then the options list, Read Back, Cancel and the update button.
    screen.keys("Tab", "Tab", "Tab", "Tab", "space")
    updater = wt.wait_window(screen, program, r"KT40518 Ethernet Update$", "the stand-in updater")
    screen.step_shot("updater")
    wt.log("  the stand-in updater is running")
    wt.wait_gone(screen, None, updater, "the stand-in updater", timeout=wt.UPDATER_WAIT_S)
    wt.check_no_message_box(screen, program, "after the updater ended")
    deadline = time.monotonic() + wt.POST_FLIGHT_WAIT_S
    while True:  # the dialog ignores Escape until its post-flight has ended
        screen.focus(dialog)
        screen.keys("Escape")
        try:
            wt.wait_gone(screen, program, dialog, "the update dialog", timeout=2)
            return
        except wt.Failure:
            if time.monotonic() > deadline:
                raise


def check_files(folder, conf, linux_cli, work):
    bank = {name: os.path.join(conf, "bin", name) for name in ("bank1.bin", "bank2.bin")}
    for path in bank.values():
        wt.expect(os.path.isfile(path), "%s was not written" % path)
    linux_out = os.path.join(work, "linux-images")
    result = subprocess.run([linux_cli, "compile", conf, "--out", linux_out], capture_output=True, text=True,
                            timeout=120)
    wt.expect(result.returncode == 0, "the Linux CLI does not compile the configuration: %s" % result.stderr)
    for name, path in bank.items():
        with open(path, "rb") as a, open(os.path.join(linux_out, name), "rb") as b:
            wt.expect(a.read() == b.read(), "%s differs from the Linux CLI's" % name)

    job = wt.read_xml(os.path.join(folder, "Ethernet_Update.xml"))
    wt.expect_equal(wt.child_text(job, "IP_Address_Dev"), DEVICE_IP, "IP_Address_Dev of the job")
    wanted = [os.path.join(folder, "MASTER", "Sim40518.sim"), bank["bank1.bin"], bank["bank2.bin"]]
    names = [wt.child_text(op, "Ope_FileName") for op in job.findall("Operations/Operation")]
    wt.expect_equal([n.lower() for n in names], [windows_path(p).lower() for p in wanted],
                    "Ope_FileName of the job's operations (Windows paths)")

    entries = sorted(glob.glob(os.path.join(conf, "history", "*", "entry.xml")))
    wt.expect_equal(len(entries), 1, "history entries")
    entry = wt.read_xml(entries[0])
    wt.expect_equal(wt.child_text(entry, "IP_Address_Dev"), DEVICE_IP, "IP_Address_Dev of the history entry")
    wt.expect_equal(wt.child_text(entry, "Result"), "ended", "Result of the history entry")
    wt.expect_equal(wt.child_text(entry, "Exit_Code"), "0", "the updater's exit code in the history entry")
    wt.expect_equal(wt.child_text(entry, "Post_Flight"), "passed", "the post-flight in the history entry")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--portable", required=True, help="the unpacked portable folder")
    parser.add_argument("--fixture", required=True, help="a folder with ParGen.xml and MQTT_Set_Topic.xml")
    parser.add_argument("--linux-cli", required=True, help="kt40518-cli of the Linux build")
    parser.add_argument("--wine-run", required=True, help="scripts/wine-run.sh")
    parser.add_argument("--shots", help="save a screenshot after each step into this folder")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        wt.log("FAIL: no DISPLAY: the caller starts the X server")
        return 1

    folder = os.path.abspath(args.portable)
    work = tempfile.mkdtemp(prefix="kt40518-wine-smoke-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    env["QT_QPA_PLATFORM"] = "windows"
    shots = os.path.abspath(args.shots) if args.shots else None
    if shots:
        os.makedirs(shots, exist_ok=True)
    screen = wt.Screen(env["DISPLAY"], env, shots)
    program = None
    ok = False
    try:
        conf = prepare(folder, os.path.abspath(args.fixture))
        program = Wine_Program(folder, env, os.path.abspath(args.wine_run))
        main_window = wt.wait_window(screen, program, wt.MAIN_TITLE, "the main window")
        screen.step_shot("main_window")
        update_once(screen, program, main_window)
        wt.close_main_window(screen, program, main_window)
        check_files(folder, conf, os.path.abspath(args.linux_cli), work)
        ok = True
        wt.log("PASS: one compile and one update to %s under Wine" % DEVICE_IP)
    except (wt.Failure, subprocess.TimeoutExpired, ET.ParseError, OSError) as error:
        wt.log("FAIL: %s" % error)
        shot = os.path.join(work, "wine_smoke_failure.png")
        screen.screenshot(shot)
        wt.log("Screenshot of the display at the failure: %s" % shot)
        if program is not None:
            wt.log("---- output of the configurator ----\n" + program.output())
    finally:
        if program is not None:
            program.stop()
        if ok:
            shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
