"""Drives the Windows host and its test programs under Wine on an X display.

Shared by the whole-host tests (tests/wine/), the packaging tests (tests/packaging/) and the demo
(tools/demo.py): starting a Windows program with pipes on its standard streams, reading its
frames or lines, and the texts the host is known by. Every Windows program runs through
cmake/wine-run, which picks the Wine loader and the prefix (WINEPREFIX). Each process started
by a `Desktop` is remembered and ended by `Desktop.close()`, and by nothing broader.

Every read and every wait has a deadline, and a timeout names what was waited for. A wait that
polls prints how long it took against its deadline, so a pass close to the limit shows in the
log; a read prints only when it took over a quarter of its deadline.
"""

from __future__ import annotations

import json
import os
import queue
import random
import select
import struct
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

REPO = Path(__file__).resolve().parents[2]
WINE_RUN = REPO / "cmake" / "wine-run"
WINE_SERVER = REPO / "cmake" / "wine-server"


# What the host's window, registry key and replies are known by: the names file the C++ side is
# built from.
_NAMES = json.loads((REPO / "src" / "names" / "host_names.json").read_text())
INDICATOR_CLASS = _NAMES["windowClassName"]
INDICATOR_TITLE = _NAMES["windowTitle"]
POSITION_KEY = "HKCU\\" + _NAMES["positionKey"]
POSITION_X_VALUE = _NAMES["positionXValue"]
POSITION_Y_VALUE = _NAMES["positionYValue"]
HOST_NAME = _NAMES["hostName"]

# Colours as the screen shows them (red, green, blue).
INDICATOR_BACKGROUND = (17, 24, 39)
INDICATOR_DOT = (239, 68, 68)
INDICATOR_LABEL = (255, 255, 255)
BROWSER_FILL = (0x2E, 0x8B, 0x57)  # chrome.exe's default fill

# How long a single answer from a program may take before the run counts as stuck. A cold
# Wine start (no Wine server yet) takes a few seconds, a loaded two-core machine several more.
ANSWER_TIMEOUT = 20.0
# Chrome gives a host this long to end by itself after closing its input, then kills it.
CHROME_GRACE = 2.0


class DesktopError(AssertionError):
    """A program did not answer as the protocol says, or not in time."""


def default_prefix() -> Path:
    """The prefix cmake/wine-env.sh takes when WINEPREFIX is not set: the build's own for the
    Wine that NOVRA_WINE names, Wine 8's when it names none."""
    wine = os.environ.get("NOVRA_WINE", "wine8")
    return REPO / "build" / ("wineprefix" if wine == "wine8" else f"wineprefix-{wine}")


def wine_env(prefix: Optional[Path] = None, display: Optional[str] = None) -> dict[str, str]:
    """The environment Windows programs run in: quiet Wine, no installer dialogs, and the given
    prefix (the caller's WINEPREFIX, or cmake/wine-run's default, when none is given) on the
    given X display (the caller's DISPLAY when none is given; another display's server takes
    no key of the caller's)."""
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    if prefix is not None:
        env["WINEPREFIX"] = str(prefix)
    if display is not None:
        env["DISPLAY"] = display
        env.pop("XAUTHORITY", None)
    return env


def run_quietly(args: list[str], env: dict[str, str], timeout: float = 60.0):
    """Runs a command to its end; when it fails, raises with what it printed. Its output goes
    to a file rather than a pipe: a helper process Wine starts with it may outlive it, and would
    hold a pipe open."""
    with tempfile.TemporaryFile() as output:
        result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, timeout=timeout)
        if result.returncode != 0:
            output.seek(0)
            printed = output.read().decode(errors="replace").strip()
            raise DesktopError(f"{' '.join(args)}: exit status {result.returncode}\n{printed}")


def note_time(what: str, elapsed: float, deadline: float):
    """One log line: how long `what` took against its deadline."""
    print(f"[deadline] {what}: {elapsed:.2f} s of {deadline:.1f} s (margin {deadline - elapsed:.2f} s)",
          file=sys.stderr, flush=True)


