// The extension's end of the overlay host's channel, for Manifest V3 service workers.
import type { Phase, StateReply } from "./overlay_session.js";

export { Phase, StateReply, HostMessage, UpdateMessage, HideMessage } from "./overlay_session.js";

/** The native-messaging host's name. */
export declare const HOST_NAME: "com.quoril.novra.overlay";
/** Delay before the first attempt to reach the host again after it went away. */
export declare const RETRY_FIRST_MS: 500;
/** Ceiling of the delay, which doubles after each attempt that fails. */
export declare const RETRY_MAX_MS: 30000;
/** Period of the looks that confirm the flags to the host while a recording runs. */
export declare const CONFIRM_EVERY_MS: 400;

export interface StopReport {
  tabId: number;
  /** Why the client ended the recording by itself. */
  reason: "tabClosed";
}

/** An event of the extension API, as far as the client uses it. */
export interface EventLike<Listener extends (...args: any[]) => void> {
  addListener(listener: Listener): void;
  removeListener(listener: Listener): void;
}

/** runtime.Port, as far as the client uses it. */
export interface PortLike {
  postMessage(message: unknown): void;
  disconnect(): void;
  onMessage: EventLike<(message: any) => void>;
  onDisconnect: EventLike<(port: any) => void>;
}

/** The part of the extension API the client uses; the real `chrome` object has it all. */
export interface ChromeLike {
  runtime: {
    connectNative(application: string): PortLike;
    /** Set by the browser while a port's onDisconnect listeners run. */
    readonly lastError?: { message?: string };
  };
  tabs: {
    get(tabId: number): Promise<{ windowId: number; active: boolean }>;
    onActivated: EventLike<(activeInfo: { tabId: number; windowId: number }) => void>;
    onAttached: EventLike<(tabId: number, attachInfo: { newWindowId: number }) => void>;
    onDetached: EventLike<(tabId: number, detachInfo: { oldWindowId: number }) => void>;
    onRemoved: EventLike<(tabId: number, removeInfo: { windowId: number }) => void>;
  };
  windows: {
    /** Only the id is used: the window's `focused` is not reliable on Windows. */
    getLastFocused(): Promise<{ id?: number; focused: boolean }>;
    onFocusChanged: EventLike<(windowId: number) => void>;
  };
}

export interface OverlayClientOptions {
  /** The extension API; defaults to globalThis.chrome. */
  chrome?: ChromeLike;
  /** Defaults to HOST_NAME. */
  hostName?: string;
  /** Each reply of the host, in the order they come. */
  onState?: (reply: StateReply) => void;
  /** The port closed; `error` is the browser's own text (runtime.lastError.message), for
   *  example "Native host has exited." or "Specified native messaging host not found.", or ""
   *  when it gave none. While a recording is followed the client connects again by itself. */
  onDisconnect?: (error: string) => void;
  /** The client ended a recording by itself: the recorded tab was closed. Not called for stop(). */
  onStop?: (report: StopReport) => void;
  /** Anything that went wrong inside the client, a handler that threw included; defaults to
   *  console.error. The client never throws into the caller. */
  onError?: (error: unknown) => void;
  /** Defaults to RETRY_FIRST_MS. */
  retryFirstMs?: number;
  /** Defaults to RETRY_MAX_MS. */
  retryMaxMs?: number;
  /** Defaults to CONFIRM_EVERY_MS; keep it at most 500 ms less the time of two queries of the
   *  browser, so that a hidden indicator is back within half a second of the user's return. */
  confirmEveryMs?: number;
}

export declare class OverlayClient {
  constructor(options?: OverlayClientOptions);
  /** idle, lost, armed or bound; see the diagram in docs/extension-client.md. */
  readonly phase: Phase;
  /** The recorded tab, or null when idle. */
  readonly tabId: number | null;
  /** Whether a port to the host is open. */
  readonly connected: boolean;
  /** Begins following the recording of a tab (a recording followed before is stopped first):
   *  connects when no port is open, arms the host with "hide" once the tab's window is the
   *  browser's last-focused window (at once when the recording is started from the
   *  extension's popup over it), and then sends "update" with recording true and the two flags
   *  at each change and every confirmEveryMs. Resolves to false, and follows nothing, when the
   *  tab cannot be read. */
  start(tabId: number): Promise<boolean>;
  /** Tells the host the recording stopped ("update" with recording false), stops listening to
   *  the browser's events and stops confirming. The port stays open for the next start(). */
  stop(): Promise<void>;
  /** Stops following and closes the port; the host hides the indicator and exits. */
  close(): Promise<void>;
  /** Resolves once every call and browser event so far has been handled and posted. */
  settled(): Promise<void>;
}
