// The extension's side of the browser tests. The tests call these functions in the service
// worker, so every message and reply below went through the browser's own native messaging.
// The extension's client module is copied in beside these files at test time (client/).
import "./client_harness.js";
import { HOST_NAME } from "./client/overlay_client.js";

// How long an exchange waits for its replies, with room for a host under Wine on a loaded
// machine; past it the exchange ends with an error that says so.
const EXCHANGE_LIMIT_MS = 30_000;

// Connects to the host, posts every message at once, and collects replies until there is one
// for each message; then disconnects, as an extension does when it is done. Resolves early when
// the channel ends, with the browser's reason, and at the limit, with what had arrived.
globalThis.exchange = (messages) =>
  new Promise((resolve) => {
    const started = performance.now();
    const replies = [];
    let firstReplyMs = null;
    let settled = false;
    const settle = (result) => {
      if (settled) return;
      settled = true;
      clearTimeout(limit);
      resolve(result);
    };
    const port = chrome.runtime.connectNative(HOST_NAME);
    const limit = setTimeout(() => {
      port.disconnect();
      settle({
        replies, firstReplyMs, disconnectedAt: null,
        error: `only ${replies.length} of ${messages.length} replies within ${EXCHANGE_LIMIT_MS} ms`,
      });
    }, EXCHANGE_LIMIT_MS);
    port.onMessage.addListener((reply) => {
      if (firstReplyMs === null) firstReplyMs = performance.now() - started;
      replies.push(reply);
      if (replies.length === messages.length) {
        port.disconnect();
        settle({ replies, firstReplyMs, disconnectedAt: Date.now(), error: null });
      }
    });
    port.onDisconnect.addListener(() => {
      const error = chrome.runtime.lastError ? chrome.runtime.lastError.message : "";
      settle({ replies, firstReplyMs, disconnectedAt: null, error });
    });
    for (const message of messages) port.postMessage(message);
  });
