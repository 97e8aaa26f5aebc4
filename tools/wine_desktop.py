"""Drives the Windows host and its test programs under Wine on an X display.

Shared by the whole-host tests (tests/wine/) and the demo (tools/demo.py). Every Windows program
runs through cmake/wine-run, which picks the Wine loader and the prefix (WINEPREFIX). Each
process started here is remembered and ended by `Desktop.close()`, and by nothing broader.
"""

from __future__ import annotations

import json
import os
import queue
import random
import struct
import subprocess
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

REPO = Path(__file__).resolve().parents[1]
WINE_RUN = REPO / "cmake" / "wine-run"

# What the host's window and replies are known by.
INDICATOR_CLASS = "NOVRA.NativeOverlay.Window"
HOST_NAME = "com.quoril.novra.overlay"

# Colours as the screen shows them (red, green, blue).
PILL_BACKGROUND = (17, 24, 39)
PILL_DOT = (239, 68, 68)
PILL_LABEL = (255, 255, 255)
BROWSER_FILL = (0x2E, 0x8B, 0x57)  # chrome.exe's default fill

# How long a single answer from a program may take before the run counts as stuck. A cold
# Wine start (no wineserver yet) takes a few seconds.
ANSWER_TIMEOUT = 20.0


class DesktopError(AssertionError):
    """A program did not answer as the protocol says, or not in time."""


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

    def next(self, timeout: float):
        try:
            return self.items.get(timeout=timeout)
        except queue.Empty:
            raise DesktopError(f"no answer within {timeout} s") from None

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

    def __init__(self, desktop: "Desktop", exe: Path, args: list[str], binary: bool):
        self.exe = Path(exe)
        self.process = subprocess.Popen(
            [str(WINE_RUN), str(exe), *args],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            # Wine and its helper processes would keep an inherited error stream open long after
            # the program has gone, so they get none.
            stderr=subprocess.DEVNULL,
            env=desktop.env,
            bufsize=0,
        )
        desktop._started.append(self)
        self.reader = Reader(self.process.stdout, _read_frame if binary else _read_line)

    def write(self, data: bytes):
        self.process.stdin.write(data)
        self.process.stdin.flush()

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

    def running(self) -> bool:
        return self.process.poll() is None

    def end(self):
        """Ends the program if it is still running: first by closing its input, then by force."""
        self.close_input()
        if self.wait(3.0) is None:
            self.process.kill()
            self.process.wait()
        # The reader stops at the end of the output, which may outlive the program a little.
        self.reader.join(timeout=2.0)
        if not self.reader.is_alive():
            self.process.stdout.close()


class LineProgram(WindowsProcess):
    """A test program that answers each command line with one JSON line."""

    def __init__(self, desktop, exe, args):
        super().__init__(desktop, exe, args, binary=False)

    def read(self, timeout: float = ANSWER_TIMEOUT) -> dict:
        item = self.reader.next(timeout)
        if item is Reader.EOF:
            raise DesktopError(f"{self.exe.name} ended without answering")
        return json.loads(item)

    def command(self, line: str, timeout: float = ANSWER_TIMEOUT) -> dict:
        self.write((line + "\n").encode())
        answer = self.read(timeout)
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

    def __init__(self, desktop, exe, rect: Rect, colour: Optional[str] = None):
        super().__init__(desktop, exe, rect.args() + ([colour] if colour else []))
        ready = self.read()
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

    def close(self):
        self.command("close")
        if self.wait(5.0) is None:
            raise DesktopError(f"{self.exe.name} did not end after closing its window")


class Probe(LineProgram):
    """overlay-probe.exe in serve mode: reads the indicator and the registry back."""

    def __init__(self, desktop, exe):
        super().__init__(desktop, exe, ["serve"])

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

    def wait_visible(self, visible: bool, within: float) -> bool:
        """Whether the indicator reaches the given visibility within `within` seconds."""
        deadline = time.monotonic() + within
        while True:
            if self.visible() == visible:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.01)

    def stays_hidden(self, duration: float) -> bool:
        """Whether the indicator stays hidden for the whole of `duration` seconds."""
        deadline = time.monotonic() + duration
        while time.monotonic() < deadline:
            if self.visible():
                return False
            time.sleep(0.01)
        return not self.visible()

    def foreground(self) -> dict:
        return self.command("foreground")["foreground"]

    def wait_foreground(self, hwnd: int, within: float) -> bool:
        deadline = time.monotonic() + within
        while True:
            if self.foreground()["hwnd"] == hwnd:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.01)

    def hittest(self, x: int, y: int) -> int:
        return self.command(f"hittest {x} {y}")["result"]

    def mouseactivate(self) -> int:
        return self.command("mouseactivate")["result"]

    def drop(self, x: int, y: int) -> Rect:
        return Rect.of(self.command(f"drop {x} {y}")["rect"])

    def saved_position(self) -> tuple[Optional[int], Optional[int]]:
        answer = self.command("reg-get")
        return answer["X"], answer["Y"]

    def remember(self, x: int, y: Optional[int] = None):
        self.command(f"reg-set {x}" + ("" if y is None else f" {y}"))

    def forget_position(self):
        self.command("reg-delete")


class Host(WindowsProcess):
    """novra-overlay.exe started the way Chrome starts a host."""

    def __init__(self, desktop, exe):
        super().__init__(desktop, exe, [extension_origin(), "--parent-window=0"], binary=True)

    def send_raw(self, data: bytes):
        self.write(data)

    def send(self, body: bytes):
        self.write(frame(body))

    def reply(self, timeout: float = ANSWER_TIMEOUT) -> bytes:
        item = self.reader.next(timeout)
        if item is Reader.EOF:
            raise DesktopError("the host ended without replying")
        return item

    def exchange(self, body: bytes) -> bytes:
        """Sends one message and returns the body of the reply frame."""
        self.send(body)
        return self.reply()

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

    def __init__(self, exe: Path, tools_dir: Path):
        if not os.environ.get("DISPLAY"):
            raise DesktopError(
                "no X display: run under xvfb-run -a -s '-screen 0 1280x800x24'"
            )
        self.exe = Path(exe)
        self.tools_dir = Path(tools_dir)
        self.env = dict(os.environ)
        self.env.setdefault("WINEDEBUG", "-all")
        self.env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
        self._started: list[WindowsProcess] = []
        for program in ("chrome.exe", "other-window.exe", "overlay-probe.exe"):
            if not (self.tools_dir / program).is_file():
                raise DesktopError(f"{program} is missing from {self.tools_dir}")

    def browser(self, rect: Rect) -> PlainWindow:
        return PlainWindow(self, self.tools_dir / "chrome.exe", rect)

    def other_window(self, rect: Rect) -> PlainWindow:
        return PlainWindow(self, self.tools_dir / "other-window.exe", rect)

    def probe(self) -> Probe:
        return Probe(self, self.tools_dir / "overlay-probe.exe")

    def host(self) -> Host:
        return Host(self, self.exe)

    def xdotool(self, *args: str):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=10)

    def screenshot(self) -> Screenshot:
        data = subprocess.run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"],
            env=self.env, check=True, capture_output=True, timeout=20,
        ).stdout
        return _parse_ppm(data)

    def save_screenshot(self, path: Path):
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True, timeout=20)

    def close(self):
        """Ends every program started here that is still running, newest first."""
        while self._started:
            self._started.pop().end()
