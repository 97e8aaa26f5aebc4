#!/usr/bin/env python3
"""Plays one recording session against the Windows host under Wine, as the extension would.

A browser window (chrome.exe) opens; the host starts the way Chrome starts it; the session arms
the indicator with "hide", shows it with "update", loses it to another window, brings it back,
stops the recording and closes the channel. With --scaled-prefix, a step records again on a
desktop at 150 % (a Wine prefix of its own at 144 DPI), where the pill is drawn larger and sits
further below the browser's top, as the browser's toolbar does. With --monitors-prefix, a last
step records over a browser window on the second monitor of the two-monitor desktop that
cmake/two-monitors starts (NOVRA_MONITORS_DISPLAY; where it could not start, the step says so in
one line and is skipped), with a screenshot of the whole desktop. Each message, each reply and
what the desktop shows is printed, and a screenshot of every step is saved.

    demo.py --exe novra-overlay.exe --programs-dir DIR --out DIR [--scaled-prefix DIR]
            [--monitors-prefix DIR]                                (on an X display)
"""

from __future__ import annotations

import argparse
import json
import os
import sys
from pathlib import Path
from typing import Optional

# The Wine driver is the tests' own (tests/programs/), and the demo drives the same desktop.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "programs"))
from wine_desktop import (HIDE, SHOW_ALL, WINE_SERVER, Desktop, DesktopError, Rect, run_quietly,
                          update, wait_until, wine_env)

BROWSER_RECT = Rect(100, 50, 900, 650)
OTHER_RECT = Rect(250, 150, 1050, 700)
# On the two-monitor desktop: the second monitor is 1024 x 768 at (1280, 0).
SECOND_MONITOR_BROWSER_RECT = Rect(1400, 50, 2200, 650)


class Session:
    def __init__(self, desktop: Desktop, out: Path):
        self.desktop = desktop
        self.out = out
        self.step = 0
        self.probe = desktop.probe()
        self.host = None

    def say(self, text: str):
        print(text, flush=True)

    def shot(self, name: str):
        """Saves what the display shows once the last change has been painted: when two looks
        in a row see the same screen."""
        looks = [self.desktop.screenshot()]

        def settled() -> bool:
            looks.append(self.desktop.screenshot())
            return looks[-1].pixels == looks[-2].pixels

        wait_until("the screen settled", settled, 5.0)
        self.step += 1
        path = self.out / f"{self.step:02d}-{name}.png"
        self.desktop.save_screenshot(path)
        self.say(f"    screenshot     {path}")
        return path

    def outline_monitors(self, shot: Path, monitors: list[dict]):
        """A copy of the screenshot with each monitor's edge drawn in yellow and the part of it
        outside its work area (the task bar) shaded, since the desktop itself shows neither."""
        draw = []
        for monitor in monitors:
            r, w = Rect.of(monitor["rect"]), Rect.of(monitor["work"])
            draw += ["-fill", "none", "-stroke", "yellow", "-strokewidth", "2", "-draw",
                     f"rectangle {r.left + 1},{r.top + 1} {r.right - 2},{r.bottom - 2}"]
            if w.bottom < r.bottom:
                draw += ["-fill", "gray40", "-stroke", "none", "-draw",
                         f"rectangle {r.left + 3},{w.bottom} {r.right - 4},{r.bottom - 4}"]
        outlined = shot.with_name(shot.stem + "-outlined.png")
        run_quietly(["convert", str(shot), *draw, str(outlined)], dict(os.environ))
        self.say(f"    outlined       {outlined} (the monitors' edges in yellow, the task bar grey)")

    def show_indicator(self):
        state = self.probe.state()
        foreground = state["foreground"]
        front = foreground.get("title") or "nothing"
        if foreground.get("image"):
            front += f" ({foreground['image']})"
        if not state["found"]:
            self.say(f"    indicator      none    in front: {front}")
            return
        if state["visible"]:
            r = Rect.of(state["rect"])
            where = f"shown at ({r.left}, {r.top}), {r.width}x{r.height}"
            if state["topmost"]:
                where += ", topmost"
        else:
            where = "hidden"
        self.say(f"    indicator      {where}    in front: {front}")

    def send(self, body: bytes, why: str):
        self.say(f"\n{why}")
        self.say(f"  extension -> host   {body.decode()}")
        reply = self.host.exchange(body)
        answer = json.loads(reply)
        self.say(f"  host -> extension   {reply.decode()}")
        self.say(f"    understood: {'yes' if answer['ok'] else 'no'};"
                 f" indicator shown: {'yes' if answer['visible'] else 'no'}")
        return answer

    def wait_hidden(self):
        self.probe.wait_visible(False, 2.0, "with another window in front")

    def play(self):
        self.probe.forget_position()

        self.say("The browser window opens and comes to the front.")
        browser = self.desktop.browser(BROWSER_RECT)
        r = browser.rect
        self.say(f"    chrome.exe     window at ({r.left}, {r.top})-({r.right}, {r.bottom})")
        self.shot("browser-window")

        self.say("\nChrome starts the host with pipes on its standard input and output:")
        self.host = self.desktop.host()
        self.say(f"    {self.desktop.exe.name} {' '.join(self.host.process.args[2:])}")
        self.say("    every message below travels as a frame: its length in 4 bytes, then the JSON")

        self.send(HIDE, "The extension arms the indicator while the browser window is in front.")
        self.show_indicator()
        self.shot("armed")

        self.send(SHOW_ALL, "A recording runs in the active tab of the focused window.")
        self.show_indicator()
        self.shot("recording")

        self.say("\nThe user switches to another program's window.")
        other = self.desktop.other_window(OTHER_RECT)
        self.wait_hidden()
        self.show_indicator()
        self.shot("other-window-in-front")

        self.say("\nThe user comes back to the browser window.")
        browser.front()
        self.probe.stays_hidden(0.6, "until the extension reports the window focused")
        self.show_indicator()
        self.send(SHOW_ALL, "The extension reports the window focused again.")
        self.show_indicator()
        self.shot("back-in-the-browser")

        self.send(update(recording=False, tab_active=True, window_focused=True),
                  "The recording stops.")
        self.show_indicator()
        self.shot("stopped")

        self.say("\nChrome closes the channel.")
        self.host.close_input()
        code = self.host.wait_exit(5.0)
        self.say(f"    host           ended with exit code {code}")
        self.show_indicator()
        self.shot("channel-closed")

        other.end()
        browser.end()
        return code

    def play_scaled(self, desktop: Desktop):
        """The same browser window on a desktop at 150 %: the host sizes the pill for the
        monitor's DPI and scales its distances from the window's edges with it."""
        return self.record_on(desktop, "The same on a desktop at 150 % (144 DPI).", BROWSER_RECT,
                              "recording-at-150-percent")

    def play_on_two_monitors(self, desktop: Desktop):
        """A browser window on the second monitor, to the right of the primary one with its
        task bar: the pill goes to that window's corner, on the second monitor."""
        return self.record_on(desktop, "The browser window on the second of two monitors.",
                              SECOND_MONITOR_BROWSER_RECT, "recording-on-the-second-monitor",
                              list_monitors=True)

    def record_on(self, desktop: Desktop, heading: str, rect: Rect, shot_name: str,
                  list_monitors: bool = False) -> int:
        """A recording armed and shown over a browser window at `rect` on `desktop`, with a
        screenshot of the whole desktop, then the channel closed."""
        self.desktop = desktop
        self.probe = desktop.probe()
        self.probe.forget_position()
        self.say(f"\n{heading}")
        monitors = self.probe.command("dpi")["monitors"] if list_monitors else []
        for monitor in monitors:
            r, w = Rect.of(monitor["rect"]), Rect.of(monitor["work"])
            self.say(f"    monitor        {r.width}x{r.height} at ({r.left}, {r.top}), work area "
                     f"({w.left}, {w.top})-({w.right}, {w.bottom})"
                     f"{', primary' if monitor['primary'] else ''}")
        browser = desktop.browser(rect)
        r = browser.rect
        self.say(f"    chrome.exe     window at ({r.left}, {r.top})-({r.right}, {r.bottom})")
        self.host = desktop.host()
        self.send(HIDE, "The extension arms the indicator while the browser window is in front.")
        self.send(SHOW_ALL, "A recording runs in the active tab of the focused window.")
        self.show_indicator()
        shot = self.shot(shot_name)
        if monitors:
            self.outline_monitors(shot, monitors)
        self.host.close_input()
        code = self.host.wait_exit(5.0)
        browser.end()
        return code


