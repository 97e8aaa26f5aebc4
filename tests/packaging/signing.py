"""A throwaway code-signing certificate, packaging/package.sh run the way a release builder runs
it, and osslsigncode's verdict on what it signed.

The certificate is self-signed and made with openssl when first asked for; it lives in a private
folder outside the build tree, as a builder's certificate would, and goes away with the process.
"""

from __future__ import annotations

import os
import re
import secrets
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

import package_build

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_SCRIPT = ROOT / "packaging" / "package.sh"
PASSWORD_VARIABLE = "NOVRA_SIGN_PASSWORD"


@dataclass(frozen=True)
class Certificate:
    pfx: Path
    pem: Path  # the certificate alone: the root a verifier is told to trust
    password: str
    subject: str  # as osslsigncode prints it: /CN=.../O=...


_holder: tempfile.TemporaryDirectory | None = None
_certificate: Certificate | None = None


def throwaway_certificate() -> Certificate:
    """The process's one throwaway certificate, made on first use."""
    global _holder, _certificate
    if _certificate is None:
        _holder = tempfile.TemporaryDirectory(prefix="novra-test-cert-")
        _certificate = make_certificate(Path(_holder.name))
    return _certificate


def make_certificate(folder: Path) -> Certificate:
    """A self-signed certificate for code signing with a random password holding a space."""
    password = "test pass " + secrets.token_hex(12)
    common_name = "NOVRA Test Signer " + secrets.token_hex(4)
    key, pem, pfx = folder / "key.pem", folder / "cert.pem", folder / "cert.pfx"
    env = dict(os.environ, TEST_CERT_PASSWORD=password)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", str(key), "-out", str(pem),
                    "-subj", f"/CN={common_name}/O=QUORIL Test",
                    "-addext", "keyUsage=critical,digitalSignature",
                    "-addext", "extendedKeyUsage=codeSigning"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(key), "-in", str(pem),
                    "-out", str(pfx), "-passout", "env:TEST_CERT_PASSWORD"],
                   check=True, capture_output=True, env=env)
    key.unlink()
    return Certificate(pfx, pem, password, f"/CN={common_name}/O=QUORIL Test")


@dataclass
class Packaged:
    returncode: int
    stdout: str
    stderr: str

    @property
    def output(self) -> str:
        return self.stdout + self.stderr

    @property
    def last_line(self) -> str:
        lines = self.stdout.strip().splitlines()
        return lines[-1] if lines else ""


def package(args: list[str], password: str | None, tmp: Path | None = None) -> Packaged:
    """packaging/package.sh with these arguments; the password, when given, in the environment
    variable the script reads. tmp, when given, is where the script keeps its private files."""
    env = {key: value for key, value in os.environ.items() if key != PASSWORD_VARIABLE}
    if password is not None:
        env[PASSWORD_VARIABLE] = password
    if tmp is not None:
        env["TMPDIR"] = str(tmp)
    result = subprocess.run([str(PACKAGE_SCRIPT), *args], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, errors="replace", timeout=900)
    return Packaged(result.returncode, result.stdout, result.stderr)


def build_signed_msi(work: Path, exe: Path, ids: str, version: str,
                     per_machine: bool = False) -> Path:
    """As package_build.build_msi, with the exe and the MSIs signed by the test certificate."""
    certificate = throwaway_certificate()
    work.mkdir(parents=True, exist_ok=True)
    out = Path(tempfile.mkdtemp(dir=work, prefix="signed-")) / "package"
    packaged = package(["--exe", str(exe), "--out", str(out), "--version", version,
                        "--sign", str(certificate.pfx), *(["--per-machine"] if per_machine else []),
                        *re.split(r"[,;]", ids)],
                       certificate.password)
    if packaged.returncode != 0:
        raise RuntimeError("building the signed package failed:\n" + packaged.output)
    return out / package_build.msi_name(version, per_machine)


@dataclass
class Verdict:
    returncode: int
    output: str

    @property
    def signers(self) -> list[str]:
        return re.findall(r"^\s*Subject: (.*)$", self.output, re.MULTILINE)

    @property
    def digests_match(self) -> bool:
        """The digest stored in the signature equals the one computed from the file now."""
        for stored, computed in (("Current message digest", "Calculated message digest"),
                                 ("Current DigitalSignature", "Calculated DigitalSignature")):
            current = re.search(rf"{stored}\s*: (\w+)", self.output)
            calculated = re.search(rf"{computed}\s*: (\w+)", self.output)
            if current and calculated:
                return current.group(1) == calculated.group(1)
        return False


def verify(path: Path, trusted_root: Path | None = None) -> Verdict:
    """osslsigncode verify, against the system's roots or against trusted_root alone."""
    args = ["osslsigncode", "verify", "-in", str(path)]
    if trusted_root is not None:
        args[2:2] = ["-CAfile", str(trusted_root)]
    result = subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=60)
    return Verdict(result.returncode, result.stdout + result.stderr)
