// What the extension must tell the overlay host, worked out from what the browser reports about
// the recorded tab. No chrome.* here: the client feeds this the facts and posts what it returns.
//
// The host binds its indicator to the browser window that is in front when a "hide" arrives,
// and only while it is not bound already. So a recording is armed with "hide" while the tab's
// window has the focus, a binding that went stale (the tab left that window, the host was
// restarted) is dropped with a stopping "update" and armed again, and the three flags travel
// in one "update" each time one of them changes.

// chrome.windows.WINDOW_ID_NONE: no window of the browser has the focus, or the tab is between
// windows.
export const WINDOW_ID_NONE = -1;

export const Phase = Object.freeze({
  // No recording is followed.
  Idle: "idle",
  // A recording is followed, but the host holds no binding for it: the tab's window has not had
  // the focus since the start, the tab left the window it was armed in, or the host went away.
  Lost: "lost",
  // "hide" went out while the tab's window had the focus; the host keeps that window as its
  // candidate and binds to it at the first "update" with all three flags true.
  Armed: "armed",
  // That "update" has gone out: the host is bound to the window the tab is in.
  Bound: "bound",
});

export const HIDE = Object.freeze({ type: "hide" });

// The stop: the host hides the indicator and forgets its binding.
export const STOP = Object.freeze({
  type: "update", recording: false, targetTabActive: false, targetWindowFocused: false,
});

// view: { windowId, active, focusedWindowId }: the window the tab is in (WINDOW_ID_NONE while it
// is detached), whether it is that window's active tab, and the window that has the focus.
export function flagsFor(view) {
  return {
    targetTabActive: view.active === true,
    targetWindowFocused: view.windowId !== WINDOW_ID_NONE && view.windowId === view.focusedWindowId,
  };
}

export function updateMessage(flags) {
  return { type: "update", recording: true, ...flags };
}

const sameFlags = (a, b) =>
  a.targetTabActive === b.targetTabActive && a.targetWindowFocused === b.targetWindowFocused;

// One recording's exchange with one host at a time. Every method returns the messages to post,
// in order, on the current port (an empty list when nothing is to be said).
export class OverlaySession {
  phase = Phase.Idle;
  // The window the host was armed in; meaningful while armed or bound.
  armedWindowId = WINDOW_ID_NONE;
  // Whether a port to the host is open: nothing is said without one.
  connected = false;
  #view = null;
  // The flags of the last "update" the host got since it was armed.
  #sent = null;

  // Begins following a recording; a recording followed before is stopped first.
  start(view) {
    const out = this.stop();
    this.phase = Phase.Lost;
    this.#view = { ...view };
    this.#settle(out);
    return out;
  }

  // The browser's view of the tab has (or may have) changed.
  observe(view) {
    if (this.phase === Phase.Idle) return [];
    this.#view = { ...view };
    const out = [];
    this.#settle(out);
    return out;
  }

  // The tab left its window; it has none until it is attached again.
  detach() {
    if (this.phase === Phase.Idle) return [];
    return this.observe({ ...this.#view, windowId: WINDOW_ID_NONE });
  }

  // The recording ended: stop() was called or the tab closed.
  stop() {
    const out = this.#holdsBinding() ? [STOP] : [];
    this.phase = Phase.Idle;
    this.#view = null;
    this.#sent = null;
    return out;
  }

  // A new port is open; the host behind it knows nothing of the recording yet.
  connect() {
    this.connected = true;
    this.#sent = null;
    const out = [];
    if (this.phase === Phase.Idle) return out;
    this.phase = Phase.Lost;
    this.#settle(out);
    return out;
  }

  // The port is gone and the host with it.
  disconnect() {
    this.connected = false;
    this.#sent = null;
    if (this.phase !== Phase.Idle) this.phase = Phase.Lost;
    return [];
  }

  #holdsBinding() {
    return this.connected && (this.phase === Phase.Armed || this.phase === Phase.Bound);
  }

  #settle(out) {
    if (!this.connected) return;
    const view = this.#view;
    if (this.#holdsBinding() && view.windowId !== this.armedWindowId) {
      out.push(STOP);
      this.phase = Phase.Lost;
      this.#sent = null;
    }
    if (this.phase === Phase.Lost) {
      if (!flagsFor(view).targetWindowFocused) return;
      out.push(HIDE);
      this.phase = Phase.Armed;
      this.armedWindowId = view.windowId;
      this.#sent = null;
    }
    const flags = flagsFor(view);
    if (this.#sent === null || !sameFlags(flags, this.#sent)) {
      out.push(updateMessage(flags));
      this.#sent = flags;
    }
    if (this.phase === Phase.Armed && flags.targetTabActive && flags.targetWindowFocused) {
      this.phase = Phase.Bound;
    }
  }
}
