#!/usr/bin/env python3
"""Every C++ file of the tree is in the format .clang-format gives, as Debian 12's clang-format 14
writes it (./run installs it; a newer one formats some constructs differently, so it is never
used for this).

    format_test.py [unittest arguments]
"""

from __future__ import annotations

import shutil
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FORMATTER = "clang-format-14"


def cpp_files() -> list[str]:
    listed = subprocess.run(["git", "ls-files", "--", "*.cpp", "*.h"], cwd=ROOT,
                            capture_output=True, text=True, check=True)
    return [path for path in listed.stdout.split() if not path.startswith("tests/data/")]


class Format(unittest.TestCase):
    def test_cpp_files_are_formatted(self):
        formatter = shutil.which(FORMATTER)
        self.assertIsNotNone(formatter, f"{FORMATTER} is missing: ./run build installs it")
        files = cpp_files()
        self.assertTrue(files, "no C++ file was listed")
        # One file a call, so that a file the formatter cannot read is named too.
        unformatted = [path for path in files
                       if subprocess.run([formatter, "--dry-run", "--Werror", path], cwd=ROOT,
                                         capture_output=True).returncode != 0]
        self.assertEqual(unformatted, [], "format them with: "
                         f"{FORMATTER} -i " + " ".join(unformatted))


if __name__ == "__main__":
    unittest.main()
