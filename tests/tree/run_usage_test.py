#!/usr/bin/env python3
"""./run without a command, or with one it does not know: the usage on standard error, exit
status 2, and nothing else: no package installed, nothing configured, built or run.

    run_usage_test.py [unittest arguments]
"""

from __future__ import annotations

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

RUN = Path(__file__).resolve().parents[2] / "run"
# Everything ./run could start to install, build or test; each stub notes that it was called.
ACTING_COMMANDS = ["apt-get", "sudo", "dpkg-query", "cmake", "ctest", "xvfb-run", "node", "npm",
                   "python3", "wine", "wineboot", "debootstrap", "unshare"]
COMMANDS = ["demo", "test", "build", "package", "bench", "fuzz"]


class Usage(unittest.TestCase):
    def run_script(self, args: list[str]) -> tuple[subprocess.CompletedProcess, str]:
        with tempfile.TemporaryDirectory() as stubs:
            log = Path(stubs) / "called"
            for name in ACTING_COMMANDS:
                stub = Path(stubs) / name
                stub.write_text(f'#!/bin/sh\necho {name} "$@" >> "{log}"\n')
                stub.chmod(0o755)
            env = dict(os.environ, PATH=f"{stubs}:{os.environ['PATH']}")
            result = subprocess.run([str(RUN), *args], env=env, capture_output=True, text=True,
                                    timeout=30)
            return result, log.read_text() if log.exists() else ""

    def test_prints_the_usage_and_does_nothing_else(self):
        for name, args in [("no command", []), ("an unknown command", ["tset"])]:
            with self.subTest(name):
                result, called = self.run_script(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("usage: ./run COMMAND\n"), result.stderr)
                listed = [line.split()[0] for line in result.stderr.splitlines()[1:]
                          if line.startswith("  ") and not line.startswith("   ")]
                self.assertEqual(listed, COMMANDS)
                self.assertEqual(called, "", "./run started commands")


if __name__ == "__main__":
    unittest.main()
