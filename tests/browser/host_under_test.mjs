// What the browser tests share about the host they run against and how they wait for it: the
// build's host (NOVRA_HOST_EXE), started directly or through cmake/wine-run
// (NOVRA_HOST_LAUNCHER), behind host_recorder.sh, and the log frame_tap.mjs writes of it.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

const HERE = path.dirname(fileURLToPath(import.meta.url));

export const HOST_EXE = process.env.NOVRA_HOST_EXE;
export const LAUNCHER = process.env.NOVRA_HOST_LAUNCHER || "";
export const UNDER_WINE = LAUNCHER !== "";
export const RECORDER = path.join(HERE, "host_recorder.sh");
// The first start of a host under Wine takes seconds.
export const WAIT_MS = UNDER_WINE ? 30_000 : 15_000;

// The value check() gives once it gives one, polled every 50 ms; throws, naming `what`, when
// none comes within withinMs.
export async function until(what, check, withinMs = WAIT_MS) {
  const deadline = Date.now() + withinMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Every entry frame_tap.mjs has written to `file` so far, one JSON object a line.
export function readTapLog(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
}
