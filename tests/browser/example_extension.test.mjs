// The minimal TypeScript example (extension/example/) as an extension team builds it: the client
// packed as ./run package packs it, installed from the tarball with npm, type-checked with tsc
// under the example's own strict options against @types/chrome, bundled with esbuild by the
// example's own build script, and loaded in Chromium with this build's host registered for it.
// A recording started from the extension's page reaches the host; the browser then stops the
// service worker mid-recording, again and again, and each time the recorder's WorkerLink must
// bring a worker back whose client arms a new host ("hide", then "update") with no tab or window
// event at all; the stop lets the last host go. The worker's stops are the browser's and the
// extension's business, so this runs against the Linux build's host only.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { launchWithExtension, watchWorker } from "./browser_session.mjs";
import { extensionKey } from "./extension_key.mjs";
import { HOST_EXE, RECORDER, readTapLog, until } from "./host_under_test.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const EXAMPLE = path.join(ROOT, "extension", "example");
const DEPS = process.env.NOVRA_BROWSER_DEPS;
const HIDE = { type: "hide" };
const STOP = { type: "update", recording: false, targetTabActive: false, targetWindowFocused: false };
const WORKER_STOPS = 5;
// From a worker's stop to the new host's first "update": generous, for a loaded machine; it
// takes well under a second (the figure is printed).
const BACK_WITHIN_MS = 5000;

let work, traceDir, frameLog, browser, page, worker;

const tapLog = () => readTapLog(frameLog);
const hostEvents = (event) => tapLog().filter((e) => e.event === event);
const framesTo = (tap) => tapLog().filter((e) => e.dir === "in" && e.tap === tap);

function run(command, args, cwd) {
  const result = spawnSync(command, args, { cwd, encoding: "utf8", timeout: 120_000 });
  const output = `${result.stdout ?? ""}${result.stderr ?? ""}${result.error ?? ""}`;
  assert.equal(result.status, 0, `${command} ${args.join(" ")} in ${cwd}:\n${output}`);
  return result.stdout;
}

// The example's own build command, with the pinned esbuild of the tests' npm packages.
function build(dir) {
  const { scripts } = JSON.parse(readFileSync(path.join(EXAMPLE, "package.json"), "utf8"));
  const [tool, ...args] = scripts.build.split(/\s+/);
  assert.equal(tool, "esbuild");
  run(path.join(DEPS, "node_modules", ".bin", "esbuild"), args, dir);
}

before(async () => {
  work = mkdtempSync(path.join(process.env.NOVRA_BROWSER_WORK || "/tmp", "example-"));
  traceDir = mkdtempSync(path.join(work, "trace-"));
  frameLog = path.join(traceDir, "frames");
  const version = readFileSync(path.join(ROOT, "VERSION"), "utf8").trim();
  const tarball = run("python3", [path.join(ROOT, "packaging", "client_package.py"), version,
    path.join(work, "package")], ROOT).trim();

  // The example's sources, without what a developer's own build left in the folder.
  const dir = path.join(work, "example");
  for (const name of ["manifest.json", "popup.html", "recorder.html", "src", "tsconfig.json"]) {
    cpSync(path.join(EXAMPLE, name), path.join(dir, name), { recursive: true });
  }
  writeFileSync(path.join(dir, "package.json"), JSON.stringify({ private: true, type: "module" }));
  run("npm", ["install", "--offline", "--no-audit", "--no-fund", "--loglevel=error", tarball], dir);
  // The browser's types, from the tests' npm packages, where the example's own install puts them.
  symlinkSync(path.join(DEPS, "node_modules", "@types"), path.join(dir, "node_modules", "@types"));
  run("node", [path.join(DEPS, "node_modules", "typescript", "bin", "tsc"), "-p", "tsconfig.json"],
    dir);
  build(dir);

  const { key, id } = extensionKey();
  const manifestPath = path.join(dir, "manifest.json");
  const manifest = JSON.parse(readFileSync(manifestPath, "utf8"));
  writeFileSync(manifestPath, JSON.stringify({ ...manifest, key }, null, 2));
  browser = await launchWithExtension(work, dir, {
    NOVRA_TRACE_DIR: traceDir,
    NOVRA_FRAME_LOG: frameLog,
    NOVRA_NODE: process.execPath,
    NOVRA_HOST_EXE: HOST_EXE,
    NOVRA_HOST_LAUNCHER: "",
  }, {
    // Headless, nobody clicks the toolbar button, whose click lets the extension capture the tab.
    args: [`--allowlisted-extension-id=${id}`],
  });
  browser.useHost(RECORDER, id);
  // The extension's popup page, opened as a page of its own, speaks to the worker as the popup
  // does.
  page = await browser.context.newPage();
  await page.goto(`chrome-extension://${id}/popup.html`);
  worker = await watchWorker(await browser.context.newCDPSession(page), id);
});

after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const toWorker = (request) => page.evaluate((r) => chrome.runtime.sendMessage(r),
  { target: "worker", ...request });

// The first host started after `from` hosts that was sent a "hide" and an "update" with
// recording true: [its tap, the frames it got].
async function armedHost(from, what) {
  return until(what, () => {
    for (const { tap } of hostEvents("start").slice(from)) {
      const frames = framesTo(tap);
      if (frames[0]?.body.type === "hide" && frames[1]?.body.recording === true) {
        return [tap, frames];
      }
    }
    return null;
  }, 30_000);
}

test("the package installed from its tarball and bundled: a recording reaches the host, comes " +
  `back at once after each of ${WORKER_STOPS} worker stops, and its stop lets the host go`,
async (t) => {
  const { tabId } = await page.evaluate(async () => {
    const window = await chrome.windows.create({
      url: "data:text/html,<title>recorded</title><h1>recorded</h1>", type: "normal",
      width: 480, height: 360,
    });
    return { tabId: window.tabs[0].id };
  });
  const started = await toWorker({ type: "start", tabId });
  assert.deepEqual(started, { recording: true }, JSON.stringify(started));
  const [firstTap, firstFrames] = await armedHost(0, "the first host's hide and update");
  assert.deepEqual(firstFrames[0].body, HIDE);

  let tap = firstTap;
  const backMs = [];
  for (let stop = 1; stop <= WORKER_STOPS; stop++) {
    const hosts = hostEvents("start").length;
    const stoppedAt = await worker.stopWorker();
    // Nothing else happens: no tab, window or message of the test's brings the worker back.
    const [next, frames] = await armedHost(hosts, `a new host after worker stop ${stop}`);
    const ms = frames[1].at - stoppedAt;
    backMs.push(ms);
    t.diagnostic(`worker stop ${stop}: the new host's first update ${ms} ms after the stop`);
    assert.ok(ms < BACK_WITHIN_MS, `stop ${stop}: ${ms} ms`);
    assert.deepEqual(frames.map((e) => e.body).slice(0, 2),
      [HIDE, { type: "update", recording: true, targetTabActive: true, targetWindowFocused: true }]);
    assert.notEqual(next, tap);
    tap = next;
  }
  t.diagnostic(`from a worker stop to the new host's first update: ${backMs.join(", ")} ms`);

  assert.deepEqual(await toWorker({ type: "stop" }), { recording: false });
  const exited = await until("the last host's exit", () =>
    hostEvents("exit").find((e) => e.tap === tap), 15_000);
  const frames = framesTo(tap).map((e) => e.body);
  assert.deepEqual(frames.at(-1), STOP, JSON.stringify(frames));
  assert.equal(exited.code, 0);
});
