// Compiled with tsc --noEmit against extension/*.d.ts and @types/chrome, under strict,
// exactOptionalPropertyTypes and noUncheckedIndexedAccess as strict projects set them: the
// example of docs/extension-client.md, the browser's own chrome object and the options an
// extension passes type-check, and wrong uses are refused.
import {
  BROWSER_CALL_LIMIT_MS, BrowserCallTimeout, CONFIRM_EVERY_MS, HOST_NAME, HOST_STATUS_WORDS,
  HostStatus, OverlayClient, Phase, VERSION, isPermanent,
  type ChromeLike, type HostStatusReport, type StateReply,
} from "../../extension/overlay_client.js";
import { flagsFor, OverlaySession, STOP, type HostMessage } from "../../extension/overlay_session.js";
import { TaskQueue, bounded } from "../../extension/task_queue.js";
import { LINK_PORT_NAME, WorkerLink } from "../../extension/worker_link.js";

declare const tabId: number;

// The browser's own objects, as a worker and an offscreen document have them.
const fromTheBrowser = new OverlayClient({ chrome });
const link = new WorkerLink({ chrome, onError: undefined });
const likeTheBrowser: ChromeLike = chrome;
// An option left undefined, as a project passes one it may not have.
declare const maybeHandler: ((error: unknown) => void) | undefined;
new OverlayClient({ chrome: likeTheBrowser, onError: maybeHandler, storage: undefined });

const shown: boolean[] = [];
const overlay = new OverlayClient({
  chrome,
  onState: (reply: StateReply) => shown.push(reply.visible),
  onHostStatus: ({ code, browserText }: HostStatusReport) => {
    if (isPermanent(code)) console.warn(HOST_STATUS_WORDS[code], browserText ?? "");
  },
  onStop: ({ tabId: closed, reason }) => console.info(closed, reason === "tabClosed"),
  onError: (error: unknown) => console.error(error),
  confirmEveryMs: CONFIRM_EVERY_MS / 2,
  releaseAfterMs: null,
  storage: chrome.storage?.session ?? null,
});

export async function example(): Promise<void> {
  const version: string = VERSION;
  const limit: 5000 = BROWSER_CALL_LIMIT_MS;
  link.hold();
  if (link.connected && link.recording) link.letGo();
  const queue = new TaskQueue((error) => {
    if (error instanceof BrowserCallTimeout) console.warn(error.message);
  });
  const done: boolean = await queue.run(() => bounded(() => chrome.tabs.get(tabId), "tabs.get")
    .then((tab) => tab.active), false);
  console.log(version, limit, done, LINK_PORT_NAME, await fromTheBrowser.start(tabId));

  const following: boolean = await overlay.start(tabId);
  if (following && overlay.phase === Phase.ShowSent) await overlay.stop();
  const stopped: void = await overlay.stop();
  console.log(stopped, overlay.phase === "off");
  await overlay.settled();
  await overlay.close();
  const name: "com.quoril.novra.overlay" = HOST_NAME;
  const current: number | null = overlay.tabId;
  const missing: boolean = overlay.hostStatus.code === HostStatus.NotInstalled;
  console.log(name, current, overlay.connected, missing);

  const session = new OverlaySession();
  const view = { windowId: 1, active: true, lastFocusedWindowId: 1 };
  const out: HostMessage[] = session.connect().concat(session.start(view), session.confirm(view));
  session.replied({ type: "state", visible: true });
  console.log(out, STOP.recording, flagsFor({ windowId: 1, active: false, lastFocusedWindowId: -1 }).targetWindowFocused);

  // @ts-expect-error a tab id is a number
  await overlay.start("1");
  // @ts-expect-error the phase is read-only
  overlay.phase = Phase.Off;
  // @ts-expect-error the status is the client's to change
  overlay.hostStatus = { code: HostStatus.Answering, browserText: null };
  // @ts-expect-error no such code
  console.log(overlay.hostStatus.code === "missing");
  // @ts-expect-error the view names the window last focused, not one that has the focus
  flagsFor({ windowId: 1, active: true, focusedWindowId: 1 });
  // @ts-expect-error the period is a number of milliseconds
  new OverlayClient({ confirmEveryMs: "400" });
  // @ts-expect-error the grace is milliseconds or null, not a flag
  new OverlayClient({ releaseAfterMs: false });
  // @ts-expect-error the browser's reasons come with the status now
  new OverlayClient({ onDisconnect: (error: string) => console.warn(error) });
  // @ts-expect-error replies carry no such member
  new OverlayClient({ onState: (reply) => reply.shown });
  // @ts-expect-error the phases say what the client sent, not the host's binding
  console.log(overlay.phase === "bound");
  // @ts-expect-error the bound is a number of milliseconds
  new OverlayClient({ browserCallLimitMs: "5s" });
  // @ts-expect-error a page's link keeps no recording of its own
  link.start(tabId);
}