def wait_until(what: str, condition: Callable[[], bool], within: float) -> float:
    """Polls `condition` over the whole of `within` seconds; returns the time it took to hold,
    and raises, naming `what`, when it never did."""
    start = time.monotonic()
    while True:
        if condition():
            elapsed = time.monotonic() - start
            note_time(what, elapsed, within)
            return elapsed
        if time.monotonic() - start >= within:
            raise DesktopError(f"{what}: not within {within} s")
        time.sleep(0.01)


def holds_throughout(what: str, condition: Callable[[], bool], duration: float):
    """Polls `condition` for the whole of `duration` seconds and raises, naming `what`, at the
    first look at which it does not hold."""
    start = time.monotonic()
    while True:
        if not condition():
            raise DesktopError(f"{what}: broken {time.monotonic() - start:.2f} s into {duration} s")
        if time.monotonic() - start >= duration:
            return
        time.sleep(0.01)


def extension_origin() -> str:
    """The first argument Chrome passes a host: its caller's origin, 32 letters a to p."""
    return "chrome-extension://" + "".join(random.choice("abcdefghijklmnop") for _ in range(32)) + "/"


def frame(body: bytes) -> bytes:
    """One frame of the channel: the body's byte count, 4 bytes little-endian, then the body."""
    return struct.pack("<I", len(body)) + body


def state_message(kind: str, **flags: bool) -> bytes:
    """The JSON text of a state message as the extension writes it."""
    message = {"type": kind}
    message.update(flags)
    return json.dumps(message, separators=(",", ":")).encode()


def update(recording: bool = True, tab_active: bool = True, window_focused: bool = True) -> bytes:
    return state_message(
        "update", recording=recording, targetTabActive=tab_active, targetWindowFocused=window_focused
    )


HIDE = state_message("hide")
SHOW_ALL = update()


def state_reply(ok: bool, visible: bool) -> bytes:
    """The one reply text the host answers a message with."""
    word = {True: "true", False: "false"}
    return ('{"type":"state","host":"%s","ok":%s,"visible":%s}' % (HOST_NAME, word[ok], word[visible])).encode()


class Reader(threading.Thread):
    """Reads a stream on its own thread into a queue, so that every wait has a deadline."""

    EOF = object()

    def __init__(self, stream, read_one):
        super().__init__(daemon=True)
        self._stream = stream
        self._read_one = read_one
        self.items: "queue.Queue[object]" = queue.Queue()
        self.start()

    def run(self):
        try:
            while True:
                item = self._read_one(self._stream)
                if item is None:
                    break
                self.items.put(item)
        except (OSError, ValueError):
            pass
        self.items.put(Reader.EOF)

    def next(self, timeout: float, what: str):
        start = time.monotonic()
        try:
            item = self.items.get(timeout=timeout)
        except queue.Empty:
            raise DesktopError(f"no {what} within {timeout} s") from None
        elapsed = time.monotonic() - start
        if elapsed > timeout / 4:
            note_time(what, elapsed, timeout)
        return item

    def pending(self) -> list:
        taken = []
        while True:
            try:
                taken.append(self.items.get_nowait())
            except queue.Empty:
                return taken


def _read_line(stream):
    line = stream.readline()
    return line if line else None


def _read_frame(stream):
    length = stream.read(4)
    if len(length) < 4:
        return None
    (count,) = struct.unpack("<I", length)
    body = stream.read(count)
    if len(body) < count:
        return None
    return body


