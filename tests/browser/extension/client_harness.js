// The extension's client module in the test extension, as an extension would use it, with a
// record of what it did for the tests to read (globalThis.overlayTest).
//
// The client gets the real chrome object with three things put between: the native port, so
// the record holds every message the client posted; windows.onFocusChanged, so a test can hand
// the client's own listener the event the browser would have fired; and
// windows.getLastFocused. Headless Chromium keeps no window focus: windows.update({focused})
// fires no onFocusChanged, every window says it is focused, and getLastFocused answers with the
// window made last. Here getLastFocused answers with the window the browser or the test last
// reported focused, as a browser with a desktop would, and keeps it while the focus is reported
// to have left the browser.
//
// The event steps check the frames each browser event calls for: their client confirms only
// every EVENT_STEPS_PERIOD_MS, longer than any run, so no confirmation falls among them. The
// test of the confirmations puts a client with a short period in its place (useClient). Neither
// lets the host go after a stop: the steps count the hosts the browser started.
import { OverlayClient } from "./client/overlay_client.js";

const EVENT_STEPS_PERIOD_MS = 3_600_000;

const record = {
  // Each port the client opened: the messages posted on it, when each was posted (ms since the
  // epoch), how many replies came on it, and the browser's text when it closed.
  ports: [],
  states: [],
  // Each host status the client reported: [code, the browser's text, ms since the epoch].
  statuses: [],
  stops: [],
  errors: [],
  uncaught: [],
  // onFocusChanged as the browser itself fired it.
  browserFocusEvents: [],
};

self.addEventListener("error", (event) => record.uncaught.push(String(event.message)));
self.addEventListener("unhandledrejection", (event) => record.uncaught.push(String(event.reason)));
// The focus as last reported, by the browser or by the test: the browser window last focused
// (null before any report) and whether the focus is still in it.
let reportedFocus = null;
let focusInBrowser = true;
function noteFocus(windowId) {
  focusInBrowser = windowId !== chrome.windows.WINDOW_ID_NONE;
  if (focusInBrowser) reportedFocus = windowId;
}
chrome.windows.onFocusChanged.addListener((windowId) => {
  record.browserFocusEvents.push(windowId);
  noteFocus(windowId);
});

async function lastFocused() {
  const window = reportedFocus === null
    ? await chrome.windows.getLastFocused() : await chrome.windows.get(reportedFocus);
  return { ...window, focused: focusInBrowser };
}

function recordingPort(port) {
  const noted = { posted: [], postedAt: [], replies: 0, error: null };
  record.ports.push(noted);
  port.onMessage.addListener(() => {
    noted.replies++;
  });
  port.onDisconnect.addListener(() => {
    noted.error = chrome.runtime.lastError?.message ?? "";
  });
  return {
    name: port.name,
    onMessage: port.onMessage,
    onDisconnect: port.onDisconnect,
    postMessage(message) {
      port.postMessage(message);
      noted.posted.push(message);
      noted.postedAt.push(Date.now());
    },
    disconnect: () => port.disconnect(),
  };
}

const focusListeners = new Set();
const clientChrome = {
  runtime: {
    connectNative: (name) => recordingPort(chrome.runtime.connectNative(name)),
    get lastError() {
      return chrome.runtime.lastError;
    },
  },
  tabs: chrome.tabs,
  windows: {
    WINDOW_ID_NONE: chrome.windows.WINDOW_ID_NONE,
    getLastFocused: lastFocused,
    onFocusChanged: {
      addListener(listener) {
        focusListeners.add(listener);
        chrome.windows.onFocusChanged.addListener(listener);
      },
      removeListener(listener) {
        focusListeners.delete(listener);
        chrome.windows.onFocusChanged.removeListener(listener);
      },
    },
  },
};

const makeClient = (confirmEveryMs) => new OverlayClient({
  chrome: clientChrome,
  onState: (reply) => record.states.push(reply),
  onHostStatus: ({ code, browserText }) => record.statuses.push([code, browserText, Date.now()]),
  onStop: (report) => record.stops.push(report),
  onError: (error) => record.errors.push(String(error?.stack ?? error)),
  confirmEveryMs,
  // The steps count the hosts started; the sample's test sees the release.
  releaseAfterMs: null,
});
let client = makeClient(EVENT_STEPS_PERIOD_MS);

globalThis.overlayTest = {
  start: (tabId) => client.start(tabId),
  stop: () => client.stop(),
  // Closes the client, and with it its port, and puts one with this period in its place.
  async useClient(confirmEveryMs) {
    await client.close();
    client = makeClient(confirmEveryMs);
  },
  // The event the browser would have fired, to the listeners the client registered.
  fireFocusChanged(windowId) {
    noteFocus(windowId);
    for (const listener of focusListeners) listener(windowId);
  },
  // Resolves once the client has handled every event the browser fired before: the answer to
  // this call comes after them, and the client's queue is drained after that.
  async settled() {
    await chrome.windows.getAll();
    await client.settled();
  },
  state: () => ({ phase: client.phase, tabId: client.tabId, connected: client.connected, ...record }),
};
