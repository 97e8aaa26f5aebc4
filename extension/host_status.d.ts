// What the client can say of the overlay host, and words for it a user can read.

export declare const HostStatus: Readonly<{
  /** No port has been asked for yet. */
  Idle: "idle";
  /** A port is open and the host has not answered on it yet. */
  Connecting: "connecting";
  /** The host has answered on the open port. */
  Answering: "answering";
  /** "Specified native messaging host not found.": no host is registered under the name in
   *  this browser. Permanent: not tried again until the next start(). */
  NotInstalled: "not-installed";
  /** "Access to the specified native messaging host is forbidden.": the host is registered for
   *  other extension ids only. Permanent. */
  Forbidden: "forbidden";
  /** "Access to the native messaging host was disabled by the system administrator.": the
   *  browser's policies (NativeMessagingBlocklist) forbid the host. Permanent. */
  Blocked: "blocked";
  /** "Failed to start native messaging host.": registered, and its program did not start. */
  FailedToStart: "failed-to-start";
  /** "Native host has exited.", or any other text: the host ended while it was needed. */
  Exited: "exited";
  /** "Error when communicating with the native messaging host.": the browser could not read
   *  what the host wrote, and stopped it. */
  ProtocolError: "protocol-error";
  /** The client let the host go after a recording, or was closed: a normal end. */
  Released: "released";
}>;
export type HostStatus = (typeof HostStatus)[keyof typeof HostStatus];

export interface HostStatusReport {
  readonly code: HostStatus;
  /** With the codes of a closed port, the browser's own text (runtime.lastError.message) as
   *  it gave it ("" when it gave none); null with idle, connecting, answering and released. */
  readonly browserText: string | null;
}

/** Whether a new try cannot change the code: "not-installed", "forbidden" and "blocked". */
export declare function isPermanent(code: HostStatus): boolean;

/** The code for one of the browser's texts for a closed native port. */
export declare function statusOfBrowserText(text: string): HostStatus;

/** A plain sentence for each code, to show as it is or to replace. */
export declare const HOST_STATUS_WORDS: Readonly<Record<HostStatus, string>>;
