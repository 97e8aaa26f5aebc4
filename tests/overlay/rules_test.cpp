// The placement, image-name and painting rules that need no desktop: both builds run these.
#include <gtest/gtest.h>

#include "overlay/browser_window.h"
#include "overlay/painting.h"
#include "overlay/rules/indicator_geometry.h"

namespace {

constexpr RECT kBrowserRect{100, 50, 900, 650};

bool samePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(ClampIntoBrowserRect, KeepsEightPixelsInsideEveryEdge) {
  struct Case {
    const char* name;
    POINT desired;
    RECT browser;
    POINT expected;
  };
  const Case cases[] = {
      {"inside stays", {300, 300}, kBrowserRect, {300, 300}},
      {"past the right edge", {850, 300}, kBrowserRect, {774, 300}},
      {"above and left", {20, 10}, kBrowserRect, {108, 58}},
      {"below the bottom", {300, 640}, kBrowserRect, {300, 598}},
      {"too small: left and top margins win", {150, 120}, {100, 100, 200, 150}, {108, 108}},
      {"far off screen does not overflow", {-2147483647 - 1, 2147483647}, kBrowserRect, {108, 598}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT p = clampIntoBrowserRect(c.desired.x, c.desired.y, c.browser, 118, 44);
    EXPECT_TRUE(samePoint(p, c.expected)) << p.x << "," << p.y;
  }
}

TEST(DefaultIndicatorPosition, NearTheTopRightCorner) {
  EXPECT_TRUE(samePoint(defaultIndicatorPosition(kBrowserRect, 118, 44), {758, 138}));
  EXPECT_TRUE(samePoint(defaultIndicatorPosition({100, 100, 200, 150}, 118, 44), {108, 108}));
}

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

TEST(DotGeometry, ThirdOfTheHeightFrom33On) {
  EXPECT_EQ(dotGeometry(44).offset, 15);
  EXPECT_EQ(dotGeometry(44).diameter, 14);
  EXPECT_EQ(dotGeometry(33).diameter, 11);
  EXPECT_EQ(dotGeometry(32).diameter, 10);
  EXPECT_EQ(dotGeometry(32).offset, 11);
  EXPECT_EQ(labelRect(118, 44).left, 46);
}

}  // namespace
