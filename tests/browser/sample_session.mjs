// The sample extension in Debian's chromium, loaded unpacked from extension/ as a developer
// loads it, driven through playwright-core: the host registered for the sample's id in the
// fresh profile, and the browser's downloads saved into a folder of the test's.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { STATUS_KEY } from "../../extension/sample/status.js";
import { launchWithExtension } from "./browser_session.mjs";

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
  // The running status of the extension's service worker as the browser reports it: the
  // worker's versions and, for each change, when it came.
  const workerStatuses = [];
  cdp.on("ServiceWorker.workerVersionUpdated", ({ versions }) => {
    for (const version of versions) {
      if (!version.scriptURL.startsWith(`chrome-extension://${id}/`)) continue;
      const last = workerStatuses.findLast((s) => s.versionId === version.versionId);
      if (last?.runningStatus === version.runningStatus) continue;
      workerStatuses.push({ versionId: version.versionId, runningStatus: version.runningStatus,
        at: Date.now() });
    }
  });
  await cdp.send("ServiceWorker.enable");
  const workerRuns = () => workerStatuses.findLast(() => true)?.runningStatus === "running";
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
    // Stops the extension's service worker, as the browser does with an idle one, and resolves
    // with the time it was reported stopped (ms since the epoch).
    async stopWorker() {
      const from = workerStatuses.length;
      await cdp.send("ServiceWorker.stopAllWorkers");
      const deadline = Date.now() + 10_000;
      for (;;) {
        const stopped = workerStatuses.slice(from).find((s) => s.runningStatus === "stopped");
        if (stopped) return stopped.at;
        if (Date.now() > deadline) {
          throw new Error(`the worker was not reported stopped: ${JSON.stringify(workerStatuses)}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    // Whether the browser reports a worker of the extension running now.
    workerRuns,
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
