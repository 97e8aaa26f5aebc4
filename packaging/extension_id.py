#!/usr/bin/env python3
"""Prints the id the browser gives an extension whose manifest holds a "key": the first 32 hex
digits of the SHA-256 of the key (a DER public key, base64 in the manifest), each digit 0-f
written as a letter a-p.

    extension_id.py [MANIFEST]      default: the sample extension's, extension/manifest.json
"""

import base64
import binascii
import hashlib
import json
import sys
from pathlib import Path

SAMPLE_MANIFEST = Path(__file__).resolve().parents[1] / "extension" / "manifest.json"


def extension_id(key: str) -> str:
    digest = hashlib.sha256(base64.b64decode(key, validate=True)).hexdigest()[:32]
    return "".join(chr(ord("a") + int(digit, 16)) for digit in digest)


def main() -> int:
    if len(sys.argv) > 2:
        print("usage: extension_id.py [MANIFEST]", file=sys.stderr)
        return 2
    manifest = Path(sys.argv[1]) if len(sys.argv) == 2 else SAMPLE_MANIFEST
    try:
        data = json.loads(manifest.read_text(encoding="utf-8"))
        key = data.get("key") if isinstance(data, dict) else None
        if not isinstance(key, str) or not key:
            raise ValueError('it has no "key"')
        print(extension_id(key))
    except (OSError, ValueError, binascii.Error) as error:
        print(f"extension_id: no extension id from {manifest}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
