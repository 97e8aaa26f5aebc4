// The extension's end of the overlay host's channel, for Manifest V3 service workers.
import type { Phase, StateReply } from "./overlay_session.js";

export { Phase, StateReply, HostMessage, UpdateMessage, HideMessage } from "./overlay_session.js";

/** The native-messaging host's name. */
export declare const HOST_NAME: "com.quoril.novra.overlay";
/** Delay before the first attempt to reach the host again after it went away. */
export declare const RETRY_FIRST_MS: 500;
/** Ceiling of the delay, which doubles after each attempt that fails. */
export declare const RETRY_MAX_MS: 30000;

export interface StopReport {
  tabId: number;
  /** Why the client ended the recording by itself. */
  reason: "tabClosed";
}

export interface OverlayClientOptions {
  /** The extension API object; defaults to globalThis.chrome. Uses runtime.connectNative and
   *  runtime.lastError, tabs.get, windows.getLastFocused and the events tabs.onActivated,
   *  tabs.onAttached, tabs.onDetached, tabs.onRemoved and windows.onFocusChanged. */
  chrome?: typeof chrome;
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
}

export declare class OverlayClient {
  constructor(options?: OverlayClientOptions);
  /** idle, lost, armed or bound; see the README's diagram. */
  readonly phase: Phase;
  /** The recorded tab, or null when idle. */
  readonly tabId: number | null;
  /** Whether a port to the host is open. */
  readonly connected: boolean;
  /** Begins following the recording of a tab (a recording followed before is stopped first):
   *  connects when no port is open, arms the host with "hide" once the tab's window has the
   *  focus, and then sends "update" with recording true and the two flags as the browser
   *  reports them. Resolves to false, and follows nothing, when the tab cannot be read. */
  start(tabId: number): Promise<boolean>;
  /** Tells the host the recording stopped ("update" with recording false) and stops listening
   *  to the browser's events. The port stays open for the next start(). */
  stop(): Promise<void>;
  /** Stops following and closes the port; the host hides the indicator and exits. */
  close(): Promise<void>;
  /** Resolves once every call and browser event so far has been handled and posted. */
  settled(): Promise<void>;
}
