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

# Each browser's key under Software\, in either hive.
CHROME_PATH = rf"Software\Google\Chrome\NativeMessagingHosts\{HOST_NAME}"
EDGE_PATH = rf"Software\Microsoft\Edge\NativeMessagingHosts\{HOST_NAME}"
CHROMIUM_PATH = rf"Software\Chromium\NativeMessagingHosts\{HOST_NAME}"
CHROME_KEY = "HKCU\\" + CHROME_PATH
EDGE_KEY = "HKCU\\" + EDGE_PATH
CHROMIUM_KEY = "HKCU\\" + CHROMIUM_PATH
# Registered by default: Chrome's key, which Brave, Vivaldi and Opera read too, and Edge's.
DEFAULT_KEYS = (CHROME_KEY, EDGE_KEY)
# The machine-wide package's, in the 64-bit view.
MACHINE_CHROME_KEY = "HKLM\\" + CHROME_PATH
MACHINE_EDGE_KEY = "HKLM\\" + EDGE_PATH
MACHINE_CHROMIUM_KEY = "HKLM\\" + CHROMIUM_PATH
MACHINE_DEFAULT_KEYS = (MACHINE_CHROME_KEY, MACHINE_EDGE_KEY)
# Every Wine command here is bounded; a stuck one is named by the timeout's message.
WINE_COMMAND_TIMEOUT = 120


def _wine_env(prefix: Path) -> dict[str, str]:
    return wine_desktop.wine_env(prefix)


def base_prefix() -> Path:
    return Path(os.environ.get("WINEPREFIX") or wine_desktop.default_prefix())


def windows_path(path: Path) -> str:
    # Wine maps the Unix root to drive Z:.
    return "Z:" + str(path).replace("/", "\\")


@dataclass
class Installer:
    """One run of msiexec: Windows Installer's exit code, what the run printed, and the
    installer's verbose log. Printed, it is the evidence a failed check shows."""

    args: tuple[str, ...]
    # As msiexec returned it, read inside Wine (outside, Wine passes only its low 8 bits:
    # 1603 reads 67); None when the command around it never reported one.
    code: int | None
    output: str
    log: str

    def __str__(self) -> str:
        return (f"msiexec {' '.join(self.args)} ended with {self.code}\n"
                f"--- what it printed ---\n{self.output.strip()}\n"
                f"--- its verbose log ---\n{self.log.strip()}")


def read_installer_log(path: Path) -> str:
    """Windows Installer writes its log in UTF-16 on Windows, Wine's in 8-bit text."""
    if not path.exists():
        return "(no log was written)"
    data = path.read_bytes()
    encoding = "utf-16" if data.startswith(b"\xff\xfe") else "utf-8"
    return data.decode(encoding, errors="replace")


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
        # The installer's logs, outside the prefix: a prefix's files are compared before and
        # after.
        self._logs = Path(self._holder.name) / "installer-logs"
        self._logs.mkdir()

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

    def run(self, *args: str, check: bool = True,
            debug: str | None = None) -> subprocess.CompletedProcess:
        """A Windows program in the prefix; debug, when given, is its WINEDEBUG."""
        self._ensure_server()
        env = self.env if debug is None else dict(self.env, WINEDEBUG=debug)
        return subprocess.run([WINE_RUN, *args], env=env, check=check,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=WINE_COMMAND_TIMEOUT)

    def msiexec(self, *args: str) -> Installer:
        """msiexec ARGS, silent (/qn) and with a verbose log (/l*v), its exit code read inside
        Wine. Arguments are paths and properties without spaces: cmd's own line holds them."""
        if any(" " in arg for arg in args):
            raise ValueError(f"msiexec arguments with spaces are not passed through cmd: {args}")
        log = self._logs / f"msiexec-{len(list(self._logs.iterdir())) + 1}.log"
        line = " ".join(["start", "/wait", "msiexec", *args, "/qn", "/l*v", windows_path(log)])
        # Delayed expansion: the code is read after start has returned, not when cmd reads the
        # line. Wine's own errors are kept (its fixmes are not): they are the evidence when
        # Wine, rather than the installer, fails.
        result = self.run("cmd", "/v:on", "/c", line + " & echo !ERRORLEVEL!", check=False,
                          debug="fixme-all")
        # The echo is the last line on standard output; Wine's own words go to standard error.
        printed = result.stdout.rstrip().splitlines()
        code = int(printed[-1]) if printed and printed[-1].strip().isdigit() else None
        return Installer(args, code, result.stdout + result.stderr, read_installer_log(log))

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

    def key_exists(self, key: str, *options: str) -> bool:
        """Whether the key is there (options: /reg:32 or /reg:64 for one view)."""
        return self.run("reg", "query", key, *options, check=False).returncode == 0

    def unix_path(self, windows_path: str) -> Path:
        return Path(self.run("winepath", "-u", windows_path).stdout.strip())

    def expand(self, text: str) -> str:
        """The text with the prefix's environment variables put in, as cmd.exe puts them."""
        return self.run("cmd", "/c", f"echo {text}").stdout.strip()

    def local_programs(self) -> Path:
        """%LOCALAPPDATA%\\Programs of the prefix's user, as a Unix path."""
        return self.unix_path(self.expand(r"%LOCALAPPDATA%\Programs"))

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
