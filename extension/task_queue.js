// One queue of tasks that can neither stall nor lie: each task runs after every task queued
// before it, a task that throws resolves to the value its caller named for failure (and the
// error goes to the queue's onError), and every call to the browser inside a task is bounded, so
// that a call that never settles costs its task a known time and the tasks behind it nothing
// more. The client runs every call and event through one; the sample's worker runs its steps
// through another. No chrome.* here.

// How long a call to the browser may take before it is given up. The browser answers its
// extension API in milliseconds; one that has not answered in this long is taken to never do.
export const BROWSER_CALL_LIMIT_MS = 5000;

export class BrowserCallTimeout extends Error {
  constructor(what, limitMs) {
    super(`${what} did not answer within ${limitMs} ms, and was given up`);
    this.name = "BrowserCallTimeout";
  }
}

// The outcome of call(), or a BrowserCallTimeout once limitMs has passed without one. An answer
// that comes later is dropped: nothing waits for it any more. call may throw, or return a plain
// value, as well as a promise.
export function bounded(call, what, limitMs = BROWSER_CALL_LIMIT_MS) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new BrowserCallTimeout(what, limitMs)), limitMs);
  });
  const answer = new Promise((resolve) => resolve(call()));
  return Promise.race([answer, limit]).finally(() => clearTimeout(timer));
}

export class TaskQueue {
  #tail = Promise.resolve();
  #onError;

  // onError(error): each error a task threw; it should not throw itself.
  constructor(onError) {
    this.#onError = onError;
  }

  // Resolves to what task() gives once every task queued before has ended, or to `failed` when
  // it throws or rejects.
  run(task, failed = undefined) {
    const done = this.#tail.then(task).catch((error) => {
      try {
        this.#onError(error);
      } catch {
        // An onError that throws has nobody left to tell.
      }
      return failed;
    });
    this.#tail = done;
    return done;
  }
}
