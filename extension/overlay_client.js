// The extension's end of the overlay host's channel, for a Manifest V3 service worker. Made once
// at the top level of the worker's script, so that its browser listeners are there whenever the
// browser starts the worker:
//
//   import { OverlayClient } from "./overlay_client.js";
//   const overlay = new OverlayClient({ onHostStatus: ({ code }) => ..., onStop: () => ... });
//   await overlay.start(tabId);   // when the recording of that tab begins
//   await overlay.stop();         // when it ends; the host is let go a moment later
//
// It owns the native port, takes the facts about the recorded tab from the browser, and posts
// what OverlaySession works out. The facts are asked for afresh at each look: the tab
// (tabs.get) and the browser window the user last worked in (windows.getLastFocused). That
// window's "focused" is not used, nor is windows.onFocusChanged relied on: on Windows the event
// often does not come for a switch to another program and back, and while the extension's own
// popup is open its window reads unfocused, with no event when the popup closes. The browser's
// events only bring a look forward; while a recording runs and a port is open, a look also
// comes every confirmEveryMs and confirms the flags to the host, which decides from the
// foreground window itself whether the indicator shows.
//
// The browser may stop the worker at any moment, and the port and every timer with it. The tab
// followed is kept in chrome.storage.session, so the client of the next worker follows it on
// and arms a new host by itself; a page that holds a WorkerLink (worker_link.js) starts that
// worker at once, and the client tells such pages when a recording begins and ends.
//
// Every call, event handler and periodic look runs through one queue (task_queue.js), behind
// the reading of that stored tab, so the answers of the browser's asynchronous queries are used
// in the order they were asked for. A browser call that does not answer within
// browserCallLimitMs is given up and the queue goes on. Nothing here throws into the caller:
// failures go to onError.
import { HostStatus, isPermanent, statusOfBrowserText } from "./host_status.js";
import { OverlaySession, Phase, WINDOW_ID_NONE } from "./overlay_session.js";
import { BROWSER_CALL_LIMIT_MS, BrowserCallTimeout, TaskQueue, bounded } from "./task_queue.js";
import { LINK_MESSAGE_KEY, LINK_PORT_NAME, linkNews } from "./worker_link.js";

export { Phase } from "./overlay_session.js";
export { HOST_STATUS_WORDS, HostStatus, isPermanent } from "./host_status.js";
export { BROWSER_CALL_LIMIT_MS, BrowserCallTimeout } from "./task_queue.js";
export { VERSION } from "./version.js";

export const HOST_NAME = "com.quoril.novra.overlay";
// After the host went away: the first try to reach it again, doubled after every try that fails
// up to the ceiling, and back to the first after a reply.
export const RETRY_FIRST_MS = 500;
export const RETRY_MAX_MS = 30_000;
// The period of the looks that confirm the flags while a recording runs: the host shows the
// indicator again within this much of the user's return to the browser window, with room for
// the two queries under half a second.
export const CONFIRM_EVERY_MS = 400;
// How long the port stays open after a recording: the host's answers to the last messages come
// well within it, and a start() meanwhile finds the host running. Then the host is let go: it
// hides the indicator and exits.
export const RELEASE_AFTER_MS = 2000;
// The key of the followed tab in the storage area.
export const STORAGE_KEY = "overlayClient";

export class OverlayClient {
  #chrome;
  #hostName;
  #handlers;
  #storage;
  #storageKey;
  #retryFirstMs;
  #retryMaxMs;
  #retryMs;
  #retryTimer = null;
  #confirmEveryMs;
  #confirmTimer = null;
  // A periodic look is in the queue: the next period adds none.
  #confirmQueued = false;
  #releaseAfterMs;
  #releaseTimer = null;
  #browserCallLimitMs;
  #session = new OverlaySession();
  #port = null;
  #hostStatus = Object.freeze({ code: HostStatus.Idle, browserText: null });
  #tabId = null;
  // The tab the browser last reported detached and not attached since, whichever it is: the
  // report may come before the stored tab has been read.
  #detachedTabId = null;
  // The pages' WorkerLink ports this worker holds.
  #linkPorts = new Set();
  // What the storage should hold (a tab id or null), and how many writes have been asked for.
  #tabToStore = null;
  #writes = 0;
  #queue;

