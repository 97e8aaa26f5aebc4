// A browser for the client's unit tests: windows holding tabs, the focus, and a native port
// whose host answers every message. Each action changes the state first and then fires the
// events the browser fires for it, in the browser's order; the actions that model what the
// browser on Windows does not report (a switch to another program and back, the extension's
// popup) fire none.
export const WINDOW_ID_NONE = -1;
const HOST = "com.quoril.novra.overlay";

// The host behind one port, as far as its replies show it. A "hide" while it is not bound takes
// the browser window in front as its candidate (the extension's popup counts as the window it
// belongs to), or none when another program is in front. The first "update" with every flag
// true that finds the candidate in front binds it, and from then on the indicator shows while
// the bound window is in front and the last "update" said every flag true. A "hide" while bound
// hides it until the next "update"; an "update" with recording false forgets the binding.
class FakeHost {
  #candidate = null;
  #bound = null;

  // Whether the indicator shows after the message; front: the browser window in front, or null.
  answer(message, front) {
    if (message.type === "hide") {
      if (this.#bound === null) this.#candidate = front;
      return false;
    }
    if (!message.recording) {
      this.#candidate = null;
      this.#bound = null;
      return false;
    }
    const all = message.targetTabActive && message.targetWindowFocused;
    if (all && this.#bound === null && this.#candidate !== null && this.#candidate === front) {
      this.#bound = this.#candidate;
    }
    return all && this.#bound !== null && this.#bound === front;
  }
}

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
  clear() {
    this.#listeners.clear();
  }
  fire(...args) {
    for (const listener of [...this.#listeners]) listener(...args);
  }
}

export class FakePort {
  posted = [];
  open = true;
  refused = false;
  onMessage = new FakeEvent();
  onDisconnect = new FakeEvent();
  #browser;
  #host = new FakeHost();
  constructor(browser, name) {
    this.#browser = browser;
    this.name = name;
  }
  postMessage(message) {
    // As the browser does.
    if (!this.open) throw new Error("Attempting to use a disconnected port object");
    this.posted.push(structuredClone(message));
    // A port the browser is refusing reaches no host.
    if (!this.#browser.hostAnswers || this.refused) return;
    const visible = this.#host.answer(message, this.#browser.windowInFront);
    queueMicrotask(() => {
      if (this.open) this.onMessage.fire({ type: "state", host: HOST, ok: true, visible });
    });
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

// One end of a runtime port between an extension page and the worker: what one end posts the
// other receives, in a task of its own; a disconnect at one end reaches the other only.
class FakeRuntimePort {
  onMessage = new FakeEvent();
  onDisconnect = new FakeEvent();
  open = true;
  other = null;
  constructor(name, sender, runtime) {
    this.name = name;
    this.sender = sender;
    this.runtime = runtime;
  }
  postMessage(message) {
    if (!this.open) throw new Error("Attempting to use a disconnected port object");
    const copy = structuredClone(message);
    setImmediate(() => {
      if (this.other.open) this.other.onMessage.fire(copy);
    });
  }
  disconnect() {
    if (!this.open) return;
    this.open = false;
    this.other.closedByOther();
  }
  // The browser closes this end: the worker or the page at the other end went away.
  closedByOther(error) {
    if (!this.open) return;
    this.open = false;
    setImmediate(() => {
      if (error) this.runtime.lastError = { message: error };
      try {
        this.onDisconnect.fire(this);
      } finally {
        delete this.runtime.lastError;
      }
    });
  }
}

const EXTENSION_ID = "abcdefghijklmnopabcdefghijklmnop";
const ORIGIN = `chrome-extension://${EXTENSION_ID}/`;
const NO_RECEIVER = "Could not establish connection. Receiving end does not exist.";

// chrome.storage.session: kept by the browser, so it outlives the worker.
class FakeStorageArea {
  #items = new Map();
  async get(key) {
    return this.#items.has(key) ? { [key]: structuredClone(this.#items.get(key)) } : {};
  }
  async set(items) {
    for (const [key, value] of Object.entries(items)) this.#items.set(key, structuredClone(value));
  }
  async remove(key) {
    this.#items.delete(key);
  }
  peek(key) {
    return this.#items.get(key);
  }
}

// Storage calls that answer only when told: each call made while held waits, and is applied
// when it answers, as a browser that was busy would do.
export function holdStorage(browser) {
  const area = browser.storage.session;
  const held = [];
  const real = {};
  for (const name of ["get", "set", "remove"]) real[name] = area[name].bind(area);
  for (const name of Object.keys(real)) {
    area[name] = (...args) => new Promise((resolve, reject) => {
      held.push(() => real[name](...args).then(resolve, reject));
    });
  }
  return {
    get waiting() {
      return held.length;
    },
    // The oldest held call answers now.
    answerOldest() {
      return held.shift()();
    },
    release() {
      Object.assign(area, real);
    },
  };
}

export class FakeBrowser {
  // The browser's text when it cannot start a host (for example "Specified native messaging
  // host not found."): every port closes at once with it. null: the host is there.
  refusal = null;
  hostAnswers = true;
  ports = [];
  connectNames = [];
  // The browser window the user last worked in; it stays so while another program is in front.
  lastFocusedWindowId = WINDOW_ID_NONE;
  // In front: that window ("window"), the extension's popup over it ("popup"), or another
  // program ("other").
  front = "window";
  // The extension's pages (page()), and the ends of runtime ports the worker holds.
  pages = [];
  workerPorts = [];
  // Whether a worker runs; startWorker() runs the worker's script when a page connects while
  // none runs, and returns false for a script that failed. null: no worker can be started.
  workerRunning = true;
  startWorker = null;
  #windows = new Map(); // id -> { tabs: [ids], active: id }
  #tabs = new Map(); // id -> windowId
  #nextId = 100;

  constructor() {
    const browser = this;
    this.runtime = {
      id: EXTENSION_ID,
      getURL: (p) => `${ORIGIN}${p}`,
      // The worker's side of runtime messaging: the pages connect and send to it.
      onConnect: new FakeEvent(),
      onMessage: new FakeEvent(),
      // From the worker to every page: rejected when no page listens, as the browser does.
      sendMessage(message) {
        const listeners = browser.pages.filter((page) => page.runtime.onMessage.size > 0);
        if (listeners.length === 0) return Promise.reject(new Error(NO_RECEIVER));
        const copy = structuredClone(message);
        setImmediate(() => {
          for (const page of listeners) page.runtime.onMessage.fire(copy, { id: EXTENSION_ID });
        });
        return Promise.resolve(undefined);
      },
      connectNative(name) {
        browser.connectNames.push(name);
        const port = new FakePort(browser, name);
        browser.ports.push(port);
        const { refusal } = browser;
        port.refused = refusal !== null;
        // The browser tells in a task of its own, after connectNative has returned.
        if (refusal !== null) setImmediate(() => port.hostExited(refusal));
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
    this.storage = { session: new FakeStorageArea() };
    this.windows = {
      WINDOW_ID_NONE,
      onFocusChanged: new FakeEvent(),
      // As the browser on Windows: "focused" is whether the window itself is the active one,
      // so it reads false while its popup is open.
      getLastFocused: async () => {
        const id = browser.lastFocusedWindowId;
        if (id === WINDOW_ID_NONE) throw new Error("No last-focused window");
        return { id, focused: browser.front === "window" };
      },
    };
  }

  get port() {
    return this.ports[this.ports.length - 1];
  }

  // The browser window in front, as the host sees it; null while another program is.
  get windowInFront() {
    return this.front === "other" ? null : this.lastFocusedWindowId;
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

  // A browser window comes to the front, or with WINDOW_ID_NONE another program does; the
  // browser says so unless told not to, as it often does not on Windows.
  focus(windowId, { event = true } = {}) {
    if (windowId === WINDOW_ID_NONE) {
      this.front = "other";
    } else {
      this.lastFocusedWindowId = windowId;
      this.front = "window";
    }
    if (event) this.windows.onFocusChanged.fire(windowId);
  }

  // The user switches to another program, and back to the browser window they left: no event.
  toOtherProgram() {
    this.front = "other";
  }

  backToBrowser() {
    this.front = "window";
  }

  // The extension's popup opens over the last-focused window and closes again: no event.
  openPopup() {
    this.front = "popup";
  }

  closePopup() {
    this.front = "window";
  }

  // tabs.move to another window: detached, the old window's next tab activated, attached.
  move(tabId, newWindowId) {
    this.detach(tabId);
    this.attach(tabId, newWindowId);
  }

  // The first half of a move, as while the user drags the tab out: between windows, tabs.get
  // still reports the window it left.
  detach(tabId) {
    const oldWindowId = this.#tabs.get(tabId);
    const old = this.#windows.get(oldWindowId);
    old.tabs = old.tabs.filter((id) => id !== tabId);
    this.tabs.onDetached.fire(tabId, { oldWindowId, oldPosition: 0 });
    if (old.active === tabId && old.tabs.length > 0) this.activate(old.tabs[0]);
  }

  attach(tabId, newWindowId) {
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

  #events() {
    return [this.tabs.onActivated, this.tabs.onAttached, this.tabs.onDetached,
      this.tabs.onRemoved, this.windows.onFocusChanged];
  }

  listenerCount() {
    return [...this.#events(), this.runtime.onConnect].reduce((n, e) => n + e.size, 0);
  }

  // An extension page that outlives the worker (an offscreen document), at `path`: its own
  // chrome.runtime, through which it connects to the worker and hears its messages.
  page(path = "recorder.html") {
    const browser = this;
    const runtime = {
      id: EXTENSION_ID,
      onMessage: new FakeEvent(),
      connect({ name }) {
        const sender = { id: EXTENSION_ID, url: `${ORIGIN}${path}` };
        const ours = new FakeRuntimePort(name, undefined, runtime);
        const theirs = new FakeRuntimePort(name, sender, browser.runtime);
        ours.other = theirs;
        theirs.other = ours;
        // The browser starts a stopped worker for the connection, and hands it the port once
        // its script has run; with no listener there, the page's end closes.
        setImmediate(() => {
          if (!browser.workerRunning && browser.startWorker) {
            browser.workerRunning = browser.startWorker() !== false;
          }
          if (!browser.workerRunning || browser.runtime.onConnect.size === 0) {
            ours.closedByOther(NO_RECEIVER);
            return;
          }
          browser.workerPorts.push(theirs);
          browser.runtime.onConnect.fire(theirs);
        });
        return ours;
      },
    };
    const page = { runtime };
    this.pages.push(page);
    return page;
  }

  // The browser stops the extension's service worker: its listeners go, and its ports close
  // without a word to it, while windows, tabs, pages and the session storage stay; a page's end
  // of a port the worker held hears that it closed. The worker's timers go with it (the clock's
  // stopAll).
  stopWorker() {
    for (const event of [...this.#events(), this.runtime.onConnect, this.runtime.onMessage]) {
      event.clear();
    }
    for (const port of this.ports) port.open = false;
    for (const port of this.workerPorts) {
      port.open = false;
      port.other.closedByOther();
    }
    this.workerPorts = [];
    this.workerRunning = false;
  }
}

// One turn of the event loop: what the fake browser answers, and what that sets off in the code
// under test, runs before it resolves. The fake clock below does not hold it back.
export const turn = () => new Promise((resolve) => setImmediate(resolve));

// setTimeout, setInterval and their clears on a clock that moves only when told, for the
// client's delays and periods; put back when the test ends.
export function fakeClock(t) {
  const names = ["setTimeout", "clearTimeout", "setInterval", "clearInterval"];
  const saved = Object.fromEntries(names.map((name) => [name, globalThis[name]]));
  const timers = new Map();
  let now = 0;
  let nextId = 1;
  const schedule = (callback, ms, every) => {
    const id = nextId++;
    timers.set(id, { at: now + ms, every, callback });
    return id;
  };
  globalThis.setTimeout = (callback, ms = 0) => schedule(callback, ms, null);
  globalThis.setInterval = (callback, ms = 0) => {
    const every = Math.max(1, ms); // a period of 0 would hold the clock still
    return schedule(callback, every, every);
  };
  globalThis.clearTimeout = (id) => timers.delete(id);
  globalThis.clearInterval = (id) => timers.delete(id);
  t.after(() => Object.assign(globalThis, saved));
  return {
    // How many timers are waiting to fire.
    get pending() {
      return timers.size;
    },
    // The worker that set them has stopped.
    stopAll() {
      timers.clear();
    },
    tick(ms) {
      const until = now + ms;
      for (;;) {
        const due = [...timers].filter(([, timer]) => timer.at <= until)
          .sort(([, a], [, b]) => a.at - b.at)[0];
        if (!due) break;
        const [id, timer] = due;
        if (timer.every === null) timers.delete(id);
        else timers.set(id, { ...timer, at: timer.at + timer.every });
        now = timer.at;
        timer.callback();
      }
      now = until;
    },
  };
}
