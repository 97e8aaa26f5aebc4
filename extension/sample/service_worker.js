// The sample's service worker. On the popup's Start it captures the tab the popup names, has the
// offscreen recorder (recorder.js) record it and tells the overlay host through the client
// module; on Stop, or when the recorded tab closes, it stops the recorder, saves the file with
// chrome.downloads and tells the host the recording stopped.
//
// The browser may stop this worker at any moment and start a new one at the next event. So
// every listener is registered here at the top level, the status lives in
// chrome.storage.session (status.js), the recording in the offscreen document, which outlives
// the worker and starts the next one at once while it holds a recording (its WorkerLink), and
// each step of a save is written down before it is taken: whichever worker comes next takes
// the recording or its save over from where the last one left it, and nothing is saved twice. The popup reads the status from the storage, and sends {target: "worker",
// type: "start", tabId} and {target: "worker", type: "stop"}; it also keeps the Stop in the
// storage first, for a worker stopped before it could act on the message.
import { OverlayClient, isPermanent } from "../overlay_client.js";
import { TaskQueue, bounded } from "../task_queue.js";
import { IDLE_STATUS, STATUS_KEY, STOP_KEY, hostLine } from "./status.js";

const RECORDER_URL = "sample/recorder.html";
// A worker that finds a download asked for and not there waits this long for the browser to
// make it before it asks again: the last worker may have been stopped in the middle of asking.
const DOWNLOAD_APPEARS_MS = 2000;

const message = (error) => String(error?.message ?? error);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every step below runs through one queue, behind the reading of the stored status and the
// taking over of what the last worker left; each call to the browser in a step is bounded, so
// that one that never answers fails its step and the steps behind it go on.
let status = null;
const queue = new TaskQueue((error) => console.error("sample:", error));
const act = (step) => queue.run(step);
const call = (what, request) => bounded(request, what);

async function publish(changes) {
  status = { ...status, ...changes };
  status.host = hostLine(status);
  await call("storage set", () => chrome.storage.session.set({ [STATUS_KEY]: status }));
}

// A status of no recording, with `changes`: what the client said of the host still holds.
function afresh(changes) {
  return publish({ ...IDLE_STATUS, hostCode: status.hostCode, ...changes });
}

// The client follows on by itself the tab a former worker's client followed, and arms a new
// host: the worker tells it only of recordings it starts and ends.
const overlay = new OverlayClient({
  onState: (reply) => act(() => publish({ indicatorShown: reply?.visible === true })),
  onHostStatus: ({ code }) => act(() => publish({ hostCode: code })),
  onStop: () => act(finish), // the recorded tab was closed
  onError: (error) => console.error("overlay client:", error),
});

async function toRecorder(request) {
  const reply = await call(`the recorder's ${request.type}`,
    () => chrome.runtime.sendMessage({ target: "recorder", ...request }));
  if (typeof reply !== "object" || reply === null) throw new Error("the recorder did not answer");
  if (reply.error) throw new Error(reply.error);
  return reply;
}

const recorderOpen = () => call("offscreen.hasDocument", () => chrome.offscreen.hasDocument());

// { open: false }, or the recorder's state with open: true.
async function recorderState() {
  if (!(await recorderOpen())) return { open: false, phase: "none" };
  return { open: true, ...(await toRecorder({ type: "state" })) };
}

async function openRecorder() {
  if (await recorderOpen()) return;
  await call("offscreen.createDocument", () => chrome.offscreen.createDocument({
    url: RECORDER_URL,
    reasons: ["USER_MEDIA", "BLOBS"],
    justification: "Records the tab the user asked to record, and holds the file until it is saved.",
  }));
}

// Drops the recording, saved or given up, with the document, in one step: the document holds
// on to a worker for as long as it is open with a recording, so a worker stopped before the
// close leaves the next one a document to close.
async function closeRecorder() {
  try {
    if (!(await recorderOpen())) return;
    await call("offscreen.closeDocument", () => chrome.offscreen.closeDocument());
  } catch (error) {
    console.error("closing the recorder:", error);
  }
}

async function start(tabId) {
  // A Start while a recording starts, runs or is being saved changes nothing.
  if (status.phase !== "idle") return;
  const startedAt = Date.now();
  await afresh({ phase: "starting", tabId, startedAt });
  try {
    // Allowed for the tab whose toolbar button the user clicked.
    const streamId = await call("tabCapture.getMediaStreamId",
      () => chrome.tabCapture.getMediaStreamId({ targetTabId: tabId }));
    await openRecorder();
    await toRecorder({ type: "start", streamId, tabId, startedAt });
  } catch (error) {
    await closeRecorder();
    await afresh({ error: `This tab cannot be recorded: ${message(error)}` });
    return;
  }
  await following(tabId);
}

async function following(tabId) {
  await publish({ phase: "recording" });
  // false: the tab is gone already.
  if (!(await overlay.start(tabId))) await finish();
}

async function finish() {
  if (status.phase !== "recording") return;
  await publish({ phase: "saving", saving: null });
  await overlay.stop();
  await save();
}

