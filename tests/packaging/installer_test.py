#!/usr/bin/env python3
"""The per-user MSI under Wine: install, upgrade, refused downgrade and uninstall, each read back
from the registry and the file system of a throwaway prefix, and the installed host started the
way the browser finds it: registry key, then manifest, then the exe the manifest names.

    installer_test.py --exe novra-overlay.exe --work DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import os
from pathlib import Path

import package_build
import signing
from installer_case import ERROR_INSTALL_FAILURE, InstallerCase, left_behind
from wine_prefix import (CHROME_KEY, CHROMIUM_KEY, DEFAULT_KEYS, POSITION_KEY, WinePrefix,
                         products_named)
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
    InstallerCase.bind(prefix, install_dir)


def tearDownModule():
    prefix.close()


class Install(InstallerCase):
    def test_registers_with_chrome_and_edge_and_the_host_answers(self):
        self.install(old_msi)
        self.assertInstalledFor(DEFAULT_KEYS, [f"chrome-extension://{ID_OLD}/"])
        self.assertFalse(prefix.key_exists(CHROMIUM_KEY), "Chromium was registered unasked")

        # As the browser does on Windows: the path is relative to the manifest's folder, and
        # the origin is the host's first argument.
        manifest_path, manifest = self.installed_manifest(CHROME_KEY)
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
        self.assertInstalledFor((*DEFAULT_KEYS, CHROMIUM_KEY), [f"chrome-extension://{ID_NEW}/"])

    def test_refuses_an_older_version_over_a_newer_one(self):
        self.install(new_msi)
        refused = self.msiexec("/i", old_msi)
        self.assertEqual(refused.code, ERROR_INSTALL_FAILURE, refused)
        _, manifest = self.installed_manifest(CHROME_KEY)
        self.assertEqual(manifest["allowed_origins"], [f"chrome-extension://{ID_NEW}/"])
        self.assertEqual(len(products_named(prefix.snapshot(), PRODUCT)), 1)


class Uninstall(InstallerCase):
    def test_leaves_nothing_behind(self):
        before = prefix.snapshot()
        self.assertInstalls("/i", old_msi, "CHROMIUM=1")
        # The position the host remembers after a drag is removed with the rest.
        prefix.run("reg", "add", POSITION_KEY, "/v", POSITION_X_VALUE, "/t", "REG_DWORD", "/d", "300",
                   "/f")
        self.assertInstalls("/i", new_msi)
        # A check that fails before the uninstall below must not leave the product to the next
        # test; after it, this uninstall finds nothing and changes nothing.
        self.addCleanup(self.msiexec, "/x", new_msi)
        installed = prefix.snapshot()
        self.assertTrue(left_behind(before, installed), "the install changed nothing")

        for key in (*DEFAULT_KEYS, CHROMIUM_KEY):
            self.assertTrue(prefix.key_exists(key), f"{key} is missing after the install")

        self.assertInstalls("/x", new_msi)
        self.assertEqual(left_behind(before, prefix.snapshot()), [])
        for key in (*DEFAULT_KEYS, CHROMIUM_KEY):
            self.assertFalse(prefix.key_exists(key), f"{key} is still there")
        self.assertFalse(install_dir.exists())


if __name__ == "__main__":
    package_build.run_suite()
