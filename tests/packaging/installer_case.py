"""What the MSI suites share: a test case that installs into the module's prefix and undoes
every install after the test, and the comparison of a prefix before and after an uninstall.

A module binds the case to its prefix and install folder once, in setUpModule:
InstallerCase.bind(prefix, install_dir).
"""

from __future__ import annotations

import json
import unittest
from pathlib import Path, PureWindowsPath

from wine_prefix import HOST_NAME, Installer, Snapshot, WinePrefix, windows_path

# Windows Installer's own records of what is installed: it keeps their empty containers once it
# has been used, and a prefix copy has never been used.
INSTALLER_RECORDS = (r"HKCU\Software\Microsoft\Installer",
                     r"HKLM\Software\Microsoft\Windows\CurrentVersion\Installer")
# Wine's own state, rewritten by every start of the prefix.
WINE_STATE = (r"HKCU\Software\Wine", r"HKLM\Software\Wine", r"HKLM\System",
              r"HKLM\Hardware", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer")
# Windows Installer's status for a package that refuses to go in: a downgrade, here.
ERROR_INSTALL_FAILURE = 1603


def left_behind(before: Snapshot, after: Snapshot) -> list[str]:
    """Every key and file that is there after and was not before, and every file that went."""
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


class InstallerCase(unittest.TestCase):
    prefix: WinePrefix
    install_dir: Path

    @classmethod
    def bind(cls, prefix: WinePrefix, install_dir: Path):
        cls.prefix = prefix
        cls.install_dir = install_dir

    def setUp(self):
        self.assertFalse(self.install_dir.exists(), "an earlier test left the product installed")

    def msiexec(self, action: str, msi: Path, *properties: str) -> Installer:
        return self.prefix.msiexec(action, windows_path(msi), *properties)

    def assertInstalls(self, action: str, msi: Path, *properties: str):
        """msiexec ACTION MSI succeeds; when it does not, the message holds its output and log."""
        installer = self.msiexec(action, msi, *properties)
        self.assertEqual(installer.code, 0, installer)

    def install(self, msi: Path, *properties: str):
        """Installs, and uninstalls after the test (which finds nothing if the test did)."""
        self.assertInstalls("/i", msi, *properties)
        self.addCleanup(self.msiexec, "/x", msi)

    def installed_manifest(self, key: str) -> tuple[Path, dict]:
        registered = self.prefix.default_value(key)
        self.assertIsNotNone(registered, f"{key} is missing")
        self.assertEqual(PureWindowsPath(registered).name, f"{HOST_NAME}.json")
        path = self.prefix.unix_path(registered)
        return path, json.loads(path.read_text())

    def assertInstalledFor(self, keys, origins: list[str]):
        """Each key names the manifest in the install folder, which lets exactly these origins
        start the exe beside it; and the folder holds those two files alone."""
        for key in keys:
            with self.subTest(key):
                path, manifest = self.installed_manifest(key)
                self.assertEqual(path.parent, self.install_dir)
                self.assertEqual(manifest["path"], "novra-overlay.exe")
                self.assertEqual(manifest["allowed_origins"], origins)
        self.assertEqual(sorted(p.name for p in self.install_dir.iterdir()),
                         [f"{HOST_NAME}.json", "novra-overlay.exe"])