class WindowsProcess:
    """One Windows program run under Wine with pipes on its standard input and output."""

    def __init__(self, exe: Path, args: list[str], env: dict[str, str], binary: bool):
        self.exe = Path(exe)
        self.process = subprocess.Popen(
            [str(WINE_RUN), str(exe), *args],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            # Wine and its helper processes would keep an inherited error stream open long after
            # the program has gone, so they get none.
            stderr=subprocess.DEVNULL,
            env=env,
            bufsize=0,
        )
        self.reader = Reader(self.process.stdout, _read_frame if binary else _read_line)

    def write(self, data: bytes, timeout: float = ANSWER_TIMEOUT):
        """Writes all of data, in pieces the pipe takes without blocking, so that a program
        that has stopped reading fails the write after `timeout` seconds instead of hanging it."""
        fd = self.process.stdin.fileno()
        deadline = time.monotonic() + timeout
        left = memoryview(data)
        while left:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([], [fd], [], remaining)[1]:
                raise DesktopError(f"{self.exe.name} read none of the last {len(left)} bytes "
                                   f"written to it within {timeout} s")
            left = left[os.write(fd, left[: select.PIPE_BUF]) :]

    def close_input(self):
        if not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except OSError:
                pass

    def wait(self, timeout: float) -> Optional[int]:
        """The exit code, or None when the program is still running after `timeout` seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def ending(self) -> str:
        """How a program whose output has closed ended, for a message (Wine passes on the low
        byte of a Windows exit code)."""
        code = self.wait(2.0)
        if code is None:
            return "its output closed, still running"
        return f"killed by signal {-code}" if code < 0 else f"exit code {code}"

    def wait_exit(self, within: float, after: str = "its input closed") -> int:
        """The exit code of a program that ends within `within` seconds; raises when it does not."""
        start = time.monotonic()
        code = self.wait(within)
        what = f"{self.exe.name} ending after {after}"
        if code is None:
            raise DesktopError(f"{what}: still running after {within} s")
        note_time(what, time.monotonic() - start, within)
        return code

    def running(self) -> bool:
        return self.process.poll() is None

    def end(self):
        """Ends the program if it is still running: first by closing its input, then by force."""
        self.close_input()
        if self.wait(3.0) is None:
            # This program's own process, by its id: a stuck Windows program under Wine is the
            # loader process that cmake/wine-run became.
            self.process.kill()
            if self.wait(10.0) is None:
                raise DesktopError(f"{self.exe.name} (pid {self.process.pid}) survived a kill")
        # The reader stops at the end of the output, which may outlive the program a little.
        self.reader.join(timeout=2.0)
        if not self.reader.is_alive():
            self.process.stdout.close()


class LineProgram(WindowsProcess):
    """A test program that answers each command line with one JSON line."""

    def __init__(self, exe, args, env):
        super().__init__(exe, args, env, binary=False)

    def read(self, timeout: float = ANSWER_TIMEOUT, what: str = "answer") -> dict:
        item = self.reader.next(timeout, f"{what} from {self.exe.name}")
        if item is Reader.EOF:
            raise DesktopError(f"{self.exe.name} ended without answering ({self.ending()})")
        return json.loads(item)

    def command(self, line: str, timeout: float = ANSWER_TIMEOUT) -> dict:
        self.write((line + "\n").encode())
        answer = self.read(timeout, f"answer to {line!r}")
        if not answer.get("ok"):
            raise DesktopError(f"{self.exe.name} {line!r}: {answer}")
        return answer


@dataclass(frozen=True)
class Rect:
    left: int
    top: int
    right: int
    bottom: int

    @staticmethod
    def of(values) -> "Rect":
        return Rect(*values)

    def args(self) -> list[str]:
        return [str(self.left), str(self.top), str(self.right), str(self.bottom)]

    @property
    def width(self) -> int:
        return self.right - self.left

    @property
    def height(self) -> int:
        return self.bottom - self.top


class PlainWindow(LineProgram):
    """chrome.exe or other-window.exe: a window of one colour that comes to the front on start."""

    def __init__(self, exe, env, rect: Rect, colour: Optional[str] = None):
        super().__init__(exe, rect.args() + ([colour] if colour else []), env)
        ready = self.read(what="start")
        if ready.get("event") != "ready":
            raise DesktopError(f"{self.exe.name} did not start: {ready}")
        self.hwnd: int = ready["hwnd"]
        self.rect = Rect.of(ready["rect"])
        if not ready["foreground"]:
            raise DesktopError(f"{self.exe.name} could not come to the front")

    def front(self):
        self.command("front")

    def move(self, rect: Rect):
        self.rect = Rect.of(self.command("move " + " ".join(rect.args()))["rect"])

    def minimise(self):
        self.command("minimise")

    def open(self, kind: str, rect: "Rect") -> int:
        """One more window of the program, as the browser makes them (window_program.cpp says
        which kinds there are); returns its handle."""
        return self.command(f"open {kind} " + " ".join(rect.args()))["hwnd"]

    def close_window(self, hwnd: int):
        """Destroys a window that open() made; the main window stays."""
        self.command(f"close {hwnd}")

    def close(self):
        self.command("close")
        self.wait_exit(5.0, "closing its window")


class LaunchingBrowser(PlainWindow):
    """msedge.exe or player.exe (tests/programs/launching_browser.cpp): a window of one colour that comes
    to the front on start, and starts a host over pipes of its own, as a browser does. Of the
    plain window's commands it takes "front" only."""

    def start_host(self, how: str, exe: Path):
        """how: "named" (two named pipes and cmd.exe, as Chrome starts a host) or "anonymous"
        (CreatePipe, the host started directly)."""
        # Wine maps the Unix root to drive Z:.
        self.command(f"start {how} Z:{Path(exe).resolve()}", timeout=2 * ANSWER_TIMEOUT)

    def exchange(self, body: bytes) -> bytes:
        """Sends the host one message and returns the body of its reply."""
        return self.command("send " + body.decode())["reply"].encode()

    def stop_host(self) -> int:
        """Closes the host's input and returns its exit code once it has ended."""
        return self.command("stop")["exit"]


