// The extension's end of the overlay host's channel, for a Manifest V3 service worker:
//
//   import { OverlayClient } from "./overlay_client.js";
//   const overlay = new OverlayClient({ onState: (reply) => ..., onDisconnect: (error) => ... });
//   await overlay.start(tabId);   // when the recording of that tab begins
//   await overlay.stop();         // when it ends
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
// Every call, event handler and periodic look runs through one queue, so the answers of the
// browser's asynchronous queries are used in the order they were asked for. Nothing here throws
// into the caller: failures go to onError.
import { OverlaySession, Phase, WINDOW_ID_NONE } from "./overlay_session.js";

export { Phase } from "./overlay_session.js";

export const HOST_NAME = "com.quoril.novra.overlay";
// After the host went away: the first try to reach it again, doubled after every try that fails
// up to the ceiling, and back to the first after a reply.
export const RETRY_FIRST_MS = 500;
export const RETRY_MAX_MS = 30_000;
// The period of the looks that confirm the flags while a recording runs: the host shows the
// indicator again within this much of the user's return to the browser window, with room for
// the two queries under half a second.
export const CONFIRM_EVERY_MS = 400;

export class OverlayClient {
  #chrome;
  #hostName;
  #handlers;
  #retryFirstMs;
  #retryMaxMs;
  #retryMs;
  #retryTimer = null;
  #confirmEveryMs;
  #confirmTimer = null;
  // A periodic look is in the queue: the next period adds none.
  #confirmQueued = false;
  #session = new OverlaySession();
  #port = null;
  #tabId = null;
  #detached = false;
  #listening = false;
  #queue = Promise.resolve();

  constructor({
    chrome = globalThis.chrome,
    hostName = HOST_NAME,
    onState,
    onDisconnect,
    onStop,
    onError,
    retryFirstMs = RETRY_FIRST_MS,
    retryMaxMs = RETRY_MAX_MS,
    confirmEveryMs = CONFIRM_EVERY_MS,
  } = {}) {
    this.#chrome = chrome;
    this.#hostName = hostName;
    this.#handlers = { onState, onDisconnect, onStop, onError };
    this.#retryFirstMs = retryFirstMs;
    this.#retryMaxMs = retryMaxMs;
    this.#retryMs = retryFirstMs;
    this.#confirmEveryMs = confirmEveryMs;
  }

  get phase() {
    return this.#session.phase;
  }

  get tabId() {
    return this.#session.phase === Phase.Idle ? null : this.#tabId;
  }

  get connected() {
    return this.#port !== null;
  }

