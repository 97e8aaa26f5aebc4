// A page's WorkerLink and the client at the worker's end of it, in a fake browser that stops
// the worker when told and starts a new one when a page connects: the port held only while a
// recording runs or the page holds it, the next worker started at once after a stop, and the
// bounded tries when none can start. Every test runs on a fake clock.
import assert from "node:assert/strict";
import { test as nodeTest } from "node:test";

import { OverlayClient, Phase } from "../../extension/overlay_client.js";
import { HIDE, updateMessage } from "../../extension/overlay_session.js";
import {
  LINK_PORT_NAME, LINK_RETRY_MS, LINK_TRIES, WorkerLink,
} from "../../extension/worker_link.js";
import { FakeBrowser, fakeClock, turn } from "./fake_chrome.mjs";

const test = (name, fn) => nodeTest(name, { timeout: 10_000 }, fn);
const turns = async (n = 10) => {
  for (let i = 0; i < n; i++) await turn();
};

function setUp(t) {
  const clock = fakeClock(t);
  const browser = new FakeBrowser();
  const errors = [];
  const worker = { client: null };
  // The worker's script, run by the browser each time it starts a worker.
  const runWorker = () => {
    worker.client = new OverlayClient({ chrome: browser, onError: (e) => errors.push(e) });
    return true;
  };
  runWorker();
  browser.startWorker = runWorker;
  const stopWorker = () => {
    browser.stopWorker();
    clock.stopAll();
    worker.client = null;
  };
  const pageErrors = [];
  const page = browser.page();
  const makeLink = () => new WorkerLink({ chrome: page, onError: (e) => pageErrors.push(e) });
  // The link ports the worker holds now.
  const held = () =>
    browser.workerPorts.filter((port) => port.open && port.name === LINK_PORT_NAME);
  return { clock, browser, worker, errors, pageErrors, makeLink, held, stopWorker };
}

test("the page holds the port only while a recording runs, and learns so from the client",
  async (t) => {
    const { browser, worker, errors, makeLink, held } = setUp(t);
    const [, a] = browser.openWindow();
    const link = makeLink();
    await turns();
    assert.equal(link.recording, false);
    assert.equal(held().length, 0, "held while no recording runs");

    await worker.client.start(a);
    await turns();
    assert.equal(link.recording, true);
    assert.equal(link.connected, true);
    assert.equal(held().length, 1);

    await worker.client.stop();
    await turns();
    assert.equal(link.recording, false);
    assert.equal(held().length, 0, "held after the recording");
    assert.deepEqual(errors, []);
  });

test("a page opened while a recording runs holds the port from its first answer", async (t) => {
  const { browser, worker, makeLink, held } = setUp(t);
  const [, a] = browser.openWindow();
  await worker.client.start(a);
  const link = makeLink();
  await turns();
  assert.equal(link.recording, true);
  assert.equal(held().length, 1);
});

test("the worker stopped mid-recording: the page starts the next at once, which arms a new host",
  async (t) => {
    const { browser, worker, errors, pageErrors, makeLink, held, stopWorker } = setUp(t);
    const [, a] = browser.openWindow();
    makeLink();
    await worker.client.start(a);
    await turns();
    for (let stop = 1; stop <= 3; stop++) {
      stopWorker();
      const ports = browser.ports.length;
      // No tab or window event: only the page's port brings the worker back.
      await turns();
      assert.notEqual(worker.client, null, `no worker after stop ${stop}`);
      await worker.client.settled();
      await turns();
      assert.equal(browser.ports.length, ports + 1, `no new host after stop ${stop}`);
      assert.deepEqual(browser.port.posted, [HIDE, updateMessage({
        targetTabActive: true, targetWindowFocused: true,
      })]);
      assert.equal(worker.client.phase, Phase.ShowSent);
      assert.equal(held().length, 1);
    }
    assert.deepEqual(errors, []);
    assert.deepEqual(pageErrors, []);
  });

test("a worker that cannot start: a few quick tries, then the page waits for the next recording",
  async (t) => {
    const { clock, browser, worker, pageErrors, makeLink, stopWorker } = setUp(t);
    const [, a] = browser.openWindow();
    makeLink();
    await worker.client.start(a);
    await turns();
    const connects = [];
    const startWorker = browser.startWorker;
    // The worker's script fails as it starts.
    browser.startWorker = () => {
      connects.push(clock);
      return false;
    };
    stopWorker();
    await turns();
    for (let i = 1; i < LINK_TRIES; i++) {
      clock.tick(LINK_RETRY_MS - 1);
      await turns();
      assert.equal(connects.length, i, `try ${i + 1} came early`);
      clock.tick(1);
      await turns();
    }
    assert.equal(connects.length, LINK_TRIES);
    assert.equal(pageErrors.length, 1);
    assert.match(pageErrors[0].message, /in 5 tries/);
    clock.tick(60_000);
    await turns();
    assert.equal(connects.length, LINK_TRIES, "tried on after giving up");

    // A worker woken by something else says a recording runs: the page holds on again.
    browser.startWorker = startWorker;
    browser.workerRunning = true;
    startWorker();
    await turns();
    assert.equal(browser.workerPorts.filter((port) => port.open).length, 1);
  });

test("hold() keeps a worker for the page's own reason until letGo()", async (t) => {
  const { browser, worker, makeLink, held, stopWorker } = setUp(t);
  const [, a] = browser.openWindow();
  const link = makeLink();
  await turns();
  link.hold();
  await turns();
  assert.equal(held().length, 1, "not held while no recording runs");
  await worker.client.start(a);
  await worker.client.stop();
  await turns();
  assert.equal(held().length, 1, "let go with the recording while the page holds");
  stopWorker();
  await turns();
  assert.notEqual(worker.client, null, "the page did not start the next worker");
  assert.equal(held().length, 1);
  link.letGo();
  await turns();
  assert.equal(held().length, 0);
});

test("the client takes link ports from its own extension's pages only", async (t) => {
  const { browser, worker } = setUp(t);
  const [, a] = browser.openWindow();
  await worker.client.start(a);
  const answers = [];
  const offer = (name, sender) => {
    const port = {
      name,
      sender,
      closed: false,
      onDisconnect: { addListener() {} },
      postMessage: (message) => answers.push([name, sender?.url, message]),
      disconnect() {
        this.closed = true;
      },
    };
    browser.runtime.onConnect.fire(port);
    return port;
  };
  const id = browser.runtime.id;
  const page = offer(LINK_PORT_NAME, { id, url: browser.runtime.getURL("recorder.html") });
  const script = offer(LINK_PORT_NAME, { id, url: "https://example.com/", tab: { id: a } });
  const stranger = offer(LINK_PORT_NAME, { id: "another", url: "chrome-extension://another/x" });
  const other = offer("the extension's own port", { id, url: browser.runtime.getURL("p.html") });
  await worker.client.settled();
  assert.deepEqual(answers, [[LINK_PORT_NAME, page.sender.url, { recording: true }]]);
  assert.deepEqual([page, script, stranger, other].map((port) => port.closed),
    [false, true, true, false]);
});
