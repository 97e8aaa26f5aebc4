// Owned windows as the stand-in keeps them: a browser frame's popups, bubbles and dialogs are
// top-level windows of their own that the frame owns. What the owner chain answers, where owned
// windows sit in the z-order, where the front goes when one leaves, and what minimising and
// closing the owner does to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "test_window.h"

namespace {

constexpr wchar_t kBrowserPath[] = L"C:\\Program Files\\Browser\\chrome.exe";
constexpr RECT kFrameRect{100, 50, 900, 650};
constexpr RECT kPopupRect{480, 80, 880, 480};
constexpr RECT kOtherRect{0, 0, 400, 300};

std::ptrdiff_t depth(HWND window) {
  const std::vector<HWND> order = standin::zOrder();
  return std::find(order.begin(), order.end(), window) - order.begin();
}

TEST(GetAncestor, TheRootOwnerIsTheEndOfThePopupOwnerChain) {
  prepareDesktop();
  const HWND frame = standin::addWindow(kBrowserPath, kFrameRect);
  const HWND popup = standin::addOwnedWindow(frame, kPopupRect, true);
  const HWND nested = standin::addOwnedWindow(popup, kPopupRect, true);
  // An owned window without WS_POPUP has no parent in GetParent's sense, so the walk ends there.
  const HWND dialog = standin::addOwnedWindow(frame, kPopupRect, true, WS_OVERLAPPEDWINDOW);
  const HWND overDialog = standin::addOwnedWindow(dialog, kPopupRect, true);
  const HWND gone = standin::addOwnedWindow(frame, kPopupRect, true);
  standin::closeWindow(gone);

  struct Case {
    const char* name;
    HWND window;
    HWND owner;
    HWND rootOwner;
  };
  const Case cases[] = {
      {"an unowned frame", frame, nullptr, frame},
      {"its popup", popup, frame, frame},
      {"a popup of the popup", nested, popup, frame},
      {"an owned window that is not a popup", dialog, frame, dialog},
      {"a popup of that window", overDialog, dialog, dialog},
      {"a window that is gone", gone, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetWindow(c.window, GW_OWNER), c.owner);
    EXPECT_EQ(GetAncestor(c.window, GA_ROOTOWNER), c.rootOwner);
    const bool exists = c.rootOwner != nullptr;
    // Every window here is top-level: its own root, a child of the desktop.
    EXPECT_EQ(GetAncestor(c.window, GA_ROOT), exists ? c.window : nullptr);
    EXPECT_EQ(GetAncestor(c.window, GA_PARENT), exists ? GetDesktopWindow() : nullptr);
  }
}

TEST(OwnedWindows, StayAboveTheirOwnerWhenTheOwnerComesToTheFront) {
  prepareDesktop();
  const HWND frame = standin::addWindow(kBrowserPath, kFrameRect);
  const HWND popup = standin::addOwnedWindow(frame, kPopupRect, true);
  const HWND nested = standin::addOwnedWindow(popup, kPopupRect, false);
  const HWND other = standin::addWindow(L"C:\\Windows\\notepad.exe", kOtherRect);
  standin::setForeground(other);
  ASSERT_LT(depth(other), depth(frame));

  standin::setForeground(frame);
  EXPECT_EQ(GetForegroundWindow(), frame);
  EXPECT_LT(depth(nested), depth(popup));
  EXPECT_LT(depth(popup), depth(frame));
  EXPECT_LT(depth(frame), depth(other));
}

TEST(OwnedWindows, AQuietPopupComesUpAboveItsOwnerAndLeavesTheFront) {
  prepareDesktop();
  const HWND frame = standin::addWindow(kBrowserPath, kFrameRect);
  standin::setForeground(frame);
  const HWND menu = standin::addOwnedWindow(frame, kPopupRect, false);
  EXPECT_EQ(GetForegroundWindow(), frame);
  EXPECT_LT(depth(menu), depth(frame));
  EXPECT_TRUE(IsWindowVisible(menu));
}

TEST(OwnedWindows, APopupLeavingTheFrontGivesItBackToItsOwner) {
  struct Case {
    const char* name;
    DWORD style;
    bool close;  // else its program hides it
    bool toOwner;
  };
  const Case cases[] = {
      {"a popup closes", WS_POPUP, true, true},
      {"a popup is hidden", WS_POPUP, false, true},
      // Only a popup hands the front to its owner; other windows pass it down the z-order.
      {"an owned window that is not a popup closes", WS_OVERLAPPEDWINDOW, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepareDesktop();
    const HWND frame = standin::addWindow(kBrowserPath, kFrameRect);
    // Above the frame, below the popup: the next window in z-order once the popup is gone.
    const HWND other = standin::addWindow(L"C:\\Windows\\notepad.exe", kOtherRect);
    const HWND popup = standin::addOwnedWindow(frame, kPopupRect, true, c.style);
    ASSERT_EQ(GetForegroundWindow(), popup);

    if (c.close) {
      standin::closeWindow(popup);
    } else {
      standin::showWindow(popup, SW_HIDE);
    }
    EXPECT_EQ(GetForegroundWindow(), c.toOwner ? frame : other);
  }
}

TEST(OwnedWindows, HideWhileTheirOwnerIsMinimisedAndComeBackWhenItIsRestored) {
  prepareDesktop();
  const HWND other = standin::addWindow(L"C:\\Windows\\notepad.exe", kOtherRect);
  const HWND frame = standin::addWindow(kBrowserPath, kFrameRect);
  const HWND hiddenByItsProgram = standin::addOwnedWindow(frame, kPopupRect, false);
  standin::showWindow(hiddenByItsProgram, SW_HIDE);
  const HWND popup = standin::addOwnedWindow(frame, kPopupRect, true);
  ASSERT_EQ(GetForegroundWindow(), popup);

  standin::showWindow(frame, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(popup));
  // Neither the minimised frame nor its hidden popup can keep the front.
  EXPECT_EQ(GetForegroundWindow(), other);

  standin::showWindow(frame, SW_RESTORE);
  EXPECT_EQ(GetForegroundWindow(), frame);
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_LT(depth(popup), depth(frame));
  EXPECT_FALSE(IsWindowVisible(hiddenByItsProgram));
}

TEST(OwnedWindows, GoBeforeTheirOwnerGoes) {
  prepareDesktop();
  const HWND frame = standin::addWindow(kBrowserPath, kFrameRect);
  const HWND popup = standin::addOwnedWindow(frame, kPopupRect, true);
  const HWND nested = standin::addOwnedWindow(popup, kPopupRect, true);
  standin::closeWindow(frame);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_FALSE(IsWindow(nested));
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  // A window of our own that owns another: DestroyWindow destroys the owned one first, with its
  // own messages.
  std::vector<std::string> destroyed;
  TestWindow ownerTest;
  TestWindow ownedTest;
  const auto noting = [&destroyed](std::string name) {
    return [&destroyed, name](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_DESTROY) destroyed.push_back(name);
      return DefWindowProcW(window, message, wParam, lParam);
    };
  };
  ownerTest.handle = noting("owner");
  ownedTest.handle = noting("owned");
  const HWND owner = createTestWindow(ownerTest);
  const HWND owned = CreateWindowExW(0, kTestClass, L"", WS_POPUP, 0, 0, 10, 10, owner, nullptr,
                                     nullptr, &ownedTest);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_TRUE(DestroyWindow(owner));
  EXPECT_EQ(destroyed, (std::vector<std::string>{"owned", "owner"}));
  EXPECT_FALSE(IsWindow(owned));
}

TEST(CreateWindowExW, GivenAParentItMakesAnOwnedWindowOrNone) {
  prepareDesktop();
  TestWindow test;
  const HWND owner = createTestWindow(test);
  const HWND otherProcess = standin::addWindow(kBrowserPath, kFrameRect);
  const HWND gone = createTestWindow(test);
  DestroyWindow(gone);
  struct Case {
    const char* name;
    DWORD style;
    HWND parent;
    bool created;
  };
  const Case cases[] = {
      {"a popup owned by our window", WS_POPUP, owner, true},
      {"a parent that is gone", WS_POPUP, gone, false},
      // Not modelled, so refused rather than answered wrongly.
      {"a child window", WS_CHILD, owner, false},
      {"owned by another program's window", WS_POPUP, otherProcess, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND window = CreateWindowExW(0, kTestClass, L"", c.style, 0, 0, 10, 10, c.parent,
                                        nullptr, nullptr, &test);
    EXPECT_EQ(window != nullptr, c.created);
    if (window != nullptr) {
      EXPECT_EQ(GetWindow(window, GW_OWNER), c.parent);
    }
  }
}

}  // namespace
