#!/usr/bin/env python3
"""Whole-host tests of the Windows build under Wine.

The host exe runs as Chrome runs it: pipes on its standard input and output, the caller's origin
and a parent window on its command line, one framed message at a time. chrome.exe plays the
browser window, other-window.exe any other program, and overlay-probe.exe reads the indicator,
the foreground window and the registry back. Started by this script through ordinary pipes, the
host cannot tell who started it and goes by the program's image name; msedge.exe and player.exe
start a host of their own, over a browser's named pipes or over anonymous ones
(LaunchingBrowserTest). Needs an X display of at least 1280x800 at 24 bits (./run test provides
one).

    whole_host_test.py --exe novra-overlay.exe --programs-dir DIR [unittest arguments]
"""

from __future__ import annotations

import argparse
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs"))

import wine_desktop as wd  # noqa: E402
from wine_desktop import HIDE, SHOW_ALL, Rect, state_reply, update  # noqa: E402

BROWSER_RECT = Rect(100, 50, 900, 650)
OTHER_RECT = Rect(250, 150, 1050, 700)
# Pins: the indicator's figures at 96 DPI, which these tests cannot read from the C++ headers, so
# a change there is made here too (src/overlay/rules/indicator_geometry.h): its size
# (kIndicatorWidth96, kIndicatorHeight96), the margin it keeps inside a browser window and a work
# area (kEdgeMargin), and its default place's distances from the browser's right edge and top
# (kDefaultRightInset, kDefaultTopInset).
INDICATOR_WIDTH, INDICATOR_HEIGHT = 118, 44
EDGE_MARGIN, DEFAULT_RIGHT_INSET, DEFAULT_TOP_INSET = 8, 24, 88
# At 96 DPI over BROWSER_RECT, with no remembered position. Pinned: kDefaultRightInset and
# kIndicatorWidth96 in from the right edge, kDefaultTopInset down from the top.
DEFAULT_PLACE = Rect(758, 138, 876, 182)
# The host looks at the desktop every 150 ms; Wine's message delivery is slower than Windows',
# and a loaded two-core machine slower still, so "a few periods" is given two seconds.
WITHIN_A_FEW_PERIODS = 2.0
# Long enough for four looks of the timer, each of which could wrongly change the indicator.
FOUR_PERIODS = 0.6
# A working host replies within milliseconds; one stopped by a fault (under Wine, in its
# debugger) never does. This bounds what a stopped host costs the run.
REPLY_AFTER_FAULT = 5.0
# The prefix's scale, as the test's registration gives it (Wine's default without one).
PREFIX_DPI = int(os.environ.get("NOVRA_WINE_DPI", "96"))
DPI_AWARENESS_PER_MONITOR_AWARE = 2

SHOWN = state_reply(ok=True, visible=True)
NOT_SHOWN = state_reply(ok=True, visible=False)
NOT_UNDERSTOOD = state_reply(ok=False, visible=False)

OPTIONS: argparse.Namespace
desktop: wd.Desktop
probe: wd.Probe


def setUpModule():
    global desktop, probe
    desktop = wd.Desktop(OPTIONS.exe, OPTIONS.programs_dir)
    probe = desktop.probe()
    probe.state()
    shot = desktop.screenshot()
    if shot.width < 1100 or shot.height < 720:
        desktop.close()
        raise wd.DesktopError(
            f"the X display is {shot.width}x{shot.height}; the tests place windows up to "
            "1050x700: run under xvfb-run -s '-screen 0 1280x800x24'"
        )


def tearDownModule():
    desktop.close()


def bounds(points) -> tuple[int, int, int, int]:
    """The smallest box (first x, first y, last x, last y) around the points."""
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return min(xs), min(ys), max(xs), max(ys)


def placed_at(x: int, y: int) -> Rect:
    return Rect(x, y, x + INDICATOR_WIDTH, y + INDICATOR_HEIGHT)


class HostCase(unittest.TestCase):
    """No remembered position, the browser window in front, and a host that has read nothing."""

    def setUp(self):
        probe.forget_position()
        self.browser = self.started(desktop.browser(BROWSER_RECT))
        self.host = self.start_host()

    def started(self, program):
        self.addCleanup(program.end)
        return program

    def start_host(self) -> wd.Host:
        return self.started(desktop.host())

    def restart_host(self) -> wd.Host:
        self.end_host()
        self.host = self.start_host()
        return self.host

    def end_host(self):
        self.host.close_input()
        self.assertEqual(self.host.wait_exit(5.0), 0, "the host did not end cleanly")

    def exchange(self, body: bytes, expected: bytes):
        self.assertEqual(self.host.exchange(body), expected, f"reply to {body!r}")

    def show(self):
        """Arms the indicator with the browser in front and shows it."""
        self.exchange(HIDE, NOT_SHOWN)
        self.exchange(SHOW_ALL, SHOWN)

    def assert_shown_at(self, rect: Rect):
        state = probe.indicator()
        self.assertTrue(state["visible"], state)
        self.assertEqual(Rect.of(state["rect"]), rect, state)

    def assert_hidden(self):
        state = probe.indicator()
        self.assertFalse(state["visible"], state)

    def assert_browser_in_front(self, browser=None):
        foreground = probe.foreground()
        self.assertEqual(foreground["hwnd"], (browser or self.browser).hwnd, foreground)


