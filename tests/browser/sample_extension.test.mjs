// The sample extension (extension/) in the real browser against this build's host: its popup
// opened and its buttons pressed, a real recording of a tab, the file the browser saved, and
// every frame the host received (through frame_tap.mjs). Run by CTest for each build, with the
// environment of native_messaging.test.mjs.
//
// The popup page opens in a popup window of its own, as the toolbar button shows it; there it
// records the active tab of the browser window last in front, which headless Chromium reports
// to be the window made last.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { after, before, test } from "node:test";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { describeDisconnect, describeReply } from "../../extension/sample/host_words.js";
import {
  HOST_EXE, LAUNCHER, RECORDER, UNDER_WINE, WAIT_MS, readTapLog, until,
} from "./host_under_test.mjs";
import { openSample } from "./sample_session.mjs";
import { prepareWinePrefix } from "./wine_host.mjs";


const HIDE = { type: "hide" };
const STOP = { type: "update", recording: false, targetTabActive: false, targetWindowFocused: false };
// Neither build has a browser window of its own platform in front: the indicator stays hidden.
const HOST_WORDS = describeReply({ type: "state", ok: true, visible: false });
const WEBM_MAGIC = Buffer.from([0x1a, 0x45, 0xdf, 0xa3]);
const FILE_NAME = /^recording-\d{4}-\d\d-\d\d-\d{6}( \(\d+\))?\.webm$/;
// The elapsed time and the size so far: the encoder has produced something. A recording stopped
// before that is empty, however long it ran.
const RECORDING_WITH_DATA = /^Recording (\d+):(\d\d), \d+ KB$/;
function elapsedSeconds(text) {
  const [, minutes, seconds] = RECORDING_WITH_DATA.exec(text) ?? [];
  return minutes === undefined ? null : Number(minutes) * 60 + Number(seconds);
}
// A page whose picture changes all the time, so every moment of a recording adds to the file.
const MOVING_PAGE = "data:text/html,<title>moving</title><body><h1 id=n></h1><script>" +
  "let i=0;setInterval(()=>{n.textContent=i++;document.body.style.background=" +
  "'hsl('+(i*37%360)+',80%,50%)'},40)</script>";

let work, traceDir, frameLog, wine, hostEnv, browser, popup;

const tapLog = () => readTapLog(frameLog);
// Every frame a host received, or those the host behind one tap received.
const framesToHosts = (tap) => tapLog().filter((e) => e.dir === "in" && (!tap || e.tap === tap))
  .map((e) => e.body);
const hostEvents = (event) => tapLog().filter((e) => e.event === event);

const textOf = (selector, page = popup) => page.locator(selector).textContent();
async function untilText(selector, pattern, page = popup) {
  let text;
  try {
    return await until(`${selector} to read ${pattern}`, async () => {
      text = await textOf(selector, page);
      const matches = typeof pattern === "string" ? text === pattern
        : typeof pattern === "function" ? pattern(text) : pattern.test(text);
      return matches ? text : null;
    });
  } catch (error) {
    const shown = await Promise.all(["#recording", "#error", "#host"].map((s) => textOf(s, page)));
    throw new Error(`${error.message}; it reads "${text}", the popup shows ${JSON.stringify(shown)}`);
  }
}

// The frames of one recording: a "hide", then "update"s with recording true (as many as the
// client's confirmations send), and `last`. Until a host shows the indicator, which no host on
// these desktops does, each confirmation arms again: a "hide" right before its update.
function assertRecordingFrames(frames, last) {
  const all = JSON.stringify(frames);
  assert.deepEqual(frames[0], HIDE, all);
  assert.ok(frames.length >= 3, `no update between the hide and the end: ${all}`);
  const between = frames.slice(1, -1);
  between.forEach((frame, i) => {
    const update = frame.type === "hide" ? between[i + 1] : frame;
    assert.equal(update?.type, "update", `frame ${i + 1} of ${all}`);
    assert.equal(update.recording, true, `frame ${i + 1} of ${all}`);
  });
  assert.deepEqual(frames.at(-1), last, all);
}

