#!/usr/bin/env python3
"""The package for the sample extension: packaging/package.sh without an id packages for the
id the browser gives the sample (the browser test checks that id against the browser), and says
so last; packaging/extension_id.py, which works that id out, refuses manifests it cannot read.

    sample_package_test.py --exe novra-overlay.exe --work DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import json
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import package_build
import signing

OPTIONS: argparse.Namespace
EXTENSION_ID_SCRIPT = package_build.ROOT / "packaging" / "extension_id.py"
VERSION = "1.3.0"


def extension_id(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(EXTENSION_ID_SCRIPT), *args],
                          capture_output=True, text=True, timeout=60)


def sample_id() -> str:
    result = extension_id()
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


class SampleId(unittest.TestCase):
    def test_is_a_whole_id(self):
        self.assertRegex(sample_id(), r"^[a-p]{32}$")

    def test_is_the_one_the_client_page_shows(self):
        page = (package_build.ROOT / "docs" / "extension-client.md").read_text(encoding="utf-8")
        shown = re.findall(r"[Ii]ts id is\s+`([a-p]{32})`", page)
        self.assertEqual(shown, [sample_id()])

    def test_refuses_a_manifest_without_a_readable_key(self):
        folder = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="manifests-"))
        cases = [
            ("no such file", None, "No such file"),
            ("not JSON", "{", "Expecting"),
            ("not an object", "[1]", 'it has no "key"'),
            ("no key", '{"name": "x"}', 'it has no "key"'),
            ("an empty key", '{"key": ""}', 'it has no "key"'),
            ("a key that is not base64", '{"key": "not base64!"}', "base64"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                manifest = folder / f"{name}.json"
                if text is not None:
                    manifest.write_text(text)
                result = extension_id(str(manifest))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertEqual(result.stdout, "")
                self.assertIn(f"no extension id from {manifest}", result.stderr)
                self.assertIn(message, result.stderr)


class DefaultPackage(unittest.TestCase):
    def test_without_an_id_packages_for_the_sample_and_says_so_last(self):
        out = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="sample-")) / "package"
        packaged = signing.package(["--exe", str(OPTIONS.exe), "--out", str(out),
                                    "--version", VERSION], None)
        self.assertEqual(packaged.returncode, 0, packaged.output)
        expected = sample_id()
        self.assertIn(expected, packaged.last_line)
        self.assertIn("sample extension", packaged.last_line)
        self.assertTrue(packaged.stdout.strip().splitlines()[-2].startswith("==> unsigned:"),
                        packaged.stdout)
        manifest = json.loads((out / "stage" / "com.quoril.novra.overlay.json").read_text())
        self.assertEqual(manifest["allowed_origins"], [f"chrome-extension://{expected}/"])
        self.assertTrue((out / f"novra-overlay-{VERSION}.msi").is_file())


if __name__ == "__main__":
    package_build.run_suite()