class ShowingTest(HostCase):
    def test_update_after_hide_shows_the_indicator_topmost_without_taking_the_front(self):
        self.exchange(HIDE, NOT_SHOWN)
        self.exchange(SHOW_ALL, SHOWN)

        state = probe.indicator()
        self.assertTrue(state["visible"], state)
        self.assertEqual(Rect.of(state["rect"]), DEFAULT_PLACE)
        self.assertEqual(state["title"], wd.INDICATOR_TITLE)
        for style in ("topmost", "noactivate", "toolwindow", "layered"):
            self.assertTrue(state[style], f"{style} missing: {state}")
        self.assertEqual(state["foreground"]["hwnd"], self.browser.hwnd, state)
        self.assertEqual(state["foreground"]["image"], "chrome.exe")

    def test_the_screen_shows_the_indicator_over_the_browser(self):
        self.show()
        left, top = DEFAULT_PLACE.left, DEFAULT_PLACE.top
        # The first paint reaches the display a moment after the window is shown.
        shot = desktop.screenshot_when(
            "the indicator's dot on the screen",
            lambda s: s.pixel(left + 22, top + 22) == wd.INDICATOR_DOT, 5.0)

        def at(x, y):
            return shot.pixel(left + x, top + y)

        inside = [(x, y) for x in range(INDICATOR_WIDTH) for y in range(INDICATOR_HEIGHT)]

        # Points by what must be drawn there, in the indicator's own coordinates (pinned, like
        # those below: for its 118 by 44 pixels, kIndicatorWidth96 by kIndicatorHeight96).
        expected = {
            "background": (wd.INDICATOR_BACKGROUND, [(30, 4), (30, 40), (90, 4), (90, 40),
                                                     (40, 22), (1, 22), (116, 22), (100, 22)]),
            "browser": (wd.BROWSER_FILL, [(-6, 22), (INDICATOR_WIDTH + 6, 22), (59, -6),
                                          (59, INDICATOR_HEIGHT + 6)]),
        }
        for what, (colour, points) in expected.items():
            for x, y in points:
                with self.subTest(what=what, x=x, y=y):
                    self.assertColour(at(x, y), colour)

        # Both ends are half circles: the corners of the rectangle are not part of the pill.
        for x, y in [(1, 1), (116, 1), (1, 42), (116, 42)]:
            with self.subTest(corner=(x, y)):
                self.assertNotEqual(at(x, y), wd.INDICATOR_BACKGROUND)

        # The dot: a 14-pixel circle whose box starts at (15, 15).
        dot = [(x, y) for x, y in inside if at(x, y) == wd.INDICATOR_DOT]
        self.assertEqual(bounds(dot), (15, 15, 28, 28))
        self.assertIn((21, 21), dot)
        self.assertNotIn((15, 15), dot, "the dot is a square, not a circle")

        # The label: white text, left-aligned in its box (x 46 to 106: pinned, 2 right of the dot's
        # square to 12 short of kIndicatorWidth96) and centred from top to bottom. Its exact shape
        # depends on the font that stands in for the one asked for.
        white = [(x, y) for x, y in inside if at(x, y) == wd.INDICATOR_LABEL]
        self.assertGreaterEqual(len(white), 20, "no label drawn")
        first_x, first_y, last_x, last_y = bounds(white)
        self.assertGreaterEqual(first_x, 46, "white left of the label box")
        self.assertLessEqual(first_x, 52, "the label does not start at the left of its box")
        self.assertLess(last_x, 106, "white right of the label box")
        self.assertLessEqual(abs((first_y + last_y) / 2 - INDICATOR_HEIGHT / 2), 3,
                             f"the label is not centred from top to bottom: rows {first_y}-{last_y}")

    def test_a_shown_indicator_stays_put_when_the_browser_moves_and_is_placed_anew_next_time(self):
        self.show()

        self.browser.move(Rect(200, 100, 1000, 700))
        self.assertEqual(self.browser.rect, Rect(200, 100, 1000, 700))
        probe.stays_shown_at(DEFAULT_PLACE, FOUR_PERIODS, "after the browser moved")

        self.exchange(HIDE, NOT_SHOWN)
        self.exchange(SHOW_ALL, SHOWN)
        self.assert_shown_at(placed_at(1000 - DEFAULT_RIGHT_INSET - INDICATOR_WIDTH,
                                       100 + DEFAULT_TOP_INSET))

    def assertColour(self, actual, expected):
        close = all(abs(a - e) <= 3 for a, e in zip(actual, expected))
        self.assertTrue(close, f"{actual} is not {expected}")


