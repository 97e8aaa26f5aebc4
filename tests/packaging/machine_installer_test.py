#!/usr/bin/env python3
"""The machine-wide MSI under Wine, silent, in a throwaway prefix of its own: it registers the
host for the machine alone (Chrome's and Edge's keys under HKEY_LOCAL_MACHINE, 64-bit view, the
files under the 64-bit Program Files, nothing of the user's), upgrades, refuses a downgrade
(1603), lives beside the per-user package without replacing it, and uninstalls leaving nothing
of the machine's. With both installed, the Chrome-style launcher (chrome-launch.exe --find)
reaches the installation that Chromium's lookup order and the policy NativeMessagingUserLevelHosts
say, and starts the host from there.

    machine_installer_test.py --exe novra-overlay.exe --launcher chrome-launch.exe --work DIR
                              [unittest arguments]
"""

from __future__ import annotations

import argparse
import unittest
from dataclasses import dataclass
from pathlib import Path

import package_build
from installer_case import ERROR_INSTALL_FAILURE, InstallerCase, left_behind
from wine_prefix import (CHROME_PATH, CHROMIUM_KEY, CHROMIUM_PATH, DEFAULT_KEYS, HOST_NAME,
                         MACHINE_CHROMIUM_KEY, MACHINE_DEFAULT_KEYS, POSITION_KEY, WinePrefix,
                         products_named, windows_path)
from wine_desktop import POSITION_X_VALUE

OPTIONS: argparse.Namespace
ID_A = "abcdefghijklmnopabcdefghijklmnop"
ID_B = "ponmlkjihgfedcbaponmlkjihgfedcba"
ORIGIN_A = f"chrome-extension://{ID_A}/"
ORIGIN_B = f"chrome-extension://{ID_B}/"
PRODUCT = "NOVRA Overlay (machine-wide)"
USER_PRODUCT = "NOVRA Overlay"
POLICY_VALUE = "NativeMessagingUserLevelHosts"
CHROME_POLICY = r"SOFTWARE\Policies\Google\Chrome"
CHROMIUM_POLICY = r"SOFTWARE\Policies\Chromium"
# The launcher's own exit status when the browser would start no host.
REFUSED = 3

prefix: WinePrefix
old_msi: Path  # machine-wide, 1.0.0, for both extensions
new_msi: Path  # machine-wide, 1.1.0, for B alone
user_msi: Path  # per user, 1.0.0, for A alone
# Each installation's folder, as the prefix's Windows programs name it and as a Unix path.
machine_folder: str
user_folder: str
install_dir: Path
user_dir: Path


def setUpModule():
    global prefix, old_msi, new_msi, user_msi, machine_folder, user_folder, install_dir, user_dir
    build = package_build.build_msi
    old_msi = build(OPTIONS.work, OPTIONS.exe, f"{ID_A},{ID_B}", "1.0.0", per_machine=True)
    new_msi = build(OPTIONS.work, OPTIONS.exe, ID_B, "1.1.0", per_machine=True)
    user_msi = build(OPTIONS.work, OPTIONS.exe, ID_A, "1.0.0")
    prefix = WinePrefix(OPTIONS.work)
    machine_folder = prefix.expand(r"%ProgramFiles%\NOVRA Overlay")
    user_folder = prefix.expand(r"%LOCALAPPDATA%\Programs\NOVRA Overlay")
    install_dir = prefix.unix_path(machine_folder)
    user_dir = prefix.unix_path(user_folder)
    InstallerCase.bind(prefix, install_dir)


def tearDownModule():
    prefix.close()


@dataclass
class Launched:
    returncode: int
    output: str

    def line(self, lead: str) -> str:
        """The text after the first line that starts with lead, or "" when there is none."""
        for line in self.output.splitlines():
            if line.startswith(lead):
                return line[len(lead):].strip()
        return ""

    def started_from(self, folder: str) -> bool:
        """The host that ran is the exe in that folder (a Windows path, case ignored)."""
        image = self.line("host:").split(",")[0]
        return image.lower() == (folder + r"\novra-overlay.exe").lower()


def launch(*args: str) -> Launched:
    """chrome-launch.exe --find HOST ARGS: as the browser, from the registry to the host's end."""
    result = prefix.run(windows_path(OPTIONS.launcher), *args, "--find", HOST_NAME, check=False)
    return Launched(result.returncode, result.stdout + result.stderr)


def set_policy(root: str, key: str, value: int):
    prefix.run("reg", "add", rf"{root}\{key}", "/v", POLICY_VALUE, "/t", "REG_DWORD",
               "/d", str(value), "/f")


def clear_policy(root: str, key: str):
    prefix.run("reg", "delete", rf"{root}\{key}", "/v", POLICY_VALUE, "/f", check=False)


