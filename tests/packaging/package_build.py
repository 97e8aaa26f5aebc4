"""Builds the package (packaging/CMakeLists.txt) the way a developer does, for the tests."""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PACKAGING = ROOT / "packaging"
CMAKE = os.environ.get("NOVRA_CMAKE", "cmake")
# A configure or build that takes longer is stuck; the timeout's message names the command.
CMAKE_TIMEOUT = 300


@dataclass
class Configured:
    returncode: int
    output: str
    build_dir: Path

    @property
    def stage(self) -> Path:
        return self.build_dir / "stage"

    @property
    def manifest(self) -> Path:
        return self.stage / "com.quoril.novra.overlay.json"


def configure(work: Path, exe: Path, ids: str | None, version: str | None = None,
              per_machine: bool = False) -> Configured:
    """Configures the package in a new folder under work; ids None leaves the setting out;
    per_machine adds the machine-wide MSI."""
    work.mkdir(parents=True, exist_ok=True)
    build_dir = Path(tempfile.mkdtemp(dir=work, prefix="package-"))
    args = [CMAKE, "-S", str(PACKAGING), "-B", str(build_dir), f"-DNOVRA_HOST_EXE={exe}",
            f"-DNOVRA_PER_MACHINE={'ON' if per_machine else 'OFF'}"]
    if ids is not None:
        args.append(f"-DNOVRA_EXTENSION_IDS={ids}")
    if version is not None:
        args.append(f"-DNOVRA_VERSION={version}")
    result = subprocess.run(args, capture_output=True, text=True, timeout=CMAKE_TIMEOUT)
    return Configured(result.returncode, result.stdout + result.stderr, build_dir)


def msi_name(version: str, per_machine: bool = False) -> str:
    return f"novra-overlay-{'machine-' if per_machine else ''}{version}.msi"


def build_msi(work: Path, exe: Path, ids: str, version: str, per_machine: bool = False) -> Path:
    """The per-user MSI, or with per_machine the machine-wide one (the per-user one beside it)."""
    configured = configure(work, exe, ids, version, per_machine)
    if configured.returncode != 0:
        raise RuntimeError("configuring the package failed:\n" + configured.output)
    built = subprocess.run([CMAKE, "--build", str(configured.build_dir)],
                           capture_output=True, text=True, timeout=CMAKE_TIMEOUT)
    if built.returncode != 0:
        raise RuntimeError("building the package failed:\n" + built.stdout + built.stderr)
    return configured.build_dir / msi_name(version, per_machine)


def msi_table(msi: Path, table: str) -> list[list[str]]:
    """The rows of one table of an MSI (msiinfo export), after its three header lines."""
    exported = subprocess.run(["msiinfo", "export", str(msi), table], check=True,
                              capture_output=True, text=True, timeout=CMAKE_TIMEOUT).stdout
    return [line.rstrip("\r").split("\t") for line in exported.splitlines()[3:]]


def msi_property(msi: Path, name: str) -> str | None:
    return next((row[1] for row in msi_table(msi, "Property") if row[0] == name), None)


def run_suite(add_options=None) -> None:
    """Runs the calling script's tests with its OPTIONS taken from the command line: --exe, the
    host under test, and --work, below which each run makes a folder of its own and removes it
    afterwards, and any options add_options(parser) adds. Other arguments go to unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    if add_options is not None:
        add_options(parser)
    options, rest = parser.parse_known_args()
    options.exe = options.exe.resolve()
    options.work.mkdir(parents=True, exist_ok=True)
    options.work = Path(tempfile.mkdtemp(dir=options.work, prefix="run-"))
    # The suites read OPTIONS as a global of the script that is running.
    sys.modules["__main__"].OPTIONS = options
    try:
        unittest.main(module="__main__", argv=[sys.argv[0], *rest])
    finally:
        shutil.rmtree(options.work)