class VisibilityTest(HostCase):
    def test_another_window_in_front_hides_it_until_the_next_update(self):
        self.show()

        self.started(desktop.other_window(OTHER_RECT))
        probe.wait_visible(False, WITHIN_A_FEW_PERIODS, "with another window in front")

        self.browser.front()
        probe.stays_hidden(FOUR_PERIODS, "until an update says the window is focused")

        self.exchange(SHOW_ALL, SHOWN)
        self.assert_shown_at(DEFAULT_PLACE)
        self.assert_browser_in_front()

    def test_update_without_recording_hides_it_and_drops_the_binding(self):
        self.show()

        self.exchange(update(recording=False), NOT_SHOWN)
        self.assert_hidden()
        self.exchange(SHOW_ALL, NOT_SHOWN)
        probe.stays_hidden(FOUR_PERIODS, "without a binding")

    def test_closing_the_browser_window_hides_it_until_recording_stops(self):
        self.show()

        self.browser.close()
        probe.wait_visible(False, WITHIN_A_FEW_PERIODS, "after its browser window closed")

        # Another browser window in front cannot be armed while the first one is lost...
        second = self.started(desktop.browser(BROWSER_RECT))
        self.exchange(HIDE, NOT_SHOWN)
        self.exchange(SHOW_ALL, NOT_SHOWN)
        probe.stays_hidden(FOUR_PERIODS, "while its browser window is lost")

        # ...until the recording has stopped.
        self.exchange(update(recording=False), NOT_SHOWN)
        self.exchange(HIDE, NOT_SHOWN)
        self.exchange(SHOW_ALL, SHOWN)
        self.assert_shown_at(DEFAULT_PLACE)
        self.assert_browser_in_front(second)

    def test_update_without_an_earlier_hide_shows_nothing(self):
        self.exchange(SHOW_ALL, NOT_SHOWN)
        probe.stays_hidden(FOUR_PERIODS, "without an earlier hide")


class DragTest(HostCase):
    def test_every_point_answers_as_a_caption_that_never_activates(self):
        self.show()
        r = DEFAULT_PLACE
        points = {
            "dot": (r.left + 22, r.top + 22),
            "label": (r.left + 60, r.top + 22),
            "top left": (r.left + 22, r.top),
            "bottom right": (r.right - 23, r.bottom - 1),
            "left end": (r.left + 1, r.top + 22),
        }
        for name, (x, y) in points.items():
            with self.subTest(point=name):
                self.assertEqual(probe.hittest(x, y), 2)  # HTCAPTION
        self.assertEqual(probe.mouseactivate(), 3)  # MA_NOACTIVATE

    def test_a_click_on_the_indicator_leaves_the_browser_in_front(self):
        self.show()
        x, y = DEFAULT_PLACE.left + 60, DEFAULT_PLACE.top + 22
        desktop.xdotool("mousemove", str(x), str(y))
        desktop.xdotool("click", "1")
        desktop.xdotool("mousemove", "5", "795")

        probe.wait_foreground(self.browser.hwnd, WITHIN_A_FEW_PERIODS, "after a click on the pill")
        probe.stays_foreground(self.browser.hwnd, FOUR_PERIODS, "after a click on the pill")
        # The host is still bound to the browser and still listening, and the click has not
        # left it inside a move loop that would keep it from ending.
        self.exchange(SHOW_ALL, SHOWN)
        self.assert_shown_at(DEFAULT_PLACE)
        self.assert_browser_in_front()
        self.end_host()

    def test_a_drop_over_the_browser_in_front_stays_8_pixels_inside_and_is_remembered(self):
        self.show()
        cases = [
            # drop point, where it ends (pinned: kEdgeMargin inside, for kIndicatorWidth96 by
            # kIndicatorHeight96)
            ((850, 300), (774, 300)),  # past the right edge
            ((20, 10), (108, 58)),  # past the top left corner
            ((400, 620), (400, 598)),  # past the bottom edge
            ((400, 300), (400, 300)),  # inside
        ]
        for (x, y), (ex, ey) in cases:
            with self.subTest(drop=(x, y)):
                self.assertEqual(probe.drop(x, y), placed_at(ex, ey))
                self.assertEqual(probe.saved_position(), (ex, ey))
                self.assert_browser_in_front()

    def test_a_drop_while_another_window_is_in_front_is_remembered_as_dropped(self):
        self.show()
        self.started(desktop.other_window(OTHER_RECT))
        probe.wait_visible(False, WITHIN_A_FEW_PERIODS, "with another window in front")

        self.assertEqual(probe.drop(1000, 20), placed_at(1000, 20))
        self.assertEqual(probe.saved_position(), (1000, 20))

    def test_a_restarted_host_shows_the_indicator_where_it_was_dropped(self):
        self.show()
        # Pinned: kEdgeMargin and kIndicatorWidth96 in from the browser's right edge.
        self.assertEqual(probe.drop(850, 300), placed_at(774, 300))

        self.restart_host()
        self.show()
        self.assert_shown_at(placed_at(774, 300))