class Probe(LineProgram):
    """overlay-probe.exe in serve mode: reads the indicator and the registry back."""

    def __init__(self, exe, env):
        super().__init__(exe, ["serve"], env)

    def state(self) -> dict:
        return self.command("state")

    def indicator(self) -> dict:
        state = self.state()
        if not state["found"]:
            raise DesktopError("no indicator window on the desktop")
        return state

    def visible(self) -> bool:
        state = self.state()
        return bool(state["found"] and state["visible"])

    def wait_visible(self, visible: bool, within: float, why: str = ""):
        """Waits until the indicator is shown (or hidden) and raises when it is not in time."""
        what = f"the indicator {'shown' if visible else 'hidden'}{' ' + why if why else ''}"
        wait_until(what, lambda: self.visible() == visible, within)

    def stays_hidden(self, duration: float, why: str = ""):
        """Raises at the first sight of the indicator within `duration` seconds."""
        holds_throughout(f"the indicator stays hidden{' ' + why if why else ''}",
                         lambda: not self.visible(), duration)

    def shown_at(self) -> Optional["Rect"]:
        """The indicator's rectangle while it is shown, else None."""
        state = self.state()
        return Rect.of(state["rect"]) if state["found"] and state["visible"] else None

    def stays_shown_at(self, rect: "Rect", duration: float, why: str = ""):
        """Raises at the first sight of the indicator hidden, gone or moved within `duration`."""
        holds_throughout(f"the indicator stays shown at {rect}{' ' + why if why else ''}",
                         lambda: self.shown_at() == rect, duration)

    def foreground(self) -> dict:
        return self.command("foreground")["foreground"]

    def wait_foreground(self, hwnd: int, within: float, why: str = ""):
        wait_until(f"window {hwnd} in front{' ' + why if why else ''}",
                   lambda: self.foreground()["hwnd"] == hwnd, within)

    def stays_foreground(self, hwnd: int, duration: float, why: str = ""):
        holds_throughout(f"window {hwnd} stays in front{' ' + why if why else ''}",
                         lambda: self.foreground()["hwnd"] == hwnd, duration)

    def deliver(self, how: str, message: int, wparam: int = 0, lparam: int = 0) -> dict:
        """A message from outside the host: how is send, post, broadcast-send or broadcast-post."""
        return self.command(f"{how} {message:#x} {wparam:#x} {lparam:#x}")

    def post_quit(self) -> dict:
        return self.command("post-quit")

    def hittest(self, x: int, y: int) -> int:
        return self.command(f"hittest {x} {y}")["result"]

    def mouseactivate(self) -> int:
        return self.command("mouseactivate")["result"]

    def drop(self, x: int, y: int) -> Rect:
        return Rect.of(self.command(f"drop {x} {y}")["rect"])

    def saved_position(self) -> tuple[Optional[int], Optional[int]]:
        answer = self.command("reg-get")
        return answer[POSITION_X_VALUE], answer[POSITION_Y_VALUE]

    def remember(self, x: int, y: Optional[int] = None):
        self.command(f"reg-set {x}" + ("" if y is None else f" {y}"))

    def forget_position(self):
        self.command("reg-delete")


