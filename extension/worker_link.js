// Brings a stopped service worker back at once while a recording runs. For an extension page
// that lives through the recording for a reason of its own: in Manifest V3, the offscreen
// document that records. Made once at the page's top level:
//
//   import { WorkerLink } from "./worker_link.js";
//   const link = new WorkerLink();
//
// While the worker's OverlayClient follows a recording, the page holds a port to the worker,
// named LINK_PORT_NAME. The browser closes the port when it stops the worker, and the page
// connects again at once, which starts the next worker; its client follows the recording on
// and arms a new host without waiting for a tab or window event. The client tells the page
// when a recording begins (a runtime message, LINK_MESSAGE_KEY) and ends (on the port), and
// answers every port it accepts with whether one runs; the page asks so as it loads. A page
// with a reason of its own to keep a worker (a recording stopped and not yet saved) holds the
// port for it too, with hold() and letGo().
//
// A port that closes before a worker answers on it counts as a try that failed: no worker could
// be started, or it stopped as it started. After LINK_TRIES of those in a row, LINK_RETRY_MS
// apart, the page gives up (reported through onError) until the client next says a recording
// began. Only the browser's own messaging is used, so the page needs no permission.

export const LINK_PORT_NAME = "novra-overlay-link";
// The member of the runtime message by which a client says a recording began.
export const LINK_MESSAGE_KEY = "novraOverlayLink";
export const LINK_RETRY_MS = 100;
export const LINK_TRIES = 5;

// What a client tells a page, on the port or in the runtime message.
export const linkNews = (recording) => ({ recording });

export class WorkerLink {
  #chrome;
  #onError;
  #retryMs;
  #tries;
  #port = null;
  // The worker behind #port has answered on it.
  #answered = false;
  // Ports in a row that closed before a worker answered.
  #failures = 0;
  #retryTimer = null;
  // As the worker's client last said.
  #recording = false;
  #held = false;

  constructor({
    chrome = globalThis.chrome,
    onError,
    retryMs = LINK_RETRY_MS,
    tries = LINK_TRIES,
  } = {}) {
    this.#chrome = chrome;
    this.#onError = onError;
    this.#retryMs = retryMs;
    this.#tries = tries;
    try {
      chrome.runtime.onMessage.addListener((message, sender) => {
        if (sender?.id !== chrome.runtime.id) return;
        if (message?.[LINK_MESSAGE_KEY]?.recording !== true) return;
        this.#recording = true;
        this.#failures = 0;
        this.#follow();
      });
    } catch (error) {
      this.#report(error);
    }
    // Asks whether a recording runs: the page may have been opened after it began.
    this.#connect();
  }

  // Whether a worker holds the page's port and has answered on it.
  get connected() {
    return this.#port !== null && this.#answered;
  }

  // Whether the worker's client last said a recording runs.
  get recording() {
    return this.#recording;
  }

  // Keeps a worker running for the page's own reason, whether or not a recording runs, until
  // letGo().
  hold() {
    this.#held = true;
    this.#failures = 0;
    this.#follow();
  }

  letGo() {
    this.#held = false;
    this.#follow();
  }

  #wanted() {
    return this.#recording || this.#held;
  }

  // Opens or closes the port as the page's reasons say. A port not answered yet is kept for
  // its answer.
  #follow() {
    if (this.#wanted()) {
      if (this.#port === null && this.#retryTimer === null && this.#failures < this.#tries) {
        this.#connect();
      }
    } else if (this.#port !== null && this.#answered) {
      const port = this.#port;
      this.#port = null;
      this.#answered = false;
      try {
        port.disconnect();
      } catch (error) {
        this.#report(error);
      }
    }
  }

  #connect() {
    this.#retryTimer = null;
    let port;
    try {
      port = this.#chrome.runtime.connect({ name: LINK_PORT_NAME });
    } catch (error) {
      // The extension was reloaded or removed: there is no worker of ours to start.
      this.#report(error);
      return;
    }
    this.#port = port;
    this.#answered = false;
    port.onMessage.addListener((message) => {
      if (this.#port !== port || typeof message?.recording !== "boolean") return;
      this.#answered = true;
      this.#failures = 0;
      this.#recording = message.recording;
      this.#follow();
    });
    port.onDisconnect.addListener(() => {
      // Read, so that the browser does not report the reason as unchecked.
      void this.#chrome.runtime.lastError;
      if (this.#port !== port) return;
      const answered = this.#answered;
      this.#port = null;
      this.#answered = false;
      if (answered) {
        // The browser stopped the worker that held it: the next one is started at once.
        this.#follow();
        return;
      }
      this.#failures++;
      if (this.#failures >= this.#tries) {
        this.#report(new Error(`no worker took the page's port in ${this.#tries} tries`));
        return;
      }
      this.#retryTimer = setTimeout(() => this.#connect(), this.#retryMs);
    });
  }

  #report(error) {
    try {
      if (typeof this.#onError === "function") this.#onError(error);
      else console.error("worker link:", error);
    } catch {
      // An onError that throws has nobody left to tell.
    }
  }
}