class MachineInstall(InstallerCase):
    def test_registers_for_the_machine_alone_and_the_policy_leaves_it_reachable(self):
        self.install(old_msi)
        self.assertInstalledFor(MACHINE_DEFAULT_KEYS, [ORIGIN_A, ORIGIN_B])
        # Where a 64-bit browser looks: no copy under WOW6432Node, the 32-bit view.
        for path in (CHROME_PATH, CHROMIUM_PATH):
            self.assertFalse(prefix.key_exists(rf"HKLM\{path}", "/reg:32"),
                             f"{path} in the 32-bit view")
        for key in (*DEFAULT_KEYS, CHROMIUM_KEY, MACHINE_CHROMIUM_KEY):
            self.assertFalse(prefix.key_exists(key), f"{key} was written")
        self.assertEqual((install_dir / "novra-overlay.exe").read_bytes(),
                         OPTIONS.exe.read_bytes())
        [entry] = products_named(prefix.snapshot(), PRODUCT)
        self.assertTrue(entry.startswith("HKLM\\"), entry)

        set_policy("HKLM", CHROME_POLICY, 0)
        self.addCleanup(clear_policy, "HKLM", CHROME_POLICY)
        launched = launch()
        self.assertEqual(launched.returncode, 0, launched.output)
        self.assertTrue(launched.started_from(machine_folder), launched.output)


class Identity(InstallerCase):
    def test_lives_beside_the_per_user_package_and_goes_without_it(self):
        self.install(user_msi)
        self.install(old_msi)
        snapshot = prefix.snapshot()
        self.assertEqual(len(products_named(snapshot, USER_PRODUCT)), 1)
        self.assertEqual(len(products_named(snapshot, PRODUCT)), 1)

        self.assertInstalls("/x", old_msi)
        self.assertFalse(install_dir.exists())
        for key in MACHINE_DEFAULT_KEYS:
            self.assertFalse(prefix.key_exists(key), f"{key} is still there")
        self.assertEqual(prefix.unix_path(prefix.default_value(DEFAULT_KEYS[0])).parent, user_dir)
        self.assertTrue((user_dir / "novra-overlay.exe").is_file())

        # The user's alone: reached without the policy, never under it.
        reached = launch()
        self.assertEqual(reached.returncode, 0, reached.output)
        self.assertTrue(reached.started_from(user_folder), reached.output)
        set_policy("HKLM", CHROME_POLICY, 0)
        self.addCleanup(clear_policy, "HKLM", CHROME_POLICY)
        hidden = launch()
        self.assertEqual(hidden.returncode, REFUSED, hidden.output)
        self.assertIn(f"Native messaging host {HOST_NAME} is not registered.", hidden.output)
        self.assertNotIn("host:", hidden.output)


class Upgrade(InstallerCase):
    def test_replaces_the_older_version_and_keeps_chromium_registration(self):
        self.install(old_msi, "CHROMIUM=1")
        self.assertIsNotNone(prefix.default_value(MACHINE_CHROMIUM_KEY),
                             "CHROMIUM=1 registered nothing")
        # The newer package's other extension ids show which manifest each key names.
        self.install(new_msi)
        self.assertEqual(len(products_named(prefix.snapshot(), PRODUCT)), 1)
        self.assertInstalledFor((*MACHINE_DEFAULT_KEYS, MACHINE_CHROMIUM_KEY), [ORIGIN_B])

    def test_refuses_an_older_version_over_a_newer_one(self):
        self.install(new_msi)
        refused = self.msiexec("/i", old_msi)
        self.assertEqual(refused.code, ERROR_INSTALL_FAILURE, refused)
        self.assertInstalledFor(MACHINE_DEFAULT_KEYS, [ORIGIN_B])
        self.assertEqual(len(products_named(prefix.snapshot(), PRODUCT)), 1)


class Uninstall(InstallerCase):
    def test_leaves_nothing_of_the_machines_behind(self):
        before = prefix.snapshot()
        self.assertInstalls("/i", old_msi, "CHROMIUM=1")
        # A user's remembered position is that user's, not the machine's: it stays.
        prefix.run("reg", "add", POSITION_KEY, "/v", POSITION_X_VALUE, "/t", "REG_DWORD", "/d",
                   "300", "/f")
        self.assertInstalls("/i", new_msi)
        self.addCleanup(self.msiexec, "/x", new_msi)
        self.assertTrue(left_behind(before, prefix.snapshot()), "the install changed nothing")

        self.assertInstalls("/x", new_msi)
        after = prefix.snapshot()
        position = POSITION_KEY.split("\\")
        users = {"\\".join(position[:depth]) for depth in range(3, len(position) + 1)}
        self.assertEqual([line for line in left_behind(before, after)
                          if line.split(":")[0].removeprefix("key ") not in users], [])
        self.assertIn(f'"{POSITION_X_VALUE}"=dword:0000012c', after.keys[POSITION_KEY])
        for key in (*MACHINE_DEFAULT_KEYS, MACHINE_CHROMIUM_KEY):
            self.assertFalse(prefix.key_exists(key), f"{key} is still there")
        self.assertFalse(install_dir.exists())


