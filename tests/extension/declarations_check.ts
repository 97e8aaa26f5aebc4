// Compiled with tsc --noEmit --strict against extension/*.d.ts: the example of
// docs/extension-client.md and the options an extension passes type-check, and wrong uses are
// refused.
import {
  CONFIRM_EVERY_MS, HOST_NAME, HOST_STATUS_WORDS, HostStatus, OverlayClient, Phase, isPermanent,
  type ChromeLike, type HostStatusReport, type StateReply,
} from "../../extension/overlay_client.js";
import { flagsFor, OverlaySession, STOP, type HostMessage } from "../../extension/overlay_session.js";

declare const chrome: ChromeLike;
declare const tabId: number;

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
  const following: boolean = await overlay.start(tabId);
  if (following && overlay.phase === Phase.Bound) await overlay.stop();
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
  overlay.phase = Phase.Idle;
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
}
