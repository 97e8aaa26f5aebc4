#!/usr/bin/env python3
"""Signing the package (packaging/package.sh --sign): the exe and the MSI signed by the
certificate given, the password taken only from the environment or a file and found in no
output and no file, and every refusal made before anything is built, leaving no package.

    signing_test.py --exe novra-overlay.exe --work DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import subprocess
import tempfile
import unittest
from pathlib import Path

import package_build
import signing

OPTIONS: argparse.Namespace
ID = "abcdefghijklmnopabcdefghijklmnop"
VERSION = "1.4.2"
MSI_NAME = f"novra-overlay-{VERSION}.msi"

certificate: signing.Certificate
private: tempfile.TemporaryDirectory  # the builder's own files, outside the build tree


def setUpModule():
    global certificate, private
    certificate = signing.throwaway_certificate()
    private = tempfile.TemporaryDirectory(prefix="novra-builder-")


def tearDownModule():
    private.cleanup()


def extract_exe(msi: Path, into: Path) -> Path:
    subprocess.run(["msiextract", "-C", str(into), str(msi)], check=True, capture_output=True)
    found = list(into.rglob("novra-overlay.exe"))
    assert len(found) == 1, f"the MSI holds {len(found)} copies of the exe"
    return found[0]


class PackagingCase(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(dir=OPTIONS.work, prefix="case-"))
        self.out = self.folder / "package"
        # The script's private files go here, so the test sees that none outlives it.
        self.tmp = self.folder / "tmp"
        self.tmp.mkdir()

    def package(self, *args: str, password: str | None = None) -> signing.Packaged:
        packaged = signing.package([*args, "--out", str(self.out), ID], password, self.tmp)
        self.assertNotIn(certificate.password, packaged.output, "the password was printed")
        self.assertEqual(list(self.tmp.iterdir()), [], "private files were left behind")
        return packaged

    def assert_signed_by_the_certificate(self, path: Path):
        # Nobody trusts a self-signed root: the signature is intact and made by the
        # certificate, and only the chain fails.
        untrusted = signing.verify(path)
        self.assertNotEqual(untrusted.returncode, 0, untrusted.output)
        self.assertIn("self-signed certificate", untrusted.output)
        self.assertEqual(set(untrusted.signers), {certificate.subject}, untrusted.output)
        self.assertTrue(untrusted.digests_match, untrusted.output)
        self.assertRegex(untrusted.output, r"Message digest algorithm\s*: SHA256")
        # Told to trust that root, the same check passes.
        trusted = signing.verify(path, certificate.pem)
        self.assertEqual(trusted.returncode, 0, trusted.output)
        self.assertIn("Signature verification: ok", trusted.output)


class Signed(PackagingCase):
    def test_signs_the_exe_before_staging_and_then_the_msi(self):
        packaged = self.package("--exe", str(OPTIONS.exe), "--version", VERSION,
                                "--sign", str(certificate.pfx), password=certificate.password)
        self.assertEqual(packaged.returncode, 0, packaged.output)
        self.assertTrue(packaged.last_line.startswith("==> signed:"), packaged.last_line)
        self.assertIn(certificate.subject.split("/")[1].removeprefix("CN="), packaged.last_line)

        staged = self.out / "stage" / "novra-overlay.exe"
        inside = extract_exe(self.out / MSI_NAME, self.folder / "extracted")
        for name, path in [("staged exe", staged), ("MSI", self.out / MSI_NAME),
                           ("exe inside the MSI", inside)]:
            with self.subTest(name):
                self.assert_signed_by_the_certificate(path)
        self.assertEqual(inside.read_bytes(), staged.read_bytes())
        # The symbols of the exe that was signed go with the package.
        self.assertEqual((self.out / "symbols" / "novra-overlay.exe.debug").read_bytes(),
                         Path(f"{OPTIONS.exe}.debug").read_bytes())

        # Neither the package nor anything else the run wrote holds the password, in UTF-8
        # or in the UTF-16 Windows would use.
        forms = [certificate.password.encode(), certificate.password.encode("utf-16-le")]
        for path in self.folder.rglob("*"):
            if path.is_file():
                content = path.read_bytes()
                self.assertFalse(any(form in content for form in forms), f"password in {path}")

    def test_signs_both_msis_around_the_one_signed_exe_with_per_machine(self):
        packaged = self.package("--exe", str(OPTIONS.exe), "--version", VERSION, "--per-machine",
                                "--sign", str(certificate.pfx), password=certificate.password)
        self.assertEqual(packaged.returncode, 0, packaged.output)
        staged = (self.out / "stage" / "novra-overlay.exe").read_bytes()
        for name in (MSI_NAME, package_build.msi_name(VERSION, per_machine=True)):
            with self.subTest(name):
                self.assertIn(f"{self.out / name}, ", packaged.output)
                self.assert_signed_by_the_certificate(self.out / name)
                self.assertEqual(extract_exe(self.out / name, self.folder / name).read_bytes(),
                                 staged)

    def test_takes_the_first_line_of_a_password_file(self):
        for name, text in [("no line end", certificate.password),
                           ("a line end", certificate.password + "\n"),
                           ("a Windows line end and more lines", certificate.password + "\r\nx\n")]:
            with self.subTest(name):
                password_file = Path(private.name) / "password"
                password_file.write_text(text, newline="")
                packaged = self.package("--exe", str(OPTIONS.exe), "--version", VERSION,
                                        "--sign", str(certificate.pfx),
                                        "--password-file", str(password_file))
                self.assertEqual(packaged.returncode, 0, packaged.output)
                self.assert_signed_by_the_certificate(self.out / MSI_NAME)


class Unsigned(PackagingCase):
    def test_builds_unsigned_and_says_so_last(self):
        packaged = self.package("--exe", str(OPTIONS.exe), "--version", VERSION)
        self.assertEqual(packaged.returncode, 0, packaged.output)
        self.assertTrue(packaged.last_line.startswith("==> unsigned:"), packaged.last_line)
        for path in (self.out / MSI_NAME, self.out / "stage" / "novra-overlay.exe"):
            with self.subTest(path.name):
                verdict = signing.verify(path)
                self.assertNotEqual(verdict.returncode, 0)
                self.assertEqual(verdict.signers, [])


class Refused(PackagingCase):
    def test_stops_before_building_anything(self):
        folder = Path(private.name)
        wrong_file = folder / "wrong-password"
        wrong_file.write_text("not the password\n")
        not_a_certificate = folder / "notes.pfx"
        not_a_certificate.write_text("this is not a certificate\n")
        # The certificate alone, without the key that signs.
        keyless = folder / "keyless.pfx"
        subprocess.run(["openssl", "pkcs12", "-export", "-nokeys", "-in", str(certificate.pem),
                        "-out", str(keyless), "-passout", "env:PASSWORD"], check=True,
                       env={"PASSWORD": certificate.password, "PATH": "/usr/bin:/bin"})
        pfx, right = str(certificate.pfx), certificate.password
        cases = [
            ("a wrong password in the environment", ["--sign", pfx], "not the password",
             f"the password does not open {pfx}"),
            ("a wrong password in a file", ["--sign", pfx, "--password-file", str(wrong_file)],
             right, f"the password does not open {pfx}"),
            ("no password at all", ["--sign", pfx], None, f"no password for {pfx}"),
            ("a password file that is not there",
             ["--sign", pfx, "--password-file", str(folder / "absent")], None,
             "cannot read the password file"),
            ("a certificate that is not there", ["--sign", str(folder / "absent.pfx")], right,
             "cannot read the certificate"),
            ("a file that is no certificate", ["--sign", str(not_a_certificate)], right,
             "is not a PKCS#12 (.pfx) certificate file"),
            ("a certificate without its key", ["--sign", str(keyless)], right,
             "holds no private key"),
        ]
        for name, args, password, message in cases:
            with self.subTest(name):
                # Without --exe the script would build the host first, here.
                build_dir = self.folder / "windows"
                packaged = self.package("--build-dir", str(build_dir), *args, password=password)
                self.assertEqual(packaged.returncode, 1, packaged.output)
                self.assertIn(message, packaged.stderr)
                self.assertFalse(build_dir.exists(), "the host was built anyway")
                self.assertEqual([p.name for p in self.folder.iterdir()], ["tmp"],
                                 "something was left behind")

    def test_a_failure_after_signing_leaves_no_package_and_keeps_the_earlier_one(self):
        earlier = self.package("--exe", str(OPTIONS.exe), "--version", VERSION)
        self.assertEqual(earlier.returncode, 0, earlier.output)
        before = {p.relative_to(self.out): p.read_bytes() for p in self.out.rglob("*")
                  if p.is_file()}

        # The exe is signed first; the installer then refuses the version.
        packaged = self.package("--exe", str(OPTIONS.exe), "--version", "256.0.0",
                                "--sign", str(certificate.pfx), password=certificate.password)
        self.assertNotEqual(packaged.returncode, 0)
        self.assertIn("is not major.minor.build", packaged.output)
        after = {p.relative_to(self.out): p.read_bytes() for p in self.out.rglob("*")
                 if p.is_file()}
        self.assertEqual(after, before)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["package", "tmp"])


if __name__ == "__main__":
    package_build.run_suite()
