// What the extension must tell the overlay host, worked out from what the browser reports about
// the recorded tab. No chrome.* here: the client feeds this the facts and posts what it returns.
//
// The host binds its indicator to the browser window that is in front when a "hide" arrives,
// and only while it is not bound already. So the "hide" goes out while the tab's window is the
// browser's last-focused window, a "hide" that went stale (the tab left that window, the host
// was restarted) is undone with a stopping "update" and sent again, and the three flags travel
// in one "update" each time one of them changes. Whether that window is really in front, or
// another program is, only the host can tell: it checks the foreground window itself. It hides
// the indicator when another program comes to the front and shows it again at the next "update"
// that finds the window back in front, so the client confirms the flags at a steady period as
// well.

// chrome.windows.WINDOW_ID_NONE: the tab is between windows, or the browser has no window.
export const WINDOW_ID_NONE = -1;

// What the client knows of the host behind the current port, which is what it has told it.
export const Phase = Object.freeze({
  // No recording is followed.
  Off: "off",
  // A recording is followed and the host has been told nothing of it: there is no port, the
  // tab's window has not been the last-focused window since the start or since the tab left the
  // window the host was told of, or the host was started again.
  Waiting: "waiting",
  // The "hide" went out while the tab's window was the last-focused one: the host takes the
  // browser window then in front as the one to show the indicator over, at the first "update"
  // with all three flags true that finds it in front.
  HideSent: "hide-sent",
  // That "update" has gone out too: the host shows the indicator over the tab's window while it
  // is in front, unless its "hide" found no browser window in front, which the confirmations
  // make good.
  ShowSent: "show-sent",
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
  phase = Phase.Off;
  // The window the tab was in when the "hide" went out; meaningful while the hide stands.
  hideWindowId = WINDOW_ID_NONE;
  // Whether a port to the host is open: nothing is said without one.
  connected = false;
  #view = null;
  // The flags of the last "update" the host got since the "hide".
  #sent = null;
  // The host answers every frame with one reply, in order: the count of frames posted on this
  // port and of replies, and the number of the "hide", tell which replies answer frames sent
  // since the hide.
  #posted = 0;
  #answered = 0;
  #hideAt = 0;
  // A reply since the hide said the indicator is shown: the host holds the window we meant.
  #shown = false;

  // Begins following a recording; a recording followed before is stopped first.
  start(view) {
    const out = this.#stopMessages();
    this.phase = Phase.Waiting;
    this.#view = { ...view };
    this.#appendWhatTheViewNeeds(out);
    return this.#countPosted(out);
  }

  // The browser's view of the tab has (or may have) changed.
  observe(view) {
    return this.#countPosted(this.#takeView(view));
  }

  // The periodic look: as observe, and when that has nothing to say while our hide stands, the
  // current flags once more, so that a host that hid the indicator because another program came
  // to the front shows it again. Until a reply has shown the indicator, a "hide" goes first: the
  // first "hide" may have found no browser window in front, and one while the host shows the
  // indicator only hides it until the "update" right behind it.
  confirm(view) {
    const out = this.#takeView(view);
    if (out.length === 0 && this.#hideStands()) {
      const flags = flagsFor(this.#view);
      if (!this.#shown && flags.targetWindowFocused) out.push(HIDE);
      out.push(updateMessage(flags));
    }
    return this.#countPosted(out);
  }

  // The host's reply to the oldest frame not yet answered on this port.
  replied(reply) {
    if (!this.connected || this.#answered >= this.#posted) return;
    const frame = this.#answered++;
    if (frame >= this.#hideAt && this.#hideStands() && showsIndicator(reply)) {
      this.#shown = true;
    }
  }

  // The tab left its window; it has none until it is attached again.
  detach() {
    if (this.phase === Phase.Off) return [];
    return this.observe({ ...this.#view, windowId: WINDOW_ID_NONE });
  }

  // The recording ended: stop() was called or the tab closed.
  stop() {
    return this.#countPosted(this.#stopMessages());
  }

  // A new port is open; the host behind it knows nothing of the recording yet.
  connect() {
    this.connected = true;
    this.#forgetPort();
    const out = [];
    if (this.phase === Phase.Off) return out;
    this.phase = Phase.Waiting;
    this.#appendWhatTheViewNeeds(out);
    return this.#countPosted(out);
  }

  // The port is gone and the host with it.
  disconnect() {
    this.connected = false;
    this.#forgetPort();
    if (this.phase !== Phase.Off) this.phase = Phase.Waiting;
    return [];
  }

  #takeView(view) {
    if (this.phase === Phase.Off) return [];
    this.#view = { ...view };
    const out = [];
    this.#appendWhatTheViewNeeds(out);
    return out;
  }

  #stopMessages() {
    const out = this.#hideStands() ? [STOP] : [];
    this.phase = Phase.Off;
    this.#view = null;
    this.#sent = null;
    return out;
  }

  #forgetPort() {
    this.#sent = null;
    this.#posted = 0;
    this.#answered = 0;
  }

  // out, counted as posted on the current port.
  #countPosted(out) {
    if (this.connected) this.#posted += out.length;
    return out;
  }

  // The host behind the open port has our "hide", for the window the tab was in then.
  #hideStands() {
    return this.connected && (this.phase === Phase.HideSent || this.phase === Phase.ShowSent);
  }

  // Appends what the current view calls for to out: the stop of a hide that went stale, the
  // "hide" once the tab's window is the last-focused one, and the flags when they changed.
  #appendWhatTheViewNeeds(out) {
    if (!this.connected) return;
    const view = this.#view;
    if (this.#hideStands() && view.windowId !== this.hideWindowId) {
      out.push(STOP);
      this.phase = Phase.Waiting;
      this.#sent = null;
    }
    if (this.phase === Phase.Waiting) {
      if (!flagsFor(view).targetWindowFocused) return;
      this.#hideAt = this.#posted + out.length;
      this.#shown = false;
      out.push(HIDE);
      this.phase = Phase.HideSent;
      this.hideWindowId = view.windowId;
      this.#sent = null;
    }
    const flags = flagsFor(view);
    if (this.#sent === null || !sameFlags(flags, this.#sent)) {
      out.push(updateMessage(flags));
      this.#sent = flags;
    }
    if (this.phase === Phase.HideSent && flags.targetTabActive && flags.targetWindowFocused) {
      this.phase = Phase.ShowSent;
    }
  }
}
