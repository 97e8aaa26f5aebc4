// Brings a stopped service worker back at once while a recording runs, from an extension page
// that lives through it (in Manifest V3, the offscreen document that records).
import type { EventLike, PortLike } from "./overlay_client.js";

/** The name of the page's port to the worker. */
export declare const LINK_PORT_NAME: "novra-overlay-link";
/** The member of the runtime message by which the client says a recording began. */
export declare const LINK_MESSAGE_KEY: "novraOverlayLink";
/** Between two tries when a port closed before a worker answered on it. */
export declare const LINK_RETRY_MS: 100;
/** Tries in a row that may fail before the page gives up until the next recording. */
export declare const LINK_TRIES: 5;

/** What the client tells a page. */
export interface LinkNews {
  recording: boolean;
}
export declare function linkNews(recording: boolean): LinkNews;

/** The part of the extension API a page's link uses; an extension page's `chrome` has it all,
 *  an offscreen document's included. */
export interface WorkerLinkChromeLike {
  runtime: {
    readonly id: string;
    connect(connectInfo: { name: string }): PortLike;
    onMessage: EventLike<(message: any, sender: { id?: string | undefined }) => void>;
    readonly lastError?: { message?: string | undefined } | undefined;
  };
}

export interface WorkerLinkOptions {
  /** The extension API; defaults to globalThis.chrome. */
  chrome?: WorkerLinkChromeLike | undefined;
  /** A worker could not be reached in LINK_TRIES tries, and anything else that went wrong;
   *  defaults to console.error. */
  onError?: ((error: unknown) => void) | undefined;
  /** Defaults to LINK_RETRY_MS. */
  retryMs?: number | undefined;
  /** Defaults to LINK_TRIES. */
  tries?: number | undefined;
}

export declare class WorkerLink {
  /** Make it once, at the top level of the page's script: it asks the worker's OverlayClient
   *  whether a recording runs, holds a port to the worker while one does, and connects again at
   *  once when the browser closes the port because it stopped the worker, which starts the next
   *  one. */
  constructor(options?: WorkerLinkOptions);
  /** Whether a worker holds the page's port and has answered on it. */
  readonly connected: boolean;
  /** Whether the worker's client last said a recording runs. */
  readonly recording: boolean;
  /** Keeps a worker running for the page's own reason (a recording stopped and not yet saved),
   *  whether or not a recording runs, until letGo(). */
  hold(): void;
  letGo(): void;
}
