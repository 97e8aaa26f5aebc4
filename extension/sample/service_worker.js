// The sample's service worker. On the popup's Start it captures the tab the popup names, has the
// offscreen recorder (recorder.js) record it and tells the overlay host through the client
// module; on Stop, or when the recorded tab closes, it stops the recorder, saves the file with
// chrome.downloads and tells the host the recording stopped.
//
// Popups connect a port named "popup", send {type: "start", tabId} and {type: "stop"}, and get
// the status below each time it changes.
import { OverlayClient } from "../overlay_client.js";
import { describeDisconnect, describeReply } from "./host_words.js";

const RECORDER_URL = "sample/recorder.html";
// How long the port stays open after a recording: the host's answers to the last messages come
// well within it, and a Start meanwhile finds the host running. Then the host is let go: it
// hides the indicator and exits.
const RELEASE_HOST_MS = 2000;

// phase: "idle", "starting" (the capture is being set up), "recording" or "saving".
// bytes: how much the recording holds so far. host: what the host last said, in words.
// error: why the last Start or save failed. saved: the name the last recording was saved as.
const status = {
  phase: "idle",
  tabId: null,
  startedAt: null,
  bytes: 0,
  host: "The overlay host is started with the first recording.",
  error: null,
  saved: null,
};
const popups = new Set();
let releaseTimer = null;

function publish(changes) {
  Object.assign(status, changes);
  for (const port of popups) {
    try {
      port.postMessage(status);
    } catch {
      popups.delete(port); // that popup has closed
    }
  }
}

const overlay = new OverlayClient({
  onState: (reply) => publish({ host: describeReply(reply) }),
  onDisconnect: (error) => publish({ host: describeDisconnect(error) }),
  onStop: () => finish(), // the recorded tab was closed
  onError: (error) => console.error("overlay client:", error),
});

const message = (error) => String(error?.message ?? error);

async function toRecorder(request) {
  const reply = await chrome.runtime.sendMessage({ target: "recorder", ...request });
  if (typeof reply !== "object" || reply === null) throw new Error("the recorder did not answer");
  if (reply.error) throw new Error(reply.error);
  return reply;
}

async function openRecorder() {
  if (await chrome.offscreen.hasDocument()) return;
  await chrome.offscreen.createDocument({
    url: RECORDER_URL,
    reasons: ["USER_MEDIA"],
    justification: "Records the tab the user asked to record.",
  });
}

async function closeRecorder() {
  try {
    if (await chrome.offscreen.hasDocument()) await chrome.offscreen.closeDocument();
  } catch (error) {
    console.error("closing the recorder:", error);
  }
}

async function start(tabId) {
  // A Start while a recording starts or runs changes nothing.
  if (status.phase !== "idle") return;
  publish({ phase: "starting", tabId, bytes: 0, error: null, saved: null });
  clearTimeout(releaseTimer);
  const startedAt = Date.now();
  try {
    // Allowed for the tab whose toolbar button the user clicked.
    const streamId = await chrome.tabCapture.getMediaStreamId({ targetTabId: tabId });
    await openRecorder();
    await toRecorder({ type: "start", streamId, tabId, startedAt });
  } catch (error) {
    await closeRecorder();
    publish({ phase: "idle", tabId: null, error: `This tab cannot be recorded: ${message(error)}` });
    return;
  }
  publish({ phase: "recording", startedAt });
  // false: the tab is gone already.
  if (!(await overlay.start(tabId))) await finish();
}

// recording-2024-05-31-142501.webm, the local time the recording started.
function fileName(date) {
  const two = (n) => String(n).padStart(2, "0");
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  const time = `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
  return `recording-${day}-${time}.webm`;
}

// Resolves with the download's item once it has completed or failed.
function downloadEnd(id) {
  return new Promise((resolve) => {
    const look = async () => {
      const [item] = await chrome.downloads.search({ id });
      if (item?.state === "in_progress") return;
      chrome.downloads.onChanged.removeListener(changed);
      resolve(item ?? { state: "interrupted", error: "the download was removed" });
    };
    const changed = (delta) => {
      if (delta.id === id && delta.state) look();
    };
    chrome.downloads.onChanged.addListener(changed);
    look(); // it may have ended before the listener was added
  });
}

async function save(url, name) {
  const id = await chrome.downloads.download({ url, filename: name, conflictAction: "uniquify" });
  const item = await downloadEnd(id);
  if (item.state !== "complete") throw new Error(item.error ?? "the download did not complete");
  return item.filename.split(/[\\/]/).pop();
}

async function finish() {
  if (status.phase !== "recording") return;
  publish({ phase: "saving" });
  await overlay.stop();
  let outcome;
  try {
    const recording = await toRecorder({ type: "stop" });
    if (recording.size === 0) throw new Error("it ended before the tab's first picture came");
    outcome = { saved: await save(recording.url, fileName(new Date(status.startedAt))) };
  } catch (error) {
    outcome = { error: `The recording was not saved: ${message(error)}` };
  }
  // Closing the document frees the recording; the download holds its own copy by now.
  await closeRecorder();
  publish({ phase: "idle", tabId: null, startedAt: null, ...outcome });
  clearTimeout(releaseTimer);
  releaseTimer = setTimeout(() => {
    if (status.phase === "idle") overlay.close();
  }, RELEASE_HOST_MS);
}

// The browser stops an idle worker, and the recorder outlives it: a new worker takes the running
// recording over from the recorder, and arms the host again.
async function restore() {
  try {
    if (!(await chrome.offscreen.hasDocument())) return;
    const state = await toRecorder({ type: "state" });
    if (!state.recording) {
      await closeRecorder();
      return;
    }
    const { tabId, startedAt, bytes } = state;
    publish({ phase: "recording", tabId, startedAt, bytes });
    if (!(await overlay.start(state.tabId))) await finish();
  } catch (error) {
    console.error("taking over the recording:", error);
  }
}
const restored = restore();

chrome.runtime.onConnect.addListener((port) => {
  if (port.name !== "popup" || port.sender?.id !== chrome.runtime.id) return;
  popups.add(port);
  port.onDisconnect.addListener(() => popups.delete(port));
  port.onMessage.addListener(async (request) => {
    await restored;
    if (request?.type === "start" && Number.isInteger(request.tabId)) start(request.tabId);
    else if (request?.type === "stop") finish();
  });
  restored.then(() => publish({}));
});

chrome.runtime.onMessage.addListener((request, sender) => {
  if (sender.id !== chrome.runtime.id || request?.target !== "worker") return false;
  if (request.type === "ended") restored.then(finish);
  if (request.type === "progress" && Number.isInteger(request.bytes)) {
    restored.then(() => {
      if (status.phase === "recording") publish({ bytes: request.bytes });
    });
  }
  return false;
});
