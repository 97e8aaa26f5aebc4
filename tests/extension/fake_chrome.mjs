// A browser for the client's unit tests: windows holding tabs, the focus, and a native port
// whose host answers every message. Each action changes the state first and then fires the
// events the browser fires for it, in the browser's order.
export const WINDOW_ID_NONE = -1;
const HOST = "com.quoril.novra.overlay";

export class FakeEvent {
  #listeners = new Set();
  addListener(listener) {
    this.#listeners.add(listener);
  }
  removeListener(listener) {
    this.#listeners.delete(listener);
  }
  hasListener(listener) {
    return this.#listeners.has(listener);
  }
  get size() {
    return this.#listeners.size;
  }
  fire(...args) {
    for (const listener of [...this.#listeners]) listener(...args);
  }
}

export class FakePort {
  posted = [];
  open = true;
  onMessage = new FakeEvent();
  onDisconnect = new FakeEvent();
  #browser;
  constructor(browser, name) {
    this.#browser = browser;
    this.name = name;
  }
  postMessage(message) {
    // As the browser does.
    if (!this.open) throw new Error("Attempting to use a disconnected port object");
    this.posted.push(structuredClone(message));
    if (this.#browser.hostAnswers) {
      queueMicrotask(() => {
        if (this.open) {
          this.onMessage.fire({
            type: "state", host: HOST, ok: true, visible: false,
          });
        }
      });
    }
  }
  disconnect() {
    this.open = false;
  }
  // The host went away: the browser sets lastError only while onDisconnect's listeners run.
  hostExited(error = "Native host has exited.") {
    this.open = false;
    this.#browser.runtime.lastError = { message: error };
    try {
      this.onDisconnect.fire(this);
    } finally {
      delete this.#browser.runtime.lastError;
    }
  }
}

export class FakeBrowser {
  // false: connectNative finds no host, and every port closes at once with the browser's text.
  hostInstalled = true;
  hostAnswers = true;
  ports = [];
  connectNames = [];
  focusedWindowId = WINDOW_ID_NONE;
  #windows = new Map(); // id -> { tabs: [ids], active: id }
  #tabs = new Map(); // id -> windowId
  #nextId = 100;

  constructor() {
    const browser = this;
    this.runtime = {
      connectNative(name) {
        browser.connectNames.push(name);
        const port = new FakePort(browser, name);
        browser.ports.push(port);
        if (!browser.hostInstalled) {
          queueMicrotask(() => port.hostExited("Specified native messaging host not found."));
        }
        return port;
      },
    };
    this.tabs = {
      onActivated: new FakeEvent(),
      onAttached: new FakeEvent(),
      onDetached: new FakeEvent(),
      onRemoved: new FakeEvent(),
      get: async (tabId) => {
        if (!browser.#tabs.has(tabId)) throw new Error(`No tab with id: ${tabId}.`);
        const windowId = browser.#tabs.get(tabId);
        return { id: tabId, windowId, active: browser.#windows.get(windowId).active === tabId };
      },
    };
    this.windows = {
      WINDOW_ID_NONE,
      onFocusChanged: new FakeEvent(),
      getLastFocused: async () => {
        const ids = [...browser.#windows.keys()];
        const id = browser.focusedWindowId !== WINDOW_ID_NONE
          ? browser.focusedWindowId : ids[ids.length - 1];
        return { id, focused: id === browser.focusedWindowId };
      },
    };
  }

  get port() {
    return this.ports[this.ports.length - 1];
  }

  // A focused window with one tab; returns [windowId, tabId].
  openWindow() {
    const windowId = this.#nextId++;
    const tabId = this.#nextId++;
    this.#windows.set(windowId, { tabs: [tabId], active: tabId });
    this.#tabs.set(tabId, windowId);
    this.focus(windowId);
    return [windowId, tabId];
  }

  openTab(windowId) {
    const tabId = this.#nextId++;
    this.#windows.get(windowId).tabs.push(tabId);
    this.#tabs.set(tabId, windowId);
    return tabId;
  }

  activate(tabId) {
    const windowId = this.#tabs.get(tabId);
    this.#windows.get(windowId).active = tabId;
    this.tabs.onActivated.fire({ tabId, windowId });
  }

  focus(windowId) {
    this.focusedWindowId = windowId;
    this.windows.onFocusChanged.fire(windowId);
  }

  // tabs.move to another window: detached, the old window's next tab activated, attached.
  move(tabId, newWindowId) {
    const oldWindowId = this.#tabs.get(tabId);
    const old = this.#windows.get(oldWindowId);
    old.tabs = old.tabs.filter((id) => id !== tabId);
    this.#tabs.delete(tabId);
    this.tabs.onDetached.fire(tabId, { oldWindowId, oldPosition: 0 });
    if (old.active === tabId && old.tabs.length > 0) this.activate(old.tabs[0]);
    this.#windows.get(newWindowId).tabs.push(tabId);
    this.#tabs.set(tabId, newWindowId);
    this.tabs.onAttached.fire(tabId, { newWindowId, newPosition: 0 });
  }

  remove(tabId) {
    const windowId = this.#tabs.get(tabId);
    const window = this.#windows.get(windowId);
    window.tabs = window.tabs.filter((id) => id !== tabId);
    this.#tabs.delete(tabId);
    this.tabs.onRemoved.fire(tabId, { windowId, isWindowClosing: false });
    if (window.active === tabId && window.tabs.length > 0) this.activate(window.tabs[0]);
  }

  listenerCount() {
    return [this.tabs.onActivated, this.tabs.onAttached, this.tabs.onDetached,
      this.tabs.onRemoved, this.windows.onFocusChanged].reduce((n, e) => n + e.size, 0);
  }
}

// setTimeout and clearTimeout on a clock that moves only when told, for the retry delays; put
// back when the test ends.
export function fakeClock(t) {
  const saved = { setTimeout: globalThis.setTimeout, clearTimeout: globalThis.clearTimeout };
  const timers = new Map();
  let now = 0;
  let nextId = 1;
  globalThis.setTimeout = (callback, ms = 0) => {
    const id = nextId++;
    timers.set(id, { at: now + ms, callback });
    return id;
  };
  globalThis.clearTimeout = (id) => timers.delete(id);
  t.after(() => Object.assign(globalThis, saved));
  return {
    tick(ms) {
      const until = now + ms;
      for (;;) {
        const due = [...timers].filter(([, timer]) => timer.at <= until)
          .sort(([, a], [, b]) => a.at - b.at)[0];
        if (!due) break;
        const [id, timer] = due;
        timers.delete(id);
        now = timer.at;
        timer.callback();
      }
      now = until;
    },
  };
}
