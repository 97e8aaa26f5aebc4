// One version for the host, its installer and the extension's package, written once in the
// top-level VERSION file: the package, the module's exported constant and the changelog's
// latest release say the same, and it is a version an MSI can carry (no prerelease tag).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { VERSION } from "../../extension/overlay_client.js";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const read = (...parts) => readFileSync(path.join(ROOT, ...parts), "utf8");
const projectVersion = () => read("VERSION").trim();

test("the VERSION file holds major.minor.build alone", () => {
  assert.match(read("VERSION"), /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)\n$/);
});

test("the package, the module and the changelog carry the project's version", () => {
  const version = projectVersion();
  assert.equal(JSON.parse(read("extension", "package.json")).version, version,
    "extension/package.json");
  assert.equal(VERSION, version, "VERSION in extension/version.js");
  const [latest] = read("extension", "CHANGELOG.md").match(/^## \[\d[^\]]*\]/m) ?? [];
  assert.equal(latest, `## [${version}]`, "the latest release in extension/CHANGELOG.md");
});

test("the example takes the package at this version, with the tools the tests pin", () => {
  const example = JSON.parse(read("extension", "example", "package.json"));
  assert.equal(example.dependencies["novra-overlay-client"],
    `file:../../build/package/novra-overlay-client-${projectVersion()}.tgz`);
  const pinned = JSON.parse(read("tests", "browser", "package.json")).dependencies;
  for (const [name, version] of Object.entries(example.devDependencies)) {
    assert.equal(version, pinned[name], `${name} in extension/example/package.json`);
  }
});
