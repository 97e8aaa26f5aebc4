#!/usr/bin/env python3
"""Packs the extension's client (extension/) as an npm tarball at a version: the files its
package.json lists, copied out of the source tree, the version stamped into package.json and
into the module's VERSION constant, then `npm pack`. Prints the tarball's path.

    client_package.py VERSION OUT_DIR [--source DIR]

The source tree keeps its own version (the VERSION file's); only the copy is stamped.
"""

from __future__ import annotations

import argparse
import json
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
VERSION_LINE = re.compile(r'^export const VERSION = "[^"]*";$', re.MULTILINE)
# What an MSI can carry, and so the package too: no prerelease or build tag.
PLAIN_VERSION = re.compile(r"^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$")


def npm(args: list[str], cwd: Path) -> str:
    result = subprocess.run(["npm", *args, "--loglevel=error"], cwd=cwd, capture_output=True,
                            text=True, timeout=120)
    if result.returncode != 0:
        sys.exit(f"client package: npm {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def packed_files(source: Path) -> list[str]:
    """The files npm puts in the package, as its package.json selects them."""
    [listing] = json.loads(npm(["pack", "--dry-run", "--json"], source))
    return [entry["path"] for entry in listing["files"]]


def stamp(copy: Path, version: str) -> None:
    manifest = copy / "package.json"
    package = json.loads(manifest.read_text(encoding="utf-8"))
    package["version"] = version
    manifest.write_text(json.dumps(package, indent=2) + "\n", encoding="utf-8")
    module = copy / "version.js"
    text, count = VERSION_LINE.subn(f'export const VERSION = "{version}";',
                                    module.read_text(encoding="utf-8"))
    if count != 1:
        sys.exit(f"client package: {module.name} holds no single VERSION line to stamp")
    module.write_text(text, encoding="utf-8")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("version")
    parser.add_argument("out", type=Path)
    parser.add_argument("--source", type=Path, default=ROOT / "extension")
    options = parser.parse_args()
    if not PLAIN_VERSION.match(options.version):
        sys.exit(f"client package: '{options.version}' is not major.minor.build")
    with tempfile.TemporaryDirectory(prefix="client-package-") as work:
        copy = Path(work) / "package"
        for name in packed_files(options.source):
            target = copy / name
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(options.source / name, target)
        stamp(copy, options.version)
        options.out.mkdir(parents=True, exist_ok=True)
        [packed] = json.loads(npm(["pack", "--json", "--pack-destination",
                                   str(options.out.resolve())], copy))
    print(options.out.resolve() / packed["filename"])


if __name__ == "__main__":
    main()
