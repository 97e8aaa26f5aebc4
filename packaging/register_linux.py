#!/usr/bin/env python3
"""Registers the Linux build of the host with Chromium or Google Chrome on Linux, for trying an
extension's client there: the browser's per-user manifest for the host, with the exe's absolute
path and the extension id(s) allowed to start it. The Linux build answers every message as the
Windows host does but has no desktop to show the pill on: its replies always read hidden.

    register_linux.py [--browser chromium|chrome | --user-data-dir DIR] [--exe PATH]
                      [--unregister] [ID...]

  ID...            the extension id(s) (32 letters a to p, as chrome://extensions shows them);
                   without any, the sample extension's (extension/)
  --browser        whose per-user folder: chromium (~/.config/chromium, the default) or chrome
                   (~/.config/google-chrome)
  --user-data-dir  the folder of a browser started with --user-data-dir instead
  --exe            the program the browser starts (default: build/linux/novra-overlay)
  --unregister     removes the manifest instead

Prints the manifest's path.
"""

from __future__ import annotations

import argparse
import json
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
from extension_id import SAMPLE_MANIFEST, extension_id  # noqa: E402

BROWSERS = {"chromium": ".config/chromium", "chrome": ".config/google-chrome"}
# The browser takes only exact origins, and the host answers whoever it is started for.
EXTENSION_ID = re.compile(r"[a-p]{32}")


def host_name() -> str:
    return json.loads((ROOT / "src" / "names" / "host_names.json").read_text())["hostName"]


def manifest(exe: Path, ids: list[str]) -> str:
    template = (HERE / "manifest.json.in").read_text()
    origins = [f"chrome-extension://{id}/" for id in dict.fromkeys(ids)]
    for placeholder, value in (("@NOVRA_HOST_NAME_JSON@", host_name()),
                               ("@NOVRA_HOST_PATH_JSON@", str(exe)),
                               ("@NOVRA_ALLOWED_ORIGINS_JSON@", origins)):
        template = template.replace(placeholder, json.dumps(value))
    return template


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(prog="register_linux.py", description=__doc__.split("\n")[0])
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--browser", choices=sorted(BROWSERS), default="chromium")
    where.add_argument("--user-data-dir", type=Path)
    parser.add_argument("--exe", type=Path, default=ROOT / "build" / "linux" / "novra-overlay")
    parser.add_argument("--unregister", action="store_true")
    parser.add_argument("ids", nargs="*", metavar="ID")
    args = parser.parse_args(argv)

    folder = args.user_data_dir or Path.home() / BROWSERS[args.browser]
    target = folder.expanduser().resolve() / "NativeMessagingHosts" / f"{host_name()}.json"
    if args.unregister:
        target.unlink(missing_ok=True)
        print(target)
        return 0

    bad = [id for id in args.ids if not EXTENSION_ID.fullmatch(id)]
    if bad:
        print(f"register_linux: not an extension id (32 letters a to p): {' '.join(bad)}",
              file=sys.stderr)
        return 2
    ids = args.ids or [extension_id(json.loads(SAMPLE_MANIFEST.read_text())["key"])]
    exe = args.exe.expanduser().resolve()
    if not exe.is_file():
        print(f"register_linux: no program at {exe}: ./run build makes build/linux/novra-overlay",
              file=sys.stderr)
        return 1
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(manifest(exe, ids))
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
