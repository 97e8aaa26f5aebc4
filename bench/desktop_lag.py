#!/usr/bin/env python3
"""How soon the Windows host follows the desktop, under the Wine that runs it: one JSON object on
standard output. Run on an X display, under Wine 8 directly or under Wine 10 inside
cmake/wine10-root; bench/report.py runs it under both.

    desktop_lag.py WINDOWS_BUILD [SWITCHES [MINIMISES CLOSES]]

The host is started as a browser starts it: msedge.exe (tests/programs/launching_browser.cpp)
makes two named pipes and runs it through cmd.exe, so the host knows the browser's process, and
its window is the browser window.

- hide lag: the pill shown over msedge.exe, switch-timer.exe takes the front; from the return of
  its SetForegroundWindow until the pill is hidden, looked at every half millisecond;
- re-show lag: it gives the front back to msedge.exe; until the pill shows again, which waits for
  the extension's next update (sent here every 400 ms, the extension's period);
- idle wakeups: the host's context switches a second (every thread of its process, from /proc),
  with no recording reported, first on a quiet desktop and then while another program makes and
  destroys a window every 10 ms; and the same two with a recording reported but the pill hidden;
- minimise and close lag: the pill shown, the browser minimises or destroys its window; from
  just before that call until the pill is hidden (MINIMISES times, and CLOSES times, each close
  with a browser and host of its own; none by default).
"""

from __future__ import annotations

import json
import os
import random
import statistics
import sys
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "programs"))
import wine_desktop as wd  # noqa: E402

BROWSER = "msedge.exe"
BROWSER_RECT = wd.Rect(100, 50, 900, 650)
SWITCHER_RECT = wd.Rect(300, 200, 700, 500)
UPDATE_PERIOD = 0.4  # the extension's
IDLE_SECONDS = 5.0
HIDE = wd.state_message("hide")
SHOW_ALL = wd.update()
STOPPED = wd.update(recording=False)
SHOWN = wd.state_reply(ok=True, visible=True)


def context_switches(pid: int) -> int:
    total = 0
    for status in Path(f"/proc/{pid}/task").glob("*/status"):
        try:
            for line in status.read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def wakeups_per_second(pid: int, during=None) -> float:
    before = context_switches(pid)
    start = time.monotonic()
    if during is None:
        time.sleep(IDLE_SECONDS)
    else:
        during()
    return (context_switches(pid) - before) / (time.monotonic() - start)


def host_process(exe: Path, within: float = 10.0) -> int:
    """The Unix process id of the host that a test browser started from `exe`: the Wine process
    whose command line begins with the exe's Windows path, in this run's prefix. Wine starts it
    apart from its parent, so it is found by its command line rather than as a child."""
    windows_path = ("Z:" + str(exe.resolve()).replace("/", "\\")).lower().encode()
    prefix = os.environ.get("WINEPREFIX", str(wd.default_prefix())).encode()
    deadline = time.monotonic() + within
    while True:
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                command = (entry / "cmdline").read_bytes().lower()
                environment = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue  # gone meanwhile, or not ours to read
            if command.startswith(windows_path) and b"WINEPREFIX=" + prefix in environment:
                return int(entry.name)
        if time.monotonic() > deadline:
            raise wd.DesktopError(f"no host process from {exe} within {within} s")
        time.sleep(0.05)


def started_browser(desktop: wd.Desktop, exe: Path) -> wd.LaunchingBrowser:
    """msedge.exe in front with its host started over named pipes and the pill shown."""
    browser = desktop.launching_browser(BROWSER, BROWSER_RECT)
    browser.start_host("named", exe)
    browser.exchange(HIDE)
    if browser.exchange(SHOW_ALL) != SHOWN:
        raise wd.DesktopError(f"the pill did not show over {BROWSER}")
    return browser


class Updates(threading.Thread):
    """The extension's periodic "update" with every flag true."""

    def __init__(self, browser: wd.LaunchingBrowser):
        super().__init__(daemon=True)
        self.browser = browser
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.wait(UPDATE_PERIOD):
            self.browser.exchange(SHOW_ALL)


