#!/usr/bin/env python3
"""register.cmd and unregister.cmd, the copy-and-register install without the MSI, run by
Wine's cmd in a throwaway prefix and read back from its registry.

    registration_scripts_test.py --exe novra-overlay.exe --work DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import shutil
import tempfile
import unittest
from pathlib import Path

import package_build
from wine_prefix import CHROMIUM_KEY, DEFAULT_KEYS, HOST_NAME, WinePrefix, windows_path

OPTIONS: argparse.Namespace
ID = "abcdefghijklmnopabcdefghijklmnop"

prefix: WinePrefix
stage: Path


def setUpModule():
    global prefix, stage
    stage = package_build.build_msi(OPTIONS.work, OPTIONS.exe, ID, "1.0.0").parent / "stage"
    prefix = WinePrefix(OPTIONS.work)


def tearDownModule():
    prefix.close()


class Scripts(unittest.TestCase):
    def script(self, folder: Path, name: str, *args: str):
        return prefix.run("cmd", "/c", windows_path(folder / name), *args, check=False)

    def assertEnds(self, result, code: int):
        """The script ended with `code`; the message shows what it printed."""
        self.assertEqual(result.returncode, code, f"{result.args}:\n{result.stdout}{result.stderr}")

    def tearDown(self):
        self.script(stage, "unregister.cmd")

    def test_register_points_chrome_and_edge_at_the_manifest_beside_it(self):
        self.assertEnds(self.script(stage, "register.cmd"), 0)
        for key in DEFAULT_KEYS:
            self.assertEqual(prefix.default_value(key), windows_path(stage / f"{HOST_NAME}.json"),
                             key)
        self.assertIsNone(prefix.default_value(CHROMIUM_KEY), "Chromium was registered unasked")
        self.assertEnds(self.script(stage, "unregister.cmd"), 0)
        for key in DEFAULT_KEYS:
            self.assertFalse(prefix.key_exists(key), f"{key} is still there")

    def test_chromium_too_when_asked_and_unregister_removes_every_key(self):
        self.assertEnds(self.script(stage, "register.cmd", "/chromium"), 0)
        for key in (*DEFAULT_KEYS, CHROMIUM_KEY):
            self.assertEqual(prefix.default_value(key), windows_path(stage / f"{HOST_NAME}.json"),
                             key)
        self.assertEnds(self.script(stage, "unregister.cmd"), 0)
        for key in (*DEFAULT_KEYS, CHROMIUM_KEY):
            self.assertFalse(prefix.key_exists(key), f"{key} is still there")
        # Unregistering what is not registered is no error.
        self.assertEnds(self.script(stage, "unregister.cmd"), 0)

    def test_refuses_to_register_what_is_not_there_or_was_not_asked(self):
        lone = Path(tempfile.mkdtemp(dir=OPTIONS.work))
        shutil.copy(stage / "register.cmd", lone)
        without_exe = Path(tempfile.mkdtemp(dir=OPTIONS.work))
        shutil.copy(stage / "register.cmd", without_exe)
        shutil.copy(stage / f"{HOST_NAME}.json", without_exe)
        cases = [
            ("a folder without the manifest", lone, (), 1, "belong beside this script"),
            ("a folder without the exe", without_exe, (), 1, "belong beside this script"),
            ("an unknown option", stage, ("/chrome",), 2, "usage"),
            ("a second argument", stage, ("/chromium", "extra"), 2, "usage"),
        ]
        for name, folder, args, code, message in cases:
            with self.subTest(name):
                result = self.script(folder, "register.cmd", *args)
                self.assertEnds(result, code)
                self.assertIn(message, result.stderr)
                for key in DEFAULT_KEYS:
                    self.assertFalse(prefix.key_exists(key), key)


if __name__ == "__main__":
    package_build.run_suite()
