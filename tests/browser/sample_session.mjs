// The sample extension in Debian's chromium, loaded unpacked from extension/ as a developer
// loads it, driven through playwright-core: the host registered for the sample's id in the
// fresh profile, and the browser's downloads saved into a folder of the test's.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { STATUS_KEY } from "../../extension/sample/status.js";
import { launchWithExtension, watchWorker } from "./browser_session.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const SAMPLE = path.join(ROOT, "extension");

// The id ./run package gives the sample's package, from the key in the sample's manifest.
export function sampleId() {
  const script = path.join(ROOT, "packaging", "extension_id.py");
  const result = spawnSync("python3", [script], { encoding: "utf8", timeout: 30_000 });
  if (result.status !== 0) throw new Error(`${script} failed: ${result.stderr ?? result.error}`);
  return result.stdout.trim();
}

// env: what the browser passes on to the hosts it starts. allowCapture: whether tabCapture may
// capture a tab without the click on the toolbar button.
export async function openSample(workDir, env, { allowCapture }) {
  const id = sampleId();
  const downloads = mkdtempSync(path.join(workDir, "downloads-"));
  // Headless, nobody can click the toolbar button, and that click is what lets the extension
  // capture the tab. This flag stands in for the user's click.
  const args = allowCapture ? [`--allowlisted-extension-id=${id}`] : [];
  const browser = await launchWithExtension(workDir, SAMPLE, env, {
    args,
    prepareProfile(userDataDir) {
      mkdirSync(path.join(userDataDir, "Default"));
      writeFileSync(path.join(userDataDir, "Default", "Preferences"), JSON.stringify({
        download: { default_directory: downloads, prompt_for_download: false },
      }));
    },
  });
  const { context, worker } = browser;
  const page = context.pages()[0] ?? (await context.newPage());
  const cdp = await context.newCDPSession(page);
  const { stopWorker, workerRuns } = await watchWorker(cdp, id);
  // Playwright saves downloads under names of its own; "default" gives them back to the browser,
  // which saves each under the name the extension asked for, in the profile's download folder.
  await cdp.send("Browser.setDownloadBehavior", { behavior: "default" });
  // The browser can report the worker before the extension's API is there.
  const deadline = Date.now() + 30_000;
  while (!(await worker.evaluate(() => typeof globalThis.chrome?.windows === "object"))) {
    if (Date.now() > deadline) throw new Error("the sample's service worker never had its API");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  return {
    id,
    downloads,
    workerOrigin: browser.workerOrigin,
    useHost(hostPath) {
      browser.useHost(hostPath, id);
    },
    removeHost: browser.removeHost,
    // The popup page, in a popup window of its own, as the toolbar button shows it.
    async openPopup() {
      const url = `chrome-extension://${id}/sample/popup.html`;
      await worker.evaluate((u) => chrome.windows.create({ type: "popup", url: u }).then(() => {}), url);
      // Playwright may learn of the page before it has its address.
      const deadline = Date.now() + 30_000;
      let popup;
      while (!(popup = context.pages().find((p) => p.url() === url))) {
        if (Date.now() > deadline) throw new Error(`the browser opened no page at ${url}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await popup.waitForLoadState("load");
      return popup;
    },
    // A small browser window with one tab at url; made last, it is the one the browser reports
    // as last focused.
    async openTab(popup, url) {
      return popup.evaluate(async (u) => {
        const window = await chrome.windows.create({
          url: u, type: "normal", width: 480, height: 360,
        });
        return { tabId: window.tabs[0].id, windowId: window.id };
      }, url);
    },
    stopWorker,
    workerRuns,
    // Stops the running worker in the debugger at the first line of the sample's worker script
    // that `pattern` matches, once the breakpoint is set: resolves to { paused }, a promise that
    // resolves once the worker is paused there. The worker stays paused until it is stopped, and
    // a worker started after it knows nothing of the breakpoint.
    async pauseWorkerAt(pattern) {
      const script = readFileSync(path.join(SAMPLE, "sample", "service_worker.js"), "utf8");
      const lineNumber = script.split("\n").findIndex((line) => pattern.test(line));
      if (lineNumber < 0) throw new Error(`no line of the worker's script matches ${pattern}`);
      const { targetInfos } = await cdp.send("Target.getTargets");
      const target = targetInfos.find((info) => info.type === "service_worker" &&
        info.url.startsWith(`chrome-extension://${id}/`));
      if (!target) throw new Error("no worker runs to pause");
      // A session of its own on the worker, its messages carried through the page's session.
      const { sessionId } = await cdp.send("Target.attachToTarget",
        { targetId: target.targetId, flatten: false });
      const answers = new Map();
      let nextId = 1;
      let pausedThere;
      const paused = new Promise((resolve) => {
        pausedThere = resolve;
      });
      cdp.on("Target.receivedMessageFromTarget", ({ sessionId: from, message }) => {
        if (from !== sessionId) return;
        const { id: answered, method, error } = JSON.parse(message);
        if (method === "Debugger.paused") pausedThere();
        answers.get(answered)?.(error);
      });
      const send = (method, params = {}) => new Promise((resolve, reject) => {
        const call = nextId++;
        answers.set(call, (error) => (error ? reject(new Error(error.message)) : resolve()));
        cdp.send("Target.sendMessageToTarget",
          { sessionId, message: JSON.stringify({ id: call, method, params }) }).catch(reject);
      });
      await send("Debugger.enable");
      await send("Debugger.setBreakpointByUrl", { url: target.url, lineNumber });
      return { paused };
    },
    // Whether the recorder's offscreen document is open.
    async recorderOpen() {
      const { targetInfos } = await cdp.send("Target.getTargets");
      return targetInfos.some((info) => info.url === `chrome-extension://${id}/sample/recorder.html`);
    },
    // The status as the sample keeps it in the session storage.
    async storedStatus(popup) {
      return popup.evaluate(async (key) => (await chrome.storage.session.get(key))[key],
        STATUS_KEY);
    },
    async close() {
      await browser.close();
      rmSync(downloads, { recursive: true, force: true });
    },
  };
}
