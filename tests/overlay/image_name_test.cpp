// Which image path is a browser's, with no process behind it (overlay/browser_window.h): both
// builds run these.
#include <gtest/gtest.h>

#include <string>

#include "overlay/browser_window.h"

namespace {

TEST(IsBrowserImagePath, MatchesTheFileNameOnly) {
  struct Case {
    const wchar_t* path;
    bool browser;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", true},
      {L"C:\\Apps\\CHROME.EXE", true},
      {L"C:/Apps/Chrome/chrome.exe", true},
      {L"C:\\Apps/mixed\\chrome.exe", true},
      {L"chrome.exe", true},
      {L"C:\\Apps\\chrome.exe.old", false},
      {L"C:\\Apps\\xchrome.exe", false},
      {L"C:\\Apps\\chrome.exe\\", false},
      // A folder named like the browser does not make the program in it one.
      {L"C:\\chrome.exe\\notepad.exe", false},
      {L"C:\\Apps\\chrome.ex", false},
      {L"", false},
      // The other Chromium browsers that read the host's registration.
      {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", true},
      {L"C:\\Program Files\\BraveSoftware\\Brave-Browser\\Application\\brave.exe", true},
      {L"C:\\Users\\u\\AppData\\Local\\Vivaldi\\Application\\VIVALDI.EXE", true},
      {L"C:\\Users\\u\\AppData\\Local\\Programs\\Opera\\opera.exe", true},
      // Not browsers: the window host of apps built on Edge, Opera's launcher, another browser.
      {L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\msedgewebview2.exe", false},
      {L"C:\\Users\\u\\AppData\\Local\\Programs\\Opera\\launcher.exe", false},
      {L"C:\\Program Files\\Mozilla Firefox\\firefox.exe", false},
      {L"C:\\Apps\\msedge.exe.old", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    EXPECT_EQ(isBrowserImagePath(c.path), c.browser);
  }
}

TEST(ImageFileName, PartAfterTheLastSeparator) {
  EXPECT_EQ(imageFileName(L"C:\\a/b\\c.exe"), L"c.exe");
  EXPECT_EQ(imageFileName(L"c.exe"), L"c.exe");
  EXPECT_EQ(imageFileName(L"C:\\a\\"), L"");
}

}  // namespace
