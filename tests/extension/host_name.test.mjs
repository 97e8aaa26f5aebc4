// The extension's client is plain JavaScript that extensions copy without a build step, so it
// spells the host's name itself. It must be the name the host is built with
// (src/names/host_names.json), in the module and in both declaration files.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { HOST_NAME } from "../../extension/overlay_client.js";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const read = (...parts) => readFileSync(path.join(ROOT, ...parts), "utf8");

function builtName() {
  const { hostName } = JSON.parse(read("src", "names", "host_names.json"));
  assert.equal(typeof hostName, "string", "src/names/host_names.json holds no hostName");
  return hostName;
}

test("the client's name for the host is the one the host is built with", () => {
  const name = builtName();
  assert.equal(HOST_NAME, name, "HOST_NAME in extension/overlay_client.js");
  const declared = [
    ["extension/overlay_client.d.ts", /export declare const HOST_NAME: "([^"]*)";/],
    ["extension/overlay_session.d.ts", /^\s*host: "([^"]*)";$/m],
  ];
  for (const [file, pattern] of declared) {
    const found = read(file).match(pattern);
    assert.ok(found, `${file} declares no host name`);
    assert.equal(found[1], name, file);
  }
});