class Host(WindowsProcess):
    """novra-overlay.exe started the way Chrome starts a host: the caller's origin and a parent
    window on its command line, pipes on its standard input and output."""

    def __init__(self, exe, env, origin: Optional[str] = None):
        super().__init__(exe, [origin or extension_origin(), "--parent-window=0"], env, binary=True)

    def send_raw(self, data: bytes):
        self.write(data)

    def send(self, body: bytes):
        self.write(frame(body))

    def reply(self, timeout: float = ANSWER_TIMEOUT, to: bytes = b"a message") -> bytes:
        item = self.reader.next(timeout, f"reply from the host to {to.decode(errors='replace')[:100]}")
        if item is Reader.EOF:
            raise DesktopError(f"the host ended without replying to {to[:100]!r}")
        return item

    def exchange(self, body: bytes, timeout: float = ANSWER_TIMEOUT) -> bytes:
        """Sends one message and returns the body of the reply frame."""
        self.send(body)
        return self.reply(timeout, body)

    def replies_left(self) -> list[bytes]:
        """Reply frames that arrived and were not read, once the host has ended."""
        self.reader.join(timeout=2.0)
        return [item for item in self.reader.pending() if item is not Reader.EOF]


@dataclass
class Screenshot:
    width: int
    height: int
    pixels: bytes

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset : offset + 3])


def _parse_ppm(data: bytes) -> Screenshot:
    # A binary PPM: "P6", width, height and maximum value as text with comments allowed, then
    # the pixels three bytes each.
    fields: list[bytes] = []
    pos = 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos : pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise DesktopError(f"unexpected screenshot format {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1 :]
    if len(pixels) < width * height * 3:
        raise DesktopError("screenshot cut short")
    return Screenshot(width, height, pixels)


class Desktop:
    """The X display and the Windows programs on it, with everything they need to run."""

    def __init__(self, exe: Path, programs_dir: Path, prefix: Optional[Path] = None,
                 display: Optional[str] = None):
        if not (display or os.environ.get("DISPLAY")):
            raise DesktopError(
                "no X display: run under xvfb-run -a -s '-screen 0 1280x800x24'"
            )
        self.exe = Path(exe)
        self.programs_dir = Path(programs_dir)
        self.env = wine_env(prefix, display)
        self._started: list[WindowsProcess] = []
        for program in ("chrome.exe", "other-window.exe", "overlay-probe.exe"):
            if not (self.programs_dir / program).is_file():
                raise DesktopError(f"{program} is missing from {self.programs_dir}")
        # A Windows program that faults gets Wine's debugger; its crash dialog would stay on
        # the desktop, in front, after the program has been ended. Without the dialog the
        # debugger goes with the program.
        run_quietly([str(WINE_RUN), "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v",
                     "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"], self.env)

    def _started_here(self, program):
        self._started.append(program)
        return program

    def browser(self, rect: Rect) -> PlainWindow:
        return self._started_here(PlainWindow(self.programs_dir / "chrome.exe", self.env, rect))

    def other_window(self, rect: Rect) -> PlainWindow:
        return self._started_here(PlainWindow(self.programs_dir / "other-window.exe", self.env, rect))

    def launching_browser(self, program: str, rect: Rect) -> LaunchingBrowser:
        """msedge.exe or player.exe, which start a host of their own."""
        exe = self.programs_dir / program
        if not exe.is_file():
            raise DesktopError(f"{program} is missing from {self.programs_dir}")
        return self._started_here(LaunchingBrowser(exe, self.env, rect))

    def probe(self) -> Probe:
        return self._started_here(Probe(self.programs_dir / "overlay-probe.exe", self.env))

    def host(self) -> Host:
        return self._started_here(Host(self.exe, self.env))

    def xdotool(self, *args: str):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=10)

    def screenshot(self) -> Screenshot:
        data = subprocess.run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"],
            env=self.env, check=True, capture_output=True, timeout=20,
        ).stdout
        return _parse_ppm(data)

    def screenshot_when(self, what: str, condition: Callable[[Screenshot], bool],
                        within: float) -> Screenshot:
        """The first screenshot that shows `what`, taken over the whole of `within` seconds."""
        shots: list[Screenshot] = []

        def shows() -> bool:
            shots.append(self.screenshot())
            return condition(shots[-1])

        wait_until(what, shows, within)
        return shots[-1]

    def save_screenshot(self, path: Path):
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True, timeout=20)

    def close(self):
        """Ends every program started here that is still running, newest first."""
        while self._started:
            self._started.pop().end()
