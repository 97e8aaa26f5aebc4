// What the extension must tell the overlay host, worked out from the browser's view of the
// recorded tab. Pure: no chrome.* calls.

/** chrome.windows.WINDOW_ID_NONE. */
export declare const WINDOW_ID_NONE: -1;

export declare const Phase: Readonly<{
  /** No recording is followed. */
  Idle: "idle";
  /** A recording is followed but the host holds no binding for it; it is armed as soon as the
   *  tab's window has the focus and a port is open. */
  Lost: "lost";
  /** "hide" went out while the tab's window had the focus. */
  Armed: "armed";
  /** An "update" with all three flags true went out after the arming: the host is bound. */
  Bound: "bound";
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
  /** The window that has the focus; WINDOW_ID_NONE when no window of the browser has it. */
  focusedWindowId: number;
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
  /** The window the host was armed in; meaningful while armed or bound. */
  readonly armedWindowId: number;
  /** Whether a port is open; nothing is said without one. */
  readonly connected: boolean;
  /** Begins following a recording; one followed before is stopped first. */
  start(view: TabView): HostMessage[];
  /** The browser's view of the tab has or may have changed: at most one "update", and a stop
   *  and a new arming when the tab is no longer in the window the host was armed in. */
  observe(view: TabView): HostMessage[];
  /** The tab left its window. */
  detach(): HostMessage[];
  /** The recording ended; the host is told so when it holds a binding for it. */
  stop(): HostMessage[];
  /** A port has been opened to a host that knows nothing yet. */
  connect(): HostMessage[];
  /** The port and the host behind it are gone. */
  disconnect(): HostMessage[];
}
