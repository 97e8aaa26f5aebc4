// The sample extension (extension/) in the real browser against this build's host: its popup
// opened and its buttons pressed, a real recording of a tab, the file the browser saved, and
// every frame the host received (through frame_tap.mjs). The browser stops the extension's
// service worker when it likes; here it is stopped through the DevTools protocol at the moments
// that matter (mid-recording, right after Stop, during the download, while idle), and no
// recording or word to the user may be lost. Run by CTest for each build, with the environment
// of native_messaging.test.mjs; NOVRA_STOP_RUNS sets how many times the stop right after Stop
// is tried (5 by default). The worker's stops are the browser's and the extension's business,
// whichever host answers: they run against the Linux build's host, and under Wine, where the
// two passes share the machine with a browser each, only with NOVRA_WORKER_STOPS=1.
//
// The popup page opens in a popup window of its own, as the toolbar button shows it; there it
// records the active tab of the browser window last in front, which headless Chromium reports
// to be the window made last.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { after, afterEach, before, test } from "node:test";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { HOST_STATUS_WORDS, HostStatus } from "../../extension/host_status.js";
import { INDICATOR_HIDDEN, INDICATOR_SHOWN, STATUS_KEY } from "../../extension/sample/status.js";
import { HOST_EXE, LAUNCHER, RECORDER, UNDER_WINE, readTapLog, until } from "./host_under_test.mjs";
import { openSample } from "./sample_session.mjs";
import { trackSpan, webmTimeline } from "./webm_timeline.mjs";
import { prepareWinePrefix } from "./wine_host.mjs";

const HIDE = { type: "hide" };
const STOP = { type: "update", recording: false, targetTabActive: false, targetWindowFocused: false };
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
// Ten pictures a second, in a small window: enough to see every moment in the file, and cheap to
// encode on a busy machine.
const MOVING_PAGE = "data:text/html,<title>moving</title><body><h1 id=n></h1><script>" +
  "let i=0;setInterval(()=>{n.textContent=i++;document.body.style.background=" +
  "'hsl('+(i*37%360)+',80%,50%)'},100)</script>";
const WORKER_STOPS = UNDER_WINE && process.env.NOVRA_WORKER_STOPS !== "1"
  ? { skip: "against the Linux build's host; NOVRA_WORKER_STOPS=1 runs them under Wine" } : {};
const STOP_RUNS = Number(process.env.NOVRA_STOP_RUNS || 5);
// The longest pause between two frames of a recording of MOVING_PAGE that counts as none, on a
// machine as busy as a test run's.
const GAP_LIMIT_MS = 1000;
// How much of a recording's end may be missing from its file: the encoder's last slice and its
// delay on a busy machine. A recording taken over afresh would miss all it held at the stop.
const END_SLACK_MS = 1000;

let work, traceDir, frameLog, wine, hostEnv, browser, popup;
let dataShownAt = null;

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
// many frames came before, and when the popup first showed bytes (ms since the epoch): the
// recorder had been running for up to one slice (half a second) then.
async function startRecording() {
  const from = framesToHosts().length;
  await popup.click("#start");
  await until("the hide and an update with recording true", () => {
    const frames = framesToHosts().slice(from);
    return frames[0]?.type === "hide" && frames[1]?.type === "update" && frames[1].recording;
  });
  assert.deepEqual(framesToHosts()[from], HIDE);
  await untilText("#recording", RECORDING_WITH_DATA);
  dataShownAt = Date.now();
  // Neither build has a browser window of its own platform in front: the indicator stays hidden.
  await untilText("#host", INDICATOR_HIDDEN);
  assert.equal(await popup.locator("#stop").isVisible(), true);
  assert.equal(await popup.locator("#start").isVisible(), false);
  return from;
}

// Waits until the popup says the recording was saved, and nothing about an indicator; returns
// the file's name and bytes.
async function savedFile() {
  const shown = await untilText("#recording", /^Saved /);
  const name = shown.slice("Saved ".length);
  assert.match(name, FILE_NAME);
  const bytes = readFileSync(path.join(browser.downloads, name));
  assert.deepEqual(bytes.subarray(0, 4), WEBM_MAGIC, `${name} is not WebM`);
  assert.equal(await popup.locator("#error").isVisible(), false, await textOf("#error"));
  assert.equal(await popup.locator("#start").isEnabled(), true);
  const host = await textOf("#host");
  assert.ok(host !== INDICATOR_SHOWN && host !== INDICATOR_HIDDEN, `after the recording: ${host}`);
  return { name, bytes };
}

