// The offscreen document that records the tab: the tab's stream, as the worker obtained it, to
// WebM with MediaRecorder, and the tab's sound played back meanwhile, since capturing a tab mutes
// it for the user. It outlives the worker, so it holds the recording, running or finished, until
// a worker says the file is saved. The worker reaches it with runtime messages addressed to
// "recorder":
//   {type: "start", streamId, tabId, startedAt} -> {ok: true} or {error}
//   {type: "stop"}    -> {url, size}: the finished recording as a blob URL of this document,
//                        kept until the worker closes the document; asked again, the same
//                        answer; or {error}
//   {type: "state"}   -> {phase: "none"}, or {phase: "recording" | "stopping" | "stopped",
//                        tabId, startedAt, bytes}, for a worker the browser started anew
// and it tells the worker, with messages addressed to "worker" that name the recording by its
// startedAt, {type: "progress", startedAt, bytes} as the recording grows, and {type: "finished",
// startedAt} when the capture ended by itself (the tab was closed, or the browser ended the
// capture).
//
// From its first recording until the worker closes it, it holds on to a worker through the
// client module's WorkerLink: the browser closes the link's port when it stops the worker, and
// the document connects again at once, which starts a new worker. Whatever the last one left
// of the recording or its save, the next one takes over from there, without waiting for an
// event of its own; and one that finds the document open with nothing left to save closes it.
import { WorkerLink } from "../worker_link.js";

const MIME_TYPE = "video/webm";
// How often the recorder hands over what it has encoded.
const SLICE_MS = 500;

const link = new WorkerLink({ onError: (error) => console.error("recorder:", error) });

// The recording: { tabId, startedAt, stream, sound, recorder, done, bytes, finished, result }:
// finished the promise of { url, size } once it is being stopped, result that once it is there.
let current = null;

function tellWorker(news) {
  chrome.runtime.sendMessage({ target: "worker", ...news }).catch(() => {
    // The worker could not take it just now; the next one asks for the state.
  });
}

const message = (error) => String(error?.message || error?.name || error);

async function start({ streamId, tabId, startedAt }) {
  if (current) return { error: "a recording is already running" };
  if (!MediaRecorder.isTypeSupported(MIME_TYPE)) return { error: "this browser cannot record WebM" };
  const source = { mandatory: { chromeMediaSource: "tab", chromeMediaSourceId: streamId } };
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: source, video: source });
  } catch (error) {
    return { error: `the tab's stream could not be opened (${message(error)})` };
  }
  const sound = new AudioContext();
  if (stream.getAudioTracks().length > 0) {
    sound.createMediaStreamSource(stream).connect(sound.destination);
  }
  const recorder = new MediaRecorder(stream, { mimeType: MIME_TYPE });
  const chunks = [];
  const done = new Promise((resolve) => {
    recorder.addEventListener("stop", () => resolve(new Blob(chunks, { type: MIME_TYPE })));
  });
  const session = {
    tabId, startedAt, stream, sound, recorder, done, bytes: 0, finished: null, result: null,
  };
  // The encoder starts some time after the first picture, and a recording stopped before it
  // has produced anything is empty.
  recorder.addEventListener("dataavailable", (event) => {
    if (event.data.size === 0) return;
    chunks.push(event.data);
    session.bytes += event.data.size;
    // Only to a running worker: the size is for the popup, not a reason to start one.
    if (current === session && !session.finished && link.connected) {
      tellWorker({ type: "progress", startedAt, bytes: session.bytes });
    }
  });
  // Finished here and now, so that it is kept whether or not a worker runs.
  const ended = () => {
    if (current !== session || session.finished) return;
    stop().then(() => tellWorker({ type: "finished", startedAt }));
  };
  for (const track of stream.getVideoTracks()) track.addEventListener("ended", ended);
  recorder.addEventListener("error", ended);
  recorder.start(SLICE_MS);
  current = session;
  // Held until the document is closed, the recording with it.
  link.hold();
  return { ok: true };
}

async function finish(session) {
  const { stream, sound, recorder, done } = session;
  if (recorder.state !== "inactive") recorder.stop();
  const blob = await done;
  for (const track of stream.getTracks()) track.stop();
  await sound.close();
  return { url: URL.createObjectURL(blob), size: blob.size };
}

// Every stop of one recording has the one answer, whichever worker asks.
function stop() {
  const session = current;
  if (!session) return Promise.resolve({ error: "no recording is running" });
  session.finished ??= finish(session).then((result) => {
    session.result = result;
    return result;
  });
  return session.finished;
}

async function state() {
  if (!current) return { phase: "none" };
  const { tabId, startedAt, bytes, finished, result } = current;
  const phase = result ? "stopped" : finished ? "stopping" : "recording";
  return { phase, tabId, startedAt, bytes };
}

// Each request with the checks its fields must pass.
const requests = {
  start: {
    valid: (r) => typeof r.streamId === "string" && Number.isInteger(r.tabId) &&
      Number.isFinite(r.startedAt),
    run: start,
  },
  stop: { valid: () => true, run: stop },
  state: { valid: () => true, run: state },
};

chrome.runtime.onMessage.addListener((request, sender, sendResponse) => {
  if (sender.id !== chrome.runtime.id || request?.target !== "recorder") return false;
  const handler = Object.hasOwn(requests, request.type) ? requests[request.type] : null;
  if (!handler || !handler.valid(request)) {
    sendResponse({ error: `not a request the recorder takes: ${JSON.stringify(request)}` });
    return false;
  }
  handler.run(request).then(sendResponse, (error) => sendResponse({ error: message(error) }));
  return true; // the answer comes later
});
