// The offscreen document that records the tab: the tab's stream, as the worker obtained it, to
// WebM with MediaRecorder, and the tab's sound played back meanwhile, since capturing a tab mutes
// it for the user. The worker reaches it with runtime messages addressed to "recorder":
//   {type: "start", streamId, tabId, startedAt} -> {ok: true} or {error}
//   {type: "stop"}  -> {url, size}: the recording as a blob URL of this document, valid until
//                      the worker closes the document; or {error}
//   {type: "state"} -> {recording: false} or {recording: true, tabId, startedAt, bytes}, for a
//                      worker that was stopped by the browser and started again
// and it tells the worker, with messages addressed to "worker", {type: "progress", bytes} as the
// recording grows, and {type: "ended"} when the capture ends by itself: the tab was closed, or
// the browser ended the capture.
const MIME_TYPE = "video/webm";
// How often the recorder hands over what it has encoded.
const SLICE_MS = 500;

// The running recording: { tabId, startedAt, stream, sound, recorder, done, bytes }.
let current = null;

function tellWorker(news) {
  chrome.runtime.sendMessage({ target: "worker", ...news }).catch(() => {
    // No worker listens just now; the next one asks for the state.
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
  const session = { tabId, startedAt, stream, sound, recorder, done, bytes: 0 };
  // The encoder starts some time after the first picture, and a recording stopped before it
  // has produced anything is empty.
  recorder.addEventListener("dataavailable", (event) => {
    if (event.data.size === 0) return;
    chunks.push(event.data);
    session.bytes += event.data.size;
    if (current === session) tellWorker({ type: "progress", bytes: session.bytes });
  });
  const ended = () => {
    if (current === session) tellWorker({ type: "ended" });
  };
  for (const track of stream.getVideoTracks()) track.addEventListener("ended", ended);
  recorder.addEventListener("error", ended);
  recorder.start(SLICE_MS);
  current = session;
  return { ok: true };
}

async function stop() {
  if (!current) return { error: "no recording is running" };
  const { stream, sound, recorder, done } = current;
  current = null;
  if (recorder.state !== "inactive") recorder.stop();
  const blob = await done;
  for (const track of stream.getTracks()) track.stop();
  await sound.close();
  return { url: URL.createObjectURL(blob), size: blob.size };
}

function state() {
  if (!current) return { recording: false };
  const { tabId, startedAt, bytes } = current;
  return { recording: true, tabId, startedAt, bytes };
}

// Each request with the checks its fields must pass.
const requests = {
  start: {
    valid: (r) => typeof r.streamId === "string" && Number.isInteger(r.tabId) &&
      Number.isFinite(r.startedAt),
    run: start,
  },
  stop: { valid: () => true, run: stop },
  state: { valid: () => true, run: async () => state() },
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
