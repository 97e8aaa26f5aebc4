// The toolbar button's popup: Start and Stop, the elapsed time while recording, and what the
// overlay host last said. The worker holds the recording and keeps the status in
// chrome.storage.session; this page shows it from there and passes the clicks on, so it shows
// the same whichever worker runs, or none.
import { IDLE_STATUS, STATUS_KEY, STOP_KEY } from "./status.js";

const $ = (id) => document.getElementById(id);
let status = IDLE_STATUS;
let ticker = null;

function elapsed(startedAt) {
  const seconds = Math.max(0, Math.floor((Date.now() - startedAt) / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

function size(bytes) {
  if (!bytes) return "";
  if (bytes < 1024 * 1024) return `, ${Math.ceil(bytes / 1024)} KB`;
  return `, ${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

function progress() {
  switch (status.phase) {
    case "starting": return "Starting…";
    case "recording": return `Recording ${elapsed(status.startedAt)}${size(status.bytes)}`;
    case "saving": return "Saving…";
    default: return status.saved ? `Saved ${status.saved}` : "Not recording.";
  }
}

function show(next) {
  status = next;
  $("start").hidden = status.phase === "recording" || status.phase === "saving";
  $("start").disabled = status.phase !== "idle";
  $("stop").hidden = !$("start").hidden;
  $("stop").disabled = status.phase !== "recording";
  $("recording").textContent = progress();
  $("error").hidden = !status.error;
  $("error").textContent = status.error ?? "";
  $("host").textContent = status.host;
  clearInterval(ticker);
  if (status.phase === "recording") {
    ticker = setInterval(() => {
      $("recording").textContent = progress();
    }, 250);
  }
}

function showError(text) {
  $("error").hidden = false;
  $("error").textContent = text;
}

// A message wakes a worker when none runs.
function tellWorker(request) {
  return chrome.runtime.sendMessage({ target: "worker", ...request });
}

// In the toolbar button's popup: the active tab of the popup's window. Opened as a page of its
// own (a tab, or a window of its own), this page has a tab, and records the active tab of the
// browser window last in front, which is not itself.
async function tabToRecord() {
  const own = await chrome.tabs.getCurrent();
  let windowId;
  if (own) {
    windowId = (await chrome.windows.getLastFocused({ windowTypes: ["normal"] })).id;
  } else {
    windowId = (await chrome.windows.getCurrent()).id;
  }
  const [tab] = await chrome.tabs.query({ active: true, windowId });
  return tab && tab.id !== own?.id ? tab : null;
}

async function startClicked() {
  $("start").disabled = true;
  try {
    const tab = await tabToRecord();
    if (!tab) {
      showError("There is no tab to record: open this from the toolbar button of its window.");
      $("start").disabled = false;
      return;
    }
    await tellWorker({ type: "start", tabId: tab.id });
  } catch (error) {
    showError(`The tab to record is unknown: ${error?.message ?? error}`);
    $("start").disabled = false;
  }
}

$("start").addEventListener("click", startClicked);
$("stop").addEventListener("click", async () => {
  $("stop").disabled = true;
  try {
    await chrome.storage.session.set({ [STOP_KEY]: status.startedAt });
    await tellWorker({ type: "stop" });
  } catch (error) {
    showError(`The Stop did not reach the extension: ${error?.message ?? error}`);
  }
});
chrome.storage.onChanged.addListener((changes, area) => {
  const change = area === "session" ? changes[STATUS_KEY] : undefined;
  if (change) show({ ...IDLE_STATUS, ...change.newValue });
});
chrome.storage.session.get(STATUS_KEY).then((items) => {
  show({ ...IDLE_STATUS, ...items[STATUS_KEY] });
});
