#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>

#include "standin/desktop.h"

namespace {

using Brush = GdiObject<HBRUSH>;

TEST(UniqueHandle, DeletesWhatItHoldsOnceAtTheEndOfItsScope) {
  standin::resetDesktop();
  HBRUSH brush = nullptr;
  {
    const Brush owner(CreateSolidBrush(0x0000FF));
    brush = owner.get();
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(standin::deleteCount(brush), 0);
  }
  EXPECT_EQ(standin::deleteCount(brush), 1);
  EXPECT_EQ(standin::liveGdiObjects(), 0);
}

TEST(UniqueHandle, AnEmptyOwnerFreesNothing) {
  standin::resetDesktop();
  { const Brush owner(nullptr); }
  { const Brush owner; }
  EXPECT_TRUE(standin::callsNamed("DeleteObject").empty());
}

TEST(UniqueHandle, ResetDeletesThePreviousHandleOnceAndKeepsTheNewOne) {
  standin::resetDesktop();
  const HBRUSH first = CreateSolidBrush(0x0000FF);
  const HBRUSH second = CreateSolidBrush(0x00FF00);
  {
    Brush owner(first);
    owner.reset(second);
    EXPECT_EQ(standin::deleteCount(first), 1);
    EXPECT_EQ(standin::deleteCount(second), 0);
    EXPECT_EQ(owner.get(), second);
  }
  EXPECT_EQ(standin::deleteCount(first), 1);
  EXPECT_EQ(standin::deleteCount(second), 1);
}

TEST(UniqueHandle, ReleasedHandleIsLeftToItsNewOwner) {
  // As a region handed to a window: the system frees it from then on, and a delete of ours
  // would be one too many.
  standin::resetDesktop();
  const HBRUSH brush = CreateSolidBrush(0x0000FF);
  {
    Brush owner(brush);
    EXPECT_EQ(owner.release(), brush);
    EXPECT_FALSE(owner);
  }
  EXPECT_EQ(standin::deleteCount(brush), 0);
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(UniqueHandle, AMovedHandleIsFreedOnceByItsLastOwner) {
  standin::resetDesktop();
  const HBRUSH first = CreateSolidBrush(0x0000FF);
  const HBRUSH second = CreateSolidBrush(0x00FF00);
  {
    Brush from(first);
    Brush to(std::move(from));
    EXPECT_FALSE(from);
    EXPECT_EQ(to.get(), first);
    Brush other(second);
    other = std::move(to);  // the handle `other` held goes now
    EXPECT_EQ(standin::deleteCount(second), 1);
    EXPECT_EQ(standin::deleteCount(first), 0);
  }
  EXPECT_EQ(standin::deleteCount(first), 1);
  EXPECT_EQ(standin::deleteCount(second), 1);
}

TEST(UniqueHandle, KernelAndRegistryOwnersCloseWithTheirOwnCalls) {
  standin::resetDesktop();
  const HWND window =
      standin::addWindow(L"C:\\Program Files\\Browser\\chrome.exe", RECT{0, 0, 10, 10});
  {
    const KernelHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, standin::processOf(window)));
    ASSERT_TRUE(process);
    EXPECT_EQ(standin::openProcessHandles(), 1);
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Test", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    const RegistryKey key(opened);
  }
  EXPECT_EQ(standin::openProcessHandles(), 0);
  EXPECT_EQ(standin::callsNamed("CloseHandle").size(), 1U);
  EXPECT_EQ(standin::callsNamed("RegCloseKey").size(), 1U);
}

}  // namespace
