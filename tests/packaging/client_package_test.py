#!/usr/bin/env python3
"""The extension client's npm tarball, written beside the MSI by packaging/package.sh: at the
release's version, stamped into its package.json and its VERSION constant while the source tree
keeps its own, and holding the modules and their declarations only (never the sample's manifest,
which holds its key, nor the sample or the example). A version an MSI cannot carry is refused.

    client_package_test.py --exe novra-overlay.exe --work DIR [unittest arguments]
"""

from __future__ import annotations

import json
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

import package_build
import signing

OPTIONS: object
ROOT = package_build.ROOT
VERSION = "2.3.4"
MODULES = ["overlay_client", "overlay_session", "host_status", "task_queue", "worker_link",
           "version"]
PACKED = sorted([f"package/{name}{ext}" for name in MODULES for ext in (".js", ".d.ts")] +
                ["package/package.json", "package/README.md", "package/CHANGELOG.md"])


class Tarball(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="client-")) / "package"
        cls.packaged = signing.package(["--exe", str(OPTIONS.exe), "--out", str(cls.out),
                                        "--version", VERSION], None)

    def setUp(self):
        self.assertEqual(self.packaged.returncode, 0, self.packaged.output)

    def read(self, name: str) -> str:
        with tarfile.open(self.out / f"novra-overlay-client-{VERSION}.tgz") as tarball:
            return tarball.extractfile(name).read().decode("utf-8")

    def test_lies_beside_the_msi_of_the_same_version(self):
        self.assertTrue((self.out / f"novra-overlay-{VERSION}.msi").is_file())
        self.assertIn(f"novra-overlay-client-{VERSION}.tgz", self.packaged.stdout)

    def test_holds_the_modules_and_their_declarations_only(self):
        with tarfile.open(self.out / f"novra-overlay-client-{VERSION}.tgz") as tarball:
            self.assertEqual(sorted(tarball.getnames()), PACKED)

    def test_carries_the_version_in_its_manifest_and_its_constant(self):
        self.assertEqual(json.loads(self.read("package/package.json"))["version"], VERSION)
        self.assertIn(f'export const VERSION = "{VERSION}";', self.read("package/version.js"))

    def test_leaves_the_source_trees_version_alone(self):
        version = (ROOT / "VERSION").read_text().strip()
        self.assertNotEqual(version, VERSION)
        source = json.loads((ROOT / "extension" / "package.json").read_text())
        self.assertEqual(source["version"], version)
        self.assertRegex((ROOT / "extension" / "version.js").read_text(),
                         rf'export const VERSION = "{re.escape(version)}";')


class Refused(unittest.TestCase):
    def test_a_version_an_msi_cannot_carry(self):
        out = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="refused-"))
        for version in ["2.3.4-beta.1", "2.3", "v2.3.4"]:
            with self.subTest(version):
                result = subprocess.run(
                    [sys.executable, str(ROOT / "packaging" / "client_package.py"), version,
                     str(out)], capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"'{version}' is not major.minor.build", result.stderr)
                self.assertEqual(list(out.iterdir()), [])


if __name__ == "__main__":
    package_build.run_suite()
