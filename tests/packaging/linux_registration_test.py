#!/usr/bin/env python3
"""packaging/register_linux.py, which registers the Linux build with a browser on Linux: the
manifest it writes where the browser looks (the browser tests register their host with it, so a
real browser reads what it writes), the ids it refuses, and its unregistering.

    linux_registration_test.py [unittest arguments]
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "packaging" / "register_linux.py"
HOST = json.loads((ROOT / "src" / "names" / "host_names.json").read_text())["hostName"]
SAMPLE_ID = subprocess.run([sys.executable, ROOT / "packaging" / "extension_id.py"],
                           capture_output=True, text=True, check=True).stdout.strip()
ID = "abcdefghijklmnopabcdefghijklmnop"


class LinuxRegistration(unittest.TestCase):
    def setUp(self):
        self.home = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", self.home])
        self.exe = self.home / "novra-overlay"
        self.exe.write_text("")

    def register(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, SCRIPT, "--exe", self.exe, *args],
                              capture_output=True, text=True, timeout=30,
                              env={**os.environ, "HOME": str(self.home)})

    def manifest(self, folder: str) -> dict:
        return json.loads((self.home / folder / "NativeMessagingHosts" / f"{HOST}.json").read_text())

    def test_each_browser_folder_gets_the_manifest_for_the_ids(self):
        for browser, folder in (("chromium", ".config/chromium"), ("chrome", ".config/google-chrome")):
            with self.subTest(browser):
                done = self.register("--browser", browser, ID, SAMPLE_ID, ID)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.manifest(folder), {
                    "name": HOST,
                    "description": self.manifest(folder)["description"],
                    "path": str(self.exe),
                    "type": "stdio",
                    "allowed_origins": [f"chrome-extension://{ID}/",
                                        f"chrome-extension://{SAMPLE_ID}/"],
                })

    def test_without_an_id_the_sample_extension_is_allowed(self):
        self.assertEqual(self.register().returncode, 0)
        self.assertEqual(self.manifest(".config/chromium")["allowed_origins"],
                         [f"chrome-extension://{SAMPLE_ID}/"])

    def test_what_is_not_a_whole_id_or_a_program_is_refused_and_nothing_written(self):
        for args in ([ID[:-1]], [ID.upper()], ["*"], [ID, "chrome-extension://x/"]):
            with self.subTest(args):
                done = self.register(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn("not an extension id", done.stderr)
        self.exe.unlink()
        done = self.register(ID)
        self.assertEqual(done.returncode, 1)
        self.assertIn("./run build", done.stderr)
        self.assertFalse((self.home / ".config").exists())

    def test_unregister_removes_the_manifest(self):
        self.register("--user-data-dir", str(self.home / "profile"), ID)
        done = self.register("--user-data-dir", str(self.home / "profile"), "--unregister")
        self.assertEqual(done.returncode, 0)
        self.assertFalse(Path(done.stdout.strip()).exists())
        self.assertTrue(done.stdout.strip().startswith(str(self.home / "profile")))


if __name__ == "__main__":
    unittest.main()
