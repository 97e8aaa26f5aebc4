#!/usr/bin/env python3
"""Plays one recording session against the Windows host under Wine, as the extension would.

A browser window (chrome.exe) opens; the host starts the way Chrome starts it; the session arms
the indicator with "hide", shows it with "update", loses it to another window, brings it back,
stops the recording and closes the channel. With --scaled-prefix, a last step records again on a
desktop at 150 % (a Wine prefix of its own at 144 DPI), where the pill is drawn larger and sits
further below the browser's top, as the browser's toolbar does. Each message, each reply and
what the desktop shows is printed, and a screenshot of every step is saved.

    demo.py --exe novra-overlay.exe --programs-dir DIR --out DIR [--scaled-prefix DIR]
                                                                   (on an X display)
"""

from __future__ import annotations

import argparse
import json
import sys
from pathlib import Path

# The Wine driver is the tests' own (tests/programs/), and the demo drives the same desktop.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "programs"))
from wine_desktop import (HIDE, SHOW_ALL, WINE_SERVER, Desktop, DesktopError, Rect, run_quietly,
                          update, wait_until, wine_env)

BROWSER_RECT = Rect(100, 50, 900, 650)
OTHER_RECT = Rect(250, 150, 1050, 700)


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
        self.desktop = desktop
        self.probe = desktop.probe()
        self.probe.forget_position()
        self.say("\nThe same on a desktop at 150 % (144 DPI).")
        browser = desktop.browser(BROWSER_RECT)
        self.host = desktop.host()
        self.send(HIDE, "The extension arms the indicator while the browser window is in front.")
        self.send(SHOW_ALL, "A recording runs in the active tab of the focused window.")
        self.show_indicator()
        self.shot("recording-at-150-percent")
        self.host.close_input()
        code = self.host.wait_exit(5.0)
        browser.end()
        return code


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, type=Path)
    parser.add_argument("--programs-dir", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path, help="folder for the screenshots")
    parser.add_argument("--scaled-prefix", type=Path,
                        help="a Wine prefix for the last step, at 150 %%; made when missing")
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
        # The scale is read when Wine's programs start: a prefix of its own, with its own server.
        scaled_env = wine_env(options.scaled_prefix.resolve())
        try:
            run_quietly([str(WINE_SERVER), "start", "144"], scaled_env, timeout=120)
            scaled = Desktop(options.exe, options.programs_dir, options.scaled_prefix.resolve())
            try:
                code = session.play_scaled(scaled)
            finally:
                scaled.close()
        except DesktopError as error:
            print(f"\ndemo failed at 150 %: {error}", file=sys.stderr)
            return 1
        finally:
            try:
                run_quietly([str(WINE_SERVER), "stop"], scaled_env, timeout=120)
            except DesktopError as error:
                print(f"\nthe Wine server at 150 % did not stop: {error}", file=sys.stderr)
                code = 1
    print(f"\nScreenshots of every step are in {options.out}/")
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
