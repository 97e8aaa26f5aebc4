// The service worker: starts and stops the recording of a tab, and tells the overlay client.
import { HOST_STATUS_WORDS, OverlayClient, isPermanent } from "novra-overlay-client";

import { isWorkerRequest, type RecorderRequest, type WorkerReply, type WorkerRequest } from "./messages.js";

// Made at the top level, so that its listeners are there whenever the browser starts this
// worker: after a stop it follows on the recording the last worker followed, and the
// recorder's WorkerLink starts this worker at once.
const overlay = new OverlayClient({
  onHostStatus: ({ code }) => {
    if (isPermanent(code)) console.warn(HOST_STATUS_WORDS[code]);
  },
  // The recorded tab was closed.
  onStop: () => void stopRecording(),
});

chrome.runtime.onMessage.addListener((message: unknown, sender, sendResponse) => {
  if (sender.id !== chrome.runtime.id || !isWorkerRequest(message)) return false;
  answer(message).then(sendResponse, (error: unknown) =>
    sendResponse({ recording: false, error: String(error) } satisfies WorkerReply));
  return true; // the answer comes later
});

async function answer(request: WorkerRequest): Promise<WorkerReply> {
  switch (request.type) {
    case "start":
      return startRecording(request.tabId);
    case "stop":
      return stopRecording();
    case "state":
      // The client knows once it has read what the last worker left.
      await overlay.settled();
      return { recording: overlay.tabId !== null };
  }
}

async function startRecording(tabId: number): Promise<WorkerReply> {
  await overlay.settled();
  if (overlay.tabId !== null) return { recording: true };
  // Allowed for the tab whose toolbar button the user clicked.
  const streamId = await chrome.tabCapture.getMediaStreamId({ targetTabId: tabId });
  if (!(await chrome.offscreen.hasDocument())) {
    await chrome.offscreen.createDocument({
      url: "recorder.html",
      reasons: [chrome.offscreen.Reason.USER_MEDIA],
      justification: "Records the tab the user asked to record.",
    });
  }
  const request: RecorderRequest = { target: "recorder", type: "start", streamId };
  const reply: unknown = await chrome.runtime.sendMessage(request);
  if (typeof reply !== "object" || reply === null || "error" in reply) {
    await stopRecording();
    return { recording: false, error: `the recorder did not start: ${JSON.stringify(reply)}` };
  }
  // false: the tab is gone already.
  if (!(await overlay.start(tabId))) return stopRecording();
  return { recording: true };
}

async function stopRecording(): Promise<WorkerReply> {
  await overlay.stop(); // the host is let go two seconds later
  // The recording goes with the document: an extension of its own saves it first.
  if (await chrome.offscreen.hasDocument()) await chrome.offscreen.closeDocument();
  return { recording: false };
}