// The popup's Start: waits until the host has the hide and an update with recording true, and
// the popup shows the recording, with the first encoded bytes, and the host's reply. Returns how
// many frames came before.
async function startRecording() {
  const from = framesToHosts().length;
  await popup.click("#start");
  await until("the hide and an update with recording true", () => {
    const frames = framesToHosts().slice(from);
    return frames[0]?.type === "hide" && frames[1]?.type === "update" && frames[1].recording;
  });
  assert.deepEqual(framesToHosts()[from], HIDE);
  await untilText("#recording", RECORDING_WITH_DATA);
  await untilText("#host", HOST_WORDS);
  assert.equal(await popup.locator("#stop").isVisible(), true);
  assert.equal(await popup.locator("#start").isVisible(), false);
  return from;
}

// Waits until the popup says the recording was saved; returns the file's name and bytes.
async function savedFile() {
  const shown = await untilText("#recording", /^Saved /);
  const name = shown.slice("Saved ".length);
  assert.match(name, FILE_NAME);
  const bytes = readFileSync(path.join(browser.downloads, name));
  assert.deepEqual(bytes.subarray(0, 4), WEBM_MAGIC, `${name} is not WebM`);
  assert.equal(await popup.locator("#error").isVisible(), false, await textOf("#error"));
  assert.equal(await popup.locator("#start").isEnabled(), true);
  return { name, size: bytes.length };
}

// After the stop the host is let go: it ends by itself with 0.
async function hostEnded(exitsBefore) {
  const [exit] = await until("the host's end", () => {
    const exits = hostEvents("exit");
    return exits.length > exitsBefore ? exits.slice(exitsBefore) : null;
  });
  assert.equal(exit.code, 0);
}

before(async () => {
  assert.ok(HOST_EXE && existsSync(HOST_EXE), `no host at ${HOST_EXE}`);
  work = mkdtempSync(path.join(process.env.NOVRA_BROWSER_WORK || "/tmp", "sample-"));
  traceDir = mkdtempSync(path.join(work, "trace-"));
  frameLog = path.join(traceDir, "frames");
  wine = UNDER_WINE ? prepareWinePrefix(work) : null;
  hostEnv = {
    ...(wine ? wine.env : {}),
    NOVRA_TRACE_DIR: traceDir,
    NOVRA_FRAME_LOG: frameLog,
    NOVRA_NODE: process.execPath,
    NOVRA_HOST_EXE: HOST_EXE,
    NOVRA_HOST_LAUNCHER: LAUNCHER,
  };
  browser = await openSample(work, hostEnv, { allowCapture: true });
  browser.useHost(RECORDER);
  popup = await browser.openPopup();
});