// Every host started so far has ended: those of a recording are let go after it.
const everyHostEnded = () => until("every host's end", () =>
  hostEvents("exit").length === hostEvents("start").length);

const downloaded = () =>
  readdirSync(browser.downloads).filter((name) => !name.endsWith(".crdownload"));

// After the stop the host is let go: it ends by itself with 0, and the popup says so.
async function hostEnded(exitsBefore) {
  const [exit] = await until("the host's end", () => {
    const exits = hostEvents("exit");
    return exits.length > exitsBefore ? exits.slice(exitsBefore) : null;
  });
  assert.equal(exit.code, 0);
  await untilText("#host", HOST_STATUS_WORDS[HostStatus.Released]);
}

// The browser decodes the file: its first picture has a size, and it plays from the start.
async function assertDecodes(bytes) {
  const facts = await popup.evaluate(async (base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const video = document.createElement("video");
    video.muted = true;
    video.src = URL.createObjectURL(new Blob([data], { type: "video/webm" }));
    await new Promise((resolve, reject) => {
      video.onloadeddata = resolve;
      video.onerror = () => reject(new Error(`not decoded: ${video.error?.message}`));
    });
    const result = { width: video.videoWidth, height: video.videoHeight };
    URL.revokeObjectURL(video.src);
    return result;
  }, bytes.toString("base64"));
  assert.ok(facts.width > 0 && facts.height > 0, JSON.stringify(facts));
}

