#!/usr/bin/env python3
"""cmake/host_names.cmake, the one reader of src/names/host_names.json: the C++ header it makes
holds every name as it is written in the data file, whatever the name holds that a C++ literal
escapes; the packaging's forms parse back to the name; and a file with a name missing, left
over, empty, not a string, not printable ASCII, or a host name the browser does not take stops
the configure and says which.

Each case runs the real reader and header template on a copy of the tree's layout, with a names
file of its own.

    host_names_test.py [unittest arguments]
"""

from __future__ import annotations

import json
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
NAMES = json.loads((ROOT / "src" / "names" / "host_names.json").read_text())
# Prints the forms the packaging uses, one a line, after the header is made.
SCRIPT = """include(${TREE}/cmake/host_names.cmake)
novra_host_names()
novra_host_names_header(${TREE}/out)
message("json=${NOVRA_HOST_NAME_JSON}")
message("key=${NOVRA_POSITION_KEY}")
"""
# Prints each constant of the header made, as UTF-8, one a line.
PRINTER = r"""#include <cstdio>
#include "names/host_names.h"
static void put(const wchar_t* text) {
  for (; *text != 0; ++text) std::putchar(static_cast<int>(*text));
  std::putchar('\n');
}
int main() {
  put(kWindowClassName);
  put(kWindowTitle);
  put(kPositionKey);
  put(kPositionXValue);
  put(kPositionYValue);
  std::puts(kHostName);
}
"""
ORDER = ["windowClassName", "windowTitle", "positionKey", "positionXValue", "positionYValue",
         "hostName"]


def read_names(names: dict, tree: Path) -> subprocess.CompletedProcess:
    (tree / "cmake").mkdir(parents=True, exist_ok=True)
    (tree / "src" / "names").mkdir(parents=True, exist_ok=True)
    shutil.copy(ROOT / "cmake" / "host_names.cmake", tree / "cmake")
    shutil.copy(ROOT / "src" / "names" / "host_names.h.in", tree / "src" / "names")
    (tree / "src" / "names" / "host_names.json").write_text(json.dumps(names))
    (tree / "script.cmake").write_text(SCRIPT)
    return subprocess.run(["cmake", f"-DTREE={tree}", "-P", str(tree / "script.cmake")],
                          capture_output=True, text=True, timeout=30)


class Header(unittest.TestCase):
    def test_every_name_compiles_in_as_written(self):
        cases = {
            "the tree's own names": dict(NAMES),
            "backslashes and quotes": {**NAMES, "windowTitle": 'say "REC" \\ now',
                                       "positionKey": "Software\\\\Two\\Keys\\"},
        }
        for case, names in cases.items():
            with self.subTest(case), tempfile.TemporaryDirectory() as work:
                tree = Path(work)
                read = read_names(names, tree)
                self.assertEqual(read.returncode, 0, read.stderr)
                (tree / "printer.cpp").write_text(PRINTER)
                compiled = subprocess.run(
                    ["c++", "-std=c++20", f"-I{tree / 'out'}", str(tree / "printer.cpp"), "-o",
                     str(tree / "printer")], capture_output=True, text=True, timeout=60)
                self.assertEqual(compiled.returncode, 0, compiled.stderr)
                printed = subprocess.run([str(tree / "printer")], capture_output=True, text=True,
                                         timeout=10, check=True).stdout.splitlines()
                self.assertEqual(printed, [names[name] for name in ORDER])
                forms = dict(line.split("=", 1) for line in read.stderr.splitlines())
                self.assertEqual(json.loads(forms["json"]), names["hostName"])
                self.assertEqual(forms["key"], names["positionKey"])


class Refused(unittest.TestCase):
    def test_a_names_file_the_builds_cannot_use_stops_the_configure(self):
        missing = dict(NAMES)
        del missing["positionYValue"]
        cases = [
            ("a name missing", missing, "holds 5 members"),
            ("a name left over", {**NAMES, "windowIcon": "pill"}, "holds 7 members"),
            ("a name not a string", {**NAMES, "positionXValue": 1}, "no string positionXValue"),
            ("a name empty", {**NAMES, "windowTitle": ""}, "windowTitle is empty"),
            ("a line feed", {**NAMES, "windowTitle": "NOVRA\nREC"}, "windowTitle is empty or not"),
            ("a letter past ASCII", {**NAMES, "windowClassName": "NOVRA.Fenêtre"},
             "windowClassName is empty or not"),
            ("a capital in the host name", {**NAMES, "hostName": "com.Quoril.novra"},
             "not a name the browser takes"),
            ("two dots in the host name", {**NAMES, "hostName": "com..novra"},
             "not a name the browser takes"),
            ("a percent sign in the host name", {**NAMES, "hostName": "com.%x%.novra"},
             "not a name the browser takes"),
        ]
        for case, names, said in cases:
            with self.subTest(case), tempfile.TemporaryDirectory() as work:
                read = read_names(names, Path(work))
                self.assertNotEqual(read.returncode, 0)
                self.assertIn(said, " ".join(read.stderr.split()))
                self.assertFalse((Path(work) / "out" / "names" / "host_names.h").exists())

    def test_a_file_that_is_not_json_stops_the_configure(self):
        with tempfile.TemporaryDirectory() as work:
            tree = Path(work)
            read_names(NAMES, tree)
            (tree / "src" / "names" / "host_names.json").write_text('{"hostName": "a",')
            read = subprocess.run(["cmake", f"-DTREE={tree}", "-P", str(tree / "script.cmake")],
                                  capture_output=True, text=True, timeout=30)
            self.assertNotEqual(read.returncode, 0)
            self.assertIn("host_names.json", read.stderr)


if __name__ == "__main__":
    unittest.main()