@dataclass(frozen=True)
class Case:
    name: str
    # What the launcher is started with: --chromium, --origin.
    args: tuple[str, ...] = ()
    # (root, key, value) of each NativeMessagingUserLevelHosts set for the case.
    policies: tuple[tuple[str, str, int], ...] = ()
    # (key, default value, view) of a registration written for the case alone.
    extra_keys: tuple[tuple[str, str, str], ...] = ()
    # The key the manifest's path is read from, or, when the browser starts no host, its text
    # and the reason it gives in its log.
    reaches: str = ""
    refused: str = ""
    because: str = ""
    # The host that runs is the user's installation's, not the machine's.
    from_user: bool = False


CHROME_AT = rf"SOFTWARE\Google\Chrome\NativeMessagingHosts\{HOST_NAME}"
CHROMIUM_AT = rf"SOFTWARE\Chromium\NativeMessagingHosts\{HOST_NAME}"
NOT_FOUND = "Specified native messaging host not found."
FORBIDDEN = "Access to the specified native messaging host is forbidden."

# The per-user package is installed for A, the machine-wide one for A and B with CHROMIUM=1.
# HKEY_CURRENT_USER\Software is one key in both views, so the user's key is found at the first
# try, the 32-bit view's.
CASES = [
    Case("no policy: the user's, first in the order", reaches="HKCU 32-bit " + CHROME_AT,
         from_user=True),
    Case("the policy at 0: the machine's, never the user's",
         policies=(("HKLM", CHROME_POLICY, 0),), reaches="HKLM 64-bit " + CHROME_AT),
    Case("the user's own policy counts when the machine sets none",
         policies=(("HKCU", CHROME_POLICY, 0),), reaches="HKLM 64-bit " + CHROME_AT),
    Case("the machine's policy wins over the user's",
         policies=(("HKLM", CHROME_POLICY, 1), ("HKCU", CHROME_POLICY, 0)),
         reaches="HKCU 32-bit " + CHROME_AT, from_user=True),
    Case("only the first manifest found is read: the user's lacks B", args=("--origin", ORIGIN_B),
         refused=FORBIDDEN, because=f"{ORIGIN_B} is not in allowed_origins"),
    Case("under the policy B reaches the machine's", args=("--origin", ORIGIN_B),
         policies=(("HKLM", CHROME_POLICY, 0),), reaches="HKLM 64-bit " + CHROME_AT),
    Case("a Chromium build: the user's hive before its own key in the machine's",
         args=("--chromium",), reaches="HKCU 32-bit " + CHROME_AT, from_user=True),
    Case("a Chromium build under its own policy: its own key first",
         args=("--chromium",), policies=(("HKLM", CHROMIUM_POLICY, 0),),
         reaches="HKLM 64-bit " + CHROMIUM_AT),
    Case("Chrome's policy is not a Chromium build's", args=("--chromium",),
         policies=(("HKLM", CHROME_POLICY, 0),), reaches="HKCU 32-bit " + CHROME_AT,
         from_user=True),
    Case("the 32-bit view before the 64-bit one", policies=(("HKLM", CHROME_POLICY, 0),),
         extra_keys=((rf"HKLM\{CHROME_PATH}", "USER_MANIFEST", "/reg:32"),),
         reaches="HKLM 32-bit " + CHROME_AT, from_user=True),
    Case("a relative manifest path ends the search", args=("--chromium",),
         extra_keys=((rf"HKCU\{CHROMIUM_PATH}", f"{HOST_NAME}.json", "/reg:64"),),
         refused=NOT_FOUND, because="Path to native messaging host manifest must be absolute."),
]


class LookupOrder(unittest.TestCase):
    """Which installation the launcher reaches, each case in the same two installations."""

    @classmethod
    def setUpClass(cls):
        for msi, properties in ((user_msi, ()), (old_msi, ("CHROMIUM=1",))):
            installed = prefix.msiexec("/i", windows_path(msi), *properties)
            if installed.code != 0:
                raise AssertionError(str(installed))
            cls.addClassCleanup(prefix.msiexec, "/x", windows_path(msi))

    def test_reaches_the_installation_chromiums_order_says(self):
        user_manifest = prefix.default_value(DEFAULT_KEYS[0])
        for case in CASES:
            with self.subTest(case.name):
                for root, key, value in case.policies:
                    set_policy(root, key, value)
                    self.addCleanup(clear_policy, root, key)
                for key, value, view in case.extra_keys:
                    value = user_manifest if value == "USER_MANIFEST" else value
                    prefix.run("reg", "add", key, "/ve", "/d", value, "/f", view)
                    self.addCleanup(prefix.run, "reg", "delete", key, "/f", view, check=False)
                launched = launch(*case.args)
                self.doCleanups()
                if case.refused:
                    self.assertEqual(launched.returncode, REFUSED, launched.output)
                    self.assertEqual(launched.line("chrome-launch: REFUSED:"),
                                     f"{case.refused} ({case.because})", launched.output)
                    continue
                self.assertEqual(launched.returncode, 0, launched.output)
                found = launched.line("lookup: found")
                self.assertEqual(found.split(" = ")[0], case.reaches, launched.output)
                folder = user_folder if case.from_user else machine_folder
                self.assertTrue(launched.started_from(folder), launched.output)


if __name__ == "__main__":
    package_build.run_suite(lambda parser: parser.add_argument("--launcher", type=Path,
                                                               required=True))