// The file's video from the start to at least `ms` later, without a pause.
function assertCovers(bytes, ms) {
  const video = trackSpan(webmTimeline(bytes), "video");
  const facts = JSON.stringify(video);
  assert.ok(video.frames > 0, facts);
  assert.ok(video.firstMs < 1000, `the first picture comes late: ${facts}`);
  assert.ok(video.lastMs >= ms, `shorter than the ${ms} ms it ran at least: ${facts}`);
  assert.ok(video.longestGapMs <= GAP_LIMIT_MS, `a pause in the pictures: ${facts}`);
  return video;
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

// A test that failed half-way leaves no recording behind for the next: it is stopped and saved,
// or given up, and its hosts are let go.
afterEach(async () => {
  const status = await browser.storedStatus(popup);
  if (status?.phase === "recording") {
    await popup.evaluate(() => chrome.runtime.sendMessage({ target: "worker", type: "stop" }));
  }
  await until("the sample idle again", async () =>
    ((await browser.storedStatus(popup))?.phase ?? "idle") === "idle");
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
  t.diagnostic(`"${shown}" at the Stop: ${file.name}, ${file.bytes.length} bytes`);
  return { seconds: elapsedSeconds(shown), size: file.bytes.length };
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
  const filesBefore = downloaded().length;
  const from = await startRecording();
  // What a second popup's Start would send, for another tab.
  await popup.evaluate((tabId) =>
    chrome.runtime.sendMessage({ target: "worker", type: "start", tabId }), other);
  await sleep(500);
  await untilText("#recording", /^Recording /);
  await popup.click("#stop");
  await savedFile();
  assertRecordingFrames(framesToHosts().slice(from), STOP);
  assert.equal(downloaded().length, filesBefore + 1);
});

test("closing the recorded tab ends the recording and saves the file", async () => {
  const { tabId } = await browser.openTab(popup, MOVING_PAGE);
  const from = await startRecording();
  await popup.evaluate((id) => chrome.tabs.remove(id), tabId);
  await savedFile();
  assertRecordingFrames(framesToHosts().slice(from), STOP);
});

// Each change of the host's status the sample stores from now on, seen from the popup's side.
async function watchHostCodes() {
  await popup.evaluate(async (key) => {
    globalThis.hostCodes = [];
    let last = (await chrome.storage.session.get(key))[key]?.hostCode;
    chrome.storage.onChanged.addListener((changes, area) => {
      const code = area === "session" ? changes[key]?.newValue?.hostCode : undefined;
      if (code === undefined || code === last) return;
      last = code;
      globalThis.hostCodes.push(code);
    });
  }, STATUS_KEY);
  return () => popup.evaluate(() => globalThis.hostCodes);
}

test("without the host installed: not-installed once and no retry; the recording is saved",
  async (t) => {
    t.after(() => browser.useHost(RECORDER));
    // The host of the last recording is let go a moment after it; until then Start finds it.
    await everyHostEnded();
    browser.removeHost();
    await browser.openTab(popup, MOVING_PAGE);
    const codes = await watchHostCodes();
    await popup.click("#start");
    await untilText("#host", HOST_STATUS_WORDS[HostStatus.NotInstalled]);
    // Long enough for the client's first three retries, were there any.
    await sleep(4000);
    await untilText("#recording", RECORDING_WITH_DATA);
    assert.deepEqual(await codes(), [HostStatus.Connecting, HostStatus.NotInstalled]);
    await popup.click("#stop");
    await savedFile();
    assert.equal(await textOf("#host"), HOST_STATUS_WORDS[HostStatus.NotInstalled]);
  });

// Stops the worker and waits for a new one: checks that the browser reported the stop, and
// returns when it was.
async function stopWorker() {
  assert.equal(browser.workerRuns(), true, "no worker ran to be stopped");
  return browser.stopWorker();
}

test("a worker stopped mid-recording: the next one takes over, a new host is armed, and the " +
  "file covers the whole recording", WORKER_STOPS, async (t) => {
  await browser.openTab(popup, MOVING_PAGE);
  const starts = hostEvents("start").length;
  await startRecording();
  // Two seconds held at the stop, which a new recording in the worker's place would lack.
  await untilText("#recording", (text) => Date.now() - dataShownAt >= 2000);
  const stoppedAt = await stopWorker();
  // The new worker's client arms a new host for the same recording.
  const { tap } = await until("a new host", () => hostEvents("start")[starts + 1]);
  const armed = await until("the new host's hide and update", () => {
    const frames = tapLog().filter((e) => e.dir === "in" && e.tap === tap);
    return frames[0]?.body.type === "hide" && frames[1]?.body.recording === true ? frames : null;
  });
  assert.equal(browser.workerRuns(), true);
  // A figure, not a check: how long a user's indicator is away after a worker stop.
  const armedMs = armed[1].at - stoppedAt;
  t.diagnostic(`from the worker's stop to the new host's first update: ${armedMs} ms`);
  const shown = await untilText("#recording", () => Date.now() - stoppedAt >= 2000);
  await popup.click("#stop");
  // What the recorder had recorded at least: it had been running when the popup first showed
  // bytes.
  const ranMs = Date.now() - dataShownAt - END_SLACK_MS;
  const { bytes } = await savedFile();
  assertRecordingFrames(framesToHosts(tap), STOP);
  await assertDecodes(bytes);
  const video = assertCovers(bytes, ranMs);
  t.diagnostic(`"${shown}" at the Stop; video ${video.firstMs}–${video.lastMs} ms, ` +
    `${video.frames} frames, longest pause ${video.longestGapMs} ms`);
});

test("a worker stopped, then the recorded tab closed: the recording is saved", WORKER_STOPS,
  async () => {
  const { tabId } = await browser.openTab(popup, MOVING_PAGE);
  await startRecording();
  const starts = hostEvents("start").length;
  await stopWorker();
  // The close wakes a worker; the recorder has finished the recording by then.
  await popup.evaluate((id) => chrome.tabs.remove(id), tabId);
  const { bytes } = await savedFile();
  await assertDecodes(bytes);
  // A host the next worker armed before it learnt of the close is told of the end and let go.
  await everyHostEnded();
  for (const { tap } of hostEvents("start").slice(starts)) {
    assert.deepEqual(framesToHosts(tap).at(-1), STOP, JSON.stringify(framesToHosts(tap)));
  }
});

test(`a worker stopped right after Stop: the file is saved once (${STOP_RUNS} times)`,
  WORKER_STOPS, async (t) => {
    await browser.openTab(popup, MOVING_PAGE);
    for (let run = 1; run <= STOP_RUNS; run++) {
      const files = downloaded().length;
      await startRecording();
      await popup.click("#stop");
      await stopWorker();
      const { name } = await savedFile();
      // Anything saved twice would be there by the time the hosts of the recording are gone:
      // the one whose port went with the stopped worker, and one the next worker armed for it,
      // which is let go only after it is told of the stop.
      await everyHostEnded();
      assert.deepEqual(downloaded().length, files + 1, `run ${run}: ${downloaded()}`);
      // No word of a host that is gone: the one stopped with the worker, or the one let go.
      const host = await untilText("#host", (text) => text === HOST_STATUS_WORDS[HostStatus.Idle] ||
        text === HOST_STATUS_WORDS[HostStatus.Released]);
      t.diagnostic(`run ${run}: saved ${name}; the popup reads "${host}"`);
    }
  });

test("a worker stopped as it closes the recorder after a save: the next one closes it",
  WORKER_STOPS, async () => {
    await browser.openTab(popup, MOVING_PAGE);
    await startRecording();
    const { paused } = await browser.pauseWorkerAt(/chrome\.offscreen\.closeDocument\(\)/);
    await popup.click("#stop");
    await paused;
    await savedFile();
    assert.equal(await browser.recorderOpen(), true);
    await stopWorker();
    // Nothing of the test's wakes a worker: the recorder's document holds on to one.
    await until("the recorder's document closed", async () => !(await browser.recorderOpen()));
  });

test("a worker stopped as it starts the recorder: the next one says so and closes the document",
  WORKER_STOPS, async () => {
    await browser.openTab(popup, MOVING_PAGE);
    const { paused } = await browser.pauseWorkerAt(/toRecorder\(\{ type: "start"/);
    await popup.click("#start");
    await paused;
    assert.equal(await browser.recorderOpen(), true);
    await stopWorker();
    // Nothing holds on to a worker yet: a message of the popup's wakes the next one.
    await popup.evaluate(() => chrome.runtime.sendMessage({ target: "worker", type: "wake" }));
    await untilText("#error", "The recording did not start; press Start again.");
    await until("the recorder's document closed", async () => !(await browser.recorderOpen()));
  });

test("a worker stopped during the download: the next one sees it end, and it is saved once",
  WORKER_STOPS, async () => {
    await browser.openTab(popup, MOVING_PAGE);
    const files = downloaded().length;
    await startRecording();
    // The popup holds the download at its file name until told: the download is under way and
    // cannot end while the worker is stopped.
    await popup.evaluate(() => {
      globalThis.held = new Promise((resolve) => {
        // Removed only after the suggestion: a listener removed while the browser waits for it
        // no longer holds the download.
        const hold = (item, suggest) => {
          // Holding it makes the browser forget the name the download asked for: given back.
          globalThis.letGo = (filename) => {
            suggest({ filename, conflictAction: "uniquify" });
            chrome.downloads.onDeterminingFilename.removeListener(hold);
          };
          resolve(item.id);
          return true; // suggest() comes later
        };
        chrome.downloads.onDeterminingFilename.addListener(hold);
      });
    });
    await popup.click("#stop");
    const id = await popup.evaluate(() => globalThis.held);
    const { saving } = await until("the download's id in the status", async () => {
      const stored = await browser.storedStatus(popup);
      return stored?.saving?.downloadId === id ? stored : null;
    });
    await stopWorker();
    await popup.evaluate((name) => globalThis.letGo(name), saving.name);
    await savedFile();
    // The browser's report of the worker's start may come after the storage's change.
    await until("the report of a new worker", () => browser.workerRuns());
    assert.equal(downloaded().length, files + 1);
  });

test("a worker stopped while idle: the popup's Start wakes a new one, which records",
  WORKER_STOPS, async () => {
  await browser.openTab(popup, MOVING_PAGE);
  await everyHostEnded();
  // An idle worker may have been stopped already.
  if (browser.workerRuns()) await browser.stopWorker();
  assert.equal(browser.workerRuns(), false);
  await untilText("#recording", /^(Saved |Not recording)/);
  const from = await startRecording();
  await popup.click("#stop");
  await savedFile();
  assertRecordingFrames(framesToHosts().slice(from), STOP);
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
