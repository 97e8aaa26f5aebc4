#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "test_window.h"

namespace {

TEST(CreateWindowExW, SendsNcCreateWithTheCreationParameterThenCreate) {
  prepareDesktop();
  std::vector<UINT> seen;
  LPVOID creationParam = nullptr;
  TestWindow test;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    seen.push_back(message);
    if (message == WM_NCCREATE) {
      creationParam = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };

  const HWND window = createTestWindow(test);

  ASSERT_NE(window, nullptr);
  EXPECT_EQ(creationParam, &test);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_TRUE(IsWindow(window));
}

struct RefusalCase {
  const char* name;
  UINT message;
  LRESULT refusal;
};

// A case shows as its name in failure messages and in the test list.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class CreationRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CreationRefused, YieldsNoWindow) {
  prepareDesktop();
  TestWindow test;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == GetParam().message) {
      return GetParam().refusal;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };

  EXPECT_EQ(createTestWindow(test), nullptr);
  const HWND created = standin::findWindow(kTestClass);
  EXPECT_FALSE(IsWindow(created));
}

INSTANTIATE_TEST_SUITE_P(When, CreationRefused,
                         ::testing::Values(RefusalCase{"NcCreateReturnsZero", WM_NCCREATE, 0},
                                           RefusalCase{"CreateReturnsMinusOne", WM_CREATE, -1}),
                         [](const ::testing::TestParamInfo<RefusalCase>& tested) {
                           return tested.param.name;
                         });

}  // namespace
