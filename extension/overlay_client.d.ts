// The extension's end of the overlay host's channel, for Manifest V3 service workers.
import type { HostStatusReport } from "./host_status.js";
import type { Phase, StateReply } from "./overlay_session.js";

export { Phase, StateReply, HostMessage, UpdateMessage, HideMessage } from "./overlay_session.js";
export { HOST_STATUS_WORDS, HostStatus, HostStatusReport, isPermanent } from "./host_status.js";
export { BROWSER_CALL_LIMIT_MS, BrowserCallTimeout } from "./task_queue.js";
export { VERSION } from "./version.js";

/** The native-messaging host's name. */
export declare const HOST_NAME: "com.quoril.novra.overlay";
/** Delay before the first attempt to reach the host again after it went away. */
export declare const RETRY_FIRST_MS: 500;
/** Ceiling of the delay, which doubles after each attempt that fails. */
export declare const RETRY_MAX_MS: 30000;
/** Period of the looks that confirm the flags to the host while a recording runs. */
export declare const CONFIRM_EVERY_MS: 400;
/** How long the port stays open after a recording ends before the host is let go. */
export declare const RELEASE_AFTER_MS: 2000;
/** The key under which the followed tab is kept in the storage area. */
export declare const STORAGE_KEY: "overlayClient";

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

/** A port an extension page opens to the worker (runtime.onConnect), as far as the client
 *  uses it: it takes a WorkerLink's port from its own extension's pages only. */
export interface ConnectingPortLike extends PortLike {
  readonly name: string;
  readonly sender?: { id?: string | undefined; url?: string | undefined } | undefined;
}

/** chrome.storage.session, as far as the client uses it. */
export interface StorageAreaLike {
  get(key: string): Promise<Record<string, unknown>>;
  set(items: Record<string, unknown>): Promise<void>;
  remove(key: string): Promise<void>;
}

/** The part of the extension API the client uses; the real `chrome` object has it all. */
export interface ChromeLike {
  runtime: {
    connectNative(application: string): PortLike;
    /** Set by the browser while a port's onDisconnect listeners run. */
    readonly lastError?: { message?: string | undefined } | undefined;
    /** With getURL and onConnect, for the pages' WorkerLink ports (worker_link.js); a client
     *  made without them takes none. */
    readonly id?: string | undefined;
    getURL?(path: string): string;
    onConnect?: EventLike<(port: ConnectingPortLike) => void>;
    /** Tells the pages that hold no port yet that a recording began. */
    sendMessage?(message: unknown): unknown;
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
    getLastFocused(): Promise<{ id?: number | undefined; focused: boolean }>;
    onFocusChanged: EventLike<(windowId: number) => void>;
  };
  /** Present with the "storage" permission. */
  storage?: { session: StorageAreaLike } | undefined;
}

export interface OverlayClientOptions {
  /** The extension API; defaults to globalThis.chrome. */
  chrome?: ChromeLike | undefined;
  /** Defaults to HOST_NAME. */
  hostName?: string | undefined;
  /** Each reply of the host, in the order they come. */
  onState?: ((reply: StateReply) => void) | undefined;
  /** The host's status changed (also readable as `hostStatus`): each try to reach the host
   *  reads "connecting", then "answering" at its first reply or the code of the browser's text
   *  when it closes the port. While a recording is followed the client tries again by itself
   *  after the transient codes, with a growing delay; after "not-installed", "forbidden" and
   *  "blocked" (reported once) it tries again only at the next start(). After a recording it reads
   *  "released" once the port is let go, or "idle" when there was none; a permanent code
   *  stays. */
  onHostStatus?: ((status: HostStatusReport) => void) | undefined;
  /** The client ended a recording by itself: the recorded tab was closed, perhaps while no
   *  worker ran (then the next worker's client reports it). Not called for stop(). */
  onStop?: ((report: StopReport) => void) | undefined;
  /** Anything that went wrong inside the client, a handler that threw included; defaults to
   *  console.error. The client never throws into the caller. */
  onError?: ((error: unknown) => void) | undefined;
  /** Defaults to RETRY_FIRST_MS. */
  retryFirstMs?: number | undefined;
  /** Defaults to RETRY_MAX_MS. */
  retryMaxMs?: number | undefined;
  /** Defaults to CONFIRM_EVERY_MS; keep it at most 500 ms less the time of two queries of the
   *  browser, so that a hidden indicator is back within half a second of the user's return. */
  confirmEveryMs?: number | undefined;
  /** Defaults to RELEASE_AFTER_MS: how long after stop(), or the tab's close, the client
   *  closes the port by itself, so that the host exits; a start() meanwhile keeps it. null
   *  keeps the port open until close(). */
  releaseAfterMs?: number | null | undefined;
  /** Where the followed tab is kept for the next worker's client: defaults to
   *  chrome.storage.session (the "storage" permission); null keeps it in memory only, and a
   *  recording is then not followed on after the browser stops the worker. */
  storage?: StorageAreaLike | null | undefined;
  /** Defaults to STORAGE_KEY. */
  storageKey?: string | undefined;
  /** Defaults to BROWSER_CALL_LIMIT_MS: how long a call to the browser (a tabs.get, a storage
   *  call) may take before it is given up, reported through onError, and the queue goes on. */
  browserCallLimitMs?: number | undefined;
}

export declare class OverlayClient {
  /** Make it once, at the top level of the service worker's script: it registers its browser
   *  listeners there (they do nothing while no recording is followed), so that the browser
   *  wakes a stopped worker for them, and it follows on the tab that the stopped worker's
   *  client kept in the storage area, arming a new host with "hide" and "update". It takes the
   *  ports of the extension's pages' WorkerLinks and tells them when a recording begins and
   *  ends. */
  constructor(options?: OverlayClientOptions);
  /** off, waiting, hide-sent or show-sent; see the diagram in docs/extension-client.md. */
  readonly phase: Phase;
  /** The recorded tab, or null when idle. */
  readonly tabId: number | null;
  /** Whether a port to the host is open. */
  readonly connected: boolean;
  /** The host's status now: "idle" until the first try to reach it. */
  readonly hostStatus: HostStatusReport;
  /** Begins following the recording of a tab (a recording followed before is stopped first):
   *  connects when no port is open, arms the host with "hide" once the tab's window is the
   *  browser's last-focused window (at once when the recording is started from the
   *  extension's popup over it), and then sends "update" with recording true and the two flags
   *  at each change and every confirmEveryMs. Resolves to false, and follows nothing, when the
   *  tab cannot be read (it does not exist, or the browser did not answer within
   *  browserCallLimitMs) or the start failed; true does not mean a host answers: see
   *  `hostStatus`. */
  start(tabId: number): Promise<boolean>;
  /** Tells the host the recording stopped ("update" with recording false) and stops following
   *  and confirming; releaseAfterMs later the port is closed ("released") unless a start()
   *  came first. With no port open the status reads "idle" at once, or stays permanent. */
  stop(): Promise<void>;
  /** Stops following and closes the port now ("released" when one was open); the host hides
   *  the indicator and exits. */
  close(): Promise<void>;
  /** Resolves once every call and browser event so far has been handled and posted. */
  settled(): Promise<void>;
}
