// The Windows build under Wine as the browser's host: a throwaway copy of the build's prefix,
// whose server is started to stay, with Wine's helper processes, before the browser starts any
// host. A helper started from inside a host's launch would inherit that host's standard output
// and hold the browser's pipe open after the host has gone.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const WINE_RUN = path.join(ROOT, "cmake", "wine-run");
const WINESERVER = "/usr/lib/wine/wineserver";

function run(command, args, env) {
  const result = spawnSync(command, args, { env, stdio: "ignore" });
  if (result.error) throw result.error;
  return result.status;
}

export function prepareWinePrefix(workDir) {
  const base = process.env.WINEPREFIX || path.join(ROOT, "build", "wineprefix");
  const wineEnv = (prefix) => ({
    ...process.env,
    WINEPREFIX: prefix,
    WINEDEBUG: "-all",
    WINEDLLOVERRIDES: "mscoree,mshtml=",
  });
  if (!existsSync(path.join(base, "system.reg"))) {
    // cmake/wine-run makes a missing prefix; its registry reaches the disk once Wine stops.
    run(WINE_RUN, ["cmd", "/c", "exit"], wineEnv(base));
    run(WINESERVER, ["-w"], wineEnv(base));
  }
  const holder = mkdtempSync(path.join(workDir, "wine-"));
  const prefix = path.join(holder, "prefix");
  // cp -a keeps dosdevices/z: a link to the Unix root rather than a copy of it.
  if (run("cp", ["-a", base, prefix], process.env) !== 0) throw new Error(`cannot copy ${base}`);
  const env = wineEnv(prefix);
  run(WINESERVER, ["-p"], env);
  run(WINE_RUN, ["cmd", "/c", "exit"], env);
  return {
    env: { WINEPREFIX: prefix, WINEDEBUG: env.WINEDEBUG, WINEDLLOVERRIDES: env.WINEDLLOVERRIDES },
    close() {
      run(WINESERVER, ["-k"], env);
      run(WINESERVER, ["-w"], env);
      rmSync(holder, { recursive: true, force: true });
    },
  };
}
