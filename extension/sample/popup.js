// The toolbar button's popup: Start and Stop, the elapsed time while recording, and what the
// overlay host last said. The worker holds the recording; this page shows the status the worker
// sends and passes the clicks on.
const $ = (id) => document.getElementById(id);
let port = null;
let status = null;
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

// The browser stops an idle worker and its ports with it; connecting again starts a new one.
function connect() {
  port = chrome.runtime.connect({ name: "popup" });
  port.onMessage.addListener(show);
  port.onDisconnect.addListener(() => setTimeout(connect, 100));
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
    port.postMessage({ type: "start", tabId: tab.id });
  } catch (error) {
    showError(`The tab to record is unknown: ${error?.message ?? error}`);
    $("start").disabled = false;
  }
}

$("start").addEventListener("click", startClicked);
$("stop").addEventListener("click", () => {
  $("stop").disabled = true;
  port.postMessage({ type: "stop" });
});
connect();
