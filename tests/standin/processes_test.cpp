#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "support/case_name.h"

namespace {

const std::wstring kPath = L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";

struct BufferCase {
  const char* name;
  DWORD capacity;
  BOOL succeeds;
};

// A case shows as its name in failure messages and in the test list.
void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

class ImageNameBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(ImageNameBuffer, MustHoldThePathAndItsTerminatingNull) {
  standin::resetDesktop();
  const HWND window = standin::addWindow(kPath, RECT{0, 0, 10, 10});
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, standin::processOf(window));
  ASSERT_NE(process, nullptr);
  std::vector<wchar_t> buffer(GetParam().capacity + 1, L'#');
  DWORD size = GetParam().capacity;

  const BOOL succeeded = QueryFullProcessImageNameW(process, 0, buffer.data(), &size);
  CloseHandle(process);

  ASSERT_EQ(succeeded, GetParam().succeeds);
  if (succeeded) {
    EXPECT_EQ(size, kPath.size());
    EXPECT_EQ(std::wstring(buffer.data(), size), kPath);
    EXPECT_EQ(buffer[size], L'\0');
  }
  EXPECT_EQ(standin::openProcessHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    When, ImageNameBuffer,
    ::testing::Values(BufferCase{"OneShort", static_cast<DWORD>(kPath.size()), FALSE},
                      BufferCase{"JustLargeEnough", static_cast<DWORD>(kPath.size() + 1), TRUE},
                      BufferCase{"Ample", 32768, TRUE}),
    [](const ::testing::TestParamInfo<BufferCase>& tested) { return tested.param.name; });

struct ImageNameCase {
  const char* name;
  DWORD access;
  DWORD flags;
  BOOL succeeds;
  std::wstring path;
};

void PrintTo(const ImageNameCase& c, std::ostream* out) { *out << c.name; }

class ImageNameQuery : public ::testing::Test,
                       public ::testing::WithParamInterface<ImageNameCase> {};

TEST_P(ImageNameQuery, GivesTheWin32FormOrTheNativeFormByItsFlags) {
  const ImageNameCase& c = GetParam();
  standin::resetDesktop();
  const HWND window = standin::addWindow(kPath, RECT{0, 0, 10, 10});
  const HANDLE process = OpenProcess(c.access, FALSE, standin::processOf(window));
  ASSERT_NE(process, nullptr);
  std::wstring buffer(32768, L'\0');
  DWORD count = 32768;
  EXPECT_EQ(QueryFullProcessImageNameW(process, c.flags, buffer.data(), &count), c.succeeds);
  if (c.succeeds) {
    EXPECT_EQ(buffer.substr(0, count), c.path);
  }
  CloseHandle(process);
}

const ImageNameCase kImageNameCases[] = {
    {"Win32 form", PROCESS_QUERY_LIMITED_INFORMATION, 0, TRUE, kPath},
    {"native form", PROCESS_QUERY_LIMITED_INFORMATION, PROCESS_NAME_NATIVE, TRUE,
     L"\\Device\\HarddiskVolume3\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
    {"a handle not opened for queries", 0, 0, FALSE, L""},
};
INSTANTIATE_TEST_SUITE_P(For, ImageNameQuery, ::testing::ValuesIn(kImageNameCases), CaseName{});

}  // namespace
