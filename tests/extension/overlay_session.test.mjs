// The sequence logic of the extension's client, without a browser: what the host is told for
// each thing the browser reports about the recorded tab.
import assert from "node:assert/strict";
import { test } from "node:test";

import {
  HIDE, OverlaySession, Phase, STOP, WINDOW_ID_NONE, flagsFor, updateMessage,
} from "../../extension/overlay_session.js";

const NONE = WINDOW_ID_NONE;
const W1 = 11;
const W2 = 22;
const update = (targetTabActive, targetWindowFocused) =>
  updateMessage({ targetTabActive, targetWindowFocused });
// The tab's window, whether it is active there, and the browser's last-focused window.
const view = (windowId, active, lastFocusedWindowId) => ({ windowId, active, lastFocusedWindowId });
const reply = (visible) => ({ type: "state", host: "com.quoril.novra.overlay", ok: true, visible });

test("flags from the browser's view of the tab", () => {
  const cases = [
    [view(W1, true, W1), true, true],
    [view(W1, false, W1), false, true],
    [view(W1, true, W2), true, false],
    [view(W1, true, NONE), true, false],
    // A tab between windows is in no window, even when the browser has none.
    [view(NONE, true, NONE), true, false],
    [view(NONE, false, W1), false, false],
  ];
  for (const [v, targetTabActive, targetWindowFocused] of cases) {
    assert.deepEqual(flagsFor(v), { targetTabActive, targetWindowFocused }, JSON.stringify(v));
  }
});

// Each scenario is a list of steps: [operation, argument, messages expected, phase after];
// "replied" returns nothing, and its step expects null.
const connected = () => {
  const session = new OverlaySession();
  session.connect();
  return session;
};

