#!/usr/bin/env python3
"""The package's build settings: which extension ids it takes, and the manifest it writes.

    package_settings_test.py --exe novra-overlay.exe --work DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import json
import subprocess
import tempfile
import unittest
from pathlib import Path

import package_build

OPTIONS: argparse.Namespace
ID_A = "abcdefghijklmnopabcdefghijklmnop"
ID_B = "ponmlkjihgfedcbaponmlkjihgfedcba"


class ExtensionIds(unittest.TestCase):
    def test_refuses_anything_but_whole_ids(self):
        cases = [
            ("no setting at all", None, "no extension id"),
            ("an empty setting", "", "no extension id"),
            ("separators only", " , ;", "no extension id"),
            ("a wildcard", "*", "'*' is not 32 letters"),
            ("a pattern inside an id", ID_A[:31] + "*", "is not 32 letters"),
            ("31 letters", ID_A[:31], "is not 32 letters"),
            ("33 letters", ID_A + "a", "is not 32 letters"),
            ("a letter past p", ID_A[:31] + "q", "is not 32 letters"),
            ("capitals", ID_A.upper(), "is not 32 letters"),
            ("a whole origin", f"chrome-extension://{ID_A}/", "is not 32 letters"),
            ("one good, one bad", f"{ID_A},{ID_B[:20]}", f"'{ID_B[:20]}' is not 32 letters"),
        ]
        for name, ids, message in cases:
            with self.subTest(name):
                configured = package_build.configure(OPTIONS.work, OPTIONS.exe, ids)
                self.assertNotEqual(configured.returncode, 0)
                self.assertIn(message, " ".join(configured.output.split()))
                self.assertFalse(configured.manifest.exists(), "a manifest was written anyway")

    def test_manifest_lists_each_id_once_as_an_exact_origin(self):
        configured = package_build.configure(OPTIONS.work, OPTIONS.exe, f" {ID_A} ,{ID_B};{ID_A}")
        self.assertEqual(configured.returncode, 0, configured.output)
        text = configured.manifest.read_text()
        self.assertNotIn("*", text)
        manifest = json.loads(text)
        self.assertEqual(manifest["name"], "com.quoril.novra.overlay")
        self.assertTrue(manifest["description"].strip())
        self.assertEqual(manifest["type"], "stdio")
        # Relative: the browser on Windows resolves it against the manifest's own folder.
        self.assertEqual(manifest["path"], "novra-overlay.exe")
        self.assertEqual(manifest["allowed_origins"],
                         [f"chrome-extension://{ID_A}/", f"chrome-extension://{ID_B}/"])
        self.assertEqual(set(manifest), {"name", "description", "path", "type", "allowed_origins"})


class Version(unittest.TestCase):
    def test_takes_only_what_windows_installer_compares(self):
        for version, accepted in [("1.0.0", True), ("255.255.65535", True), ("1.0", False),
                                  ("1.0.0.0", False), ("256.0.0", False), ("1.0.65536", False),
                                  ("v1.0.0", False)]:
            with self.subTest(version):
                configured = package_build.configure(OPTIONS.work, OPTIONS.exe, ID_A, version)
                self.assertEqual(configured.returncode == 0, accepted, configured.output)
                if not accepted:
                    self.assertIn("is not major.minor.build", configured.output)


class Stage(unittest.TestCase):
    def test_holds_the_host_its_manifest_and_the_scripts(self):
        msi = package_build.build_msi(OPTIONS.work, OPTIONS.exe, ID_A, "2.3.4")
        stage = msi.parent / "stage"
        self.assertTrue(msi.is_file())
        self.assertEqual(sorted(p.name for p in stage.iterdir()),
                         ["com.quoril.novra.overlay.json", "novra-overlay.exe", "register.cmd",
                          "unregister.cmd"])
        self.assertEqual((stage / "novra-overlay.exe").read_bytes(), OPTIONS.exe.read_bytes())
        for script in ("register.cmd", "unregister.cmd"):
            lines = (stage / script).read_bytes().split(b"\n")[:-1]
            self.assertTrue(lines and all(line.endswith(b"\r") for line in lines),
                            f"{script} lacks Windows line ends")

    def test_without_a_host_exe_nothing_is_configured(self):
        configured = package_build.configure(OPTIONS.work, OPTIONS.work / "missing.exe", ID_A)
        self.assertNotEqual(configured.returncode, 0)
        self.assertIn("no host at", configured.output)


def extracted(msi: Path) -> dict[str, bytes]:
    """The files an MSI installs, by name."""
    into = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="extracted-"))
    subprocess.run(["msiextract", "-C", str(into), str(msi)], check=True, capture_output=True)
    return {path.name: path.read_bytes() for path in into.rglob("*") if path.is_file()}


class Scopes(unittest.TestCase):
    def test_the_machine_wide_package_is_its_own_product_for_the_whole_machine(self):
        machine = package_build.build_msi(OPTIONS.work, OPTIONS.exe, ID_A, "2.3.4",
                                          per_machine=True)
        user = machine.parent / package_build.msi_name("2.3.4")
        summary = {msi: dict(package_build.msi_table(msi, "_SummaryInformation"))
                   for msi in (user, machine)}
        # Word count 2: compressed, and run elevated for the machine; the per-user package's 10
        # says it needs no elevation.
        self.assertEqual((summary[machine]["15"], summary[user]["15"]), ("2", "10"))
        self.assertEqual(package_build.msi_property(machine, "ALLUSERS"), "1")
        self.assertIsNone(package_build.msi_property(user, "ALLUSERS"))
        for name in ("ProductName", "UpgradeCode"):
            with self.subTest(name):
                self.assertNotEqual(package_build.msi_property(machine, name),
                                    package_build.msi_property(user, name))
        for name in ("ProductVersion", "Manufacturer"):
            with self.subTest(name):
                self.assertEqual(package_build.msi_property(machine, name),
                                 package_build.msi_property(user, name))
        # Every key under HKEY_LOCAL_MACHINE (root 2) for the machine, and none of the user's
        # settings; under HKEY_CURRENT_USER (1) for the user.
        roots = {msi: {row[1] for row in package_build.msi_table(msi, "Registry")}
                 for msi in (user, machine)}
        self.assertEqual((roots[machine], roots[user]), ({"2"}, {"1"}))
        self.assertEqual(len(package_build.msi_table(machine, "Registry")), 3)
        # One stage: the same exe and manifest in both.
        self.assertEqual(extracted(machine), extracted(user))


if __name__ == "__main__":
    package_build.run_suite()
