// One queue of tasks that neither stalls nor lies, and the bound on each call to the browser.

/** How long a call to the browser may take before it is given up: 5000 ms. */
export declare const BROWSER_CALL_LIMIT_MS: 5000;

/** A call to the browser that did not answer within its bound; its late answer is dropped. */
export declare class BrowserCallTimeout extends Error {
  constructor(what: string, limitMs: number);
  readonly name: "BrowserCallTimeout";
}

/** What `call()` gives, or a rejection with BrowserCallTimeout once `limitMs` (default
 *  BROWSER_CALL_LIMIT_MS) has passed; an answer after that is dropped. `what` names the call in
 *  the error. */
export declare function bounded<T>(call: () => T | PromiseLike<T>, what: string,
  limitMs?: number): Promise<T>;

export declare class TaskQueue {
  /** `onError` gets each error a task threw. */
  constructor(onError: (error: unknown) => void);
  /** Runs `task` once every task queued before it has ended; resolves to its value, or to
   *  `failed` when it throws or rejects. */
  run<T, F = undefined>(task: () => T | PromiseLike<T>, failed?: F): Promise<T | F>;
}
