// The toolbar button's popup: records the active tab of its window, or stops.
import type { WorkerReply, WorkerRequest } from "./messages.js";

const button = document.querySelector<HTMLButtonElement>("#toggle");

async function ask(request: WorkerRequest): Promise<WorkerReply> {
  return (await chrome.runtime.sendMessage(request)) as WorkerReply;
}

function show({ recording, error }: WorkerReply): void {
  if (!button) return;
  button.textContent = recording ? "Stop recording" : "Record this tab";
  button.title = error ?? "";
  button.disabled = false;
}

button?.addEventListener("click", async () => {
  button.disabled = true;
  const { recording } = await ask({ target: "worker", type: "state" });
  if (recording) {
    show(await ask({ target: "worker", type: "stop" }));
    return;
  }
  const [tab] = await chrome.tabs.query({ active: true, currentWindow: true });
  if (tab?.id === undefined) return;
  show(await ask({ target: "worker", type: "start", tabId: tab.id }));
});

ask({ target: "worker", type: "state" }).then(show);
