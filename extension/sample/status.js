// The sample's status: what the worker keeps in chrome.storage.session, so that it outlives
// every worker, and what the popup shows of it, read from there.
import { HOST_STATUS_WORDS, HostStatus } from "../host_status.js";

export const STATUS_KEY = "sampleStatus";
// The popup's Stop, kept where a worker stopped before it acted on the Stop's message finds it:
// the startedAt of the recording to stop.
export const STOP_KEY = "sampleStopAsked";

// phase: "idle", "starting" (the capture is being set up), "recording" or "saving".
// tabId, startedAt, bytes: the recording's tab, its start (ms since the epoch), its size so far.
// saving: while saving, { url, name, requested, downloadId }: the recorder's blob URL, the file
//   name asked for, whether the download may have been asked for, and its id once known.
// saved: the name the last recording was saved as; error: why the last Start or save failed.
// hostCode, indicatorShown: the client's host status and the host's last word on the indicator.
// host: those in words, as the popup shows them.
export const IDLE_STATUS = Object.freeze({
  phase: "idle",
  tabId: null,
  startedAt: null,
  bytes: 0,
  saving: null,
  saved: null,
  error: null,
  hostCode: HostStatus.Idle,
  indicatorShown: false,
  host: HOST_STATUS_WORDS[HostStatus.Idle],
});

export const INDICATOR_SHOWN = "The recording indicator is shown over the browser window.";
export const INDICATOR_HIDDEN =
  "The recording indicator is hidden: it shows while the recorded tab is in front.";

// While a recording runs and the host answers, what it says of the indicator; otherwise what
// the client says of the host, so that nothing is said of an indicator after the recording.
// Once no recording runs, a host still open for its last answers is not spoken of: the worker
// that held it may have been stopped, and the host with it, with nobody left to say so.
export function hostLine({ phase, hostCode, indicatorShown }) {
  const open = hostCode === HostStatus.Answering || hostCode === HostStatus.Connecting;
  if (phase === "recording" && hostCode === HostStatus.Answering) {
    return indicatorShown ? INDICATOR_SHOWN : INDICATOR_HIDDEN;
  }
  if (phase === "idle" && open) return HOST_STATUS_WORDS[HostStatus.Idle];
  return HOST_STATUS_WORDS[hostCode] ?? HOST_STATUS_WORDS[HostStatus.Idle];
}
