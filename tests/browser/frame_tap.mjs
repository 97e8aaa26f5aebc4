// Sits on the host's standard input and output, passes every byte through unchanged, and notes
// each whole frame in either direction, as one JSON line in LOG:
//   {"tap":PID,"at":MS,"event":"start","host":HOST_PID}
//   {"tap":PID,"at":MS,"dir":"in"|"out","body":JSON value, or the text when it is not JSON}
//   {"tap":PID,"at":MS,"event":"exit","code":CODE,"signal":SIGNAL}
// Usage: node frame_tap.mjs LOG COMMAND [ARGS...]; it exits with the host's exit code.
import { spawn } from "node:child_process";
import { appendFileSync } from "node:fs";

const [log, command, ...args] = process.argv.slice(2);
const note = (entry) =>
  appendFileSync(log, `${JSON.stringify({ tap: process.pid, at: Date.now(), ...entry })}\n`);

// Splits a byte stream into frame bodies: a 4-byte little-endian length, then the body.
function frameSplitter(dir) {
  let pending = Buffer.alloc(0);
  return (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= 4) {
      const length = pending.readUInt32LE(0);
      if (pending.length < 4 + length) break;
      const text = pending.subarray(4, 4 + length).toString("utf8");
      pending = pending.subarray(4 + length);
      let body = text;
      try {
        body = JSON.parse(text);
      } catch {
        // noted as text
      }
      note({ dir, body });
    }
  };
}

const host = spawn(command, args, { stdio: ["pipe", "pipe", "inherit"] });
note({ event: "start", host: host.pid });
const fromBrowser = frameSplitter("in");
const fromHost = frameSplitter("out");

process.stdin.on("data", (chunk) => {
  fromBrowser(chunk);
  host.stdin.write(chunk);
});
// The browser closing the channel reaches the host as the end of its input, as without the tap.
process.stdin.on("end", () => host.stdin.end());
// A host that has gone no longer reads; what the browser still sends is dropped, as it would be.
host.stdin.on("error", () => {});
// Nor does a browser that has closed the channel: what the host still writes is dropped too.
process.stdout.on("error", () => {});
host.stdout.on("data", (chunk) => {
  fromHost(chunk);
  process.stdout.write(chunk);
});
host.on("close", (code, signal) => {
  note({ event: "exit", code, signal });
  // Standard output is a pipe, written synchronously: nothing is lost by exiting now.
  process.exit(code ?? 1);
});
