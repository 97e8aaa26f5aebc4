#!/usr/bin/env python3
"""The exe as a user receives it: its version block and manifest as Windows reads them (under
Wine, through tests/programs/resource_probe.cpp), the MSI's version, the symbols kept apart and still
usable, the imports, and a whole release built and signed at a version of its own.

    shipped_exe_test.py --exe novra-overlay.exe --work DIR --probe resource-probe.exe
                        --version X.Y.Z [unittest arguments]
"""

from __future__ import annotations

import argparse
import json
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib
from pathlib import Path

import package_build
import signing

OPTIONS: argparse.Namespace
ROOT = Path(__file__).resolve().parents[2]
WINE_RUN = ROOT / "cmake" / "wine-run"
WINE_SERVER = ROOT / "cmake" / "wine-server"
BINUTILS = "x86_64-w64-mingw32-"
ID = "abcdefghijklmnopabcdefghijklmnop"
RELEASE_VERSION = "2.3.4"

# What every Windows 10 and 11 has: the exe must need no DLL of its own or of a runtime.
SYSTEM_DLLS = {"advapi32.dll", "dwmapi.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "shcore.dll",
               "user32.dll"}
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def expected_strings(version: str) -> dict[str, str]:
    return {
        "CompanyName": "QUORIL",
        "FileDescription": "NOVRA Overlay recording indicator",
        "FileVersion": version,
        "InternalName": "novra-overlay",
        "LegalCopyright": "Copyright (C) 2026 QUORIL",
        "OriginalFilename": "novra-overlay.exe",
        "ProductName": "NOVRA Overlay",
        "ProductVersion": version,
    }


def setUpModule():
    # One Wine server for the module's probe runs (cmake/wine-server says why).
    subprocess.run([str(WINE_SERVER), "start"], check=True, stdin=subprocess.DEVNULL, timeout=120)


def tearDownModule():
    subprocess.run([str(WINE_SERVER), "stop"], check=True, stdin=subprocess.DEVNULL, timeout=120)


def read_resources(exe: Path) -> dict:
    """The probe's answer for exe. Its output goes to a file: a Wine helper that outlives the
    probe would hold a pipe open."""
    with tempfile.TemporaryFile() as output:
        subprocess.run([str(WINE_RUN), str(OPTIONS.probe), "Z:" + str(exe).replace("/", "\\")],
                       stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                       timeout=120)
        output.seek(0)
        printed = output.read().decode(errors="replace")
    lines = [line for line in printed.splitlines() if line.startswith("{")]
    assert len(lines) == 1, f"the probe did not answer with one JSON line; it printed:\n{printed}"
    return json.loads(lines[0])


