// Debian's chromium with the test extension loaded, driven through playwright-core, and the
// host registered for the extension the way the browser on Linux finds hosts: a manifest in
// <user-data-dir>/NativeMessagingHosts/, written by packaging/register_linux.py as a developer
// writes it for a browser of their own.
import { spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { extensionKey } from "./extension_key.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, "../..");

// playwright-core is installed into the build tree, not beside these files.
const { chromium } = createRequire(path.join(process.env.NOVRA_BROWSER_DEPS, "package.json"))(
  "playwright-core",
);

const CHROMIUM = process.env.NOVRA_CHROMIUM || "/usr/bin/chromium";
const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  // The new headless mode runs extensions, service workers included; no display is needed.
  "--headless=new",
];

// packaging/register_linux.py for the profile in userDataDir; returns the manifest's path.
function register(userDataDir, args) {
  const script = path.join(ROOT, "packaging", "register_linux.py");
  const result = spawnSync("python3", [script, "--user-data-dir", userDataDir, ...args],
    { encoding: "utf8", timeout: 30_000 });
  if (result.status !== 0) throw new Error(`${script} failed: ${result.stderr ?? result.error}`);
  return result.stdout.trim();
}

// The browser can report a service worker before its script has run; wait until it has.
async function scriptLoaded(worker) {
  const deadline = Date.now() + 30_000;
  while (!(await worker.evaluate(() => typeof globalThis.exchange === "function"))) {
    if (Date.now() > deadline) throw new Error("the test extension's service worker never loaded");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The browser with the unpacked extension in `extensionDir` loaded, in a fresh profile under
// workDir with its own native-messaging folder. env: what the browser passes on to the hosts it
// starts, beside its own environment; args: more command-line flags; prepareProfile(dir): writes
// the profile's settings before the browser starts. Resolves once the extension's service
// worker is there.
export async function launchWithExtension(workDir, extensionDir, env,
  { args = [], prepareProfile } = {}) {
  if (!existsSync(CHROMIUM)) {
    throw new Error(`no browser at ${CHROMIUM}: ./run test installs chromium`);
  }
  const userDataDir = mkdtempSync(path.join(workDir, "profile-"));
  prepareProfile?.(userDataDir);

  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: false, // headless through --headless=new among the flags
    // Playwright's defaults switch extensions off.
    ignoreDefaultArgs: ["--disable-extensions"],
    args: [...FLAGS, `--disable-extensions-except=${extensionDir}`,
      `--load-extension=${extensionDir}`, ...args],
    env: { ...process.env, ...env },
    timeout: 60_000,
  });
  const worker = context.serviceWorkers()[0] ??
    (await context.waitForEvent("serviceworker", { timeout: 30_000 }));
  return {
    context,
    worker,
    userDataDir,
    workerOrigin: new URL(worker.url()).host,
    // The browser reads the manifest again at every connect, so a test may point it elsewhere.
    useHost(hostPath, extensionId) {
      register(userDataDir, ["--exe", hostPath, extensionId]);
    },
    // As a browser without the host installed.
    removeHost() {
      const manifest = register(userDataDir, ["--unregister"]);
      if (existsSync(manifest)) throw new Error(`${manifest} is still there`);
    },
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// The running status of extension `id`'s service worker as the browser reports it through the
// DevTools session `cdp` (a page's): stopWorker() stops it, as the browser does with an idle
// one, and resolves with the time it was reported stopped (ms since the epoch); workerRuns()
// says whether the browser reports one running now.
export async function watchWorker(cdp, id) {
  const statuses = [];
  cdp.on("ServiceWorker.workerVersionUpdated", ({ versions }) => {
    for (const version of versions) {
      if (!version.scriptURL.startsWith(`chrome-extension://${id}/`)) continue;
      const last = statuses.findLast((s) => s.versionId === version.versionId);
      if (last?.runningStatus === version.runningStatus) continue;
      statuses.push({ versionId: version.versionId, runningStatus: version.runningStatus,
        at: Date.now() });
    }
  });
  await cdp.send("ServiceWorker.enable");
  return {
    async stopWorker() {
      const from = statuses.length;
      await cdp.send("ServiceWorker.stopAllWorkers");
      const deadline = Date.now() + 10_000;
      for (;;) {
        const stopped = statuses.slice(from).find((s) => s.runningStatus === "stopped");
        if (stopped) return stopped.at;
        if (Date.now() > deadline) {
          throw new Error(`the worker was not reported stopped: ${JSON.stringify(statuses)}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    workerRuns: () => statuses.findLast(() => true)?.runningStatus === "running",
  };
}

// The test extension, with the host registered for it. env as for launchWithExtension.
export async function openBrowser(workDir, env) {
  const { key, id } = extensionKey();
  const extension = path.join(workDir, "extension");
  cpSync(path.join(HERE, "extension"), extension, { recursive: true });
  // The client module as an extension ships it: its files as they are, no build step.
  cpSync(path.join(ROOT, "extension"), path.join(extension, "client"), { recursive: true });
  const manifestPath = path.join(extension, "manifest.json");
  const manifest = JSON.parse(readFileSync(manifestPath, "utf8"));
  writeFileSync(manifestPath, JSON.stringify({ ...manifest, key }, null, 2));

  const browser = await launchWithExtension(workDir, extension, env);
  const { worker } = browser;
  return {
    id,
    worker,
    workerOrigin: browser.workerOrigin,
    useHost(hostPath) {
      browser.useHost(hostPath, id);
    },
    // The host at hostPath registered, then its manifest rewritten as edit(manifest) says: an
    // object, or a text to write as it is.
    useManifest(hostPath, edit) {
      const manifestPath = register(browser.userDataDir, ["--exe", hostPath, id]);
      const edited = edit(JSON.parse(readFileSync(manifestPath, "utf8")));
      writeFileSync(manifestPath, typeof edited === "string" ? edited : JSON.stringify(edited));
    },
    removeHost: browser.removeHost,
    // Runs fn(arg) in the service worker.
    async evaluate(fn, arg) {
      await scriptLoaded(worker);
      return worker.evaluate(fn, arg);
    },
    async exchange(messages) {
      await scriptLoaded(worker);
      return worker.evaluate((list) => globalThis.exchange(list), messages);
    },
    async close() {
      await browser.close();
      rmSync(extension, { recursive: true, force: true });
    },
  };
}