  constructor({
    chrome = globalThis.chrome,
    hostName = HOST_NAME,
    onState,
    onHostStatus,
    onStop,
    onError,
    retryFirstMs = RETRY_FIRST_MS,
    retryMaxMs = RETRY_MAX_MS,
    confirmEveryMs = CONFIRM_EVERY_MS,
    releaseAfterMs = RELEASE_AFTER_MS,
    browserCallLimitMs = BROWSER_CALL_LIMIT_MS,
    storage = chrome?.storage?.session ?? null,
    storageKey = STORAGE_KEY,
  } = {}) {
    this.#chrome = chrome;
    this.#hostName = hostName;
    this.#handlers = { onState, onHostStatus, onStop, onError };
    this.#storage = storage;
    this.#storageKey = storageKey;
    this.#retryFirstMs = retryFirstMs;
    this.#retryMs = retryFirstMs;
    this.#retryMaxMs = retryMaxMs;
    this.#confirmEveryMs = confirmEveryMs;
    this.#releaseAfterMs = releaseAfterMs;
    this.#browserCallLimitMs = browserCallLimitMs;
    this.#queue = new TaskQueue((error) => this.#report(error));
    this.#listen();
    this.#run(() => this.#resume());
  }

  get phase() {
    return this.#session.phase;
  }

  get tabId() {
    return this.#session.phase === Phase.Off ? null : this.#tabId;
  }

  get connected() {
    return this.#port !== null;
  }

  // { code, browserText }: code one of HostStatus; browserText the browser's own text with the
  // codes of a port it closed, else null.
  get hostStatus() {
    return this.#hostStatus;
  }

