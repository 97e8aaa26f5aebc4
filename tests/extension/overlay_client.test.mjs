// The extension's client against a fake browser: the port it owns, the events it follows, the
// messages it posts, its periodic confirmations, and how it gets the host back after it went
// away. Every test runs on a fake clock: time moves only when a test says so.
import assert from "node:assert/strict";
import { test as nodeTest } from "node:test";

import {
  CONFIRM_EVERY_MS, HOST_NAME, OverlayClient, Phase,
} from "../../extension/overlay_client.js";
import { HIDE, STOP, updateMessage } from "../../extension/overlay_session.js";
import { FakeBrowser, WINDOW_ID_NONE, fakeClock } from "./fake_chrome.mjs";

// Nothing here waits for real time: a test still running after this long hangs, and fails by
// its name.
const test = (name, fn) => nodeTest(name, { timeout: 10_000 }, fn);

const update = (targetTabActive, targetWindowFocused) =>
  updateMessage({ targetTabActive, targetWindowFocused });

function setUp(t, options = {}) {
  const clock = fakeClock(t);
  const browser = new FakeBrowser();
  const seen = { states: [], disconnects: [], stops: [], errors: [] };
  const client = new OverlayClient({
    chrome: browser,
    onState: (reply) => seen.states.push(reply),
    onDisconnect: (error) => seen.disconnects.push(error),
    onStop: (report) => seen.stops.push(report),
    onError: (error) => seen.errors.push(error),
    ...options,
  });
  // What the port took since the last look.
  let looked = 0;
  const posted = () => {
    const all = browser.ports.flatMap((port) => port.posted);
    const fresh = all.slice(looked);
    looked = all.length;
    return fresh;
  };
  // Whether the last reply said the indicator is shown.
  const shown = () => seen.states.at(-1)?.visible;
  return { browser, client, seen, posted, clock, shown };
}

// Lets the queued handlers and the fake host's answers run.
const settle = async (client) => {
  await client.settled();
  await new Promise((resolve) => setImmediate(resolve));
};

// Moves the clock on by ms (one period unless told) and lets what it set off run.
const wait = async ({ clock, client }, ms = CONFIRM_EVERY_MS) => {
  clock.tick(ms);
  await settle(client);
};

test("the recording of a tab: arming, tab and window changes, the move, the close", async (t) => {
  const { browser, client, seen, posted } = setUp(t);
  const [w1, a] = browser.openWindow();
  const b = browser.openTab(w1);

  assert.equal(await client.start(a), true);
  assert.deepEqual(browser.connectNames, [HOST_NAME]);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);
  assert.equal(client.phase, Phase.Bound);

  const steps = [
    ["to tab B", () => browser.activate(b), [update(false, true)]],
    ["back to tab A", () => browser.activate(a), [update(true, true)]],
    ["a second window takes the focus", () => browser.openWindow(), [update(true, false)]],
    ["the first window again", () => browser.focus(w1), [update(true, true)]],
    ["focus passes through none to the first window", () => {
      browser.focus(WINDOW_ID_NONE);
      browser.focus(w1);
    }, []],
  ];
  for (const [name, act, expected] of steps) {
    act();
    await settle(client);
    assert.deepEqual(posted(), expected, name);
  }

  const [w2] = browser.openWindow();
  browser.focus(w1);
  await settle(client);
  posted();
  browser.move(a, w2);
  await settle(client);
  assert.deepEqual(posted(), [STOP], "moved into a window without the focus");
  assert.equal(client.phase, Phase.Lost);
  browser.focus(w2);
  await settle(client);
  assert.deepEqual(posted(), [HIDE, update(false, true)], "armed in the new window");
  browser.activate(a);
  await settle(client);
  assert.deepEqual(posted(), [update(true, true)]);

  browser.remove(a);
  await settle(client);
  assert.deepEqual(posted(), [STOP]);
  assert.deepEqual(seen.stops, [{ tabId: a, reason: "tabClosed" }]);
  assert.equal(client.phase, Phase.Idle);
  assert.equal(browser.listenerCount(), 0, "still listening after the tab closed");

  // One port throughout, every message answered, nothing went wrong.
  assert.equal(browser.ports.length, 1);
  assert.equal(seen.states.length, browser.port.posted.length);
  assert.deepEqual(seen.errors, []);
});

