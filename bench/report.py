#!/usr/bin/env python3
"""Runs every benchmark of ./run bench and prints one table, also written to docs/benchmarks.md.

Every figure that has a goal is a ratio of two things measured side by side in this one run
(Google Benchmark with its repetitions interleaved at random; the channel driver taking the
programs in turn, round after round), because this machine's absolute speed drifts.

    report.py LINUX_BUILD WINDOWS_BUILD OUTPUT.md
"""

from __future__ import annotations

import datetime
import json
import os
import platform
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "programs"))
from wine_desktop import frame  # noqa: E402  the one frame encoder of the Python helpers

REPO = Path(__file__).resolve().parents[1]
WINE_RUN = REPO / "cmake" / "wine-run"

# Sizes of each part, chosen to keep the whole run to a few minutes on two cores.
LINUX_TRIPS, LINUX_ROUNDS = 100_000, 10
WINE_TRIPS, WINE_ROUNDS = 5_000, 5
LINUX_STARTS, WINE_STARTS = 30, 8
BENCH_REPETITIONS = "7"

TYPICAL = b'{"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true}'
HIDE = b'{"type":"hide"}'


def log(text: str) -> None:
    print(f"==> {text}", file=sys.stderr, flush=True)


def google_benchmark(exe: Path) -> dict[str, dict]:
    """Median of the repetitions of each benchmark, by name."""
    out = subprocess.run(
        [str(exe), "--benchmark_format=json", f"--benchmark_repetitions={BENCH_REPETITIONS}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.1"],
        check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    medians = {}
    for entry in data["benchmarks"]:
        if entry.get("error_occurred"):
            raise SystemExit(f"{entry['name']}: {entry.get('error_message')}")
        if entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = entry
    medians["_context"] = data["context"]
    return medians


def driver(linux: Path, args: list[str], env: dict | None = None) -> dict[str, dict]:
    out = subprocess.run([str(linux / "bench" / "channel_driver"), *args], check=True,
                         capture_output=True, text=True, env=env).stdout
    return {row["name"]: row for row in map(json.loads, out.splitlines())}


def programs(exes: dict[str, Path], wine: bool) -> list[str]:
    prefix = [str(WINE_RUN)] if wine else []
    return [f"{name}={','.join(prefix + [str(exe)])}" for name, exe in exes.items()]


def ns(value: float) -> str:
    return f"{value:,.1f} ns" if value < 1000 else f"{value / 1000:,.2f} µs"


def rate(bytes_per_second: float) -> str:
    return f"{bytes_per_second / 1e6:,.0f} MB/s"


class Table:
    def __init__(self):
        self.rows: list[tuple[str, str, str, str, str, str]] = []
        self.misses: list[str] = []

    def add(self, part, measure, ours, against, ratio=None, goal=None, meets=None):
        ratio_text = "" if ratio is None else f"{ratio:.2f}"
        verdict = "" if meets is None else ("met" if meets else "**missed**")
        if meets is False:
            self.misses.append(f"{part}: {measure}")
        self.rows.append((part, measure, ours, against, ratio_text, f"{goal or ''} {verdict}".strip()))

    def markdown(self) -> str:
        head = ("| part | measure | ours | against | ratio | goal |\n"
                "|---|---|---|---|---|---|\n")
        return head + "".join("| " + " | ".join(row) + " |\n" for row in self.rows)


def decoding(table: Table, linux: Path) -> dict:
    log("decoding: decodeStateMessage against RapidJSON and simdjson")
    results = google_benchmark(linux / "bench" / "decode_bench")
    for input_name, label, rapid_goal, simd_goal in [
        ("typical", "typical update (84 B)", 2.0, 1.0),
        ("mixed64k", "64 KiB, objects/arrays/numbers/escapes", 2.0, 0.8),
        ("strings64k", "64 KiB, string-heavy", 2.0, 0.5),
    ]:
        ours = results[f"decode/ours/{input_name}"]["bytes_per_second"]
        for ref, ref_label, goal in [
            ("rapidjson", "RapidJSON SAX, flags 0", rapid_goal),
            ("rapidjson-numbers-as-strings", "RapidJSON SAX, kParseNumbersAsStringsFlag", None),
            ("simdjson", "simdjson DOM, copy to padded buffer counted", simd_goal),
            ("simdjson-in-place", "simdjson DOM, already padded (no copy)", None),
        ]:
            theirs = results[f"decode/{ref}/{input_name}"]["bytes_per_second"]
            ratio = ours / theirs
            table.add("1 decode", f"{label} vs {ref_label}", rate(ours), rate(theirs), ratio,
                      None if goal is None else f"≥ {goal}", None if goal is None else ratio >= goal)
    return results["_context"]


def channel(table: Table, linux: Path, windows: Path | None, work: Path) -> None:
    prelude = work / "prelude.bin"
    prelude.write_bytes(frame(HIDE) + frame(TYPICAL))
    linux_exes = {"host": linux / "novra-overlay", "plain": linux / "bench" / "floor-plain",
                  "hop": linux / "bench" / "floor-hop"}

    log(f"channel, Linux: {LINUX_TRIPS} round trips per program")
    rows = driver(linux, ["roundtrip", str(LINUX_TRIPS), str(LINUX_ROUNDS), *programs(linux_exes, False)])
    add_channel_rows(table, "2 channel, Linux", rows, "plain", 1.3)
    add_channel_rows(table, "2 channel, Linux", rows, "hop", None)

    if windows is not None:
        wine_exes = {"host": windows / "novra-overlay.exe",
                     "plain": windows / "bench" / "floor-plain.exe",
                     "hop": windows / "bench" / "floor-hop.exe"}
        log(f"channel, Wine: {WINE_TRIPS} round trips per program, no browser window")
        rows = driver(linux, ["roundtrip", str(WINE_TRIPS), str(WINE_ROUNDS), *programs(wine_exes, True)])
        add_channel_rows(table, "2 channel, Wine", rows, "hop", 1.1)
        add_channel_rows(table, "2 channel, Wine", rows, "plain", None)
        log(f"channel, Wine: {WINE_TRIPS} round trips per program, indicator shown over chrome.exe")
        browser = ",".join([str(WINE_RUN), str(windows / "tests" / "programs" / "chrome.exe"), "100", "50", "900", "650"])
        rows = driver(linux, ["roundtrip", str(WINE_TRIPS), str(WINE_ROUNDS), "--prelude", str(prelude),
                              "--browser", browser, *programs(wine_exes, True)])
        shown = sum(n for text, n in rows["host"]["replies"].items() if '"visible":true' in text)
        add_channel_rows(table, "2 channel, Wine, shown", rows, "hop", None,
                         note=f" ({shown} of {rows['host']['trips']} replies visible)")


def add_channel_rows(table, part, rows, floor, goal, note=""):
    host, base = rows["host"], rows[floor]
    ratio = host["median_us"] / base["median_us"]
    ours = (f"{host['messages_per_second']:,.0f} msg/s, median {host['median_us']:.1f} µs, "
            f"p99 {host['p99_us']:.1f} µs{note}")
    against = (f"{floor} floor: {base['messages_per_second']:,.0f} msg/s, median "
               f"{base['median_us']:.1f} µs, p99 {base['p99_us']:.1f} µs")
    table.add(part, f"round trip, host vs {floor} floor (ratio of medians; "
                    f"of rates {base['messages_per_second'] / host['messages_per_second']:.2f})",
              ours, against, ratio, None if goal is None else f"≤ {goal}",
              None if goal is None else ratio <= goal)


def timer_tick(table: Table, linux: Path) -> None:
    log("timer tick: updatePlacement against the stand-in")
    results = google_benchmark(linux / "bench" / "tick_bench")
    idle = results["tick/idle"]["cpu_time"]
    for name, label in [("idle", "idle (new record)"), ("armed", "armed (after a hide)"),
                        ("bound-hidden", "bound, hidden (one IsWindow)"),
                        ("shown", "shown (IsWindow, foreground query, SetWindowPos)"),
                        ("shown-by-process",
                         "shown, started by the browser (no image name read)")]:
        cost = results[f"tick/{name}"]["cpu_time"]
        table.add("3 tick, Linux", label, ns(cost), "idle tick" if name != "idle" else "",
                  None if name == "idle" else cost / idle)


SWITCHES = 20
# Under Wine 10, which delivers the minimise and destroy events: how often the bound window is
# minimised, and closed (each close costs a browser and host of its own).
MINIMISES = 20
CLOSES = 10
# The placement tick's period: without the desktop's events, the pill hides within one.
TICK_MS = 150
# One frame of a 60 Hz display.
FRAME_MS = 16


def desktop_lag(table: Table, windows: Path) -> None:
    """bench/desktop_lag.py under Wine 8 on this display, and under Wine 10 in its root when
    this machine can enter it."""
    script = [sys.executable if sys.executable else "python3", str(REPO / "bench" / "desktop_lag.py"),
              str(windows), str(SWITCHES)]
    # Wine 8 delivers no minimise or destroy events, and its DestroyWindow of the active window
    # blocks 2 s: those lags are measured under Wine 10 alone.
    runs = [("Wine 8", script)]
    if subprocess.run([str(REPO / "cmake" / "wine10-root"), "check"], capture_output=True).returncode == 0:
        # The root has its own python3; its display numbers are sought apart from this one's.
        runs.append(("Wine 10", ["env", "-u", "WINEPREFIX", str(REPO / "cmake" / "wine10-root"), "run",
                                 "xvfb-run", "-a", "-n", "150", "-s", "-screen 0 1280x800x24",
                                 "python3", *script[1:], str(MINIMISES), str(CLOSES)]))
    else:
        table.add("3 desktop, Wine 10", "not measured", "cmake/wine10-root check fails here", "")
    for wine, command in runs:
        log(f"desktop lag, {wine}: {SWITCHES} switches away from the browser and back")
        out = subprocess.run(command, check=True, capture_output=True, text=True, cwd=REPO).stdout
        row = json.loads(out.strip().splitlines()[-1])
        part = f"3 desktop, {wine}"
        hide, reshow = row["hide"], row["reshow"]
        missed = f", {row['missed']} not reached in 2 s" if row["missed"] else ""
        looks = (f"looked at every 0.5 ms: {row['late_looks']} of {row['looks']} looks over 1 ms after "
                 f"the one before, longest gap {row['longest_look_gap_ms']:.1f} ms")
        goal = "median ≤ 16 ms, worst < 50 ms" if wine == "Wine 10" else "within the tick"
        meets = (hide["median_ms"] <= 16 and hide["worst_ms"] < 50) if wine == "Wine 10" \
            else hide["worst_ms"] <= TICK_MS + 16
        table.add(part, f"hide lag: another program's SetForegroundWindow returned until the pill is hidden "
                        f"({hide['count']} switches; {looks}{missed})",
                  f"median {hide['median_ms']:.2f} ms, worst {hide['worst_ms']:.2f} ms",
                  f"the tick's bound: {TICK_MS} ms", hide["median_ms"] / TICK_MS, goal, meets)
        table.add(part, "re-show lag: the browser back in front until the pill shows "
                        "(waits for the extension's next update, every 400 ms)",
                  f"median {reshow['median_ms']:.1f} ms, worst {reshow['worst_ms']:.1f} ms",
                  "the update period: 400 ms", reshow["worst_ms"] / 400)
        table.add(part, "idle wakeups: the host's context switches a second, nothing recording",
                  f"quiet {row['idle_wakeups_per_s']:.1f}/s; a window made and destroyed every 10 ms "
                  f"{row['idle_churn_wakeups_per_s']:.1f}/s", "",
                  row["idle_churn_wakeups_per_s"] / row["idle_wakeups_per_s"], "must not grow with the churn",
                  row["idle_churn_wakeups_per_s"] <= row["idle_wakeups_per_s"] * 1.25)
        churn, quiet = row["recording_churn_wakeups_per_s"], row["recording_wakeups_per_s"]
        table.add(part, "wakeups while a recording is reported, the pill hidden, the browser's process "
                        "known: the same churn against the same quiet desktop",
                  f"churn {churn:.1f}/s",
                  f"quiet {quiet:.1f}/s (nothing recording: {row['idle_wakeups_per_s']:.1f}/s)",
                  churn / quiet, "≤ 1.1× quiet" if wine == "Wine 10" else None,
                  churn <= quiet * 1.1 if wine == "Wine 10" else None)
        for key, what in (("minimise", "the bound window's minimise (ShowWindow SW_MINIMIZE)"),
                          ("close", "the bound window's close (DestroyWindow)")):
            if key not in row:
                continue
            lag = row[key]
            missed = f", {lag['missed']} not reached in 2 s" if lag["missed"] else ""
            table.add(part, f"hide lag after {what}, the browser's process known: from just before the "
                            f"call until the pill is hidden ({lag['count']} times{missed})",
                      f"median {lag['median_ms']:.2f} ms, worst {lag['worst_ms']:.2f} ms",
                      f"a display frame: {FRAME_MS} ms", lag["median_ms"] / FRAME_MS,
                      f"median ≤ {FRAME_MS} ms", lag["median_ms"] <= FRAME_MS and not lag["missed"])


def memory_and_startup(table: Table, linux: Path, windows: Path | None) -> None:
    builds = [("Linux", {"host": linux / "novra-overlay", "plain": linux / "bench" / "floor-plain",
                         "hop": linux / "bench" / "floor-hop"}, False, LINUX_STARTS)]
    if windows is not None:
        builds.append(("Wine", {"host": windows / "novra-overlay.exe",
                                "plain": windows / "bench" / "floor-plain.exe",
                                "hop": windows / "bench" / "floor-hop.exe"}, True, WINE_STARTS))
    for build, exes, wine, _ in builds:
        log(f"peak memory, {build}")
        rows = driver(linux, ["memory", *programs(exes, wine)])
        host = rows["host"]["vm_hwm_kb"]
        for floor in ("plain", "hop"):
            table.add(f"3 memory, {build}", f"VmHWM after start-up, first reply and 0.5 s idle, vs {floor} floor",
                      f"{host:,} KiB", f"{rows[floor]['vm_hwm_kb']:,} KiB", host / rows[floor]["vm_hwm_kb"])
    for build, exes, wine, starts in builds:
        log(f"start-up, {build}: {starts} starts per program")
        rows = driver(linux, ["startup", str(starts), *programs(exes, wine)])
        host = rows["host"]["median_ms"]
        for floor in ("plain", "hop"):
            table.add(f"4 start-up, {build}", f"process start to first reply (median of {starts}), vs {floor} floor",
                      f"{host:.2f} ms", f"{rows[floor]['median_ms']:.2f} ms", host / rows[floor]["median_ms"])


def exe_size(table: Table, windows: Path) -> None:
    """The Windows exe as it ships (stripped, version block and manifest in), with the size of
    the symbol file kept beside it."""
    exe = windows / "novra-overlay.exe"
    size = exe.stat().st_size
    symbols = Path(f"{exe}.debug")
    kept = f"symbols apart: {symbols.stat().st_size:,} B" if symbols.exists() else ""
    table.add("5 size, Windows", "novra-overlay.exe as shipped", f"{size:,} B ({size / 2**20:.2f} MiB)",
              kept, goal="at most 1 MiB", meets=size <= 2**20)


def machine(context: dict) -> str:
    info = {}
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        key, _, value = line.partition(":")
        info.setdefault(key.strip(), value.strip())
    model = (f"{info.get('model name', 'unknown')} (family {info.get('cpu family', '?')}, "
             f"model {info.get('model', '?')})")
    wine = subprocess.run(["/usr/lib/wine/wine64", "--version"], capture_output=True, text=True).stdout.strip()
    gcc = subprocess.run(["g++", "-dumpfullversion"], capture_output=True, text=True).stdout.strip()
    load = os.getloadavg()
    return (f"- date: {datetime.datetime.now().astimezone().isoformat(timespec='seconds')}\n"
            f"- CPU: {model}, {os.cpu_count()} cores; load average at start {load[0]:.2f}\n"
            f"- system: {platform.system()} {platform.release()}, g++ {gcc}, {wine or 'no Wine'}\n"
            f"- simdjson kernel chosen at run time: {context.get('simdjson_kernel', '?')}; "
            f"Google Benchmark library build type: {context.get('library_build_type', '?')} "
            "(Debian's; the timed loop is inline in our code, so it does not weigh on the figures)\n")


HOW = """\
How each figure is taken (`./run bench`; sources in `bench/`):

- **1 decode**: `decode_bench` (Google Benchmark, the Linux build's flags) runs `decodeStateMessage`
  and the two references over the same bytes; median of 7 interleaved repetitions; ratio = our
  bytes per second over theirs. RapidJSON 1.1.0: `Reader::Parse` with a handler that accepts
  everything, NUL-terminated `StringStream`, `RAPIDJSON_SSE42`; flags 0 (no UTF-8 validation,
  `kParseValidateEncodingFlag` off, as the host validates none), and for reference
  `kParseNumbersAsStringsFlag` (numbers checked but not converted). simdjson: `dom::parser::parse`
  with `realloc_if_needed` false, which validates the whole document, UTF-8 included. It must be able to read
  `SIMDJSON_PADDING` (64) bytes past the end; the host's body is exactly the frame's size, so the
  goal row counts a copy into a padded buffer reused between calls; the in-place row shows
  simdjson without it.
- **2 channel**: `channel_driver` starts each program with pipes on its standard input and output
  (as the browser does), writes one frame, waits for its reply, and again, taking the programs in
  turn round after round; the typical update as the message. `floor-plain`: one thread, no window,
  frames read and a fixed reply written with the platform's own read/write calls. `floor-hop`:
  the same plus a window on the main thread and one `SendMessageW` from a reader thread per frame.
  On Linux all three run against the stand-in (no browser window, so the indicator stays hidden
  and each message runs the foreground query); under Wine the Windows builds run through
  `cmake/wine-run` on a virtual X display, once with no browser window and once with `chrome.exe`
  (the test window program) in front, a "hide" and an "update" first, so each timed message
  finds the indicator shown (foreground query and topmost refresh).
- **3 tick**: `tick_bench`, `updatePlacement` on the Linux build against the stand-in with a
  chrome.exe window in front; the stand-in's call log is emptied with the clock stopped.
  **3 memory**: VmHWM from `/proc/PID/status` once the program has answered its first frame and
  sat idle for half a second (under Wine, the Windows process itself).
- **3 desktop**: `desktop_lag.py` under each Wine (Wine 10 inside `cmake/wine10-root`). The host
  is started as a browser starts it: `msedge.exe` (`tests/programs/launching_browser.cpp`) makes
  two named pipes and runs the host through `cmd.exe`, so the host knows the browser's process
  and hears the minimise and destroy events of that process alone; its window is the browser
  window. With the pill shown over it, `switch-timer.exe` (`tests/programs/`) takes the front
  and, from the return of its `SetForegroundWindow`, looks at the pill's visibility every half
  millisecond (yielding in between) until it is hidden; then gives the front back to `msedge.exe`
  and looks until the pill shows again, while the driver sends the extension's "update" every
  400 ms; each switch after a pause drawn from 0 to 400 ms, so that switches fall anywhere in the
  extension's period; 20 switches; median and worst. The ratio of the hide lag is to the tick's 150 ms.
  A lag of 0.00 ms is a pill already hidden at the first look: under Wine 10 the foreground event
  can reach the host, and the host hide the pill, while the other program's `SetForegroundWindow`
  is still finishing its own activation.
  Idle wakeups: voluntary and involuntary context switches of every thread of the host's process
  (`/proc/PID/task/*/status`; the host's Unix process found by its command line) over 5 s after
  an "update" without recording, on a quiet desktop and while another program makes and
  destroys a window every 10 ms (not activated); then the same two with a recording reported and
  the pill hidden, when the subscriptions are held. The quiet figure with a recording is the
  nothing-recording one plus one wineserver round trip a tick (6.7 a second): the tick's check
  that the bound window still exists (`IsWindow` on another process's window).
  Minimise and close (Wine 10 only: Wine 8 delivers neither event, and its `DestroyWindow` of
  the active window blocks 2 s): the pill shown, `msedge.exe` minimises its window
  (`ShowWindow(SW_MINIMIZE)`, 20 times, restored and shown again in between) or destroys it
  (`DestroyWindow`, 10 times, each with a browser and host of their own); from just before the
  call, on the browser's window thread, until another thread of the browser sees the pill
  hidden, looked at every half millisecond.
- **4 start-up**: from just before the process is spawned to the arrival of its first reply,
  the frame having been written at once; median of the starts.
- **5 size**: `stat` of `build/bench-windows/novra-overlay.exe` as the build leaves it, stripped,
  with its symbols in `novra-overlay.exe.debug` beside it.
"""


def main() -> int:
    linux = Path(sys.argv[1]).resolve()
    windows = Path(sys.argv[2]).resolve() if sys.argv[2] != "-" else None
    output = Path(sys.argv[3])
    table = Table()
    with tempfile.TemporaryDirectory(prefix="novra-bench-") as work:
        context = decoding(table, linux)
        channel(table, linux, windows, Path(work))
        timer_tick(table, linux)
        memory_and_startup(table, linux, windows)
        if windows is not None:
            desktop_lag(table, windows)
            exe_size(table, windows)
    text = "# Benchmarks\n\n" + machine(context) + "\n" + table.markdown()
    if table.misses:
        text += "\nGoals missed in this run: " + "; ".join(table.misses) + ".\n"
    text += "\n" + HOW
    print(table.markdown())
    # What the figures above mean and where the time goes, written by hand.
    notes = Path(__file__).resolve().parent / "where_the_time_goes.md"
    if notes.is_file():
        text += "\n" + notes.read_text()
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(text)
    log(f"written to {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
