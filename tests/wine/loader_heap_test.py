#!/usr/bin/env python3
"""A Windows program started through cmake/wine-run has its Linux heap clear of 0x7ffe0000,
where every Wine process maps the shared user data, on every start: a heap over that address
ends the process at once with exit status 1, whatever it was to run (cmake/wine-env.sh says
when and why). Wine 8's heap lies below it, Wine 10's far above.

    loader_heap_test.py [unittest arguments]
"""

from __future__ import annotations

import re
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs"))
from wine_desktop import WINE_RUN, wine_env  # noqa: E402

SHARED_USER_DATA = 0x7FFE0000
# Above this no heap comes near the shared user data: a position-independent loader's is here.
HIGH = 1 << 32
STARTS = 5
# A start under a busy machine's Wine takes seconds; no single one may take longer.
START_TIMEOUT = 30.0
HEAP = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) [^\n]*\[heap\]$", re.MULTILINE)


def heap_of_a_start() -> tuple[int, int]:
    """The [heap] of cmd.exe started through cmake/wine-run, once Wine's ntdll is loaded."""
    with tempfile.TemporaryFile() as errors:
        # cmd waits for its standard input: the process stays until it is closed.
        process = subprocess.Popen([str(WINE_RUN), "cmd"], env=wine_env(), stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        try:
            deadline = time.monotonic() + START_TIMEOUT
            while time.monotonic() < deadline and process.poll() is None:
                maps = Path(f"/proc/{process.pid}/maps").read_text()
                heap = HEAP.search(maps)
                if heap and "ntdll.so" in maps:
                    return int(heap.group(1), 16), int(heap.group(2), 16)
                time.sleep(0.02)
            errors.seek(0)
            raise AssertionError(f"no Wine process with a heap within {START_TIMEOUT} s "
                                 f"(exit status {process.poll()}): {errors.read().decode()}")
        finally:
            process.stdin.close()
            try:
                process.wait(timeout=START_TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class LoaderHeap(unittest.TestCase):
    def test_lies_clear_of_the_shared_user_data_on_every_start(self):
        # Placed at random over the gigabyte above Wine 8's loader, a heap would lie above the
        # address in nearly every start, and over it now and then.
        for start in range(STARTS):
            low, high = heap_of_a_start()
            with self.subTest(start=start):
                self.assertTrue(high <= SHARED_USER_DATA or low >= HIGH,
                                f"the heap {low:#x}-{high:#x} can lie over {SHARED_USER_DATA:#x}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
