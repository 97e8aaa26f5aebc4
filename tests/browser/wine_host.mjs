// The Windows build under Wine as the browser's host: a throwaway copy of the build's prefix,
// whose server is started to stay, with Wine's helper processes, before the browser starts any
// host (cmake/wine-server). A helper started from inside a host's launch would inherit that
// host's standard output and hold the browser's pipe open after the host has gone.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const WINE_RUN = path.join(ROOT, "cmake", "wine-run");
const WINE_SERVER = path.join(ROOT, "cmake", "wine-server");

// Errors reach the test's log; no output stream is handed on to what Wine leaves running.
function run(command, args, env) {
  const result = spawnSync(command, args, { env, stdio: ["ignore", "ignore", "inherit"] });
  if (result.error) throw result.error;
  return result.status;
}

export function prepareWinePrefix(workDir) {
  // cmake/wine-env.sh's default: the build's own prefix for the Wine NOVRA_WINE names.
  const wine = process.env.NOVRA_WINE || "wine8";
  const base =
    process.env.WINEPREFIX ||
    path.join(ROOT, "build", wine === "wine8" ? "wineprefix" : `wineprefix-${wine}`);
  const wineEnv = (prefix) => ({
    ...process.env,
    WINEPREFIX: prefix,
    WINEDEBUG: "-all",
    WINEDLLOVERRIDES: "mscoree,mshtml=",
  });
  // cmake/wine-run alone makes a missing prefix, and leaves no server running in it.
  if (run(WINE_RUN, [], wineEnv(base)) !== 0) throw new Error(`no Wine prefix at ${base}`);
  const holder = mkdtempSync(path.join(workDir, "wine-"));
  const prefix = path.join(holder, "prefix");
  // cp -a keeps dosdevices/z: a link to the Unix root rather than a copy of it.
  if (run("cp", ["-a", base, prefix], process.env) !== 0) throw new Error(`cannot copy ${base}`);
  const env = wineEnv(prefix);
  if (run(WINE_SERVER, ["start"], env) !== 0) throw new Error(`Wine did not start in ${prefix}`);
  return {
    env: { WINEPREFIX: prefix, WINEDEBUG: env.WINEDEBUG, WINEDLLOVERRIDES: env.WINEDLLOVERRIDES },
    close() {
      run(WINE_SERVER, ["stop"], env);
      rmSync(holder, { recursive: true, force: true });
    },
  };
}