class RememberedPositionTest(HostCase):
    def test_a_position_found_at_start_is_clamped_into_the_browser_or_ignored(self):
        cases = [
            # registry values, where the indicator is shown (pinned: kEdgeMargin inside, for
            # kIndicatorWidth96)
            ((850, 300), placed_at(774, 300)),
            ((20, 10), placed_at(108, 58)),
            ((900, 300), DEFAULT_PLACE),  # only touches the browser's right edge: outside
            ((400, None), DEFAULT_PLACE),  # "X" without "Y"
            ((-2000, -2000), DEFAULT_PLACE),  # far off, negative
        ]
        for (x, y), shown_at in cases:
            with self.subTest(saved=(x, y)):
                self.end_host()
                probe.forget_position()
                probe.remember(x, y)
                self.host = self.start_host()
                self.show()
                self.assert_shown_at(shown_at)


class ChannelTest(HostCase):
    def test_closing_input_ends_the_host_with_exit_code_0_within_chromes_2_seconds(self):
        self.show()
        self.host.close_input()
        self.assertEqual(self.host.wait_exit(wd.CHROME_GRACE), 0)
        self.assertFalse(probe.state()["found"], "the indicator window outlived the host")

    def test_frames_up_to_the_limit_are_each_answered(self):
        at_limit = HIDE + b" " * (65536 - len(HIDE))
        cases = [
            ("empty", b"", NOT_UNDERSTOOD),
            ("65536 bytes", at_limit, NOT_SHOWN),
            ("not JSON", b"\x00\x01 update", NOT_UNDERSTOOD),
            ("valid after the others", HIDE, NOT_SHOWN),
        ]
        for name, body, reply in cases:
            with self.subTest(frame=name):
                self.exchange(body, reply)

    def test_a_frame_over_the_limit_ends_the_host_without_a_reply(self):
        self.show()
        self.host.send_raw(b"\x01\x00\x01\x00" + b" " * 1000)
        self.assertEqual(self.host.wait_exit(wd.CHROME_GRACE, "a frame over the limit"), 0)
        self.assertEqual(self.host.replies_left(), [])
        self.assertFalse(probe.state()["found"], "the indicator window outlived the host")


# The host's private message numbers (WM_APP + 1 to 3), which any program on the desktop can
# send or post to the indicator, or to every top-level window, with any parameters: none of
# these is a message of the host's own, and none may change what it shows or how it ends.
FOREIGN_MESSAGES = (0x8001, 0x8002, 0x8003)
# No message parameter of the host's own: null, small numbers, a large odd address.
JUNK_LPARAMS = (0, 1, 0x10, 0x7FFF_DEAD_BEE1)
# Another program cannot destroy the indicator (DestroyWindow works only on the window's own
# thread), but it can send or post it the message that destruction sends.
WM_DESTROY = 0x0002


class ForeignMessagesTest(HostCase):
    def check_foreign(self, how: str):
        # Each case has a host of its own, so that a host stopped by one cannot fail the next.
        for message in FOREIGN_MESSAGES:
            for lparam in JUNK_LPARAMS:
                with self.subTest(how=how, message=hex(message), lparam=hex(lparam)):
                    self.fresh_shown_host()
                    self.deliver_and_check(how, message, lparam)
                    self.host.close_input()
                    self.assertEqual(self.host.wait_exit(wd.CHROME_GRACE), 0)

    def check_broadcast(self, how: str):
        # The system delivers no broadcast of a number from WM_USER to 0xBFFF (Wine as Windows
        # does), so these reach the indicator only where that rule does not hold; one host
        # takes them all.
        self.fresh_shown_host()
        for message in FOREIGN_MESSAGES:
            for lparam in JUNK_LPARAMS:
                with self.subTest(how=how, message=hex(message), lparam=hex(lparam)):
                    self.deliver_and_check(how, message, lparam)
        self.host.close_input()
        self.assertEqual(self.host.wait_exit(wd.CHROME_GRACE), 0)

    def fresh_shown_host(self):
        # The last case's host may be stuck: end() ends it by force. A fault may also have
        # taken the front from the browser.
        self.host.end()
        self.browser.front()
        self.host = self.start_host()
        self.show()

    def deliver_and_check(self, how: str, message: int, lparam: int):
        probe.deliver(how, message, 0, lparam)
        probe.stays_shown_at(DEFAULT_PLACE, FOUR_PERIODS, f"after {how} {message:#x} lParam {lparam:#x}")
        self.assertEqual(self.host.exchange(SHOW_ALL, REPLY_AFTER_FAULT), SHOWN)
        self.assert_shown_at(DEFAULT_PLACE)

    def test_sent_to_the_indicator(self):
        self.check_foreign("send")

    def test_posted_to_the_indicator(self):
        self.check_foreign("post")

    def test_a_destroy_from_outside_leaves_the_indicator(self):
        # Not broadcast: every window of the desktop would take it for its own end.
        for how in ("send", "post"):
            with self.subTest(how=how):
                self.fresh_shown_host()
                self.deliver_and_check(how, WM_DESTROY, 0)
                self.host.close_input()
                self.assertEqual(self.host.wait_exit(wd.CHROME_GRACE), 0)

    def test_sent_to_every_window(self):
        self.check_broadcast("broadcast-send")

    def test_posted_to_every_window(self):
        self.check_broadcast("broadcast-post")


