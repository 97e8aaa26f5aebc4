// The extension's client module in the test extension, as an extension would use it, with a
// record of what it did for the tests to read (globalThis.overlayTest).
//
// The client gets the real chrome object with three things put between: the native port, so
// the record holds every message the client posted; windows.onFocusChanged, so a test can hand
// the client's own listener the event the browser would have fired; and
// windows.getLastFocused. Headless Chromium keeps no window focus: windows.update({focused})
// fires no onFocusChanged, every window says it is focused, and getLastFocused answers with the
// window made last. Here getLastFocused answers with the window the browser or the test last
// reported focused, as a browser with a desktop would.
import { OverlayClient } from "./client/overlay_client.js";

const record = {
  // Each port the client opened: the messages posted on it, and the browser's text when it
  // closed.
  ports: [],
  states: [],
  disconnects: [], // [browser's text, ms since the epoch]
  stops: [],
  errors: [],
  uncaught: [],
  // onFocusChanged as the browser itself fired it.
  browserFocusEvents: [],
};

self.addEventListener("error", (event) => record.uncaught.push(String(event.message)));
self.addEventListener("unhandledrejection", (event) => record.uncaught.push(String(event.reason)));
// The window last reported focused, by the browser or by the test; null before any report.
let reportedFocus = null;
chrome.windows.onFocusChanged.addListener((windowId) => {
  record.browserFocusEvents.push(windowId);
  reportedFocus = windowId;
});

async function lastFocused() {
  if (reportedFocus === null) return chrome.windows.getLastFocused();
  if (reportedFocus === chrome.windows.WINDOW_ID_NONE) {
    return { ...(await chrome.windows.getLastFocused()), focused: false };
  }
  return { ...(await chrome.windows.get(reportedFocus)), focused: true };
}

function recordingPort(port) {
  const noted = { posted: [], error: null };
  record.ports.push(noted);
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

const client = new OverlayClient({
  chrome: clientChrome,
  onState: (reply) => record.states.push(reply),
  onDisconnect: (error) => record.disconnects.push([error, Date.now()]),
  onStop: (report) => record.stops.push(report),
  onError: (error) => record.errors.push(String(error?.stack ?? error)),
});

globalThis.overlayTest = {
  start: (tabId) => client.start(tabId),
  stop: () => client.stop(),
  // The event the browser would have fired, to the listeners the client registered.
  fireFocusChanged(windowId) {
    reportedFocus = windowId;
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
