// The offscreen document: records the tab while the recording runs, and holds on to the worker
// meanwhile, so that a worker the browser stops comes back at once and the indicator with it.
import { WorkerLink } from "novra-overlay-client/worker_link";

import type { RecorderRequest } from "./messages.js";

new WorkerLink({ onError: (error) => console.error("worker link:", error) });

let recorder: MediaRecorder | null = null;
// What has been encoded so far: the extension's to save; this example drops it with the
// document.
const chunks: Blob[] = [];

chrome.runtime.onMessage.addListener((message: unknown, sender, sendResponse) => {
  const request = message as Partial<RecorderRequest> | null;
  if (sender.id !== chrome.runtime.id || request?.target !== "recorder") return false;
  if (request.type !== "start" || typeof request.streamId !== "string") {
    sendResponse({ error: "not a request the recorder takes" });
    return false;
  }
  start(request.streamId).then(() => sendResponse({ ok: true }),
    (error: unknown) => sendResponse({ error: String(error) }));
  return true; // the answer comes later
});

async function start(streamId: string): Promise<void> {
  if (recorder) return;
  // The tab's stream, as the worker obtained it: a constraint of the browser's own.
  const video = { mandatory: { chromeMediaSource: "tab", chromeMediaSourceId: streamId } };
  const stream = await navigator.mediaDevices.getUserMedia({ video } as MediaStreamConstraints);
  recorder = new MediaRecorder(stream, { mimeType: "video/webm" });
  recorder.addEventListener("dataavailable", (event) => chunks.push(event.data));
  recorder.start(1000);
}