class QuitMessageTest(HostCase):
    def test_a_quit_posted_from_outside_leaves_the_host_answering_until_its_input_ends(self):
        self.show()
        probe.post_quit()
        for body in (SHOW_ALL, HIDE):
            with self.subTest(body=body):
                self.assertIn(self.host.exchange(body, REPLY_AFTER_FAULT), (SHOWN, NOT_SHOWN))
        self.host.close_input()
        self.assertEqual(self.host.wait_exit(wd.CHROME_GRACE), 0)
        self.assertFalse(probe.state()["found"], "the indicator window outlived the host")


class MinimisedBrowserTest(HostCase):
    def test_minimising_the_bound_browser_in_front_hides_the_indicator(self):
        # Without a window manager a minimised window stays the foreground window under Wine,
        # so only the window's own state tells that it is out of sight.
        self.show()
        self.browser.minimise()
        probe.wait_visible(False, WITHIN_A_FEW_PERIODS, "after its browser window was minimised")
        self.exchange(SHOW_ALL, NOT_SHOWN)
        probe.stays_hidden(FOUR_PERIODS, "while its browser window is minimised")


# The extension's popup hangs from the toolbar at the frame's top right: its own corner would
# place the indicator 20 pixels further left and 30 lower, the frame's places it at DEFAULT_PLACE.
POPUP_RECT = Rect(480, 80, 880, 480)
# Developer tools detached beside the frame, and picture-in-picture at the screen's bottom right.
TOOL_WINDOW_RECT = Rect(300, 200, 1100, 700)
PICTURE_IN_PICTURE_RECT = Rect(800, 500, 1200, 725)


class BrowserWindowsTest(HostCase):
    """The browser's own windows: popups and menus the frame owns, and unowned windows of the
    same program. The pill can only come back after it was hidden by an update, so a pill still
    shown, in place, after a step was shown throughout it."""

    def open_popup(self, kind: str = "popup") -> int:
        popup = self.browser.open(kind, POPUP_RECT)
        expected = popup if kind == "popup" else self.browser.hwnd
        self.assertEqual(probe.foreground()["hwnd"], expected, f"in front once the {kind} opened")
        return popup

    def test_a_recording_started_from_the_popup_belongs_to_the_frame(self):
        popup = self.open_popup()
        self.exchange(HIDE, NOT_SHOWN)
        self.exchange(SHOW_ALL, SHOWN)
        self.assert_shown_at(DEFAULT_PLACE)

        self.browser.close_window(popup)
        probe.wait_foreground(self.browser.hwnd, WITHIN_A_FEW_PERIODS, "after the popup closed")
        probe.stays_shown_at(DEFAULT_PLACE, FOUR_PERIODS, "after the popup closed")
        self.exchange(SHOW_ALL, SHOWN)
        self.assert_shown_at(DEFAULT_PLACE)

    def test_a_popup_or_menu_over_the_shown_indicator_leaves_it_in_place(self):
        self.show()
        for kind in ("popup", "quiet-popup"):
            with self.subTest(kind=kind):
                popup = self.open_popup(kind)
                try:
                    probe.stays_shown_at(DEFAULT_PLACE, FOUR_PERIODS, f"while the {kind} is open")
                finally:
                    self.browser.close_window(popup)
                probe.wait_foreground(self.browser.hwnd, WITHIN_A_FEW_PERIODS,
                                      f"after the {kind} closed")
                probe.stays_shown_at(DEFAULT_PLACE, FOUR_PERIODS, f"after the {kind} closed")

    def test_another_window_of_the_browser_in_front_hides_it_until_the_next_update(self):
        self.show()
        for kind, rect in (("window", TOOL_WINDOW_RECT), ("topmost", PICTURE_IN_PICTURE_RECT)):
            with self.subTest(kind=kind):
                window = self.browser.open(kind, rect)
                try:
                    probe.wait_visible(False, WITHIN_A_FEW_PERIODS,
                                       f"with the browser's {kind} in front")
                    self.exchange(SHOW_ALL, NOT_SHOWN)

                    self.browser.front()
                    probe.stays_hidden(FOUR_PERIODS, "until an update says the window is focused")
                    self.exchange(SHOW_ALL, SHOWN)
                    self.assert_shown_at(DEFAULT_PLACE)
                finally:
                    self.browser.close_window(window)

    def test_a_drop_while_the_popup_is_in_front_is_clamped_into_the_frame(self):
        self.show()
        self.open_popup()
        # Clamped into the popup's rectangle, it would stop at x 754.
        self.assertEqual(probe.drop(850, 300), placed_at(774, 300))
        self.assertEqual(probe.saved_position(), (774, 300))


