#include <gtest/gtest.h>

#include <ostream>

#include "platform/win32.h"

namespace {

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct IntersectCase {
  const char* name;
  RECT a;
  RECT b;
  BOOL overlaps;
  RECT out;
};

// A case shows as its name in failure messages and in the test list.
void PrintTo(const IntersectCase& c, std::ostream* out) { *out << c.name; }

class IntersectRectCases : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(IntersectRectCases, GivesTheSharedRectangleOrZeroes) {
  const IntersectCase& c = GetParam();
  RECT out{-1, -1, -1, -1};
  EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.overlaps);
  EXPECT_TRUE(out == c.out);
}

// Right and bottom edges are exclusive.
INSTANTIATE_TEST_SUITE_P(
    Of, IntersectRectCases,
    ::testing::Values(
        IntersectCase{
            "Overlapping", {850, 300, 968, 344}, {100, 50, 900, 650}, TRUE, {850, 300, 900, 344}},
        IntersectCase{
            "TouchingOnTheRight", {900, 300, 1018, 344}, {100, 50, 900, 650}, FALSE, {0, 0, 0, 0}},
        IntersectCase{
            "TouchingAtTheBottom", {200, 650, 318, 694}, {100, 50, 900, 650}, FALSE, {0, 0, 0, 0}},
        IntersectCase{"Apart", {0, 0, 10, 10}, {20, 20, 30, 30}, FALSE, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<IntersectCase>& tested) { return tested.param.name; });

struct MulDivCase {
  int number;
  int numerator;
  int denominator;
  int expected;
};

void PrintTo(const MulDivCase& c, std::ostream* out) {
  *out << c.number << " * " << c.numerator << " / " << c.denominator;
}

class MulDivCases : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivCases, RoundsHalvesAwayFromZero) {
  const MulDivCase& c = GetParam();
  EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Of, MulDivCases,
    ::testing::Values(MulDivCase{118, 144, 96, 177}, MulDivCase{13, 144, 72, 26},
                      MulDivCase{13, 120, 72, 22},          // 21.67 rounds up
                      MulDivCase{1, 1, 4, 0},               // 0.25 rounds down
                      MulDivCase{1, 1, 2, 1},               // a half, away from zero
                      MulDivCase{-1, 1, 2, -1},             // and on the negative side
                      MulDivCase{3, 1, -2, -2},             // a negative divisor likewise
                      MulDivCase{1 << 30, 8, 16, 1 << 29},  // the product needs 64 bits
                      MulDivCase{5, 1, 0, -1}));

struct CompareCase {
  const wchar_t* a;
  int aLength;
  const wchar_t* b;
  int bLength;
  BOOL ignoreCase;
  int expected;
};

void printUnits(const wchar_t* text, std::ostream* out) {
  for (; *text != L'\0'; ++text) {
    if (*text < 0x80) {
      *out << static_cast<char>(*text);
    } else {
      *out << "\\u" << std::hex << static_cast<unsigned>(*text) << std::dec;
    }
  }
}

void PrintTo(const CompareCase& c, std::ostream* out) {
  printUnits(c.a, out);
  *out << '(' << c.aLength << ") vs ";
  printUnits(c.b, out);
  *out << '(' << c.bLength << ')' << (c.ignoreCase ? " ignoring case" : "");
}

class CompareStringOrdinalCases : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareStringOrdinalCases, OrdersByCodeUnit) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CompareStringOrdinal(c.a, c.aLength, c.b, c.bLength, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Of, CompareStringOrdinalCases,
    ::testing::Values(CompareCase{L"CHROME.EXE", -1, L"chrome.exe", -1, TRUE, CSTR_EQUAL},
                      CompareCase{L"Chrome.Exe", 10, L"chrome.exe", 10, TRUE, CSTR_EQUAL},
                      CompareCase{L"CHROME.EXE", -1, L"chrome.exe", -1, FALSE, CSTR_LESS_THAN},
                      CompareCase{L"chrome.exe.old", 10, L"chrome.exe", 10, TRUE, CSTR_EQUAL},
                      CompareCase{L"chrome.ex", -1, L"chrome.exe", -1, TRUE, CSTR_LESS_THAN},
                      CompareCase{L"chrome.exf", -1, L"CHROME.EXE", -1, TRUE, CSTR_GREATER_THAN},
                      CompareCase{L"\u00C9T\u00C9", -1, L"\u00E9t\u00E9", -1, TRUE, CSTR_EQUAL}));

}  // namespace