def tool(name: str, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([BINUTILS + name, *args], capture_output=True, text=True, timeout=60)


class ResourcesCase(unittest.TestCase):
    def assert_versioned(self, resources: dict, version: str):
        self.assertTrue(resources["ok"], resources)
        self.assertEqual(resources["fileVersion"], version + ".0")
        self.assertEqual(resources["productVersion"], version + ".0")
        self.assertEqual(resources["fileType"], 1, "not marked as an application")
        self.assertEqual(resources["translation"], "040904b0")
        self.assertEqual(resources["strings"], expected_strings(version))

    def assert_manifested(self, resources: dict):
        self.assertEqual(resources["manifests"], 1)
        assembly = ElementTree.fromstring(resources["manifest"].encode())
        self.assertEqual(assembly.tag, ASM_V1 + "assembly")

        levels = assembly.findall(f".//{ASM_V3}requestedExecutionLevel")
        self.assertEqual([(e.get("level"), e.get("uiAccess")) for e in levels],
                         [("asInvoker", "false")])
        systems = assembly.findall(f".//{COMPATIBILITY}supportedOS")
        self.assertEqual([e.get("Id") for e in systems], [WINDOWS_10_AND_11])
        awareness = assembly.findall(f".//{SETTINGS_2016}dpiAwareness")
        self.assertEqual([e.text for e in awareness], ["PerMonitorV2"])
        # Nothing else: no elevation, no other settings, no side-by-side dependencies.
        self.assertEqual(sorted({e.tag for e in assembly.iter()}), sorted({
            ASM_V1 + "assembly", ASM_V3 + "trustInfo", ASM_V3 + "security",
            ASM_V3 + "requestedPrivileges", ASM_V3 + "requestedExecutionLevel",
            COMPATIBILITY + "compatibility", COMPATIBILITY + "application",
            COMPATIBILITY + "supportedOS", ASM_V3 + "application", ASM_V3 + "windowsSettings",
            SETTINGS_2016 + "dpiAwareness"}))


class Resources(ResourcesCase):
    def test_version_block_names_the_product_at_the_builds_version(self):
        self.assert_versioned(read_resources(OPTIONS.exe), OPTIONS.version)

    def test_manifest_runs_as_invoker_on_windows_10_and_11_per_monitor_aware(self):
        self.assert_manifested(read_resources(OPTIONS.exe))

    def test_msi_carries_the_exes_version(self):
        msi = package_build.build_msi(OPTIONS.work, OPTIONS.exe, ID, OPTIONS.version)
        exe_version = read_resources(OPTIONS.exe)["strings"]["FileVersion"]
        self.assertEqual(package_build.msi_property(msi, "ProductVersion"), exe_version)


class Symbols(unittest.TestCase):
    def setUp(self):
        self.debug = Path(f"{OPTIONS.exe}.debug")

    def test_exe_is_stripped_and_links_to_its_symbol_file(self):
        self.assertIn("no symbols", tool("nm", str(OPTIONS.exe)).stderr)
        dumped = Path(tempfile.mkdtemp(dir=OPTIONS.work)) / "debuglink"
        result = tool("objcopy", f"--dump-section=.gnu_debuglink={dumped}", str(OPTIONS.exe),
                      str(dumped.with_suffix(".exe")))
        self.assertEqual(result.returncode, 0, result.stderr)
        # The file name, NUL-padded to four bytes, then the CRC-32 of the symbol file.
        link = dumped.read_bytes()
        name = link[:link.index(b"\0")].decode()
        self.assertEqual(name, self.debug.name)
        self.assertEqual(int.from_bytes(link[-4:], "little"), zlib.crc32(self.debug.read_bytes()))

    def test_a_code_address_resolves_through_the_symbol_file_only(self):
        symbols = tool("nm", str(self.debug)).stdout
        address = re.search(r"^([0-9a-f]+) T _Z14runOverlayHostiPPc$", symbols, re.MULTILINE)
        self.assertIsNotNone(address, "runOverlayHost is not in the symbol file")
        located = tool("addr2line", "-f", "-C", "-e", str(OPTIONS.exe), "0x" + address.group(1))
        self.assertEqual(located.stdout.splitlines()[0], "runOverlayHost(int, char**)")
        self.assertRegex(located.stdout.splitlines()[1], r"src/main/overlay_host\.cpp:\d+$")
        # The exe alone, as on a user's machine, resolves nothing.
        alone = Path(tempfile.mkdtemp(dir=OPTIONS.work)) / OPTIONS.exe.name
        shutil.copy(OPTIONS.exe, alone)
        bare = tool("addr2line", "-f", "-e", str(alone), "0x" + address.group(1))
        self.assertEqual(bare.stdout.splitlines()[0], "??")

    def test_imports_only_system_dlls(self):
        table = tool("objdump", "-p", str(OPTIONS.exe)).stdout
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", table)}
        self.assertIn("kernel32.dll", imported)
        self.assertLessEqual(imported, SYSTEM_DLLS, "imports a DLL Windows does not ship")


class Release(ResourcesCase):
    """./run package --version 2.3.4 --sign ...: the host built at that version, signed,
    staged and packed into the MSI, which is signed too."""

    def test_signed_msi_holds_the_signed_versioned_manifested_stripped_exe(self):
        certificate = signing.throwaway_certificate()
        folder = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="release-"))
        packaged = signing.package(
            ["--version", RELEASE_VERSION, "--build-dir", str(folder / "windows"),
             "--out", str(folder / "package"), "--sign", str(certificate.pfx), ID],
            certificate.password)
        self.assertEqual(packaged.returncode, 0, packaged.output)
        self.assertRegex(packaged.output, r"host exe: \d+ bytes as shipped")
        self.assertNotIn("warning", packaged.stderr)

        msi = folder / "package" / f"novra-overlay-{RELEASE_VERSION}.msi"
        self.assertEqual(package_build.msi_property(msi, "ProductVersion"), RELEASE_VERSION)
        subprocess.run(["msiextract", "-C", str(folder / "extracted"), str(msi)], check=True,
                       capture_output=True)
        [exe] = (folder / "extracted").rglob("novra-overlay.exe")
        for path in (msi, exe):
            with self.subTest(path.name):
                verdict = signing.verify(path, certificate.pem)
                self.assertEqual(verdict.returncode, 0, verdict.output)
                self.assertEqual(set(verdict.signers), {certificate.subject})
        resources = read_resources(exe)
        self.assert_versioned(resources, RELEASE_VERSION)
        self.assert_manifested(resources)
        self.assertIn("no symbols", tool("nm", str(exe)).stderr)


def add_options(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("--probe", type=Path, required=True)
    parser.add_argument("--version", required=True)


if __name__ == "__main__":
    package_build.run_suite(add_options)
