#!/usr/bin/env python3
"""Rules of the tree that no compiler checks:

- no two files under src/ include each other, directly or through others (a header and its
  source count as one unit), so the dependencies run one way;
- no test reaches into tools/ by a path: tools/ holds what a developer runs by hand, and the
  tests' own programs and drivers live in tests/programs/;
- the names the outside knows the host by are written once, in src/names/host_names.json: every
  other file of the product, the stand-in, the tools, the packaging and the build takes them
  from there (the build makes the C++ header from it). The extension's client, which extensions
  copy without a build step, spells the host's name itself; tests/extension/host_name.test.mjs
  holds it to the data file;
- every handle of the product is freed by its owner (src/platform/unique_handle.h), but for the
  label's font, deleted in its one file, and the placement timer, set and killed in one file;
- the indicator's rules (src/overlay/rules/) include nothing of the rest of the product but the
  Windows API's door and one another, and call no function that changes the system or asks it
  anything: the Win32 side of overlay/ asks Windows and calls them.

    layout_test.py [unittest arguments]
"""

from __future__ import annotations

import json
import re
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
NAMES_FILE = "src/names/host_names.json"
# Where the names may not be written again; tests and documentation may spell them.
CHECKED = ["src", "standin", "tools", "tests/programs", "packaging", "cmake", "extension", "bench",
           "fuzz", "run", "CMakeLists.txt"]
# A path into tools/ as a test would write one: a relative hop, a path component in Python or
# JavaScript, or a CMake source directory.
INTO_TOOLS = re.compile(r'\.\./tools\b|["\']tools["\']|SOURCE_DIR\}/tools\b|sourceDir\}/tools\b')
CLIENT_COPIES = {"extension/overlay_client.js", "extension/overlay_client.d.ts",
                 "extension/overlay_session.d.ts"}


def tracked(*paths: str) -> list[str]:
    listed = subprocess.run(["git", "ls-files", "--", *paths], cwd=ROOT, capture_output=True,
                            text=True, check=True)
    return listed.stdout.split()


def outside_names() -> dict[str, str]:
    names = json.loads((ROOT / NAMES_FILE).read_text())
    # X and Y, the position's value names, are too short to look for.
    return {name: value for name, value in names.items() if len(value) > 1}


class Includes(unittest.TestCase):
    def test_no_circle_under_src(self):
        units: dict[str, set[str]] = {}
        for path in tracked("src"):
            if not path.endswith((".h", ".cpp")):
                continue
            unit = str(Path(path).relative_to("src").with_suffix(""))
            text = (ROOT / path).read_text()
            included = {str(Path(i).with_suffix("")) for i in re.findall(r'#include "([^"]+)"', text)}
            units.setdefault(unit, set()).update(included - {unit})

        def reaches(start: str) -> list[str]:
            """A path of includes from start back to itself, or an empty list."""
            stack = [(start, [start])]
            seen = set()
            while stack:
                unit, trail = stack.pop()
                for next_unit in units.get(unit, ()):
                    if next_unit == start:
                        return trail + [start]
                    if next_unit not in seen:
                        seen.add(next_unit)
                        stack.append((next_unit, trail + [next_unit]))
            return []

        self.assertGreater(len(units), 10, "src/ was not read")
        circles = [" -> ".join(circle) for circle in map(reaches, sorted(units)) if circle]
        self.assertEqual(circles, [])


class TestsStayOutOfTools(unittest.TestCase):
    def test_no_path_into_tools(self):
        reaching = []
        for path in tracked("tests"):
            if path.startswith("tests/data/") or path == "tests/tree/layout_test.py":
                continue
            text = (ROOT / path).read_text(errors="replace")
            reaching += [f"{path}: {m.group(0)}" for m in INTO_TOOLS.finditer(text)]
        self.assertEqual(reaching, [])


