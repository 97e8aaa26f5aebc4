// What the client can say of the overlay host: one code for each state its native port can be
// in, the code for each of the browser's texts for a port it closed, and words for each code
// that a user can read. No chrome.* here.
export const HostStatus = Object.freeze({
  // No port has been asked for yet.
  Idle: "idle",
  // A port is open and the host has not answered on it yet.
  Connecting: "connecting",
  // The host has answered on the open port.
  Answering: "answering",
  // The browser found no host registered under the name ("…host not found."). Permanent.
  NotInstalled: "not-installed",
  // The host is registered, but not for this extension's id ("…is forbidden."). Permanent.
  Forbidden: "forbidden",
  // The browser's policies forbid the host ("…disabled by the system administrator."), as
  // NativeMessagingBlocklist does. Permanent.
  Blocked: "blocked",
  // The host is registered, and its program could not be started.
  FailedToStart: "failed-to-start",
  // The host ended while a recording needed it.
  Exited: "exited",
  // The host wrote something the browser could not read ("Error when communicating…").
  ProtocolError: "protocol-error",
  // The client let the host go after a recording, or was closed: a normal end, not an error.
  Released: "released",
});

// A new try cannot mend these: the client tries again only at the next start().
const PERMANENT = new Set([HostStatus.NotInstalled, HostStatus.Forbidden, HostStatus.Blocked]);

export function isPermanent(code) {
  return PERMANENT.has(code);
}

// The browser's own texts (runtime.lastError.message) for a native port it closed.
const BROWSER_TEXTS = new Map([
  ["Specified native messaging host not found.", HostStatus.NotInstalled],
  // A host name the browser does not take can name no installed host either.
  ["Invalid native messaging host name specified.", HostStatus.NotInstalled],
  ["Access to the specified native messaging host is forbidden.", HostStatus.Forbidden],
  ["Access to the native messaging host was disabled by the system administrator.",
    HostStatus.Blocked],
  ["Failed to start native messaging host.", HostStatus.FailedToStart],
  ["Native host has exited.", HostStatus.Exited],
  ["Error when communicating with the native messaging host.", HostStatus.ProtocolError],
]);

// Any other text, or none, is a port that closed under the client: the host went away.
export function statusOfBrowserText(text) {
  return BROWSER_TEXTS.get(text) ?? HostStatus.Exited;
}

// Plain words for each code, for an extension to show as they are or to replace.
export const HOST_STATUS_WORDS = Object.freeze({
  [HostStatus.Idle]: "The overlay host starts with the next recording.",
  [HostStatus.Connecting]: "The overlay host is starting.",
  [HostStatus.Answering]: "The overlay host is running.",
  [HostStatus.NotInstalled]:
    "The overlay host is not installed for this browser, so no indicator is shown.",
  [HostStatus.Forbidden]: "The overlay host is installed for another extension id, not for " +
    "this one, so no indicator is shown.",
  [HostStatus.Blocked]: "The browser's policies, set by an administrator, do not allow the " +
    "overlay host, so no indicator is shown.",
  [HostStatus.FailedToStart]:
    "The overlay host is registered, but its program could not be started.",
  [HostStatus.Exited]: "The overlay host exited; it is started again while a recording runs.",
  [HostStatus.ProtocolError]:
    "The overlay host sent something the browser could not read, and was stopped.",
  [HostStatus.Released]:
    "The overlay host stopped with the recording; it starts with the next one.",
});
