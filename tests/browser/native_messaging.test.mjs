// The real browser as the host's peer: Debian's chromium starts the host for a test extension
// and hands the extension what the host answers. Run by CTest for each build:
//   NOVRA_HOST_EXE       the host: build/linux/novra-overlay or build/windows/novra-overlay.exe
//   NOVRA_HOST_LAUNCHER  empty for the Linux build; cmake/wine-run for the Windows build
//   NOVRA_BROWSER_DEPS   the folder playwright-core was installed into
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { after, before, test } from "node:test";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { statusOfBrowserText } from "../../extension/host_status.js";
import { openBrowser } from "./browser_session.mjs";
import { HOST_EXE, LAUNCHER, RECORDER, UNDER_WINE } from "./host_under_test.mjs";
import { prepareWinePrefix } from "./wine_host.mjs";

// The browser kills a host this long after disconnecting from it.
const BROWSER_KILL_MS = 2000;

const reply = (ok, visible) => ({ type: "state", host: "com.quoril.novra.overlay", ok, visible });
const HIDE = { type: "hide" };
const SHOW_ALL = {
  type: "update", recording: true, targetTabActive: true, targetWindowFocused: true,
};

// A hide message whose JSON text, as the browser writes it, is exactly `size` bytes long.
function hideOfSize(size) {
  const empty = JSON.stringify({ type: "hide", pad: "" }).length;
  return { type: "hide", pad: "x".repeat(size - empty) };
}

let work, traceDir, wine, browser;

// What host_recorder.sh noted of the host it started last: the arguments, and the exit if the
// host ended by itself.
function readTrace() {
  const file = path.join(traceDir, "trace");
  const words = (existsSync(file) ? readFileSync(file, "utf8") : "")
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split(" "));
  const start = words.findLast(([what]) => what === "start");
  if (!start) return { args: [], exit: null };
  const mine = words.filter(([, pid]) => pid === start[1]);
  const args = mine.filter(([what]) => what === "arg").map((w) => w.slice(2).join(" "));
  const exit = mine.find(([what]) => what === "exit");
  return { args, exit: exit ? { status: Number(exit[2]), at: Number(exit[3]) } : null };
}

// Waits a bounded time for the recorder to note that the host ended.
async function hostEnd(withinMs) {
  const deadline = Date.now() + withinMs;
  for (;;) {
    const { exit } = readTrace();
    if (exit || Date.now() > deadline) return exit;
    await sleep(50);
  }
}

before(async () => {
  assert.ok(HOST_EXE && existsSync(HOST_EXE), `no host at ${HOST_EXE}`);
  work = mkdtempSync(path.join(process.env.NOVRA_BROWSER_WORK || "/tmp", "browser-"));
  traceDir = mkdtempSync(path.join(work, "trace-"));
  wine = UNDER_WINE ? prepareWinePrefix(work) : null;
  browser = await openBrowser(work, {
    ...(wine ? wine.env : {}),
    NOVRA_TRACE_DIR: traceDir,
    NOVRA_HOST_EXE: HOST_EXE,
    NOVRA_HOST_LAUNCHER: LAUNCHER,
  });
  // Through the recorder unless a test says otherwise; the Windows build always needs Wine.
  browser.useHost(RECORDER);
});