  // Resolves to false, following nothing, when the tab cannot be read (it does not exist, or the
  // browser did not answer in time) or the start failed.
  start(tabId) {
    return this.#run(async () => {
      let facts;
      try {
        facts = await this.#factsOf(tabId);
      } catch (error) {
        this.#report(error);
        return false;
      }
      await this.#storeFollowedTab(tabId);
      this.#follow(tabId, facts);
      return true;
    }, false);
  }

  // Tells the host the recording stopped; the port is closed releaseAfterMs later unless a
  // start() comes first.
  stop() {
    return this.#run(() => this.#endRecording(null));
  }

  // Stops following and closes the port now: the host hides the indicator when its channel
  // ends, and exits.
  close() {
    return this.#run(async () => {
      // No stop goes out: the end of the channel tells the host as much.
      await this.#endRecording(null, { tellHost: false });
      this.#release();
    });
  }

  // Resolves once every call and event received so far has been handled and its messages posted.
  settled() {
    return this.#run(() => {});
  }

  #run(task, failed = undefined) {
    return this.#queue.run(task, failed);
  }

  // A call to the browser, given up after browserCallLimitMs.
  #call(call, what) {
    return bounded(call, what, this.#browserCallLimitMs);
  }

  // The first task of every worker: the tab a former worker's client followed, followed on.
  async #resume() {
    if (!this.#storage) return;
    const key = this.#storageKey;
    const tabId = (await this.#call(() => this.#storage.get(key), "storage get"))?.[key]?.tabId;
    if (!Number.isInteger(tabId) || this.#session.phase !== Phase.Off) return;
    this.#tabToStore = tabId;
    let facts;
    try {
      facts = await this.#factsOf(tabId);
    } catch (error) {
      if (error instanceof BrowserCallTimeout) {
        // Not an answer: followed on as if its window were unknown, which the next look mends.
        this.#report(error);
        this.#follow(tabId, {});
        return;
      }
      // The tab closed while no worker ran.
      await this.#storeFollowedTab(null);
      this.#notify("onStop", { tabId, reason: "tabClosed" });
      return;
    }
    this.#follow(tabId, facts);
  }

  #follow(tabId, facts) {
    this.#cancelRelease();
    this.#tabId = tabId;
    // Without a port the session only notes the recording; connecting then arms the host.
    this.#send(this.#session.start(this.#viewOf(facts)));
    if (!this.#port) this.#connect();
    this.#runConfirmTimerWhileNeeded();
    this.#tellPages(true);
  }

  // What the next worker's client follows on: the tab, or nothing. A write given up may still
  // land later, after a later one: then the latest is written again, so that a stopped
  // recording is never brought back for the next worker.
  async #storeFollowedTab(tabId) {
    if (!this.#storage) return;
    this.#tabToStore = tabId;
    const write = ++this.#writes;
    const key = this.#storageKey;
    let written;
    try {
      await this.#call(() => {
        written = tabId === null ? this.#storage.remove(key)
          : this.#storage.set({ [key]: { tabId } });
        return written;
      }, "storage write");
    } catch (error) {
      this.#report(error);
      if (!(error instanceof BrowserCallTimeout)) return;
      Promise.resolve(written).then(() => {
        if (write !== this.#writes) this.#run(() => this.#storeFollowedTab(this.#tabToStore));
      }, () => {});
    }
  }

  async #factsOf(tabId) {
    const [tab, lastFocused] = await Promise.all([
      this.#call(() => this.#chrome.tabs.get(tabId), "tabs.get"),
      this.#call(() => this.#chrome.windows.getLastFocused(), "windows.getLastFocused"),
    ]);
    return { tab, lastFocused };
  }

  // The browser's answers as the session takes them; a window id that is not one counts as
  // no window.
  #viewOf({ tab, lastFocused }) {
    const windowOf = (id) => (Number.isInteger(id) ? id : WINDOW_ID_NONE);
    return {
      windowId: this.#detachedTabId === this.#tabId ? WINDOW_ID_NONE : windowOf(tab?.windowId),
      active: tab?.active === true,
      lastFocusedWindowId: windowOf(lastFocused?.id),
    };
  }

  // Takes the facts afresh and posts what they call for; a periodic look also confirms.
  async #look(confirming) {
    if (this.#session.phase === Phase.Off) return;
    let facts;
    try {
      facts = await this.#factsOf(this.#tabId);
    } catch (error) {
      // A tab that is gone ends the recording through its onRemoved.
      if (error instanceof BrowserCallTimeout) this.#report(error);
      return;
    }
    if (this.#session.phase === Phase.Off) return;
    const view = this.#viewOf(facts);
    this.#send(confirming ? this.#session.confirm(view) : this.#session.observe(view));
  }

  // The periodic look runs while a recording is followed and a port is open, and only then.
  #runConfirmTimerWhileNeeded() {
    const wanted = this.#session.phase !== Phase.Off && this.#port !== null;
    if (wanted === (this.#confirmTimer !== null)) return;
    if (!wanted) {
      clearInterval(this.#confirmTimer);
      this.#confirmTimer = null;
      return;
    }
    this.#confirmTimer = setInterval(() => {
      if (this.#confirmQueued) return; // the last period's look has not finished
      this.#confirmQueued = true;
      this.#run(() => this.#look(true)).then(() => {
        this.#confirmQueued = false;
      });
    }, this.#confirmEveryMs);
  }

  async #endRecording(reason, { tellHost = true } = {}) {
    const tabId = this.#tabId;
    const wasFollowing = this.#session.phase !== Phase.Off;
    const stopping = this.#session.stop();
    if (tellHost) this.#send(stopping);
    clearTimeout(this.#retryTimer);
    this.#retryTimer = null;
    this.#runConfirmTimerWhileNeeded();
    this.#tabId = null;
    if (wasFollowing) {
      // Stored first: a page told first could let the worker go while the storage still names
      // the tab, and a later worker would follow a recording that ended.
      await this.#storeFollowedTab(null);
      this.#tellPages(false);
    }
    const { code } = this.#hostStatus;
    if (this.#port) this.#scheduleRelease();
    else if (this.#statusWithoutPort(code) !== code) this.#setStatus(HostStatus.Idle, null);
    if (reason && wasFollowing) this.#notify("onStop", { tabId, reason });
  }

  // With no recording and no port, the code of a port that was (exited and the like) says
  // nothing any more: the status is idle. A permanent code stays, as that is still so, and so
  // does the release of the last port.
  #statusWithoutPort(code) {
    return isPermanent(code) || code === HostStatus.Released ? code : HostStatus.Idle;
  }

  #scheduleRelease() {
    this.#cancelRelease();
    if (this.#releaseAfterMs === null) return;
    this.#releaseTimer = setTimeout(() => {
      this.#releaseTimer = null;
      this.#run(() => {
        if (this.#session.phase === Phase.Off) this.#release();
      });
    }, this.#releaseAfterMs);
  }

  #cancelRelease() {
    clearTimeout(this.#releaseTimer);
    this.#releaseTimer = null;
  }

  // Lets the host go: "released", the normal end of a port after a recording.
  #release() {
    this.#cancelRelease();
    const port = this.#port;
    if (!port) return;
    this.#port = null;
    this.#session.disconnect();
    this.#runConfirmTimerWhileNeeded();
    try {
      port.disconnect();
    } catch (error) {
      this.#report(error);
    }
    this.#setStatus(HostStatus.Released, null);
  }

  // Registered once, at the worker's top level, so that the browser starts a stopped worker for
  // them and hands them the event that woke it. Each does nothing while no recording is
  // followed; each notes what its event says at once and queues a look at the tab, which runs
  // after the stored tab has been read. A look takes the facts as they are when its turn comes,
  // so a burst of events (the focus passing through no window on its way to another) ends in
  // one "update", or none when nothing changed.
  #listen() {
    const look = () => this.#run(() => this.#look(false));
    const listeners = [
      [this.#chrome?.tabs?.onActivated, look],
      [this.#chrome?.windows?.onFocusChanged, look],
      [this.#chrome?.tabs?.onAttached, (tabId) => {
        if (tabId === this.#detachedTabId) this.#detachedTabId = null;
        look();
      }],
      [this.#chrome?.tabs?.onDetached, (tabId) => {
        this.#detachedTabId = tabId;
        this.#run(() => {
          if (tabId === this.#tabId && this.#detachedTabId === tabId) {
            this.#send(this.#session.detach());
          }
        });
      }],
      [this.#chrome?.tabs?.onRemoved, (tabId) => {
        this.#run(() => (tabId === this.#tabId ? this.#endRecording("tabClosed") : undefined));
      }],
    ];
    // A page's WorkerLink, where the browser offers ports to the worker.
    if (this.#chrome?.runtime?.onConnect) {
      listeners.push([this.#chrome.runtime.onConnect, (port) => this.#acceptLink(port)]);
    }
    for (const [event, listener] of listeners) {
      try {
        event.addListener(listener);
      } catch (error) {
        this.#report(error);
      }
    }
  }

  // A port of one of this extension's own pages, named for the link; any other is not ours,
  // and one of another origin is refused. Answered, once the stored tab has been read, with
  // whether a recording is followed.
  #acceptLink(port) {
    if (port?.name !== LINK_PORT_NAME) return;
    const { runtime } = this.#chrome;
    const origin = typeof runtime.getURL === "function" ? runtime.getURL("") : null;
    const { sender } = port;
    const ours = sender?.id === runtime.id && typeof origin === "string" &&
      typeof sender?.url === "string" && sender.url.startsWith(origin);
    if (!ours) {
      try {
        port.disconnect();
      } catch {
        // Closed already.
      }
      return;
    }
    this.#linkPorts.add(port);
    port.onDisconnect.addListener(() => this.#linkPorts.delete(port));
    this.#run(() => this.#tellPage(port, this.#session.phase !== Phase.Off));
  }

  #tellPage(port, recording) {
    if (!this.#linkPorts.has(port)) return;
    try {
      port.postMessage(linkNews(recording));
    } catch {
      this.#linkPorts.delete(port); // closed, and the browser has not said so yet
    }
  }

  // The pages that hold a port hear it on the port; a recording's beginning also goes to every
  // page as a runtime message, for those that hold none. Nobody may be listening: that is no
  // error.
  #tellPages(recording) {
    for (const port of this.#linkPorts) this.#tellPage(port, recording);
    if (!recording || typeof this.#chrome?.runtime?.sendMessage !== "function") return;
    try {
      Promise.resolve(this.#chrome.runtime.sendMessage({ [LINK_MESSAGE_KEY]: linkNews(true) }))
        .catch(() => {});
    } catch {
      // No page could be told; a page asks again as it loads.
    }
  }

  #connect() {
    clearTimeout(this.#retryTimer);
    this.#retryTimer = null;
    let port;
    try {
      port = this.#chrome.runtime.connectNative(this.#hostName);
    } catch (error) {
      // No port at all: the browser could not even begin to start the host.
      this.#portLost(HostStatus.FailedToStart, String(error?.message ?? error));
      return;
    }
    this.#port = port;
    this.#setStatus(HostStatus.Connecting, null);
    // Events of a port that has been replaced or closed by us are not ours any more.
    port.onMessage.addListener((reply) => {
      if (this.#port !== port) return;
      this.#retryMs = this.#retryFirstMs;
      this.#session.replied(reply);
      // Reported at the port's first reply: the status changes no more with the later ones.
      this.#setStatus(HostStatus.Answering, null);
      this.#notify("onState", reply);
    });
    port.onDisconnect.addListener(() => {
      // lastError holds the browser's reason only while this listener runs.
      const text = this.#chrome.runtime.lastError?.message ?? "";
      if (this.#port === port) this.#portLost(statusOfBrowserText(text), text);
    });
    this.#send(this.#session.connect());
    this.#runConfirmTimerWhileNeeded();
  }

  // The port closed under the client. During a recording the code says why and a new host is
  // tried after the transient ones; after it, there is nothing to say but a permanent code.
  #portLost(code, browserText) {
    this.#port = null;
    this.#session.disconnect();
    this.#runConfirmTimerWhileNeeded();
    if (this.#session.phase === Phase.Off) {
      this.#cancelRelease();
      const shown = this.#statusWithoutPort(code);
      this.#setStatus(shown, shown === code ? browserText : null);
      return;
    }
    this.#setStatus(code, browserText);
    if (!isPermanent(code)) this.#scheduleReconnect();
  }

  #scheduleReconnect() {
    if (this.#retryTimer !== null) return;
    const delay = this.#retryMs;
    this.#retryMs = Math.min(this.#retryMs * 2, this.#retryMaxMs);
    this.#retryTimer = setTimeout(() => {
      this.#retryTimer = null;
      this.#run(() => {
        if (this.#session.phase !== Phase.Off && !this.#port) this.#connect();
      });
    }, delay);
  }

  #send(messages) {
    for (const message of messages) {
      const port = this.#port;
      if (!port) return;
      try {
        port.postMessage(message);
      } catch (error) {
        // The port closed before the browser told us; what was not posted the next host learns
        // from the arming.
        this.#portLost(HostStatus.Exited, String(error?.message ?? error));
        return;
      }
    }
  }

  #setStatus(code, browserText) {
    const now = this.#hostStatus;
    if (now.code === code && now.browserText === browserText) return;
    this.#hostStatus = Object.freeze({ code, browserText });
    this.#notify("onHostStatus", this.#hostStatus);
  }

  #notify(name, value) {
    const handler = this.#handlers[name];
    if (typeof handler !== "function") return;
    try {
      handler(value);
    } catch (error) {
      this.#report(error);
    }
  }

  #report(error) {
    const handler = this.#handlers.onError;
    try {
      if (typeof handler === "function") handler(error);
      else console.error("overlay client:", error);
    } catch {
      // An onError that throws has nobody left to tell.
    }
  }
}
