"""A throwaway Wine prefix for installer tests, and ways to read it back.

Each test module works in a copy of the build's prefix, so what it installs never reaches the
prefix the other Windows tests share, and "nothing left behind" is judged against a prefix in
which nothing of ours was ever installed.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "programs"))

import wine_desktop  # noqa: E402
from wine_desktop import HOST_NAME, POSITION_KEY, WINE_RUN, WINE_SERVER  # noqa: E402,F401

CHROME_KEY = rf"HKCU\Software\Google\Chrome\NativeMessagingHosts\{HOST_NAME}"
EDGE_KEY = rf"HKCU\Software\Microsoft\Edge\NativeMessagingHosts\{HOST_NAME}"
CHROMIUM_KEY = rf"HKCU\Software\Chromium\NativeMessagingHosts\{HOST_NAME}"
# Registered by default: Chrome's key, which Brave, Vivaldi and Opera read too, and Edge's.
DEFAULT_KEYS = (CHROME_KEY, EDGE_KEY)
# Every Wine command here is bounded; a stuck one is named by the timeout's message.
WINE_COMMAND_TIMEOUT = 120


def _wine_env(prefix: Path) -> dict[str, str]:
    return wine_desktop.wine_env(prefix)


def base_prefix() -> Path:
    return Path(os.environ.get("WINEPREFIX") or wine_desktop.default_prefix())


@dataclass
class Snapshot:
    """Every registry key (with its values) and every file of a prefix."""

    keys: dict[str, frozenset[str]]
    files: frozenset[str]


class WinePrefix:
    def __init__(self, work: Path):
        base = base_prefix()
        if not (base / "system.reg").exists():
            # cmake/wine-run makes a missing prefix, or says why it cannot.
            made = subprocess.run([WINE_RUN], env=_wine_env(base), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                  timeout=WINE_COMMAND_TIMEOUT)
            if made.returncode != 0:
                raise RuntimeError(f"no Wine prefix at {base}:\n{made.stderr}")
        work.mkdir(parents=True, exist_ok=True)
        self._holder = tempfile.TemporaryDirectory(dir=work, prefix="prefix-")
        self.path = Path(self._holder.name) / "wineprefix"
        # Links stay links: dosdevices/z: points at the Unix root.
        shutil.copytree(base, self.path, symlinks=True)
        self.env = _wine_env(self.path)
        self._server_up = False

    def close(self):
        self._stop_server()
        self._holder.cleanup()

    def _server(self, step: str):
        result = subprocess.run([WINE_SERVER, step], env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, errors="replace",
                                timeout=WINE_COMMAND_TIMEOUT)
        if result.returncode != 0:
            raise RuntimeError(f"cmake/wine-server {step} in {self.path}:\n{result.stderr}")

    def _ensure_server(self):
        """Starts the prefix's server to stay (cmake/wine-server says why)."""
        if not self._server_up:
            self._server("start")
            self._server_up = True

    def _stop_server(self):
        """Stops Wine, which writes the registry out to the prefix's files."""
        self._server("stop")
        self._server_up = False

    def run(self, *args: str, check: bool = True) -> subprocess.CompletedProcess:
        self._ensure_server()
        return subprocess.run([WINE_RUN, *args], env=self.env, check=check,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=WINE_COMMAND_TIMEOUT)

    def host(self, exe: Path, origin: str) -> wine_desktop.Host:
        """The host exe in this prefix, started as a browser starts it."""
        self._ensure_server()
        return wine_desktop.Host(exe, self.env, origin)

    def default_value(self, key: str) -> str | None:
        """The key's default value, or None when the key does not exist."""
        result = self.run("reg", "query", key, "/ve", check=False)
        if result.returncode != 0:
            return None
        match = re.search(r"\(Default\)\s+REG_SZ\s+(.*)", result.stdout)
        return match.group(1).rstrip("\r") if match else ""

    def key_exists(self, key: str) -> bool:
        return self.run("reg", "query", key, check=False).returncode == 0

    def unix_path(self, windows_path: str) -> Path:
        return Path(self.run("winepath", "-u", windows_path).stdout.strip())

    def local_programs(self) -> Path:
        """%LOCALAPPDATA%\\Programs of the prefix's user, as a Unix path."""
        local = self.run("cmd", "/c", "echo %LOCALAPPDATA%").stdout.strip()
        return self.unix_path(local + r"\Programs")

    def snapshot(self) -> Snapshot:
        """Stops Wine so that it writes its registry out, then reads it and the files."""
        self._stop_server()
        keys: dict[str, frozenset[str]] = {}
        for hive, name in (("HKCU", "user.reg"), ("HKLM", "system.reg")):
            keys.update(read_registry_file(self.path / name, hive))
        drive = self.path / "drive_c"
        files = frozenset(str(p.relative_to(drive)) for p in drive.rglob("*"))
        return Snapshot(keys, files)


def read_registry_file(path: Path, hive: str) -> dict[str, frozenset[str]]:
    """Key path -> its value lines, for every key of a Wine registry file and every key above
    one (Wine writes only keys that hold values or have no subkeys)."""
    keys: dict[str, list[str]] = {}
    current = None
    header = re.compile(r"^\[(.*)\] \d+")
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        match = header.match(line)
        if match:
            parts = match.group(1).split("\\\\")
            for depth in range(1, len(parts) + 1):
                keys.setdefault(hive + "\\" + "\\".join(parts[:depth]), [])
            current = hive + "\\" + "\\".join(parts)
        elif current and line and not line.startswith(("#", "@time")):
            keys[current].append(line)
    return {key: frozenset(values) for key, values in keys.items()}


def products_named(snapshot: Snapshot, display_name: str) -> list[str]:
    """The uninstall entries (per user or per machine) that carry this display name."""
    entry = re.compile(
        r"^HK(CU|LM)\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[^\\]+$")
    wanted = f'"DisplayName"="{display_name}"'
    return sorted(key for key, values in snapshot.keys.items()
                  if entry.match(key) and wanted in values)