after(async () => {
  await browser?.close();
  wine?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("the browser gives the extension the id derived from its key", () => {
  assert.equal(browser.workerOrigin, browser.id);
});

test("replies to hide, update and an unknown type reach the extension", async (t) => {
  // The Linux build is started by the browser itself, with nothing in between.
  if (!UNDER_WINE) browser.useHost(HOST_EXE);
  t.after(() => browser.useHost(RECORDER));
  const result = await browser.exchange([HIDE, SHOW_ALL, { type: "record" }]);
  assert.equal(result.error, null);
  // No browser window of the host's platform is in front, so the indicator stays hidden.
  assert.deepEqual(result.replies, [reply(true, false), reply(true, false), reply(false, false)]);
  t.diagnostic(`first reply ${Math.round(result.firstReplyMs)} ms after connectNative`);
});

test("the origin is the host's first argument, and the host answers as usual", async () => {
  const result = await browser.exchange([HIDE]);
  assert.deepEqual(result.replies, [reply(true, false)]);
  assert.equal(readTrace().args[0], `chrome-extension://${browser.id}/`);
});

test("port.disconnect() ends the host by itself before the browser would kill it", async (t) => {
  const result = await browser.exchange([HIDE]);
  assert.ok(result.disconnectedAt, `the channel ended first: ${result.error}`);
  const end = await hostEnd(BROWSER_KILL_MS + 3000);
  assert.ok(end, "the recorder never saw the host end: the browser killed it");
  assert.equal(end.status, 0);
  assert.ok(end.at - result.disconnectedAt < BROWSER_KILL_MS,
    `the host ended ${end.at - result.disconnectedAt} ms after the disconnect`);
  t.diagnostic(`host ended ${end.at - result.disconnectedAt} ms after port.disconnect()`);
});

test("a message of 65536 bytes is answered; one byte more ends the channel", async () => {
  const largest = await browser.exchange([hideOfSize(65536)]);
  assert.equal(largest.error, null);
  assert.deepEqual(largest.replies, [reply(true, false)]);

  const over = await browser.exchange([HIDE, hideOfSize(65537)]);
  assert.deepEqual(over.replies, [reply(true, false)]);
  assert.equal(over.error, "Native host has exited.");
  const end = await hostEnd(BROWSER_KILL_MS);
  assert.equal(end?.status, 0, "the host did not end by itself with exit code 0");
});

// Which of its texts the browser on Linux gives for each way a host cannot be reached, as the
// client's status code of the text (docs/extension-client.md's table of them). Where two codes
// are listed, the browser gives one or the other from one try to the next. The texts are the
// browser's, whichever build's host is registered: the Linux build's run only.
const UNREACHABLE = [
  ["nothing registered under the name", null, ["not-installed"]],
  ["the manifest is not JSON", () => () => "{", ["not-installed"]],
  ["the manifest names another host", () => (m) => ({ ...m, name: "com.example.other" }),
    ["not-installed"]],
  ["the program named does not exist", (dir) => (m) => ({ ...m, path: path.join(dir, "none") }),
    ["not-installed"]],
  ["the path is relative", () => (m) => ({ ...m, path: "novra-overlay" }), ["not-installed"]],
  ["registered for other extension ids only",
    () => (m) => ({ ...m, allowed_origins: [`chrome-extension://${"a".repeat(32)}/`] }),
    ["forbidden"]],
  ["the program cannot be run", (dir) => program(dir, "not-a-program", "", 0o644),
    ["exited", "protocol-error"]],
  ["the program ends at once", (dir) => program(dir, "ends", "#!/bin/sh\nexit 3\n"),
    ["exited", "protocol-error"]],
  // The browser drops the frame: the extension hears nothing until the program ends.
  ["the program writes a frame that is not JSON, then ends", (dir) => program(dir, "not-json",
    "#!/bin/sh\nprintf '\\010\\000\\000\\000not json'\nexec sleep 1\n"), ["exited"]],
  ["the program writes a frame over 1 MB", (dir) => program(dir, "too-large",
    "#!/bin/sh\nprintf '\\000\\000\\040\\000'\nexec sleep 5\n"), ["protocol-error"]],
];

// A program written into dir, and the manifest edit that names it.
function program(dir, name, text, mode = 0o755) {
  const file = path.join(dir, name);
  writeFileSync(file, text, { mode });
  return (manifest) => ({ ...manifest, path: file });
}

test("the browser's text for each way the host cannot be reached",
  { skip: UNDER_WINE && "the browser's texts: the Linux build's run" }, async (t) => {
    t.after(() => browser.useHost(RECORDER));
    for (const [name, setUp, codes] of UNREACHABLE) {
      const edit = setUp?.(traceDir);
      if (edit) browser.useManifest(RECORDER, edit);
      else browser.removeHost();
      const { error, replies } = await browser.exchange([HIDE]);
      t.diagnostic(`${name}: "${error}"`);
      assert.deepEqual(replies, [], name);
      assert.ok(codes.includes(statusOfBrowserText(error)), `${name}: "${error}"`);
    }
  });

test("the host writes nothing to standard error", () => {
  assert.equal(readFileSync(path.join(traceDir, "stderr"), "utf8"), "");
});
