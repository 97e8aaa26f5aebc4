// What the extension must tell the overlay host, worked out from the browser's view of the
// recorded tab. Pure: no chrome.* calls.

/** chrome.windows.WINDOW_ID_NONE: no window. */
export declare const WINDOW_ID_NONE: -1;

/** What the client knows of the host behind the current port: what it has told it. */
export declare const Phase: Readonly<{
  /** No recording is followed. */
  Off: "off";
  /** A recording is followed and the host has been told nothing of it; the "hide" goes out as
   *  soon as the tab's window is the last-focused window and a port is open. */
  Waiting: "waiting";
  /** The "hide" went out while the tab's window was the last-focused window. */
  HideSent: "hide-sent";
  /** An "update" with all three flags true went out after the "hide": the host shows the
   *  indicator over the tab's window while it is in front, unless its "hide" found no browser
   *  window in front, which the confirmations make good. */
  ShowSent: "show-sent";
}>;
export type Phase = (typeof Phase)[keyof typeof Phase];

export interface HideMessage {
  type: "hide";
}

export interface UpdateMessage {
  type: "update";
  recording: boolean;
  targetTabActive: boolean;
  targetWindowFocused: boolean;
}

export type HostMessage = HideMessage | UpdateMessage;

/** The host's answer to every message. */
export interface StateReply {
  type: "state";
  host: "com.quoril.novra.overlay";
  /** false when the host could not read the message. */
  ok: boolean;
  /** whether the indicator is shown after the message. */
  visible: boolean;
}

export declare const HIDE: Readonly<HideMessage>;
/** "update" with every flag false: the host hides the indicator and forgets its binding. */
export declare const STOP: Readonly<UpdateMessage>;

/** The browser's view of the recorded tab. */
export interface TabView {
  /** The window the tab is in; WINDOW_ID_NONE while it is between windows. */
  windowId: number;
  /** Whether the tab is its window's active tab. */
  active: boolean;
  /** The browser window the user last worked in (windows.getLastFocused), whether or not it is
   *  in front; WINDOW_ID_NONE when there is none. */
  lastFocusedWindowId: number;
}

export interface TabFlags {
  targetTabActive: boolean;
  targetWindowFocused: boolean;
}

export declare function flagsFor(view: TabView): TabFlags;
/** An "update" with recording true and the given flags. */
export declare function updateMessage(flags: TabFlags): UpdateMessage;

/** One recording's exchange with the host behind the current port. Each method returns the
 *  messages to post on that port, in order; an empty list when there is nothing to say. */
export declare class OverlaySession {
  readonly phase: Phase;
  /** The window the tab was in when the "hide" went out; meaningful while hide-sent or
   *  show-sent. */
  readonly hideWindowId: number;
  /** Whether a port is open; nothing is said without one. */
  readonly connected: boolean;
  /** Begins following a recording; one followed before is stopped first. */
  start(view: TabView): HostMessage[];
  /** The browser's view of the tab has or may have changed: at most one "update", and a stop
   *  and a new "hide" when the tab is no longer in the window of the last one. */
  observe(view: TabView): HostMessage[];
  /** The periodic look: as observe, and when that says nothing while the hide stands, the current
   *  flags once more in an "update"; until a reply since the arming has shown the indicator, a
   *  "hide" goes first while the tab's window is the last-focused one. */
  confirm(view: TabView): HostMessage[];
  /** The host's reply to the oldest frame on this port not yet answered. */
  replied(reply: unknown): void;
  /** The tab left its window. */
  detach(): HostMessage[];
  /** The recording ended; the host is told so when it holds a binding for it. */
  stop(): HostMessage[];
  /** A port has been opened to a host that knows nothing yet. */
  connect(): HostMessage[];
  /** The port and the host behind it are gone. */
  disconnect(): HostMessage[];
}
