// The extension's client against a fake browser: the port it owns, the events it follows, the
// messages it posts, its periodic confirmations, and how it gets the host back after it went
// away. Every test runs on a fake clock: time moves only when a test says so.
import assert from "node:assert/strict";
import { test as nodeTest } from "node:test";

import {
  BROWSER_CALL_LIMIT_MS, BrowserCallTimeout, CONFIRM_EVERY_MS, HOST_NAME, HOST_STATUS_WORDS,
  HostStatus, OverlayClient, Phase, RELEASE_AFTER_MS, STORAGE_KEY,
} from "../../extension/overlay_client.js";
import { HIDE, STOP, updateMessage } from "../../extension/overlay_session.js";
import { FakeBrowser, WINDOW_ID_NONE, fakeClock, holdStorage, turn } from "./fake_chrome.mjs";

// Nothing here waits for real time: a test still running after this long hangs, and fails by
// its name.
const test = (name, fn) => nodeTest(name, { timeout: 10_000 }, fn);

const update = (targetTabActive, targetWindowFocused) =>
  updateMessage({ targetTabActive, targetWindowFocused });

function setUp(t, options = {}) {
  const clock = fakeClock(t);
  const browser = new FakeBrowser();
  const seen = { states: [], statuses: [], stops: [], errors: [] };
  // A client as a service worker makes one: at the top level, once per worker.
  const makeClient = () => new OverlayClient({
    chrome: browser,
    onState: (reply) => seen.states.push(reply),
    onHostStatus: (status) => seen.statuses.push(status),
    onStop: (report) => seen.stops.push(report),
    onError: (error) => seen.errors.push(error),
    ...options,
  });
  const client = makeClient();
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
  // The codes of the host statuses reported since the last look.
  let reported = 0;
  const codes = () => {
    const fresh = seen.statuses.slice(reported).map((status) => status.code);
    reported = seen.statuses.length;
    return fresh;
  };
  return { browser, client, seen, posted, clock, shown, codes, makeClient };
}

// Lets the queued handlers and the fake host's answers run.
const settle = async (client) => {
  await client.settled();
  await turn();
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
  assert.equal(client.phase, Phase.ShowSent);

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
  assert.equal(client.phase, Phase.Waiting);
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
  assert.equal(client.phase, Phase.Off);
  browser.activate(b);
  browser.focus(w2);
  await settle(client);
  assert.deepEqual(posted(), [], "still following after the tab closed");

  // One port throughout, every message answered, nothing went wrong.
  assert.equal(browser.ports.length, 1);
  assert.equal(seen.states.length, browser.port.posted.length);
  assert.deepEqual(seen.errors, []);
});

test("start waits for the tab's window; stop tells the host and stops following", async (t) => {
  const { browser, client, posted } = setUp(t);
  const [w1, a] = browser.openWindow();
  const [w2] = browser.openWindow();
  await client.start(a);
  assert.deepEqual(posted(), []);
  assert.equal(client.phase, Phase.Waiting);
  browser.focus(w1);
  await settle(client);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);

  await client.stop();
  assert.deepEqual(posted(), [STOP]);
  browser.focus(w2);
  browser.focus(w1);
  await settle(client);
  assert.deepEqual(posted(), []);
  assert.equal(browser.port.open, true, "stop closed the port at once");
});

test("a tab that cannot be read is not followed", async (t) => {
  const { browser, client, seen } = setUp(t);
  browser.openWindow();
  assert.equal(await client.start(12345), false);
  assert.equal(client.phase, Phase.Off);
  assert.deepEqual(browser.ports, []);
  assert.equal(client.hostStatus.code, HostStatus.Idle);
  assert.equal(seen.errors.length, 1);
});

test("the host exits: reported with the browser's text, reached again and re-armed", async (t) => {
  const { browser, client, seen, posted, clock, codes } = setUp(t);
  const [, a] = browser.openWindow();
  await client.start(a);
  await settle(client);
  posted();
  assert.deepEqual(codes(), [HostStatus.Connecting, HostStatus.Answering]);

  browser.port.hostExited();
  assert.deepEqual(client.hostStatus,
    { code: HostStatus.Exited, browserText: "Native host has exited." });
  assert.equal(client.connected, false);
  assert.equal(client.phase, Phase.Waiting);
  clock.tick(499);
  await settle(client);
  assert.equal(browser.ports.length, 1, "connected again before the first delay");
  clock.tick(1);
  await settle(client);
  assert.equal(browser.ports.length, 2);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);
  assert.equal(client.phase, Phase.ShowSent);
  assert.deepEqual(codes(), [HostStatus.Exited, HostStatus.Connecting, HostStatus.Answering]);
  assert.deepEqual(seen.errors, []);
});

