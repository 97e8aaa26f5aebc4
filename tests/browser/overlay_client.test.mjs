// The extension's client module (extension/) in the real browser, against this build's host:
// the test extension imports it, the browser starts the host behind frame_tap.mjs, and each step
// of a recording checks the frames the host received, in order, against the sequence the host
// must get, and that every reply reached the extension. The client of those steps confirms the
// flags only once an hour, so its frames are the ones the events call for; a test of its own
// gives a client a short period and checks the confirmations. Run by CTest for each build, with
// the environment of native_messaging.test.mjs.
//
// Headless Chromium fires no windows.onFocusChanged and reports every window as focused. Where
// a step changes the focus, the test asks the browser for it (windows.create, windows.update)
// and, when the browser fired no event, hands the client's listener the event the browser would
// have fired; the step says so in its diagnostic.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { after, before, test } from "node:test";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { openBrowser } from "./browser_session.mjs";
import {
  HOST_EXE, LAUNCHER, RECORDER, UNDER_WINE, WAIT_MS, readTapLog, until,
} from "./host_under_test.mjs";
import { prepareWinePrefix } from "./wine_host.mjs";


const HIDE = { type: "hide" };
const update = (recording, targetTabActive, targetWindowFocused) =>
  ({ type: "update", recording, targetTabActive, targetWindowFocused });
const STOP = update(false, false, false);
// Neither build has a browser window of its own platform in front: the indicator stays hidden.
const REPLY = { type: "state", host: "com.quoril.novra.overlay", ok: true, visible: false };

let work, traceDir, frameLog, wine, browser;

const inWorker = (fn, arg) => browser.evaluate(fn, arg);
const clientState = () => inWorker(() => globalThis.overlayTest.state());

const tapLog = () => readTapLog(frameLog);
const framesToHosts = () => tapLog().filter((e) => e.dir === "in").map((e) => e.body);
const repliesFromHosts = () => tapLog().filter((e) => e.dir === "out").map((e) => e.body);
const hostStarts = () => tapLog().filter((e) => e.event === "start");

// What the hosts received and the extension posted since the last look.
let seen = 0;
// The ports that reached a host: a port the browser closed before any reply reached none, and
// what the client posted on it went nowhere.
const portsToHosts = (state) =>
  state.ports.filter((port) => port.error === null || port.replies > 0);
const postedToHosts = (state) => portsToHosts(state).flatMap((port) => port.posted);

// Runs a step in the service worker, waits until the client has handled the events it caused,
// every frame it posted has reached a host and every reply has come back; then checks the new
// frames against the expected ones.
async function step(t, name, action, expected) {
  const focusEventsBefore = (await clientState()).browserFocusEvents.length;
  const result = await inWorker(action.fn, action.arg);
  if (action.focusOf) {
    const focused = action.focusOf(result);
    await inWorker(() => globalThis.overlayTest.settled());
    const fired = (await clientState()).browserFocusEvents.slice(focusEventsBefore)
      .includes(focused);
    if (!fired) {
      await inWorker((id) => globalThis.overlayTest.fireFocusChanged(id), focused);
      t.diagnostic(`${name}: the browser fired no windows.onFocusChanged(${focused}); ` +
        "the test fired it");
    }
  }
  await inWorker(() => globalThis.overlayTest.settled());
  const state = await until(`the replies of "${name}"`, async () => {
    const s = await clientState();
    const frames = framesToHosts();
    const posted = postedToHosts(s).length;
    return frames.length === posted && s.states.length === posted &&
      repliesFromHosts().length === posted ? s : null;
  });
  const frames = framesToHosts();
  assert.deepEqual(frames.slice(seen), expected, `frames the host received: ${name}`);
  assert.deepEqual(postedToHosts(state).slice(seen), expected,
    `messages the client posted: ${name}`);
  assert.deepEqual(state.states.slice(seen), expected.map(() => REPLY), `replies: ${name}`);
  assert.deepEqual(repliesFromHosts().slice(seen), state.states.slice(seen),
    `replies the hosts sent: ${name}`);
  assert.deepEqual(state.errors, []);
  assert.deepEqual(state.uncaught, []);
  seen = frames.length;
  return { ...state, result };
}

const browserDo = {
  startRecording: (tabId) => ({ fn: (id) => globalThis.overlayTest.start(id), arg: tabId }),
  stopRecording: () => ({ fn: () => globalThis.overlayTest.stop() }),
  activate: (tabId) => ({ fn: (id) => chrome.tabs.update(id, { active: true }).then(() => {}), arg: tabId }),
  focus: (windowId) => ({
    fn: (id) => chrome.windows.update(id, { focused: true }).then(() => {}),
    arg: windowId,
    focusOf: () => windowId,
  }),
  move: (tabId, windowId) => ({
    fn: ([tab, win]) => chrome.tabs.move(tab, { windowId: win, index: -1 }).then(() => {}),
    arg: [tabId, windowId],
  }),
  close: (tabId) => ({ fn: (id) => chrome.tabs.remove(id), arg: tabId }),
};