test("start waits for the tab's window; stop tells the host and stops listening", async (t) => {
  const { browser, client, posted } = setUp(t);
  const [w1, a] = browser.openWindow();
  const [w2] = browser.openWindow();
  await client.start(a);
  assert.deepEqual(posted(), []);
  assert.equal(client.phase, Phase.Lost);
  browser.focus(w1);
  await settle(client);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);

  await client.stop();
  assert.deepEqual(posted(), [STOP]);
  assert.equal(browser.listenerCount(), 0);
  browser.focus(w2);
  await settle(client);
  assert.deepEqual(posted(), []);
  assert.equal(browser.port.open, true, "stop closed the port");
});

test("a tab that cannot be read is not followed", async (t) => {
  const { browser, client, seen } = setUp(t);
  browser.openWindow();
  assert.equal(await client.start(12345), false);
  assert.equal(client.phase, Phase.Idle);
  assert.deepEqual(browser.ports, []);
  assert.equal(browser.listenerCount(), 0);
  assert.equal(seen.errors.length, 1);
});

test("the host exits: reported with the browser's text, reached again and re-armed", async (t) => {
  const { browser, client, seen, posted, clock } = setUp(t);
  const [, a] = browser.openWindow();
  await client.start(a);
  posted();

  browser.port.hostExited();
  assert.deepEqual(seen.disconnects, ["Native host has exited."]);
  assert.equal(client.connected, false);
  assert.equal(client.phase, Phase.Lost);
  clock.tick(499);
  await settle(client);
  assert.equal(browser.ports.length, 1, "connected again before the first delay");
  clock.tick(1);
  await settle(client);
  assert.equal(browser.ports.length, 2);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);
  assert.equal(client.phase, Phase.Bound);
  assert.deepEqual(seen.errors, []);
});

test("the delay doubles while the host cannot be reached, up to 30 s, and resets", async (t) => {
  const { browser, client, seen, posted, clock } = setUp(t);
  const [, a] = browser.openWindow();
  await client.start(a);
  browser.hostInstalled = false;
  browser.port.hostExited();

  const delays = [];
  for (let attempt = 0; attempt < 9; attempt++) {
    const ports = browser.ports.length;
    let waited = 0;
    while (browser.ports.length === ports) {
      assert.ok(waited <= 60_000, "never tried again");
      clock.tick(100);
      waited += 100;
      await settle(client);
    }
    delays.push(waited);
  }
  assert.deepEqual(delays, [500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
  assert.ok(seen.disconnects.slice(1).every((e) => e === "Specified native messaging host not found."));

  // The host is back: after its first reply the next loss is retried after the first delay.
  browser.hostInstalled = true;
  clock.tick(30_000);
  await settle(client);
  assert.equal(browser.port.open, true);
  posted();
  browser.port.hostExited();
  clock.tick(500);
  await settle(client);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);
});

test("no retry once the recording has stopped, nor for a host that exits while idle", async (t) => {
  const { browser, client, clock } = setUp(t);
  const [, a] = browser.openWindow();
  await client.start(a);
  browser.port.hostExited();
  await client.stop();
  clock.tick(60_000);
  await settle(client);
  assert.equal(browser.ports.length, 1);

  await client.start(a);
  assert.equal(browser.ports.length, 2, "start connects when no port is open");
  await client.stop();
  browser.port.hostExited();
  clock.tick(60_000);
  await settle(client);
  assert.equal(browser.ports.length, 2);
});

test("nothing goes out on a closed port, and a post that fails counts as the host gone", async (t) => {
  const { browser, client, seen, posted, clock } = setUp(t);
  const [w1, a] = browser.openWindow();
  const b = browser.openTab(w1);
  await client.start(a);
  posted();

  // The port closed, and the browser has not said so yet.
  const first = browser.port;
  first.open = false;
  browser.activate(b);
  await settle(client);
  assert.deepEqual(seen.disconnects, ["Attempting to use a disconnected port object"]);
  assert.equal(client.connected, false);
  // Its late onDisconnect is not taken for the loss of a later port.
  first.hostExited();
  assert.equal(seen.disconnects.length, 1);
  browser.activate(a);
  await settle(client);
  assert.deepEqual(posted(), []);

  clock.tick(500);
  await settle(client);
  assert.equal(browser.ports.length, 2);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);
  assert.deepEqual(seen.errors, []);
});

