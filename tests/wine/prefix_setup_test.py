#!/usr/bin/env python3
"""cmake/wine-run stops at once, with a message naming the prefix, when Wine cannot make the
prefix it was given, instead of running the program in a prefix that is not there; and neither
it nor cmake/wine-server touches a prefix for a Wine other than the one found.

    prefix_setup_test.py --work DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs"))

from wine_desktop import WINE_RUN, WINE_SERVER, wine_env  # noqa: E402

OPTIONS: argparse.Namespace
NOBODY = 65534


class UnmadePrefix(unittest.TestCase):
    def setUp(self):
        OPTIONS.work.mkdir(parents=True, exist_ok=True)
        self.prefix = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="unmade-"))
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        # Wine refuses a prefix that belongs to another user; one that cannot be written to
        # fails the same way for anyone else.
        if os.geteuid() == 0:
            os.chown(self.prefix, NOBODY, NOBODY)
        else:
            self.prefix.chmod(0o555)
            self.addCleanup(self.prefix.chmod, 0o755)

    def test_stops_before_the_program_with_a_message_naming_the_prefix(self):
        result = subprocess.run([str(WINE_RUN), "cmd", "/c", "echo", "program-ran"],
                                env=wine_env(self.prefix), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=90)
        self.assertNotEqual(result.returncode, 0)
        self.assertNotIn("program-ran", result.stdout)
        self.assertIn(f"wine-run: wineboot could not make the Wine prefix {self.prefix}",
                      result.stderr)
        self.assertFalse((self.prefix / "system.reg").exists())


def stop_server_if_made(prefix: Path):
    """What a failing check would leave: the prefix's server, up to stay."""
    if prefix.exists():
        env = wine_env(prefix)
        env.pop("NOVRA_WINE", None)
        subprocess.run([str(WINE_SERVER), "stop"], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=90)


class AnotherWine(unittest.TestCase):
    """A test named for one Wine that finds another stops before the prefix is made or a
    server started: it would otherwise pass or fail for the wrong Wine, in a prefix of the
    wrong Windows version."""

    def test_neither_makes_the_prefix_nor_starts_a_server(self):
        OPTIONS.work.mkdir(parents=True, exist_ok=True)
        holder = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="another-wine-"))
        self.addCleanup(shutil.rmtree, holder, ignore_errors=True)
        prefix = holder / "prefix"
        self.addCleanup(stop_server_if_made, prefix)
        env = dict(wine_env(prefix), NOVRA_WINE="wine99")
        for name, command in (("wine-run", [str(WINE_RUN), "cmd", "/c", "echo", "program-ran"]),
                              ("wine-server", [str(WINE_SERVER), "start"])):
            with self.subTest(name):
                result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=90)
                self.assertNotEqual(result.returncode, 0)
                self.assertNotIn("program-ran", result.stdout)
                self.assertIn("this test is for wine99, but the Wine here is wine-", result.stderr)
                self.assertFalse(prefix.exists(), "the prefix was made")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True, type=Path)
    global OPTIONS
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
