#!/usr/bin/env python3
"""The per-user MSI under Wine: install, upgrade, refused downgrade and uninstall, each read back
from the registry and the file system of a throwaway prefix, and the installed host started the
way the browser finds it: registry key, then manifest, then the exe the manifest names.

    installer_test.py --exe novra-overlay.exe --work DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import json
import os
import unittest
from pathlib import Path, PureWindowsPath

import package_build
import signing
from wine_prefix import (CHROME_KEY, CHROMIUM_KEY, DEFAULT_KEYS, EDGE_KEY, HOST_NAME,
                         POSITION_KEY, Snapshot, WinePrefix, products_named)
from wine_desktop import CHROME_GRACE, HIDE, POSITION_X_VALUE, state_reply

OPTIONS: argparse.Namespace
ID_OLD = "abcdefghijklmnopabcdefghijklmnop"
ID_NEW = "ponmlkjihgfedcbaponmlkjihgfedcba"
PRODUCT = "NOVRA Overlay"
# Set by the suite's signed variant: the package is signed with a throwaway certificate.
SIGNED = bool(os.environ.get("NOVRA_SIGNED_PACKAGE"))

prefix: WinePrefix
old_msi: Path
new_msi: Path
install_dir: Path


def setUpModule():
    global prefix, old_msi, new_msi, install_dir
    build_msi = signing.build_signed_msi if SIGNED else package_build.build_msi
    old_msi = build_msi(OPTIONS.work, OPTIONS.exe, ID_OLD, "1.0.0")
    new_msi = build_msi(OPTIONS.work, OPTIONS.exe, ID_NEW, "1.1.0")
    prefix = WinePrefix(OPTIONS.work)
    install_dir = prefix.local_programs() / PRODUCT


def tearDownModule():
    prefix.close()


def msiexec(*args: str) -> int:
    return prefix.run("msiexec", *args, "/qn", check=False).returncode


class InstallerCase(unittest.TestCase):
    def setUp(self):
        self.assertFalse(install_dir.exists(), "an earlier test left the product installed")

    def install(self, msi: Path, *properties: str):
        self.assertEqual(msiexec("/i", str(msi), *properties), 0, f"installing {msi.name}")
        self.addCleanup(msiexec, "/x", str(msi))

    def installed_manifest(self, key: str) -> tuple[Path, dict]:
        registered = prefix.default_value(key)
        self.assertIsNotNone(registered, f"{key} is missing")
        self.assertEqual(PureWindowsPath(registered).name, f"{HOST_NAME}.json")
        path = prefix.unix_path(registered)
        return path, json.loads(path.read_text())


class Install(InstallerCase):
    def test_registers_with_chrome_and_edge_and_the_host_answers(self):
        self.install(old_msi)
        manifest_path, manifest = self.installed_manifest(CHROME_KEY)
        self.assertEqual(prefix.default_value(EDGE_KEY), prefix.default_value(CHROME_KEY),
                         "Edge's key names another manifest than Chrome's")
        self.assertEqual(manifest_path.parent, install_dir)
        self.assertEqual(manifest["path"], "novra-overlay.exe")
        self.assertEqual(manifest["allowed_origins"], [f"chrome-extension://{ID_OLD}/"])
        self.assertEqual(sorted(p.name for p in install_dir.iterdir()),
                         [f"{HOST_NAME}.json", "novra-overlay.exe"])
        self.assertFalse(prefix.key_exists(CHROMIUM_KEY), "Chromium was registered unasked")

        # As the browser does on Windows: the path is relative to the manifest's folder, and
        # the origin is the host's first argument.
        exe = manifest_path.parent / manifest["path"]
        # The host itself, or in the signed package the host as signed before staging.
        built = old_msi.parent / "stage" / exe.name if SIGNED else OPTIONS.exe
        self.assertEqual(exe.read_bytes(), built.read_bytes())
        if SIGNED:
            trusted = signing.verify(exe, signing.throwaway_certificate().pem)
            self.assertEqual(trusted.returncode, 0, trusted.output)
        host = prefix.host(exe, f"chrome-extension://{ID_OLD}/")
        self.addCleanup(host.end)
        self.assertEqual(host.exchange(HIDE), state_reply(ok=True, visible=False))
        host.close_input()
        self.assertEqual(host.wait_exit(CHROME_GRACE), 0)


class Upgrade(InstallerCase):
    def test_replaces_the_older_version_and_keeps_chromium_registration(self):
        self.install(old_msi, "CHROMIUM=1")
        self.assertIsNotNone(prefix.default_value(CHROMIUM_KEY), "CHROMIUM=1 registered nothing")

        self.install(new_msi)
        self.assertEqual(len(products_named(prefix.snapshot(), PRODUCT)), 1)
        for key in (*DEFAULT_KEYS, CHROMIUM_KEY):
            with self.subTest(key):
                path, manifest = self.installed_manifest(key)
                self.assertEqual(path.parent, install_dir)
                self.assertEqual(manifest["allowed_origins"], [f"chrome-extension://{ID_NEW}/"])
        self.assertEqual(sorted(p.name for p in install_dir.iterdir()),
                         [f"{HOST_NAME}.json", "novra-overlay.exe"])

    def test_refuses_an_older_version_over_a_newer_one(self):
        self.install(new_msi)
        self.assertNotEqual(msiexec("/i", str(old_msi)), 0)
        _, manifest = self.installed_manifest(CHROME_KEY)
        self.assertEqual(manifest["allowed_origins"], [f"chrome-extension://{ID_NEW}/"])
        self.assertEqual(len(products_named(prefix.snapshot(), PRODUCT)), 1)


# Windows Installer's own records of what is installed: it keeps their empty containers once it
# has been used, and a prefix copy has never been used.
INSTALLER_RECORDS = (r"HKCU\Software\Microsoft\Installer",
                     r"HKLM\Software\Microsoft\Windows\CurrentVersion\Installer")
# Wine's own state, rewritten by every start of the prefix.
WINE_STATE = (r"HKCU\Software\Wine", r"HKLM\Software\Wine", r"HKLM\System",
              r"HKLM\Hardware", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer")


def left_behind(before: Snapshot, after: Snapshot) -> list[str]:
    changed = []
    for key in sorted(set(before.keys) | set(after.keys)):
        if key.startswith(WINE_STATE) or before.keys.get(key) == after.keys.get(key):
            continue
        empty_record = key.startswith(INSTALLER_RECORDS) and not after.keys.get(key)
        if key in after.keys and not empty_record:
            changed.append(f"key {key}: {sorted(after.keys[key])}")
    # The installer's cache folder is the system's, like its records.
    changed += [f"file {name}" for name in sorted(after.files - before.files)
                if name != r"windows/Installer"]
    changed += [f"file removed: {name}" for name in sorted(before.files - after.files)]
    return changed


class Uninstall(unittest.TestCase):
    def test_leaves_nothing_behind(self):
        before = prefix.snapshot()
        self.assertEqual(msiexec("/i", str(old_msi), "CHROMIUM=1"), 0)
        # The position the host remembers after a drag is removed with the rest.
        prefix.run("reg", "add", POSITION_KEY, "/v", POSITION_X_VALUE, "/t", "REG_DWORD", "/d", "300",
                   "/f")
        self.assertEqual(msiexec("/i", str(new_msi)), 0)
        # A check that fails before the uninstall below must not leave the product to the next
        # test; after it, this uninstall finds nothing and changes nothing.
        self.addCleanup(msiexec, "/x", str(new_msi))
        installed = prefix.snapshot()
        self.assertTrue(left_behind(before, installed), "the install changed nothing")

        for key in (*DEFAULT_KEYS, CHROMIUM_KEY):
            self.assertTrue(prefix.key_exists(key), f"{key} is missing after the install")

        self.assertEqual(msiexec("/x", str(new_msi)), 0)
        self.assertEqual(left_behind(before, prefix.snapshot()), [])
        for key in (*DEFAULT_KEYS, CHROMIUM_KEY):
            self.assertFalse(prefix.key_exists(key), f"{key} is still there")
        self.assertFalse(install_dir.exists())


if __name__ == "__main__":
    package_build.run_suite()