test("the delay doubles while the host cannot be started, up to 30 s, and resets", async (t) => {
  const { browser, client, seen, posted, clock } = setUp(t);
  const [, a] = browser.openWindow();
  await client.start(a);
  browser.refusal = "Failed to start native messaging host.";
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
  const failures = seen.statuses.filter((status) => status.code !== HostStatus.Connecting);
  assert.deepEqual(failures.slice(-9).map((status) => status.code),
    Array(9).fill(HostStatus.FailedToStart));

  // The host is back: after its first reply the next loss is retried after the first delay.
  browser.refusal = null;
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
  const lost = { code: HostStatus.Exited, browserText: "Attempting to use a disconnected port object" };
  assert.deepEqual(client.hostStatus, lost);
  assert.equal(client.connected, false);
  // Its late onDisconnect is not taken for the loss of a later port.
  first.hostExited();
  assert.deepEqual(seen.statuses.at(-1), lost);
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
  const [w1, a] = browser.openWindow();
  await client.start(a);
  posted();
  await client.close();
  assert.equal(browser.port.open, false);
  assert.equal(client.connected, false);
  assert.equal(client.phase, Phase.Off);
  assert.equal(client.hostStatus.code, HostStatus.Released);
  assert.equal(clock.pending, 0, "a timer still runs");
  assert.deepEqual(posted(), []);
  browser.focus(w1);
  await settle(client);
  assert.equal(browser.ports.length, 1);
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
  assert.equal(client.phase, Phase.ShowSent);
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
  assert.equal(clock.pending, 1, "a timer other than the release's runs while idle");
  await wait(env, 10 * CONFIRM_EVERY_MS);
  assert.deepEqual(posted(), []);
  assert.equal(clock.pending, 0, "a timer runs after the release");

  // While the host cannot be started, the only timer is the next try's, and every port the
  // client opens takes the arming and nothing more before it closes.
  await client.start(a);
  await settle(client);
  browser.refusal = "Native host has exited.";
  browser.port.hostExited();
  for (let ms = 0; ms < 4000; ms += 100) {
    assert.equal(clock.pending, 1, `timers ${ms} ms after the host went away`);
    await wait(env, 100);
  }
  const refused = browser.ports.slice(1);
  assert.ok(refused.length >= 3, `${refused.length} tries`);
  for (const port of refused) assert.deepEqual(port.posted, [HIDE, update(true, true)]);
  assert.equal(client.phase, Phase.Waiting);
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

test("listeners are there from the client's making, and do nothing while idle", async (t) => {
  const { browser, client, posted } = setUp(t);
  // Registered as the worker's script runs, so that the browser wakes a stopped worker for them.
  assert.equal(browser.listenerCount(), 6);
  const [w1, a] = browser.openWindow();
  const b = browser.openTab(w1);
  browser.activate(b);
  browser.remove(a);
  await settle(client);
  assert.deepEqual(browser.ports, []);
  assert.deepEqual(posted(), []);
});

// [the browser's text when it closes the port, the code, whether it is tried again]
const REFUSALS = [
  ["Specified native messaging host not found.", HostStatus.NotInstalled, false],
  ["Invalid native messaging host name specified.", HostStatus.NotInstalled, false],
  ["Access to the specified native messaging host is forbidden.", HostStatus.Forbidden, false],
  ["Access to the native messaging host was disabled by the system administrator.",
    HostStatus.Blocked, false],
  ["Failed to start native messaging host.", HostStatus.FailedToStart, true],
  ["Native host has exited.", HostStatus.Exited, true],
  ["Error when communicating with the native messaging host.", HostStatus.ProtocolError, true],
  ["", HostStatus.Exited, true],
  ["a text of a later browser", HostStatus.Exited, true],
];
for (const [text, code, retried] of REFUSALS) {
  test(`a port closed with "${text}" reads ${code}, ${retried ? "" : "not "}tried again`,
    async (t) => {
      const { browser, client, seen, codes, clock } = setUp(t);
      const [, a] = browser.openWindow();
      browser.refusal = text;
      assert.equal(await client.start(a), true, "a recording with no host is still followed");
      assert.equal(client.hostStatus.code, HostStatus.Connecting);
      await settle(client);
      assert.deepEqual(client.hostStatus, { code, browserText: text });
      assert.deepEqual(codes(), [HostStatus.Connecting, code]);
      // Long enough for four tries at the first delays.
      await wait({ clock, client }, 8000);
      assert.equal(browser.ports.length > 1, retried, `${browser.ports.length} ports`);
      if (!retried) {
        assert.deepEqual(codes(), [], "a permanent refusal reported again");
        assert.equal(clock.pending, 0, "a timer runs with no port to confirm on and no retry");
        // The next start tries once more.
        await client.start(a);
        await settle(client);
        assert.equal(browser.ports.length, 2);
        assert.deepEqual(codes(), [HostStatus.Connecting, code]);
      }
      assert.deepEqual(seen.errors, []);
    });
}

test("a host that answers reads answering; a connectNative that throws reads failed-to-start",
  async (t) => {
    const { browser, client, codes, clock } = setUp(t);
    const [, a] = browser.openWindow();
    browser.hostAnswers = false;
    await client.start(a);
    await settle(client);
    assert.equal(client.hostStatus.code, HostStatus.Connecting, "answering before any reply");
    browser.hostAnswers = true;
    await wait({ clock, client });
    assert.deepEqual(client.hostStatus, { code: HostStatus.Answering, browserText: null });
    assert.deepEqual(codes(), [HostStatus.Connecting, HostStatus.Answering]);

    browser.runtime.connectNative = () => {
      throw new Error("Error in invocation of runtime.connectNative");
    };
    browser.port.hostExited();
    await wait({ clock, client }, 500);
    assert.deepEqual(client.hostStatus, {
      code: HostStatus.FailedToStart, browserText: "Error in invocation of runtime.connectNative",
    });
  });

test("after stop the host is let go: the port closes after the grace, and a start within it " +
  "keeps the port", async (t) => {
  const { browser, client, posted, codes, clock } = setUp(t);
  const [, a] = browser.openWindow();
  await client.start(a);
  await client.stop();
  await wait({ clock, client }, RELEASE_AFTER_MS - 1);
  assert.equal(browser.port.open, true, "let go before the grace ended");
  await client.start(a);
  await wait({ clock, client }, 10 * RELEASE_AFTER_MS);
  assert.equal(browser.ports.length, 1, "a start within the grace connected again");
  assert.equal(browser.port.open, true, "let go while a recording is followed");
  posted();
  codes();

  await client.stop();
  await wait({ clock, client }, RELEASE_AFTER_MS);
  assert.equal(browser.port.open, false);
  assert.equal(client.connected, false);
  assert.deepEqual(codes(), [HostStatus.Released]);
  assert.deepEqual(posted(), [STOP]);
  assert.equal(clock.pending, 0);

  // The next recording starts a host again.
  await client.start(a);
  await settle(client);
  assert.equal(browser.ports.length, 2);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);
});

for (const [releaseAfterMs, open] of [[undefined, false], [null, true]]) {
  test(`the tab closed, releaseAfterMs ${releaseAfterMs}: the port is ${open ? "kept" : "closed"}`,
    async (t) => {
      const { browser, client, clock } = setUp(t, { releaseAfterMs });
      const [, a] = browser.openWindow();
      await client.start(a);
      browser.remove(a);
      await settle(client);
      await wait({ clock, client }, 60_000);
      assert.equal(browser.port.open, open);
    });
}

test("a refused host stays reported as refused when the recording ends", async (t) => {
  const { browser, client, codes, clock } = setUp(t);
  const [, a] = browser.openWindow();
  browser.refusal = "Specified native messaging host not found.";
  await client.start(a);
  await settle(client);
  await client.stop();
  await wait({ clock, client }, RELEASE_AFTER_MS);
  assert.deepEqual(codes(), [HostStatus.Connecting, HostStatus.NotInstalled]);
});

test("a worker stopped mid-recording: the next worker's client follows the stored tab on",
  async (t) => {
    const env = setUp(t);
    const { browser, client, posted, clock, makeClient } = env;
    const [w1, a] = browser.openWindow();
    const b = browser.openTab(w1);
    await client.start(a);
    assert.deepEqual(browser.storage.session.peek(STORAGE_KEY), { tabId: a });
    posted();

    browser.stopWorker();
    clock.stopAll();
    const next = makeClient();
    await settle(next);
    assert.equal(browser.ports.length, 2);
    assert.deepEqual(posted(), [HIDE, update(true, true)], "the new host armed");
    assert.equal(next.tabId, a);
    // It follows the tab's events and confirms as the first did.
    browser.activate(b);
    await settle(next);
    assert.deepEqual(posted(), [update(false, true)]);
    await wait({ clock, client: next });
    assert.deepEqual(posted(), [update(false, true)]);

    await next.stop();
    assert.equal(browser.storage.session.peek(STORAGE_KEY), undefined);
    browser.stopWorker();
    clock.stopAll();
    const idle = makeClient();
    await settle(idle);
    assert.equal(browser.ports.length, 2, "a stopped recording followed on");
  });

test("the stored tab closed while no worker ran: the next client reports the end once",
  async (t) => {
    const { browser, client, seen, clock, makeClient } = setUp(t);
    const [w1, a] = browser.openWindow();
    browser.openTab(w1);
    await client.start(a);
    browser.stopWorker();
    clock.stopAll();
    // The close wakes the worker: its event reaches the new client's listener at once.
    browser.remove(a);
    const next = makeClient();
    browser.tabs.onRemoved.fire(a, { windowId: w1, isWindowClosing: false });
    await settle(next);
    assert.deepEqual(seen.stops, [{ tabId: a, reason: "tabClosed" }]);
    assert.equal(next.phase, Phase.Off);
    assert.equal(browser.ports.length, 1);
    assert.equal(browser.storage.session.peek(STORAGE_KEY), undefined);
  });

test("an event that wakes the worker is handled after the stored tab is followed on",
  async (t) => {
    const { browser, client, posted, clock, makeClient } = setUp(t);
    const [w1, a] = browser.openWindow();
    const b = browser.openTab(w1);
    await client.start(a);
    browser.stopWorker();
    clock.stopAll();
    posted();
    // The user switches tabs while no worker runs; the switch wakes one.
    const next = makeClient();
    browser.activate(b);
    browser.activate(a);
    browser.activate(b);
    await settle(next);
    assert.deepEqual(posted(), [HIDE, update(false, true)]);
  });

test("a tab detached from its window: the stop goes out at once, before any attach",
  async (t) => {
    const { browser, client, posted } = setUp(t);
    // The tab alone in its window: no other tab is activated when it leaves, so onDetached is
    // the only event.
    const [w1, a] = browser.openWindow();
    const [w2] = browser.openWindow();
    browser.focus(w1);
    await client.start(a);
    await settle(client);
    posted();
    // The user drags the tab out of its window and has not dropped it yet.
    browser.detach(a);
    await settle(client);
    assert.deepEqual(posted(), [STOP], "the host still holds the window the tab left");
    assert.equal(client.phase, Phase.Waiting);
    browser.attach(a, w2);
    browser.focus(w2);
    await settle(client);
    assert.deepEqual(posted(), [HIDE, update(false, true)],
      "armed in the window it was dropped in");
  });

// [how the last port went, the code after the recording, its browser text]
const ENDS_WITHOUT_PORT = [
  ["the host exited and was being tried again", "Native host has exited.", HostStatus.Idle, null],
  ["the browser could not read it", "Error when communicating with the native messaging host.",
    HostStatus.Idle, null],
  ["not installed", "Specified native messaging host not found.", HostStatus.NotInstalled,
    "Specified native messaging host not found."],
];
for (const [name, text, code, browserText] of ENDS_WITHOUT_PORT) {
  test(`a recording that ends with no port (${name}) reads ${code}, then and after the grace`,
    async (t) => {
      const { browser, client, codes, clock } = setUp(t);
      const [, a] = browser.openWindow();
      await client.start(a);
      await settle(client);
      browser.refusal = text;
      browser.port.hostExited(text);
      codes();
      await client.stop();
      assert.deepEqual(client.hostStatus, { code, browserText });
      await wait({ clock, client }, 10 * RELEASE_AFTER_MS);
      assert.deepEqual(client.hostStatus, { code, browserText });
      assert.deepEqual(codes(), code === HostStatus.Idle ? [HostStatus.Idle] : []);
      assert.equal(clock.pending, 0);
    });
}

test("a host that exits in the grace after a recording leaves the client idle, not exited",
  async (t) => {
    const { browser, client, codes, clock } = setUp(t);
    const [, a] = browser.openWindow();
    await client.start(a);
    await client.stop();
    codes();
    browser.port.hostExited();
    await wait({ clock, client }, RELEASE_AFTER_MS);
    assert.deepEqual(codes(), [HostStatus.Idle]);
    assert.match(HOST_STATUS_WORDS[client.hostStatus.code], /next recording/);
    assert.equal(browser.ports.length, 1, "tried again after the recording");
  });

test("start() resolves false when following the tab fails, and the queue goes on", async (t) => {
  const { browser, client, seen, posted } = setUp(t);
  const [, a] = browser.openWindow();
  const get = browser.tabs.get;
  // A tab the browser answers with, whose window cannot be read.
  browser.tabs.get = async () => new Proxy({}, {
    get() {
      throw new Error("a tab that cannot be read");
    },
  });
  assert.equal(await client.start(a), false);
  assert.equal(seen.errors.length, 1);
  browser.tabs.get = get;
  assert.equal(await client.start(a), true);
  await settle(client);
  assert.deepEqual(posted(), [HIDE, update(true, true)]);
});

test("a browser call that never answers is given up at the bound; later calls go on",
  async (t) => {
    const { browser, client, seen, posted, clock } = setUp(t);
    const [, a] = browser.openWindow();
    const get = browser.tabs.get;
    let answerLate;
    browser.tabs.get = (tabId) => new Promise((resolve) => {
      answerLate = () => resolve(get(tabId));
    });
    const starting = client.start(a);
    const stopping = client.stop();
    // The start is waiting for the browser.
    await turn();
    clock.tick(BROWSER_CALL_LIMIT_MS - 1);
    await turn();
    assert.deepEqual(seen.errors, [], "given up before the bound");
    clock.tick(1);
    assert.equal(await starting, false);
    assert.equal(await stopping, undefined);
    assert.equal(seen.errors.length, 1);
    assert.ok(seen.errors[0] instanceof BrowserCallTimeout, String(seen.errors[0]));
    assert.match(seen.errors[0].message, /tabs\.get/);

    // The late answer changes nothing: the start was given up.
    answerLate();
    await settle(client);
    assert.equal(client.phase, Phase.Off);
    assert.deepEqual(browser.ports, []);
    browser.tabs.get = get;
    assert.equal(await client.start(a), true);
    await settle(client);
    assert.deepEqual(posted(), [HIDE, update(true, true)]);
  });

test("a storage write given up that lands after a later one is overwritten with the later",
  async (t) => {
    const { browser, client, seen, clock, makeClient } = setUp(t);
    const [, a] = browser.openWindow();
    await client.settled();
    const storage = holdStorage(browser);
    const starting = client.start(a);
    await turn();
    assert.equal(storage.waiting, 1, "the write of the tab is waiting for the browser");
    clock.tick(BROWSER_CALL_LIMIT_MS);
    assert.equal(await starting, true, "the recording is followed without the write");
    assert.equal(seen.errors.length, 1);
    storage.release();
    await client.stop();
    assert.equal(browser.storage.session.peek(STORAGE_KEY), undefined);
    // The given-up write of the tab lands now, after the stop's removal.
    await storage.answerOldest();
    await settle(client);
    assert.equal(browser.storage.session.peek(STORAGE_KEY), undefined,
      "a stopped recording left for the next worker");

    browser.stopWorker();
    clock.stopAll();
    const next = makeClient();
    await settle(next);
    assert.equal(next.phase, Phase.Off);
    assert.equal(browser.ports.length, 1);
  });