# The calls that free a handle, and where the product may make them.
FREEING = re.compile(r"\b(CloseHandle|RegCloseKey|DeleteDC|DeleteObject|UnhookWinEvent|KillTimer|SetTimer)\(")
OWNER = "src/platform/unique_handle.h"
# The font is the record's own field, deleted where it is made; the timer is set where it is killed.
FREED_BY_HAND = {("src/overlay/indicator_scale.cpp", "DeleteObject"),
                 ("src/overlay/overlay_window.cpp", "SetTimer"),
                 ("src/overlay/overlay_window.cpp", "KillTimer")}


class Handles(unittest.TestCase):
    def test_freed_by_their_owner(self):
        by_hand = []
        for path in tracked("src"):
            if path == OWNER or not path.endswith((".h", ".cpp")):
                continue
            calls = FREEING.findall((ROOT / path).read_text())
            by_hand += [f"{path}: {call}" for call in calls if (path, call) not in FREED_BY_HAND]
            # One of each that is allowed: a second place would be a second rule.
            by_hand += [f"{path}: {call} twice" for call in set(calls) if calls.count(call) > 1]
        self.assertEqual(by_hand, [])


RULES = "src/overlay/rules/"
# What the rules may include: one another, and the Windows API's types and pure helpers.
RULES_MAY_INCLUDE = re.compile(r"overlay/rules/[a-z_]+\.h|platform/win32\.h")
# The Windows functions the rules must not call: those that change the system (windows, timers,
# drawing objects and regions, hooks, the registry, messages) and those that ask it something.
SYSTEM_CALLS = re.compile(r"\b(" + "|".join([
    # changes
    "SetWindowPos", "ShowWindow", "CreateWindowExW", "DestroyWindow", "SetWindowLongPtrW",
    "SetWindowRgn", "SetLayeredWindowAttributes", "SetWindowDisplayAffinity", "SetTimer",
    "KillTimer", "SetCursor", "CreateFontW", "CreateRoundRectRgn", "CreateSolidBrush",
    "DeleteObject", "SetWinEventHook", "UnhookWinEvent", "RegCreateKeyExW", "RegSetValueExW",
    "RegCloseKey", "SendMessageW", "PostMessageW", "PostQuitMessage", "OpenProcess",
    "CloseHandle",
    # questions
    "GetForegroundWindow", "GetAncestor", "IsWindow", "IsWindowVisible", "IsIconic",
    "GetWindowRect", "GetWindowThreadProcessId", "QueryFullProcessImageNameW", "MonitorFromWindow",
    "MonitorFromPoint", "GetMonitorInfoW", "GetDpiForMonitor", "GetDpiForWindow",
    "GetDpiForSystem", "GetSystemMetrics", "DwmGetWindowAttribute", "RegGetValueW",
]) + r")\s*\(")


class Rules(unittest.TestCase):
    def rules_files(self) -> list[str]:
        files = [path for path in tracked(RULES) if path.endswith((".h", ".cpp"))]
        self.assertGreater(len(files), 3, "the rules were not read")
        return files

    def test_include_only_the_rules_and_the_windows_door(self):
        outside = []
        for path in self.rules_files():
            for included in re.findall(r'#include "([^"]+)"', (ROOT / path).read_text()):
                if not RULES_MAY_INCLUDE.fullmatch(included):
                    outside.append(f"{path}: {included}")
        self.assertEqual(outside, [])

    def test_call_nothing_of_the_system(self):
        calls = []
        for path in self.rules_files():
            calls += [f"{path}: {call}" for call in
                      SYSTEM_CALLS.findall((ROOT / path).read_text())]
        self.assertEqual(calls, [])


class OutsideNames(unittest.TestCase):
    def test_written_once(self):
        names = outside_names()
        self.assertEqual(sorted(names), ["hostName", "positionKey", "windowClassName",
                                         "windowTitle"])
        again = []
        for path in tracked(*CHECKED):
            if path == NAMES_FILE or path in CLIENT_COPIES:
                continue
            text = (ROOT / path).read_text(errors="replace")
            # A C++ or JSON literal doubles its backslashes.
            for name, value in names.items():
                if value in text or value.replace("\\", "\\\\") in text:
                    again.append(f"{path}: {name}")
        self.assertEqual(again, [])


if __name__ == "__main__":
    unittest.main()