class DesktopScaleTest(unittest.TestCase):
    """The scale the prefix gives programs, as the host and the browser see it: the system's
    and the monitor's DPI are the prefix's, while a per-monitor-aware program (the probe, the
    browser window) places and reads windows in the screen's own pixels."""

    def test_the_system_and_every_monitor_have_the_prefixes_dpi_in_screen_pixels(self):
        scale = probe.command("dpi")
        self.assertEqual(scale["system"], PREFIX_DPI, scale)
        self.assertEqual(scale["awareness"], DPI_AWARENESS_PER_MONITOR_AWARE, scale)
        shot = desktop.screenshot()
        screen = Rect(0, 0, shot.width, shot.height)
        # Under the virtual display Wine reports its one screen as one monitor.
        [monitor] = scale["monitors"]
        self.assertTrue(monitor["primary"], monitor)
        self.assertEqual((monitor["dpi"], monitor["dpi_y"]), (PREFIX_DPI, PREFIX_DPI), monitor)
        self.assertEqual(Rect.of(monitor["rect"]), screen, monitor)
        work = Rect.of(monitor["work"])
        self.assertTrue(screen.left <= work.left < work.right <= screen.right
                        and screen.top <= work.top < work.bottom <= screen.bottom,
                        f"work area {work} not inside the monitor {screen}")

    def test_the_browser_window_is_placed_and_drawn_at_its_rectangle_in_screen_pixels(self):
        browser = desktop.browser(BROWSER_RECT)
        self.addCleanup(browser.end)
        self.assertEqual(browser.rect, BROWSER_RECT)
        r = BROWSER_RECT
        inside = [(r.left, r.top), (r.right - 1, r.top), (r.left, r.bottom - 1),
                  (r.right - 1, r.bottom - 1)]
        outside = [(r.left - 2, r.top + 10), (r.right + 1, r.top + 10), (r.left + 10, r.bottom + 1),
                   (r.right + 1, r.bottom + 1)]
        shot = desktop.screenshot_when(
            "the browser window's corners on the screen",
            lambda s: all(s.pixel(x, y) == wd.BROWSER_FILL for x, y in inside), 5.0)
        for x, y in outside:
            with self.subTest(outside=(x, y)):
                self.assertNotEqual(shot.pixel(x, y), wd.BROWSER_FILL)

# Where the indicator goes over a window at OTHER_RECT, with no remembered position.
OTHER_DEFAULT_PLACE = placed_at(OTHER_RECT.right - DEFAULT_RIGHT_INSET - INDICATOR_WIDTH,
                                OTHER_RECT.top + DEFAULT_TOP_INSET)


class LaunchingBrowserTest(unittest.TestCase):
    """A program with a window of its own starts the host, and a window of another program named
    chrome.exe comes to the front. Started on a named pipe's client end, as a browser starts it,
    the host counts the starting program's windows, whatever its name, and nothing else; started
    on an anonymous pipe, it does not know who started it, and the image name decides."""

    CASES = [
        # program, pipes, the pill over its own window, over the chrome.exe window
        ("msedge.exe", "named", True, False),
        ("player.exe", "named", True, False),
        ("msedge.exe", "anonymous", True, True),
        ("player.exe", "anonymous", False, True),
    ]

    def setUp(self):
        probe.forget_position()

    def test_the_indicator_follows_the_program_that_started_the_host(self):
        for program, pipes, over_own, over_chrome in self.CASES:
            with self.subTest(program=program, pipes=pipes):
                starter = desktop.launching_browser(program, BROWSER_RECT)
                chrome = None
                try:
                    starter.start_host(pipes, OPTIONS.exe)
                    self.record_in_front(starter, over_own, DEFAULT_PLACE, "its own window")

                    chrome = desktop.browser(OTHER_RECT)
                    if over_own:
                        probe.wait_visible(False, WITHIN_A_FEW_PERIODS,
                                           "with a chrome.exe window in front")
                    self.assertEqual(starter.exchange(SHOW_ALL), NOT_SHOWN)
                    self.assertEqual(starter.exchange(update(recording=False)), NOT_SHOWN)
                    self.record_in_front(starter, over_chrome, OTHER_DEFAULT_PLACE,
                                         "a chrome.exe window of another program")
                    self.assertEqual(starter.exchange(update(recording=False)), NOT_SHOWN)

                    starter.front()
                    self.record_in_front(starter, over_own, DEFAULT_PLACE, "its own window again")
                    self.assertEqual(starter.stop_host(), 0)
                    self.assertFalse(probe.state()["found"], "the indicator window outlived the host")
                finally:
                    for program_started in (chrome, starter):
                        if program_started is not None:
                            program_started.end()

    def record_in_front(self, starter: wd.LaunchingBrowser, shown: bool, place: Rect, what: str):
        """A recording started with `what` in front: the pill shows at `place`, or never."""
        self.assertEqual(starter.exchange(HIDE), NOT_SHOWN, f"hide with {what} in front")
        self.assertEqual(starter.exchange(SHOW_ALL), SHOWN if shown else NOT_SHOWN,
                         f"update with {what} in front")
        if shown:
            self.assertEqual(probe.shown_at(), place, f"the pill over {what}")
        else:
            probe.stays_hidden(FOUR_PERIODS, f"with {what} in front")


