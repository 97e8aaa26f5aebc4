// The queue every call of the client runs through, and the bound on each browser call: nothing
// stalls it, nothing it resolves to is other than what its caller named.
import assert from "node:assert/strict";
import { test as nodeTest } from "node:test";

import {
  BROWSER_CALL_LIMIT_MS, BrowserCallTimeout, TaskQueue, bounded,
} from "../../extension/task_queue.js";
import { fakeClock, turn } from "./fake_chrome.mjs";

const test = (name, fn) => nodeTest(name, { timeout: 10_000 }, fn);

test("tasks run one after another in order; one that throws resolves to its failure value",
  async () => {
    const errors = [];
    const queue = new TaskQueue((error) => errors.push(error.message));
    const ran = [];
    const first = queue.run(async () => {
      await turn();
      ran.push("first");
      return 1;
    }, 0);
    const second = queue.run(() => {
      ran.push("second");
      throw new Error("second failed");
    }, false);
    const third = queue.run(async () => {
      ran.push("third");
      return "third";
    });
    assert.deepEqual(await Promise.all([first, second, third]), [1, false, "third"]);
    assert.deepEqual(ran, ["first", "second", "third"]);
    assert.deepEqual(errors, ["second failed"]);
  });

test("an onError that throws does not stop the queue", async () => {
  const queue = new TaskQueue(() => {
    throw new Error("onError failed");
  });
  assert.equal(await queue.run(() => Promise.reject(new Error("task failed")), "failed"), "failed");
  assert.equal(await queue.run(() => "next"), "next");
});

test("a call that never answers is given up at the bound, and the tasks behind it run",
  async (t) => {
    const clock = fakeClock(t);
    const errors = [];
    const queue = new TaskQueue((error) => errors.push(error));
    const stalled = queue.run(() => bounded(() => new Promise(() => {}), "tabs.get"), "given up");
    const behind = queue.run(() => "behind");
    await turn();
    clock.tick(BROWSER_CALL_LIMIT_MS - 1);
    await turn();
    assert.deepEqual(errors, []);
    clock.tick(1);
    assert.equal(await stalled, "given up");
    assert.equal(await behind, "behind");
    assert.ok(errors[0] instanceof BrowserCallTimeout);
    assert.match(errors[0].message, /^tabs\.get did not answer within 5000 ms/);
    assert.equal(clock.pending, 0, "a timer left behind");
  });

test("an answer after the bound is dropped; one within it clears its timer", async (t) => {
  const clock = fakeClock(t);
  let answer;
  const late = bounded(() => new Promise((resolve) => {
    answer = resolve;
  }), "storage get", 50);
  await turn();
  clock.tick(50);
  await assert.rejects(late, BrowserCallTimeout);
  answer("too late");
  await turn();
  await assert.rejects(late, BrowserCallTimeout);

  assert.equal(await bounded(() => "at once", "a plain value"), "at once");
  await assert.rejects(bounded(() => {
    throw new Error("thrown by the call");
  }, "a call that throws"), /thrown by the call/);
  assert.equal(clock.pending, 0);
});
