#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Screenshots of the configurator under Wine in each shipped language, for a person to look at.

For every language named, a copy of the portable folder gets a configuration (a test fixture) and
a settings file choosing that language; kt40518.exe starts under Wine on the display in DISPLAY,
and the main window and the parameter editor (Set Communication) are shot into the output folder
as LANGUAGE-main.png and LANGUAGE-parameters.png. Exit 1 when a window does not come up.

Usage: language_shots.py --portable DIR --fixture DIR --wine-run PATH --out DIR LANGUAGE...
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import gui_smoke  # noqa: E402
import walkthrough as wt  # noqa: E402


def shoot(language, args, env, work):
    folder = os.path.join(work, language)
    shutil.copytree(args.portable, folder)
    gui_smoke.prepare(folder, args.fixture, language)
    screen = wt.Screen(env["DISPLAY"], env, None)
    program = gui_smoke.Wine_Program(folder, env, args.wine_run)
    try:
        main = wt.wait_window(screen, program, wt.MAIN_TITLE, "the main window")
        screen.settle(main, "the main window")  # the first paint
        screen.screenshot(os.path.join(args.out, "%s-main.png" % language))
        screen.focus(main)
        screen.keys("Tab", "Tab", "space")  # from New Configuration to Set Communication
        deadline = time.monotonic() + wt.WINDOW_WAIT_S
        editor = None
        while editor is None and time.monotonic() < deadline:
            shown = [w for w in screen.windows(".") if w != main and screen.title(w)]
            editor = shown[0] if shown else None
            time.sleep(0.3)
        wt.expect(editor is not None, "the parameter editor did not appear")
        screen.settle(editor, "the parameter editor")
        screen.screenshot(os.path.join(args.out, "%s-parameters.png" % language))
        wt.log("%s: main window and \"%s\" shot" % (language, screen.title(editor)))
    finally:
        program.stop()
        # The editor's modal loop may outlive the wine process: end what runs in the test's prefix.
        if os.environ.get("KT_WINEPREFIX"):
            subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=os.environ["KT_WINEPREFIX"]),
                           capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--portable", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("languages", nargs="+")
    args = parser.parse_args()
    args.portable = os.path.abspath(args.portable)
    args.fixture = os.path.abspath(args.fixture)
    args.wine_run = os.path.abspath(args.wine_run)
    os.makedirs(args.out, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    env["QT_QPA_PLATFORM"] = "windows"
    work = tempfile.mkdtemp(prefix="kt40518-wine-languages-")
    failed = 0
    try:
        for language in args.languages:
            try:
                shoot(language, args, env, work)
            except (wt.Failure, subprocess.TimeoutExpired, OSError) as error:
                wt.log("FAIL: %s: %s" % (language, error))
                failed += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for name in sorted(os.listdir(args.out)):
        wt.log("  %s" % os.path.join(args.out, name))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
