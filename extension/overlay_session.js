// What the extension must tell the overlay host, worked out from what the browser reports about
// the recorded tab. No chrome.* here: the client feeds this the facts and posts what it returns.
//
// The host binds its indicator to the browser window that is in front when a "hide" arrives,
// and only while it is not bound already. So a recording is armed with "hide" while the tab's
// window is the browser's last-focused window, a binding that went stale (the tab left that
// window, the host was restarted) is dropped with a stopping "update" and armed again, and the
// three flags travel in one "update" each time one of them changes. Whether that window is
// really in front, or another program is, only the host can tell: it checks the foreground
// window itself. It hides the indicator when another program comes to the front and shows it
// again at the next "update" that finds the window back in front, so the client confirms the
// flags at a steady period as well.

// chrome.windows.WINDOW_ID_NONE: the tab is between windows, or the browser has no window.
export const WINDOW_ID_NONE = -1;

export const Phase = Object.freeze({
  // No recording is followed.
  Idle: "idle",
  // A recording is followed, but the host holds no binding for it: the tab's window has not been
  // the last-focused window since the start, the tab left the window it was armed in, or the
  // host went away.
  Lost: "lost",
  // "hide" went out while the tab's window was the last-focused one; the host keeps the browser
  // window then in front as its candidate and binds to it at the first "update" with all three
  // flags true that finds it in front.
  Armed: "armed",
  // That "update" has gone out: the host is bound to the window the tab is in, unless its
  // "hide" found no browser window in front, which the confirmations make good.
  Bound: "bound",
});

export const HIDE = Object.freeze({ type: "hide" });

// The stop: the host hides the indicator and forgets its binding.
export const STOP = Object.freeze({
  type: "update", recording: false, targetTabActive: false, targetWindowFocused: false,
});

// view: { windowId, active, lastFocusedWindowId }: the window the tab is in (WINDOW_ID_NONE
// while it is detached), whether it is that window's active tab, and the browser window the
// user last worked in, whether or not it is in front now.
export function flagsFor(view) {
  return {
    targetTabActive: view.active === true,
    targetWindowFocused:
      view.windowId !== WINDOW_ID_NONE && view.windowId === view.lastFocusedWindowId,
  };
}

export function updateMessage(flags) {
  return { type: "update", recording: true, ...flags };
}

const sameFlags = (a, b) =>
  a.targetTabActive === b.targetTabActive && a.targetWindowFocused === b.targetWindowFocused;

const showsIndicator = (reply) =>
  reply !== null && typeof reply === "object" && reply.type === "state" && reply.visible === true;

// One recording's exchange with one host at a time. Every method returns the messages to post,
// in order, on the current port (an empty list when nothing is to be said); the client posts
// them all or loses the port.
export class OverlaySession {
  phase = Phase.Idle;
  // The window the host was armed in; meaningful while armed or bound.
  armedWindowId = WINDOW_ID_NONE;
  // Whether a port to the host is open: nothing is said without one.
  connected = false;
  #view = null;
  // The flags of the last "update" the host got since it was armed.
  #sent = null;
  // The host answers every frame with one reply, in order: the count of frames posted on this
  // port and of replies, and the number of the arming's "hide", tell which replies speak of the
  // current arming.
  #posted = 0;
  #answered = 0;
  #armedAt = 0;
  // A reply since the arming said the indicator is shown: the host holds the binding.
  #shown = false;

  // Begins following a recording; a recording followed before is stopped first.
  start(view) {
    const out = this.#stopping();
    this.phase = Phase.Lost;
    this.#view = { ...view };
    this.#settle(out);
    return this.#said(out);
  }

  // The browser's view of the tab has (or may have) changed.
  observe(view) {
    return this.#said(this.#observed(view));
  }

  // The periodic look: as observe, and when that has nothing to say while the host holds our
  // arming, the current flags once more, so that a host that hid the indicator because another
  // program came to the front shows it again. Until a reply has shown the indicator, a "hide"
  // goes first: the arming's "hide" may have found no browser window in front, and one while
  // the host is bound only hides the indicator until the "update" right behind it.
  confirm(view) {
    const out = this.#observed(view);
    if (out.length === 0 && this.#holdsBinding()) {
      const flags = flagsFor(this.#view);
      if (!this.#shown && flags.targetWindowFocused) out.push(HIDE);
      out.push(updateMessage(flags));
    }
    return this.#said(out);
  }

  // The host's reply to the oldest frame not yet answered on this port.
  replied(reply) {
    if (!this.connected || this.#answered >= this.#posted) return;
    const frame = this.#answered++;
    if (frame >= this.#armedAt && this.#holdsBinding() && showsIndicator(reply)) {
      this.#shown = true;
    }
  }

  // The tab left its window; it has none until it is attached again.
  detach() {
    if (this.phase === Phase.Idle) return [];
    return this.observe({ ...this.#view, windowId: WINDOW_ID_NONE });
  }

  // The recording ended: stop() was called or the tab closed.
  stop() {
    return this.#said(this.#stopping());
  }

  // A new port is open; the host behind it knows nothing of the recording yet.
  connect() {
    this.connected = true;
    this.#forgetPort();
    const out = [];
    if (this.phase === Phase.Idle) return out;
    this.phase = Phase.Lost;
    this.#settle(out);
    return this.#said(out);
  }

  // The port is gone and the host with it.
  disconnect() {
    this.connected = false;
    this.#forgetPort();
    if (this.phase !== Phase.Idle) this.phase = Phase.Lost;
    return [];
  }

  #observed(view) {
    if (this.phase === Phase.Idle) return [];
    this.#view = { ...view };
    const out = [];
    this.#settle(out);
    return out;
  }

  #stopping() {
    const out = this.#holdsBinding() ? [STOP] : [];
    this.phase = Phase.Idle;
    this.#view = null;
    this.#sent = null;
    return out;
  }

  #forgetPort() {
    this.#sent = null;
    this.#posted = 0;
    this.#answered = 0;
  }

  #said(out) {
    if (this.connected) this.#posted += out.length;
    return out;
  }

  #holdsBinding() {
    return this.connected && (this.phase === Phase.Armed || this.phase === Phase.Bound);
  }

  // Appends what the current view calls for to out, which #said then counts as posted.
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
      this.#armedAt = this.#posted + out.length;
      this.#shown = false;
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