// recording-2024-05-31-142501.webm, the local time the recording started.
function fileName(date) {
  const two = (n) => String(n).padStart(2, "0");
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  const time = `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
  return `recording-${day}-${time}.webm`;
}

// The download of url a former worker asked for, if the browser has made it.
async function downloadOf(url, { wait }) {
  const deadline = Date.now() + (wait ? DOWNLOAD_APPEARS_MS : 0);
  for (;;) {
    const [item] = await call("downloads.search", () => chrome.downloads.search({ url }));
    if (item || Date.now() >= deadline) return item?.id ?? null;
    await sleep(100);
  }
}

// Saves the finished recording, from whichever step the stored status says was reached: the
// recorder stopped, the download asked for, the download made. Its end comes from
// downloads.onChanged, or from here when it has ended already.
async function save() {
  try {
    let { saving } = status;
    if (!saving) {
      const recording = await toRecorder({ type: "stop" });
      if (recording.size === 0) throw new Error("it ended before the tab's first picture came");
      saving = { url: recording.url, name: fileName(new Date(status.startedAt)),
        requested: false, downloadId: null };
      await publish({ saving });
    }
    if (saving.downloadId === null) {
      let id = await downloadOf(saving.url, { wait: saving.requested });
      if (id === null) {
        await publish({ saving: { ...saving, requested: true } });
        id = await call("downloads.download", () => chrome.downloads.download({
          url: saving.url, filename: saving.name, conflictAction: "uniquify",
        }));
      }
      saving = { ...saving, requested: true, downloadId: id };
      await publish({ saving });
    }
    await downloadLookedAt(saving.downloadId);
  } catch (error) {
    await saved({ error: `The recording was not saved: ${message(error)}` });
  }
}

// The download as the browser has it now: its end, if it has ended (or is gone).
async function downloadLookedAt(id) {
  const [item] = await call("downloads.search", () => chrome.downloads.search({ id }));
  if (item?.state !== "in_progress") await downloadEnded(item ?? { id });
}

async function downloadEnded(item) {
  if (status.phase !== "saving" || item.id !== status.saving?.downloadId) return;
  if (item.state === "complete") {
    await saved({ saved: item.filename.split(/[\\/]/).pop() });
  } else {
    const why = item.state ? item.error ?? "the download did not complete" : "the download was removed";
    await saved({ error: `The recording was not saved: ${why}` });
  }
}

async function saved(outcome) {
  await afresh(outcome);
  await closeRecorder();
}

// The recorder holds a finished recording: the capture ended by itself. Saved unless it is saved
// already.
async function recorderFinished(startedAt) {
  if (status.phase === "idle") return closeRecorder();
  if (startedAt !== status.startedAt) return undefined; // not the recording of this status
  if (status.phase === "recording") return finish();
  if (status.phase === "saving") return save();
  return undefined;
}

// What the last worker left: its status, and the recorder's state, which tells what became of
// the recording since.
async function takeOver() {
  const recorder = await recorderState();
  const { phase } = status;
  if (phase === "saving") {
    // The last worker may have been stopped before it told the client, which then follows the
    // recording on.
    await overlay.stop();
    return save();
  }
  if (recorder.phase === "none") {
    // A document open with nothing in it: the last worker was stopped while it opened one.
    if (recorder.open) await closeRecorder();
    if (phase === "idle") return undefined;
    // The document is gone, and the recording with it.
    await overlay.stop();
    return afresh({ error: phase === "starting" ? "The recording did not start; press Start again."
      : "The recording was lost: the browser closed its recorder." });
  }
  if (phase === "idle" && recorder.phase !== "recording") {
    // Saved or given up already; the last worker stopped before it let the recorder go.
    return closeRecorder();
  }
  const { tabId, startedAt, bytes } = recorder;
  await publish({ phase: "recording", tabId, startedAt, bytes });
  // The popup's Stop reached the last worker too late, or not at all.
  const stopAsked = (await call("storage get",
    () => chrome.storage.session.get(STOP_KEY)))[STOP_KEY] === startedAt;
  if (recorder.phase !== "recording" || stopAsked) return finish();
  // Started by the last worker, which did not live to tell the client.
  if (phase !== "recording") return following(tabId);
  return undefined;
}

act(async () => {
  const stored = (await call("storage get",
    () => chrome.storage.session.get(STATUS_KEY)))[STATUS_KEY];
  status = { ...IDLE_STATUS, ...stored };
  // The last worker's host went with it; what the browser said of the installation still holds.
  if (!isPermanent(status.hostCode)) status.hostCode = overlay.hostStatus.code;
  await takeOver();
});

chrome.runtime.onMessage.addListener((request, sender, sendResponse) => {
  if (sender.id !== chrome.runtime.id || request?.target !== "worker") return false;
  // Taken: what comes of it shows in the status.
  sendResponse({ ok: true });
  switch (request.type) {
    case "start":
      if (Number.isInteger(request.tabId)) act(() => start(request.tabId));
      break;
    case "stop":
      act(finish);
      break;
    case "finished":
      act(() => recorderFinished(request.startedAt));
      break;
    case "progress":
      if (Number.isInteger(request.bytes)) {
        act(() => (status.phase === "recording" && status.startedAt === request.startedAt
          ? publish({ bytes: request.bytes }) : undefined));
      }
      break;
    default:
      break;
  }
  return false;
});

chrome.downloads.onChanged.addListener((delta) => {
  if (!delta.state) return;
  act(() => (delta.id === status.saving?.downloadId ? downloadLookedAt(delta.id) : undefined));
});