  // Resolves to false when the tab cannot be read (it does not exist).
  start(tabId) {
    return this.#run(async () => {
      let facts;
      try {
        facts = await this.#factsOf(tabId);
      } catch (error) {
        this.#report(error);
        return false;
      }
      this.#tabId = tabId;
      this.#detached = false;
      this.#listen(true);
      // Without a port the session only notes the recording; connecting then arms the host.
      this.#send(this.#session.start(this.#viewOf(facts)));
      if (!this.#port) this.#connect();
      this.#pace();
      return true;
    });
  }

  stop() {
    return this.#run(() => this.#end(null));
  }

  // Stops following and closes the port: the host hides the indicator when its channel ends,
  // and exits.
  close() {
    return this.#run(() => {
      // No stop goes out: the end of the channel tells the host as much.
      this.#session.stop();
      this.#end(null);
      const port = this.#port;
      this.#port = null;
      this.#session.disconnect();
      try {
        port?.disconnect();
      } catch (error) {
        this.#report(error);
      }
    });
  }

  // Resolves once every call and event received so far has been handled and its messages posted.
  settled() {
    return this.#run(() => {});
  }

  #run(task) {
    const done = this.#queue.then(task).catch((error) => this.#report(error));
    this.#queue = done;
    return done;
  }

  async #factsOf(tabId) {
    const [tab, lastFocused] = await Promise.all([
      this.#chrome.tabs.get(tabId),
      this.#chrome.windows.getLastFocused(),
    ]);
    return { tab, lastFocused };
  }

  // The browser's answers as the session takes them; a window id that is not one counts as
  // no window.
  #viewOf({ tab, lastFocused }) {
    const windowOf = (id) => (Number.isInteger(id) ? id : WINDOW_ID_NONE);
    return {
      windowId: this.#detached ? WINDOW_ID_NONE : windowOf(tab?.windowId),
      active: tab?.active === true,
      lastFocusedWindowId: windowOf(lastFocused?.id),
    };
  }

  // Takes the facts afresh and posts what they call for; a periodic look also confirms.
  async #look(confirming) {
    if (this.#session.phase === Phase.Idle) return;
    let facts;
    try {
      facts = await this.#factsOf(this.#tabId);
    } catch {
      return; // the tab is gone; its onRemoved ends the recording
    }
    if (this.#session.phase === Phase.Idle) return;
    const view = this.#viewOf(facts);
    this.#send(confirming ? this.#session.confirm(view) : this.#session.observe(view));
  }

  // The periodic look runs while a recording is followed and a port is open, and only then.
  #pace() {
    const wanted = this.#session.phase !== Phase.Idle && this.#port !== null;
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

  #end(reason) {
    const tabId = this.#tabId;
    const wasFollowing = this.#session.phase !== Phase.Idle;
    this.#send(this.#session.stop());
    this.#listen(false);
    clearTimeout(this.#retryTimer);
    this.#retryTimer = null;
    this.#pace();
    this.#tabId = null;
    if (reason && wasFollowing) this.#notify("onStop", { tabId, reason });
  }

  // Each handler notes what its event says at once and queues a look at the tab: a look takes
  // the facts as they are when its turn comes, so a burst of events (the focus passing through
  // no window on its way to another) ends in one "update", or none when nothing changed.
  #listeners = {
    activated: () => this.#run(() => this.#look(false)),
    focusChanged: () => this.#run(() => this.#look(false)),
    attached: (tabId) => {
      if (tabId !== this.#tabId) return;
      this.#detached = false;
      this.#run(() => this.#look(false));
    },
    detached: (tabId) => {
      if (tabId !== this.#tabId) return;
      this.#detached = true;
      this.#run(() => {
        if (this.#detached) this.#send(this.#session.detach());
      });
    },
    removed: (tabId) => {
      if (tabId !== this.#tabId) return;
      this.#run(() => {
        if (tabId === this.#tabId) this.#end("tabClosed");
      });
    },
  };

  #listen(on) {
    if (on === this.#listening) return;
    this.#listening = on;
    const { tabs, windows } = this.#chrome;
    const events = [
      [tabs.onActivated, this.#listeners.activated],
      [windows.onFocusChanged, this.#listeners.focusChanged],
      [tabs.onAttached, this.#listeners.attached],
      [tabs.onDetached, this.#listeners.detached],
      [tabs.onRemoved, this.#listeners.removed],
    ];
    for (const [event, listener] of events) {
      try {
        if (on) event.addListener(listener);
        else event.removeListener(listener);
      } catch (error) {
        this.#report(error);
      }
    }
  }

  #connect() {
    clearTimeout(this.#retryTimer);
    this.#retryTimer = null;
    let port;
    try {
      port = this.#chrome.runtime.connectNative(this.#hostName);
    } catch (error) {
      this.#lost(String(error?.message ?? error));
      return;
    }
    this.#port = port;
    // Events of a port that has been replaced or closed by us are not ours any more.
    port.onMessage.addListener((reply) => {
      if (this.#port !== port) return;
      this.#retryMs = this.#retryFirstMs;
      this.#session.replied(reply);
      this.#notify("onState", reply);
    });
    port.onDisconnect.addListener(() => {
      // lastError holds the browser's reason only while this listener runs.
      const error = this.#chrome.runtime.lastError?.message ?? "";
      if (this.#port === port) this.#lost(error);
    });
    this.#send(this.#session.connect());
    this.#pace();
  }

  #lost(error) {
    this.#port = null;
    this.#session.disconnect();
    this.#pace();
    this.#notify("onDisconnect", error);
    if (this.#session.phase !== Phase.Idle) this.#scheduleReconnect();
  }

  #scheduleReconnect() {
    if (this.#retryTimer !== null) return;
    const delay = this.#retryMs;
    this.#retryMs = Math.min(this.#retryMs * 2, this.#retryMaxMs);
    this.#retryTimer = setTimeout(() => {
      this.#retryTimer = null;
      this.#run(() => {
        if (this.#session.phase !== Phase.Idle && !this.#port) this.#connect();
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
        this.#lost(String(error?.message ?? error));
        return;
      }
    }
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