def on_a_desktop_of_its_own(what: str, prefix: Path, play, exe: Path, programs_dir: Path,
                            dpi: Optional[str] = None, display: Optional[str] = None) -> int:
    """Plays a step in a prefix of its own, with its own Wine server (the scale is read when
    Wine's programs start, and a prefix's server serves one X display); 0 when it went well."""
    env = wine_env(prefix.resolve(), display)
    code = 1
    try:
        run_quietly([str(WINE_SERVER), "start", *([dpi] if dpi else [])], env, timeout=120)
        desktop = Desktop(exe, programs_dir, prefix.resolve(), display)
        try:
            code = play(desktop)
        finally:
            desktop.close()
    except DesktopError as error:
        print(f"\ndemo failed {what}: {error}", file=sys.stderr)
        code = 1
    finally:
        try:
            run_quietly([str(WINE_SERVER), "stop"], env, timeout=120)
        except DesktopError as error:
            print(f"\nthe Wine server {what} did not stop: {error}", file=sys.stderr)
            code = 1
    return code


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, type=Path)
    parser.add_argument("--programs-dir", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path, help="folder for the screenshots")
    parser.add_argument("--scaled-prefix", type=Path,
                        help="a Wine prefix for the step at 150 %%; made when missing")
    parser.add_argument("--monitors-prefix", type=Path,
                        help="a Wine prefix for the step on two monitors; made when missing")
    options = parser.parse_args()

    options.out.mkdir(parents=True, exist_ok=True)
    for old in options.out.glob("*.png"):
        old.unlink()

    desktop = Desktop(options.exe, options.programs_dir)
    session = Session(desktop, options.out)
    try:
        code = session.play()
    except DesktopError as error:
        print(f"\ndemo failed: {error}", file=sys.stderr)
        return 1
    finally:
        desktop.close()
    if options.scaled_prefix is not None and code == 0:
        code = on_a_desktop_of_its_own("at 150 %", options.scaled_prefix, session.play_scaled,
                                       options.exe, options.programs_dir, dpi="144")
    if options.monitors_prefix is not None and code == 0:
        display = os.environ.get("NOVRA_MONITORS_DISPLAY")
        if display:
            code = on_a_desktop_of_its_own("on two monitors", options.monitors_prefix,
                                           session.play_on_two_monitors, options.exe,
                                           options.programs_dir, display=display)
        else:
            why = os.environ.get("NOVRA_MONITORS_UNAVAILABLE", "no cmake/two-monitors display")
            print(f"\nTwo monitors: skipped, the two-monitor desktop could not start ({why}).")
    print(f"\nScreenshots of every step are in {options.out}/")
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
