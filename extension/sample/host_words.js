// What the overlay host's replies and the browser's reasons for a closed channel mean, in the
// words the popup shows a user.

export function describeReply(reply) {
  if (reply?.ok === false) return "The overlay host did not understand the last message.";
  if (reply?.visible === true) return "The recording indicator is shown over the browser window.";
  return "The recording indicator is hidden: it shows while the recorded tab is in front.";
}

// The browser's own texts (runtime.lastError.message) for a native port that closed.
const REASONS = new Map([
  ["Specified native messaging host not found.",
    "The overlay host is not installed for this browser, so no indicator is shown."],
  ["Access to the specified native messaging host is forbidden.",
    "The overlay host is installed for another extension id, not for this one."],
  ["Native host has exited.",
    "The overlay host exited; it is started again while a recording runs."],
  ["Failed to start native messaging host.",
    "The overlay host is registered, but its program could not be started."],
  ["Error when communicating with the native messaging host.",
    "The overlay host sent something the browser could not read, and was stopped."],
]);

export function describeDisconnect(text) {
  return REASONS.get(text) ??
    `The overlay host cannot be reached (${text || "the browser gave no reason"}).`;
}