after(async () => {
  await browser?.close();
  wine?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("the browser gives the sample the id ./run package packages for", () => {
  assert.equal(browser.workerOrigin, browser.id);
});

// A recording from the popup's Start to its Stop, pressed once the popup has shown at least
// `seconds` elapsed. Returns the seconds shown at the Stop and the file saved.
async function recordFor(t, seconds) {
  const exits = hostEvents("exit").length;
  const from = await startRecording();
  const shown = await untilText("#recording", (text) => elapsedSeconds(text) >= seconds);
  await popup.click("#stop");
  const file = await savedFile();
  assertRecordingFrames(framesToHosts().slice(from), STOP);
  await hostEnded(exits);
  t.diagnostic(`"${shown}" at the Stop: ${file.name}, ${file.size} bytes`);
  return { seconds: elapsedSeconds(shown), size: file.size };
}

test("Start records the tab with the indicator armed; Stop saves a WebM, longer ones larger",
  async (t) => {
    await browser.openTab(popup, MOVING_PAGE);
    await untilText("#recording", "Not recording.");
    // Stopped as soon as it holds something, and one at least two seconds longer: the time
    // shown is whole seconds, so the first lasted less than a second more than it showed.
    const short = await recordFor(t, 0);
    const long = await recordFor(t, short.seconds + 3);
    assert.ok(long.size > short.size, `${long.size} bytes after ${long.seconds} s, ` +
      `${short.size} bytes after ${short.seconds} s`);
  });

test("a second Start while recording changes nothing", async () => {
  const { tabId: other } = await browser.openTab(popup, MOVING_PAGE);
  await browser.openTab(popup, MOVING_PAGE);
  const filesBefore = readdirSync(browser.downloads).length;
  const from = await startRecording();
  // What a second popup's Start would send, for another tab.
  await popup.evaluate((tabId) => {
    chrome.runtime.connect({ name: "popup" }).postMessage({ type: "start", tabId });
  }, other);
  await sleep(500);
  await untilText("#recording", /^Recording /);
  await popup.click("#stop");
  await savedFile();
  assertRecordingFrames(framesToHosts().slice(from), STOP);
  assert.equal(readdirSync(browser.downloads).length, filesBefore + 1);
});

test("closing the recorded tab ends the recording and saves the file", async () => {
  const { tabId } = await browser.openTab(popup, MOVING_PAGE);
  const from = await startRecording();
  await popup.evaluate((id) => chrome.tabs.remove(id), tabId);
  await savedFile();
  assertRecordingFrames(framesToHosts().slice(from), STOP);
});

test("without the host installed the popup says so, and the recording is saved", async (t) => {
  t.after(() => browser.useHost(RECORDER));
  // The host of the last recording is let go a moment after it; until then Start finds it.
  await until("the last host's end", () =>
    hostEvents("exit").length === hostEvents("start").length);
  browser.removeHost();
  await browser.openTab(popup, MOVING_PAGE);
  await popup.click("#start");
  await untilText("#host", describeDisconnect("Specified native messaging host not found."));
  await untilText("#recording", RECORDING_WITH_DATA);
  await popup.click("#stop");
  await savedFile();
});

test("a worker stopped by the browser mid-recording: the next one takes the recording over",
  async () => {
    await browser.openTab(popup, MOVING_PAGE);
    const starts = hostEvents("start").length;
    await startRecording();
    await browser.stopWorker();
    // The new worker arms a new host for the same recording.
    const { tap } = await until("a new host", () => hostEvents("start")[starts + 1]);
    await until("the new host's hide and update", () => {
      const frames = framesToHosts(tap);
      return frames[0]?.type === "hide" && frames[1]?.recording === true;
    });
    await untilText("#recording", /^Recording /);
    await popup.click("#stop");
    await savedFile();
    assertRecordingFrames(framesToHosts(tap), STOP);
  });

test("a capture the browser refuses shows its error and tells the host nothing", async (t) => {
  // Without the flag that stands in for the click, the browser refuses the capture as it
  // refuses it for a page the click gives no access to, such as this chrome:// page.
  const refusing = await openSample(work, hostEnv, { allowCapture: false });
  t.after(() => refusing.close());
  refusing.useHost(RECORDER);
  const page = await refusing.openPopup();
  await refusing.openTab(page, "chrome://version");
  const frames = framesToHosts().length;
  const starts = hostEvents("start").length;
  await page.click("#start");
  const error = await untilText("#error", /^This tab cannot be recorded: ./, page);
  t.diagnostic(error);
  assert.match(error, /Chrome pages cannot be captured/);
  await untilText("#recording", "Not recording.", page);
  assert.equal(await page.locator("#start").isEnabled(), true);
  // The worker is done with the Start; a host it had asked for would be starting by now.
  await sleep(1000);
  assert.equal(hostEvents("start").length, starts);
  assert.equal(framesToHosts().length, frames);
  assert.deepEqual(readdirSync(refusing.downloads), []);
});

test("the hosts and the tap wrote nothing to standard error", () => {
  assert.equal(readFileSync(path.join(traceDir, "stderr"), "utf8"), "");
});