test("handlers that throw do not reach the browser's event dispatch", async (t) => {
  const { browser, client, seen, posted } = setUp(t, {
    onState: () => {
      throw new Error("extension bug");
    },
  });
  const [w1, a] = browser.openWindow();
  const b = browser.openTab(w1);
  await client.start(a);
  await settle(client);
  assert.ok(seen.errors.length >= 2);
  assert.ok(seen.errors.every((e) => e.message === "extension bug"));
  posted();
  assert.doesNotThrow(() => browser.activate(b));
  await settle(client);
  assert.deepEqual(posted(), [update(false, true)]);
});

test("close ends the channel and the following", async (t) => {
  const { browser, client, posted, clock } = setUp(t);
  const [, a] = browser.openWindow();
  await client.start(a);
  posted();
  await client.close();
  assert.equal(browser.port.open, false);
  assert.equal(client.connected, false);
  assert.equal(client.phase, Phase.Idle);
  assert.equal(browser.listenerCount(), 0);
  assert.equal(clock.pending, 0, "a timer still runs");
  assert.deepEqual(posted(), []);
});

test("a new start follows the new tab and stops the old recording first", async (t) => {
  const { browser, client, posted } = setUp(t);
  const [w1, a] = browser.openWindow();
  const b = browser.openTab(w1);
  await client.start(a);
  posted();
  await client.start(b);
  assert.deepEqual(posted(), [STOP, HIDE, update(false, true)]);
  assert.equal(client.tabId, b);
  // Closing the old tab makes the new one active: followed, not ended.
  browser.remove(a);
  await settle(client);
  assert.deepEqual(posted(), [update(true, true)]);
  assert.equal(client.phase, Phase.Bound);
  assert.equal(browser.listenerCount(), 5);
});

test("a recording started from the extension's popup arms at once; confirmations follow",
  async (t) => {
    const env = setUp(t);
    const { browser, client, posted, shown } = env;
    const [, a] = browser.openWindow();
    // Its window reads unfocused while the popup is open, and no event comes when it closes.
    browser.openPopup();
    assert.equal(await client.start(a), true);
    await settle(client);
    assert.deepEqual(posted(), [HIDE, update(true, true)]);
    assert.equal(shown(), true, "the host did not show the indicator over the popup's window");

    await wait(env, CONFIRM_EVERY_MS - 1);
    assert.deepEqual(posted(), [], "a confirmation before its period");
    browser.closePopup();
    await wait(env, 1);
    assert.deepEqual(posted(), [update(true, true)]);
    assert.equal(shown(), true, "hidden after the popup closed");
    for (let period = 2; period <= 4; period++) {
      await wait(env);
      assert.deepEqual(posted(), [update(true, true)], `period ${period}`);
    }
  });

test("the switches the browser does not report: each period's confirmation has the facts afresh",
  async (t) => {
    const env = setUp(t);
    const { browser, client, seen, posted, shown } = env;
    const [w2] = browser.openWindow();
    const [w1, a] = browser.openWindow();
    await client.start(a);
    await settle(client);
    posted();
    assert.equal(shown(), true);

    // [what the user does with no event from the browser, frames in the next period, shown]
    const steps = [
      ["to another program", () => browser.toOtherProgram(), [update(true, true)], false],
      ["still in the other program", () => {}, [update(true, true)], false],
      ["back to the browser window", () => browser.backToBrowser(), [update(true, true)], true],
      ["to the second browser window", () => browser.focus(w2, { event: false }),
        [update(true, false)], false],
      ["still there", () => {}, [update(true, false)], false],
      ["back to the first window", () => browser.focus(w1, { event: false }),
        [update(true, true)], true],
    ];
    for (const [name, act, expected, visible] of steps) {
      act();
      await wait(env);
      assert.deepEqual(posted(), expected, name);
      assert.equal(shown(), visible, `shown: ${name}`);
    }
    assert.equal(seen.states.length, browser.port.posted.length, "a frame without its reply");
    assert.deepEqual(seen.errors, []);
  });