def summary(values_us: list[int]) -> dict:
    ms = sorted(v / 1000 for v in values_us)
    return {"median_ms": statistics.median(ms), "worst_ms": ms[-1], "count": len(ms)}


def lags(answers: list[dict], what: str) -> dict:
    reached = [a["lag_us"] for a in answers if a["reached"]]
    if not reached:
        raise wd.DesktopError(f"the pill never hid after {what}")
    row = summary(reached)
    row["missed"] = len(answers) - len(reached)
    return row


def main() -> int:
    windows = Path(sys.argv[1]).resolve()
    switches = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    minimises = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    closes = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    programs = windows / "tests" / "programs"
    exe = windows / "novra-overlay.exe"
    desktop = wd.Desktop(exe, programs)
    result: dict = {}
    try:
        switcher = desktop._started_here(
            wd.LineProgram(programs / "switch-timer.exe", SWITCHER_RECT.args(), desktop.env))
        if switcher.read(what="start").get("event") != "ready":
            raise wd.DesktopError("switch-timer.exe did not start")
        browser = started_browser(desktop, exe)
        pid = host_process(exe)

        browser.exchange(STOPPED)
        result["idle_wakeups_per_s"] = wakeups_per_second(pid)
        result["idle_churn_wakeups_per_s"] = wakeups_per_second(
            pid, lambda: switcher.command(f"churn {int(IDLE_SECONDS * 1000)}", timeout=30))

        browser.exchange(HIDE)
        if browser.exchange(SHOW_ALL) != SHOWN:
            raise wd.DesktopError(f"the pill did not show over {BROWSER}")
        updates = Updates(browser)
        updates.start()
        hide, show, gaps, missed, looks, late = [], [], [], 0, 0, 0
        pace = random.Random(23)
        for _ in range(switches):
            # The user switches at any moment of the extension's period, not in step with it.
            time.sleep(pace.uniform(0, UPDATE_PERIOD))
            away = switcher.command("away", timeout=10)
            time.sleep(pace.uniform(0, UPDATE_PERIOD))
            back = switcher.command(f"back {browser.hwnd}", timeout=10)
            for answer, into in ((away, hide), (back, show)):
                if answer["reached"]:
                    into.append(answer["lag_us"])
                else:
                    missed += 1
                gaps.append(answer["gap_us"])
                looks += answer["looks"]
                late += answer["late_looks"]
        updates.stopping.set()
        updates.join()
        result["hide"] = summary(hide) if hide else None
        result["reshow"] = summary(show) if show else None
        result["missed"] = missed
        result["longest_look_gap_ms"] = max(gaps) / 1000
        result["looks"] = looks
        result["late_looks"] = late

        # Recording, the pill hidden (another program in front): the subscriptions are held.
        switcher.command("away", timeout=10)
        result["recording_wakeups_per_s"] = wakeups_per_second(pid)
        result["recording_churn_wakeups_per_s"] = wakeups_per_second(
            pid, lambda: switcher.command(f"churn {int(IDLE_SECONDS * 1000)}", timeout=30))

        # The bound window minimised, each time restored and the pill shown again first.
        minimised = []
        for _ in range(minimises):
            browser.front()
            if browser.exchange(SHOW_ALL) != SHOWN:
                raise wd.DesktopError(f"the pill did not show again over {BROWSER}")
            time.sleep(pace.uniform(0, UPDATE_PERIOD))
            minimised.append(browser.command("minimise", timeout=10))
        if minimised:
            result["minimise"] = lags(minimised, "a minimise")
        browser.end()

        # The bound window closed: once per browser.
        closed = []
        for _ in range(closes):
            browser = started_browser(desktop, exe)
            time.sleep(pace.uniform(0, UPDATE_PERIOD))
            closed.append(browser.command("close", timeout=10))
            browser.end()
        if closed:
            result["close"] = lags(closed, "a close")
    finally:
        desktop.close()
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
