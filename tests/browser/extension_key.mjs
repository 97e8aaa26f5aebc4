// A fresh key for the test extension, and the id the browser derives from it: the first 32 hex
// digits of the SHA-256 of the DER public key, each digit 0-f written as a letter a-p. The key
// goes into the extension's manifest, so the id is known before the browser starts and the
// host's manifest can name exactly that origin.
import { createHash, generateKeyPairSync } from "node:crypto";

export function extensionKey() {
  const { publicKey } = generateKeyPairSync("rsa", { modulusLength: 2048 });
  const der = publicKey.export({ type: "spki", format: "der" });
  const hex = createHash("sha256").update(der).digest("hex").slice(0, 32);
  const id = [...hex].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join("");
  return { key: der.toString("base64"), id };
}