test("a recording whose window was not the last-focused one is armed by a look, with no event",
  async (t) => {
    const env = setUp(t);
    const { browser, client, posted, shown } = env;
    const [w1, a] = browser.openWindow();
    browser.openWindow();
    await client.start(a);
    await wait(env);
    assert.deepEqual(posted(), [], "armed in a window that was not the last-focused one");
    browser.focus(w1, { event: false });
    await wait(env);
    assert.deepEqual(posted(), [HIDE, update(true, true)]);
    assert.equal(shown(), true);
  });

test("no frames after stop, and none while there is no port", async (t) => {
  const env = setUp(t);
  const { browser, client, posted, clock } = env;
  const [, a] = browser.openWindow();
  await client.start(a);
  await wait(env);
  posted();
  await client.stop();
  assert.deepEqual(posted(), [STOP]);
  assert.equal(clock.pending, 0, "a timer runs while idle");
  await wait(env, 10 * CONFIRM_EVERY_MS);
  assert.deepEqual(posted(), []);

  // While the host cannot be started, the only timer is the next try's, and every port the
  // client opens takes the arming and nothing more before it closes.
  await client.start(a);
  await settle(client);
  browser.hostInstalled = false;
  browser.port.hostExited();
  for (let ms = 0; ms < 4000; ms += 100) {
    assert.equal(clock.pending, 1, `timers ${ms} ms after the host went away`);
    await wait(env, 100);
  }
  const refused = browser.ports.slice(1);
  assert.ok(refused.length >= 3, `${refused.length} tries`);
  for (const port of refused) assert.deepEqual(port.posted, [HIDE, update(true, true)]);
  assert.equal(client.phase, Phase.Lost);
});

test("a host started while another program is in front: re-armed each period until it shows",
  async (t) => {
    const env = setUp(t);
    const { browser, client, posted, shown } = env;
    const [, a] = browser.openWindow();
    await client.start(a);
    await settle(client);
    posted();

    // Its "hide" finds no browser window in front: the host stays idle.
    browser.toOtherProgram();
    browser.port.hostExited();
    await wait(env, 500);
    assert.equal(browser.ports.length, 2);
    assert.deepEqual(posted(), [HIDE, update(true, true)]);
    assert.equal(shown(), false);

    // [what the user does, frames in the next period, shown]
    const steps = [
      ["still in the other program", () => {}, [HIDE, update(true, true)], false],
      ["back to the browser window", () => browser.backToBrowser(),
        [HIDE, update(true, true)], true],
      ["shown: a confirmation is one update", () => {}, [update(true, true)], true],
      ["to the other program again", () => browser.toOtherProgram(), [update(true, true)], false],
      ["and back", () => browser.backToBrowser(), [update(true, true)], true],
    ];
    for (const [name, act, expected, visible] of steps) {
      act();
      await wait(env);
      assert.deepEqual(posted(), expected, name);
      assert.equal(shown(), visible, `shown: ${name}`);
    }
  });

test("a period whose look still waits for the browser adds no look of its own", async (t) => {
  const env = setUp(t);
  const { browser, client, posted, clock } = env;
  const [, a] = browser.openWindow();
  await client.start(a);
  await settle(client);
  posted();

  const get = browser.tabs.get;
  let answer;
  const answered = new Promise((resolve) => {
    answer = resolve;
  });
  browser.tabs.get = async (tabId) => {
    await answered;
    return get(tabId);
  };
  clock.tick(5 * CONFIRM_EVERY_MS);
  browser.tabs.get = get;
  answer();
  await settle(client);
  assert.deepEqual(posted(), [update(true, true)]);
});