before(async () => {
  assert.ok(HOST_EXE && existsSync(HOST_EXE), `no host at ${HOST_EXE}`);
  work = mkdtempSync(path.join(process.env.NOVRA_BROWSER_WORK || "/tmp", "client-"));
  traceDir = mkdtempSync(path.join(work, "trace-"));
  frameLog = path.join(traceDir, "frames");
  wine = UNDER_WINE ? prepareWinePrefix(work) : null;
  browser = await openBrowser(work, {
    ...(wine ? wine.env : {}),
    NOVRA_TRACE_DIR: traceDir,
    NOVRA_FRAME_LOG: frameLog,
    NOVRA_NODE: process.execPath,
    NOVRA_HOST_EXE: HOST_EXE,
    NOVRA_HOST_LAUNCHER: LAUNCHER,
  });
  browser.useHost(RECORDER);
});

after(async () => {
  await browser?.close();
  wine?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

let w1, tabB;

test("a recording of tab A: tabs, windows, the move and the close", async (t) => {
  // The browser opened with one window; tab A is made active in it, tab B beside it.
  const opened = await inWorker(async () => {
    const a = await chrome.tabs.create({ url: "about:blank", active: true });
    const b = await chrome.tabs.create({ url: "about:blank", active: false });
    return { a: a.id, b: b.id, w1: a.windowId };
  });
  w1 = opened.w1;
  tabB = opened.b;
  const tabA = opened.a;

  const started = await step(t, "start on tab A", browserDo.startRecording(tabA),
    [HIDE, update(true, true, true)]);
  assert.equal(started.phase, "show-sent");
  assert.equal(hostStarts().length, 1);

  await step(t, "to tab B", browserDo.activate(tabB), [update(true, false, true)]);
  await step(t, "back to tab A", browserDo.activate(tabA), [update(true, true, true)]);

  const { result: w2 } = await step(t, "a second window has the focus", {
    fn: async () => (await chrome.windows.create({ focused: true })).id,
    focusOf: (windowId) => windowId,
  }, [update(true, true, false)]);
  await step(t, "back to the first window", browserDo.focus(w1), [update(true, true, true)]);

  // The binding is stale: stopped at once; the first window keeps the focus, so no arming yet.
  const moved = await step(t, "tab A moved to the second window", browserDo.move(tabA, w2),
    [STOP]);
  assert.equal(moved.phase, "waiting");
  const activeAfterMove = await inWorker(async (id) => (await chrome.tabs.get(id)).active, tabA);
  await step(t, "the second window has the focus", browserDo.focus(w2),
    [HIDE, update(true, activeAfterMove, true)]);
  if (!activeAfterMove) {
    await step(t, "tab A active in the second window", browserDo.activate(tabA),
      [update(true, true, true)]);
  }
  assert.equal((await clientState()).phase, "show-sent");

  const closed = await step(t, "tab A closed", browserDo.close(tabA), [STOP]);
  assert.equal(closed.phase, "off");
  assert.deepEqual(closed.stops, [{ tabId: tabA, reason: "tabClosed" }]);

  // Nothing is followed any more: a change of tab reaches no host.
  await step(t, "a tab change after the close", browserDo.activate(tabB), []);
  assert.equal(hostStarts().length, 1, "the client opened a second port");
  assert.deepEqual((await clientState()).statuses.map(([code]) => code),
    ["connecting", "answering"]);
});

test("the host exits during a recording: reached again with growing delays, and re-armed",
  async (t) => {
    await step(t, "the first window has the focus", browserDo.focus(w1), []);
    await step(t, "start on tab B", browserDo.startRecording(tabB),
      [HIDE, update(true, true, true)]);

    // The host goes, and for a while the browser cannot start it again: the manifest names a
    // program that cannot be run.
    const notAProgram = path.join(traceDir, "not-a-program");
    writeFileSync(notAProgram, "", { mode: 0o644 });
    browser.useHost(notAProgram);
    const [host] = hostStarts().slice(-1);
    const statusesBefore = (await clientState()).statuses.length;
    process.kill(host.host, "SIGKILL");
    const failed = await until("two failed reconnections", async () => {
      const failures = (await clientState()).statuses.slice(statusesBefore)
        .filter(([, browserText]) => browserText !== null);
      return failures.length >= 3 ? failures : null;
    });
    t.diagnostic(`the browser's texts for the killed host and for a program that cannot run: ${
      JSON.stringify(failed)}`);
    // Failures that a later try may not meet: each tried again. The browser reads a host killed
    // mid-channel as its exit or as an error of the channel, one or the other from one run to
    // the next; and on Linux it starts a program in a child of its own, which then exits, so a
    // program that cannot run reads the same way.
    for (const [code] of failed) {
      assert.ok(["failed-to-start", "exited", "protocol-error"].includes(code),
        JSON.stringify(failed));
    }
    // Each new port was armed at once; the browser dropped what went to no host.
    const { ports } = await clientState();
    for (const port of ports.slice(1, 3)) {
      assert.notEqual(port.error, null);
      assert.equal(port.replies, 0);
      assert.deepEqual(port.posted, [HIDE, update(true, true, true)]);
    }
    // Timers never fire early: the second try waited at least twice the first delay.
    assert.ok(failed[2][2] - failed[1][2] >= 1000 - 20,
      `tries ${failed[2][2] - failed[1][2]} ms apart`);
    assert.equal((await clientState()).phase, "waiting");

    browser.useHost(RECORDER);
    await until("a new host", () => hostStarts().length === 2, 30_000 + WAIT_MS);
    const rearmed = await step(t, "the new host", { fn: () => {} }, [HIDE, update(true, true, true)]);
    assert.equal(rearmed.phase, "show-sent");
    assert.equal(rearmed.connected, true);

    await step(t, "stop", browserDo.stopRecording(), [STOP]);
  });

// Neither host ever shows the indicator here, so every confirmation arms it again: "hide" and
// the flags. The flags are the current ones, one confirmation a period: the period's timer
// never fires early, so the nth confirmation comes n periods after the arming or later, however
// late the browser's answers make any of them.
test("with a short period: the flags confirmed once a period, none after the stop", async (t) => {
  const PERIOD_MS = 250;
  const CONFIRMATIONS = 3;
  await inWorker((ms) => globalThis.overlayTest.useClient(ms), PERIOD_MS);
  const other = await inWorker(async ([w, b]) =>
    (await chrome.tabs.query({ windowId: w })).find((tab) => tab.id !== b).id, [w1, tabB]);
  const arming = update(true, true, true);
  const changed = update(true, false, true);
  const fresh = () => framesToHosts().slice(seen);
  const confirmationsOf = (flags) =>
    fresh().filter((frame, i, all) => frame.type === "hide" && i > 0 &&
      JSON.stringify(all[i + 1]) === JSON.stringify(flags)).length;

  await inWorker((id) => globalThis.overlayTest.start(id), tabB);
  await until(`${CONFIRMATIONS} confirmations`, () => confirmationsOf(arming) >= CONFIRMATIONS);
  await inWorker((id) => chrome.tabs.update(id, { active: true }).then(() => {}), other);
  await until(`${CONFIRMATIONS} confirmations of the change`,
    () => confirmationsOf(changed) >= CONFIRMATIONS);
  await inWorker(() => globalThis.overlayTest.stop());
  await until("the stop", () => fresh().some((frame) => frame.recording === false));
  await sleep(4 * PERIOD_MS);
  await inWorker(() => globalThis.overlayTest.settled());
  const state = await until("every reply", async () => {
    const s = await clientState();
    const posted = postedToHosts(s).length;
    return framesToHosts().length === posted && s.states.length === posted &&
      repliesFromHosts().length === posted ? s : null;
  });

  const frames = fresh();
  const before = frames.indexOf(frames.find((frame) => frame.targetTabActive === false));
  const repeat = (n, flags) => Array.from({ length: n }, () => [HIDE, flags]).flat();
  const expected = [
    HIDE, arming, ...repeat((before - 2) / 2, arming),
    changed, ...repeat((frames.length - before - 2) / 2, changed),
    STOP,
  ];
  assert.deepEqual(frames, expected, "frames the host received");
  assert.deepEqual(postedToHosts(state).slice(seen), expected, "messages the client posted");
  assert.deepEqual(state.states.slice(seen), expected.map(() => REPLY), "replies");
  assert.deepEqual(state.errors, []);
  assert.equal(state.phase, "off");

  // When the client posted them: the host behind the tap may read the first few at once.
  const at = portsToHosts(state).flatMap((port) => port.postedAt).slice(seen);
  const confirmedAt = frames.flatMap((frame, i) =>
    (frame.type === "hide" && i > 0 ? [at[i] - at[0]] : []));
  t.diagnostic(`confirmations, ms after the arming: ${confirmedAt.join(" ")}`);
  // A millisecond's slack for the two clocks' rounding.
  confirmedAt.forEach((ms, i) => assert.ok(ms >= (i + 1) * PERIOD_MS - 1,
    `confirmation ${i + 1} came ${ms} ms after the arming`));
  seen += frames.length;
});

test("the hosts and the tap wrote nothing to standard error", () => {
  assert.equal(readFileSync(path.join(traceDir, "stderr"), "utf8"), "");
});
