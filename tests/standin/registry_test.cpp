#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\Vendor\\Program";

struct ReadCase {
  const char* name;
  void (*prepare)();
  LSTATUS expected;
};

// A case shows as its name in failure messages and in the test list.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadingADword : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingADword, AnswersWithTheStatusOfWhatIsStored) {
  standin::resetDesktop();
  GetParam().prepare();
  DWORD value = 0xDEADBEEF;
  DWORD size = sizeof value;

  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kKey, L"X", RRF_RT_REG_DWORD, nullptr, &value, &size);

  EXPECT_EQ(status, GetParam().expected);
  if (status == ERROR_SUCCESS) {
    EXPECT_EQ(static_cast<LONG>(value), -100);
    EXPECT_EQ(size, 4u);
  } else {
    EXPECT_EQ(value, 0xDEADBEEF);  // nothing copied
  }
}

INSTANTIATE_TEST_SUITE_P(
    When, ReadingADword,
    ::testing::Values(ReadCase{"KeyMissing", [] {}, ERROR_FILE_NOT_FOUND},
                      ReadCase{"ValueMissing", [] { standin::setRegistryDword(kKey, L"Y", 5); },
                               ERROR_FILE_NOT_FOUND},
                      ReadCase{"ValueIsAString",
                               [] {
                                 standin::setRegistryValue(kKey, L"X", REG_SZ, {'1', 0, 0, 0});
                               },
                               ERROR_UNSUPPORTED_TYPE},
                      ReadCase{"DwordUnderKeyOfOtherCase",
                               [] {
                                 standin::setRegistryDword(L"SOFTWARE\\vendor\\PROGRAM", L"x",
                                                           static_cast<DWORD>(-100));
                               },
                               ERROR_SUCCESS}),
    [](const ::testing::TestParamInfo<ReadCase>& tested) { return tested.param.name; });

TEST(RegGetValueW, ABufferSmallerThanADwordGetsMoreData) {
  standin::resetDesktop();
  standin::setRegistryDword(kKey, L"X", 1);
  BYTE small[2] = {};
  DWORD size = sizeof small;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"X", RRF_RT_REG_DWORD, nullptr, small, &size),
            ERROR_MORE_DATA);
}

TEST(RegSetValueExW, ADwordWrittenThroughACreatedKeyIsStoredAndTheKeyClosed) {
  standin::resetDesktop();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD x = static_cast<DWORD>(-20);
  EXPECT_EQ(RegSetValueExW(key, L"X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x), sizeof x),
            ERROR_SUCCESS);
  EXPECT_EQ(standin::openRegistryKeys(), 1);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  EXPECT_EQ(standin::openRegistryKeys(), 0);
  const auto stored = standin::registryValue(kKey, L"X");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, REG_DWORD);
  EXPECT_EQ(stored->data, (std::vector<BYTE>{0xEC, 0xFF, 0xFF, 0xFF}));
}

class SettingAValue : public ::testing::TestWithParam<REGSAM> {};

TEST_P(SettingAValue, NeedsAKeyOpenedToSetValues) {
  const REGSAM access = GetParam();
  standin::resetDesktop();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD value = 7;
  EXPECT_EQ(
      RegSetValueExW(key, L"X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
      access == KEY_SET_VALUE ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
  EXPECT_EQ(standin::registryValue(kKey, L"X").has_value(), access == KEY_SET_VALUE);
  RegCloseKey(key);
}

INSTANTIATE_TEST_SUITE_P(OpenedFor, SettingAValue,
                         ::testing::Values(REGSAM{KEY_SET_VALUE}, REGSAM{KEY_QUERY_VALUE}),
                         [](const ::testing::TestParamInfo<REGSAM>& tested) {
                           return tested.param == KEY_SET_VALUE ? "setting" : "querying";
                         });

class SigningOut : public ::testing::TestWithParam<DWORD> {};

TEST_P(SigningOut, AVolatileKeyIsGoneAfterSigningOut) {
  const DWORD options = GetParam();
  standin::resetDesktop();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, options, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  standin::signOut();
  EXPECT_EQ(standin::registryKeyExists(kKey), options == REG_OPTION_NON_VOLATILE);
}

INSTANTIATE_TEST_SUITE_P(With, SigningOut,
                         ::testing::Values(DWORD{REG_OPTION_NON_VOLATILE},
                                           DWORD{REG_OPTION_VOLATILE}),
                         [](const ::testing::TestParamInfo<DWORD>& tested) {
                           return tested.param == REG_OPTION_VOLATILE ? "volatile_key"
                                                                      : "non_volatile_key";
                         });

}  // namespace