const scenarios = {
  "armed and bound at once in the last-focused window": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
  ],
  "armed while another tab is active; bound when the tab becomes active": [
    ["start", view(W1, false, W1), [HIDE, update(false, true)], Phase.HideSent],
    ["observe", view(W1, false, W1), [], Phase.HideSent],
    ["observe", view(W1, true, W1), [update(true, true)], Phase.ShowSent],
  ],
  "no arming until the tab's window is the last-focused one": [
    ["start", view(W1, true, W2), [], Phase.Waiting],
    ["observe", view(W1, false, W2), [], Phase.Waiting],
    ["observe", view(W1, false, W1), [HIDE, update(false, true)], Phase.HideSent],
  ],
  "one update per change, none for a repeat": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["observe", view(W1, false, W1), [update(false, true)], Phase.ShowSent],
    ["observe", view(W1, false, W1), [], Phase.ShowSent],
    ["observe", view(W1, true, W1), [update(true, true)], Phase.ShowSent],
    // Focus passing through no window to another one is one change.
    ["observe", view(W1, true, NONE), [update(true, false)], Phase.ShowSent],
    ["observe", view(W1, true, W2), [], Phase.ShowSent],
    ["observe", view(W1, true, W1), [update(true, true)], Phase.ShowSent],
  ],
  "the tab moves to another window: stopped, then armed there once it is the last-focused one": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["detach", null, [STOP], Phase.Waiting],
    ["observe", view(NONE, true, W1), [], Phase.Waiting],
    ["observe", view(W2, false, W1), [], Phase.Waiting],
    ["observe", view(W2, false, W2), [HIDE, update(false, true)], Phase.HideSent],
    ["observe", view(W2, true, W2), [update(true, true)], Phase.ShowSent],
  ],
  "a new window seen without a detach is a move too": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["observe", view(W2, true, W2), [STOP, HIDE, update(true, true)], Phase.ShowSent],
  ],
  "the tab comes back to the window it was armed in": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["detach", null, [STOP], Phase.Waiting],
    ["observe", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
  ],
  "stop tells the host only what it holds": [
    ["start", view(W1, true, W2), [], Phase.Waiting],
    ["stop", null, [], Phase.Off],
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["stop", null, [STOP], Phase.Off],
    ["stop", null, [], Phase.Off],
    ["observe", view(W1, true, W1), [], Phase.Off],
    ["detach", null, [], Phase.Off],
  ],
  "a new start stops the recording followed before": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["start", view(W2, false, W2), [STOP, HIDE, update(false, true)], Phase.HideSent],
  ],
  "a new host is armed again with the flags it has not heard": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["disconnect", null, [], Phase.Waiting],
    ["observe", view(W1, false, W1), [], Phase.Waiting],
    ["stop", null, [], Phase.Off],
    ["start", view(W1, false, W1), [], Phase.Waiting],
    ["connect", null, [HIDE, update(false, true)], Phase.HideSent],
    ["disconnect", null, [], Phase.Waiting],
    ["connect", null, [HIDE, update(false, true)], Phase.HideSent],
  ],
  "a new host while the tab's window is not the last-focused one waits for it": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["disconnect", null, [], Phase.Waiting],
    ["observe", view(W1, true, W2), [], Phase.Waiting],
    ["connect", null, [], Phase.Waiting],
    ["observe", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
  ],
  "a port opened while idle says nothing": [
    ["disconnect", null, [], Phase.Off],
    ["connect", null, [], Phase.Off],
  ],
  "confirmations repeat the flags, after a hide until a reply shows the indicator": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["replied", reply(false), null, Phase.ShowSent],
    ["replied", reply(false), null, Phase.ShowSent],
    ["confirm", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["replied", reply(false), null, Phase.ShowSent],
    ["replied", reply(true), null, Phase.ShowSent],
    ["confirm", view(W1, true, W1), [update(true, true)], Phase.ShowSent],
    // A look that finds a change says it, and that is the period's one frame.
    ["confirm", view(W1, false, W1), [update(false, true)], Phase.ShowSent],
    ["confirm", view(W1, false, W2), [update(false, false)], Phase.ShowSent],
    ["confirm", view(W1, false, W2), [update(false, false)], Phase.ShowSent],
  ],
  "no hide goes out while the tab's window is not the last-focused one": [
    ["start", view(W1, false, W1), [HIDE, update(false, true)], Phase.HideSent],
    ["confirm", view(W1, false, W2), [update(false, false)], Phase.HideSent],
    ["confirm", view(W1, false, W2), [update(false, false)], Phase.HideSent],
    ["confirm", view(W1, true, W1), [update(true, true)], Phase.ShowSent],
    ["confirm", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
  ],
  "a confirmation while lost only looks, and arms when the window is the last-focused one": [
    ["start", view(W1, true, W2), [], Phase.Waiting],
    ["confirm", view(W1, true, W2), [], Phase.Waiting],
    ["confirm", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["stop", null, [STOP], Phase.Off],
    ["confirm", view(W1, true, W1), [], Phase.Off],
  ],
  "a reply to a frame sent before the arming says nothing of it": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["replied", reply(false), null, Phase.ShowSent],
    // The tab moved before the host answered the first update.
    ["observe", view(W2, true, W2), [STOP, HIDE, update(true, true)], Phase.ShowSent],
    ["replied", reply(true), null, Phase.ShowSent],
    ["confirm", view(W2, true, W2), [HIDE, update(true, true)], Phase.ShowSent],
  ],
  "a new host counts its replies from its own first frame": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["replied", reply(false), null, Phase.ShowSent],
    ["replied", reply(true), null, Phase.ShowSent],
    ["disconnect", null, [], Phase.Waiting],
    ["confirm", view(W1, true, W1), [], Phase.Waiting],
    ["connect", null, [HIDE, update(true, true)], Phase.ShowSent],
    ["confirm", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["replied", reply(false), null, Phase.ShowSent],
    ["replied", reply(true), null, Phase.ShowSent],
    ["confirm", view(W1, true, W1), [update(true, true)], Phase.ShowSent],
  ],
  "replies that do not say the indicator shows, or that nothing asked for, change nothing": [
    ["start", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["replied", null, null, Phase.ShowSent],
    ["replied", { type: "state", visible: "true" }, null, Phase.ShowSent],
    ["confirm", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
    ["replied", { type: "other", visible: true }, null, Phase.ShowSent],
    ["replied", reply(false), null, Phase.ShowSent],
    // Every frame has been answered: one more reply answers none.
    ["replied", reply(true), null, Phase.ShowSent],
    ["confirm", view(W1, true, W1), [HIDE, update(true, true)], Phase.ShowSent],
  ],
};

for (const [name, steps] of Object.entries(scenarios)) {
  test(name, () => {
    const session = connected();
    steps.forEach(([operation, argument, expected, phase], index) => {
      const out = session[operation](argument);
      const where = `step ${index + 1}: ${operation} ${JSON.stringify(argument)}`;
      assert.deepEqual(out ?? null, expected, where);
      assert.equal(session.phase, phase, where);
    });
  });
}

test("the window armed in is the tab's window at the arming", () => {
  const session = connected();
  session.start(view(W1, true, W2));
  assert.equal(session.phase, Phase.Waiting);
  session.observe(view(W1, true, W1));
  assert.equal(session.hideWindowId, W1);
  session.detach();
  session.observe(view(W2, true, W2));
  assert.equal(session.hideWindowId, W2);
});

test("without a port nothing is said and the recording is still followed", () => {
  const session = new OverlaySession();
  assert.deepEqual(session.start(view(W1, true, W1)), []);
  assert.deepEqual(session.observe(view(W1, false, W1)), []);
  assert.deepEqual(session.detach(), []);
  assert.equal(session.phase, Phase.Waiting);
  // The tab is between windows when the port opens: the arming waits for the attach.
  assert.deepEqual(session.connect(), []);
  assert.deepEqual(session.observe(view(W2, false, W2)), [HIDE, update(false, true)]);
});