# The indicator at each scale the suite runs it at, over BROWSER_RECT on the 1280x800 screen: its
# size, its default place, where a drop at (850, 300) is kept (a scaled margin inside the
# browser's right edge), where it goes over a browser reaching past the screen's right edge, and
# its dot's box and its label's box in its own coordinates. Pinned, every figure: the indicator's
# size, margin and default distances (kIndicatorWidth96, kIndicatorHeight96, kEdgeMargin,
# kDefaultRightInset, kDefaultTopInset), at 96 DPI and scaled by one and a half at 144.
SCALES = {
    96: dict(size=(118, 44), place=(758, 138), dropped=(774, 300), past_edge=(1138, 188),
             dot=(15, 15, 28, 28), label=(46, 106)),
    144: dict(size=(177, 66), place=(687, 182), dropped=(711, 300), past_edge=(1067, 232),
              dot=(22, 22, 43, 43), label=(68, 165)),
}
# Reaching 420 pixels past the right edge of the 1280x800 screen.
PAST_THE_EDGE_RECT = Rect(900, 100, 1700, 600)


class ScaleTest(HostCase):
    """The indicator at the prefix's scale: sized for the browser monitor's DPI, placed and kept
    with scaled distances, and always wholly on the screen."""

    def setUp(self):
        super().setUp()
        self.scale = SCALES[PREFIX_DPI]

    def placed(self, corner) -> Rect:
        width, height = self.scale["size"]
        return Rect(corner[0], corner[1], corner[0] + width, corner[1] + height)

    def test_shown_at_the_scale_with_its_dot_and_label_scaled(self):
        self.show()
        place = self.placed(self.scale["place"])
        self.assert_shown_at(place)
        first_x, first_y, last_x, last_y = self.scale["dot"]
        centre = ((first_x + last_x) // 2, (first_y + last_y) // 2)
        shot = desktop.screenshot_when(
            "the indicator's dot on the screen",
            lambda s: s.pixel(place.left + centre[0], place.top + centre[1]) == wd.INDICATOR_DOT,
            5.0)
        inside = [(x, y) for x in range(place.width) for y in range(place.height)]
        dot = [(x, y) for x, y in inside
               if shot.pixel(place.left + x, place.top + y) == wd.INDICATOR_DOT]
        self.assertEqual(bounds(dot), self.scale["dot"])
        white = [(x, y) for x, y in inside
                 if shot.pixel(place.left + x, place.top + y) == wd.INDICATOR_LABEL]
        self.assertGreaterEqual(len(white), 20, "no label drawn")
        label_left, label_right = self.scale["label"]
        first_x, first_y, last_x, last_y = bounds(white)
        self.assertGreaterEqual(first_x, label_left, "white left of the label box")
        self.assertLess(last_x, label_right, "white right of the label box")
        self.assertLessEqual(abs((first_y + last_y) / 2 - place.height / 2), 4,
                             f"the label is not centred from top to bottom: rows {first_y}-{last_y}")

    def test_a_drop_past_the_browsers_edge_is_kept_a_scaled_margin_inside(self):
        self.show()
        self.assertEqual(probe.drop(850, 300), self.placed(self.scale["dropped"]))
        self.assertEqual(probe.saved_position(), self.scale["dropped"])

    def test_a_browser_reaching_past_the_screens_edge_gets_the_indicator_wholly_on_it(self):
        self.browser.move(PAST_THE_EDGE_RECT)
        self.show()
        place = self.placed(self.scale["past_edge"])
        self.assert_shown_at(place)
        shot = desktop.screenshot()
        self.assertLessEqual(place.right, shot.width)
        self.assertLessEqual(place.bottom, shot.height)


# The two-monitor desktop of cmake/two-monitors: the primary monitor with a task bar 40 pixels
# high at its bottom, and a second monitor to its right without one, as Wine lists them.
PRIMARY = Rect(0, 0, 1280, 800)
PRIMARY_WORK = Rect(0, 0, 1280, 760)
SECOND = Rect(1280, 0, 2304, 768)
SECOND_DISPLAY = 2  # \\.\DISPLAY2
ON_THE_SECOND = Rect(1400, 50, 2200, 650)
# Across both: 280 pixels on the primary and 720 on the second; and 680 on the primary and 120
# on the second.
MOSTLY_ON_THE_SECOND = Rect(1000, 100, 2000, 600)
MOSTLY_ON_THE_PRIMARY = Rect(600, 100, 1400, 600)
# Reaching from y 300 to the primary's bottom edge, 40 pixels under the task bar.
UNDER_THE_TASK_BAR = Rect(100, 300, 900, 800)


def default_place(browser: Rect) -> Rect:
    """The indicator at its default place over a browser frame wholly on one monitor, at 96
    DPI."""
    return placed_at(browser.right - DEFAULT_RIGHT_INSET - INDICATOR_WIDTH,
                     browser.top + DEFAULT_TOP_INSET)


def wholly_inside(inner: Rect, outer: Rect) -> bool:
    return (outer.left <= inner.left and inner.right <= outer.right and outer.top <= inner.top
            and inner.bottom <= outer.bottom)


class MonitorsTest(HostCase):
    """On two monitors with a task bar (cmake/two-monitors): the pill goes on the monitor
    holding the greater part of the browser, inside the part of the frame on it and inside its
    work area, remembers places per monitor as the rule says, and comes back onto a monitor the
    user can see when its own is unplugged."""

    @classmethod
    def setUpClass(cls):
        # A run cut short may have left the second display unplugged in the prefix's registry.
        if len(probe.command("dpi")["monitors"]) == 1:
            plug_the_second_back()
        monitors = sorted(((Rect.of(m["rect"]), Rect.of(m["work"]), m["primary"])
                           for m in probe.command("dpi")["monitors"]), key=lambda m: m[0].left)
        expected = [(PRIMARY, PRIMARY_WORK, True), (SECOND, SECOND, False)]
        if monitors != expected:
            raise wd.DesktopError(f"the monitors are {monitors}, not {expected}: run this group on "
                                  "the display of cmake/two-monitors (cmake/two-monitors exec)")

    def show_over(self, rect: Rect):
        self.browser.move(rect)
        self.assertEqual(self.browser.rect, rect)
        self.show()

    def test_a_browser_on_the_second_monitor_gets_the_indicator_at_its_own_corner_there(self):
        self.show_over(ON_THE_SECOND)
        self.assert_shown_at(default_place(ON_THE_SECOND))

    def test_across_both_the_monitor_with_the_greater_part_holds_the_whole_indicator(self):
        cases = [
            # the browser, the monitor with the greater part, the part of the frame on it, where
            # the indicator goes: its default place in that part (pinned: kDefaultRightInset and
            # kIndicatorWidth96 in from its right edge, kDefaultTopInset down)
            ("greater part on the second", MOSTLY_ON_THE_SECOND, SECOND,
             Rect(1280, 100, 2000, 600), placed_at(1858, 188)),
            ("greater part on the primary", MOSTLY_ON_THE_PRIMARY, PRIMARY_WORK,
             Rect(600, 100, 1280, 600), placed_at(1138, 188)),
        ]
        for name, browser, monitor, part, place in cases:
            with self.subTest(name):
                self.show_over(browser)
                shown = probe.shown_at()
                self.assertEqual(shown, place)
                self.assertTrue(wholly_inside(shown, monitor), f"{shown} not wholly on {monitor}")
                self.assertTrue(wholly_inside(shown, part), f"{shown} not inside the frame's {part}")

    def test_a_place_remembered_in_the_part_on_the_other_monitor_is_not_used(self):
        # (1100, 300) lies over the browser's 280 pixels on the primary: not over the part of the
        # frame on its monitor, the second, so the indicator takes the default place there (pinned,
        # as in the test above).
        probe.remember(1100, 300)
        self.restart_host()
        self.show_over(MOSTLY_ON_THE_SECOND)
        self.assert_shown_at(placed_at(1858, 188))

    def test_a_drop_near_the_bottom_under_the_task_bar_stays_8_pixels_above_it(self):
        self.show_over(UNDER_THE_TASK_BAR)
        bar_top = PRIMARY_WORK.bottom
        self.assertEqual(probe.drop(400, 740),
                         placed_at(400, bar_top - EDGE_MARGIN - INDICATOR_HEIGHT))
        self.assertEqual(probe.saved_position(), (400, bar_top - EDGE_MARGIN - INDICATOR_HEIGHT))

    def test_a_place_remembered_on_the_second_monitor_is_used_there_and_not_on_the_primary(self):
        probe.remember(1600, 300)
        self.restart_host()
        self.show_over(ON_THE_SECOND)
        self.assert_shown_at(placed_at(1600, 300))

        self.exchange(HIDE, NOT_SHOWN)
        self.show_over(BROWSER_RECT)
        self.assert_shown_at(DEFAULT_PLACE)

    def test_the_second_monitor_unplugged_under_the_indicator_brings_it_onto_the_primary(self):
        self.show_over(ON_THE_SECOND)
        self.assert_shown_at(default_place(ON_THE_SECOND))

        self.addCleanup(plug_the_second_back)
        probe.command(f"unplug {SECOND_DISPLAY}")
        [monitor] = probe.command("dpi")["monitors"]
        self.assertEqual(Rect.of(monitor["rect"]), PRIMARY, monitor)

        def on_the_primary() -> bool:
            shown = probe.shown_at()
            return shown is not None and wholly_inside(shown, PRIMARY_WORK)

        wd.wait_until("the pill wholly on the primary's work area", on_the_primary,
                      WITHIN_A_FEW_PERIODS)
        place = probe.shown_at()
        probe.stays_shown_at(place, FOUR_PERIODS, "after the second monitor went")
        self.exchange(SHOW_ALL, SHOWN)
        self.assert_shown_at(place)

        plug_the_second_back()
        self.assertEqual(len(probe.command("dpi")["monitors"]), 2)
        self.exchange(HIDE, NOT_SHOWN)
        self.show_over(ON_THE_SECOND)
        self.assert_shown_at(default_place(ON_THE_SECOND))


def plug_the_second_back():
    probe.command(f"plug {SECOND_DISPLAY} {SECOND.left} {SECOND.top} {SECOND.width} {SECOND.height}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, type=Path, help="novra-overlay.exe")
    parser.add_argument("--programs-dir", required=True, type=Path,
                        help="folder of chrome.exe, other-window.exe, overlay-probe.exe, "
                             "msedge.exe and player.exe")
    global OPTIONS
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
