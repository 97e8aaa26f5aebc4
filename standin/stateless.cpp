// The platform calls that read no desktop state: rectangle intersection, scaled integer
// arithmetic and ordinal string comparison.
#include <cstdint>
#include <cwchar>
#include <limits>

#include "standin/state.h"

using standin::detail::foldCase;

// Takes the larger left and top and the smaller right and bottom: {0,0,10,10} with {5,5,20,20}
// gives {5,5,10,10}. The result is built in a local before `out` is written, so `out` may be the
// same rectangle as `a` or `b`.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) {
    return FALSE;
  }
  const RECT overlap{a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
                     a->right < b->right ? a->right : b->right,
                     a->bottom < b->bottom ? a->bottom : b->bottom};
  // Right and bottom are exclusive, so rectangles that only touch share nothing.
  if (overlap.left >= overlap.right || overlap.top >= overlap.bottom) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = overlap;
  return TRUE;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) {
    return -1;
  }
  // Two 32-bit factors fit in a 64-bit product, so the range check can wait until the rounded
  // quotient is known.
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  std::int64_t quotient = product / denominator;
  const std::int64_t remainder = product % denominator;
  // Halves round away from zero.
  const std::int64_t twiceRemainder = remainder < 0 ? -2 * remainder : 2 * remainder;
  // Widened before negating, since the negation of the smallest int does not fit in an int.
  const std::int64_t divisor = denominator < 0 ? -std::int64_t{denominator} : denominator;
  // 5 * 1 / 2 truncates to 2 with remainder 1, and 2 >= 2 moves it to 3; -5 * 1 / 2 moves from -2
  // to -3. The signs of product and denominator choose the direction, because a truncated quotient
  // of 0 has lost its sign.
  if (twiceRemainder >= divisor) {
    quotient += (product < 0) == (denominator < 0) ? 1 : -1;
  }
  if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) {
    return -1;
  }
  return static_cast<int>(quotient);
}

int CompareStringOrdinal(LPCWCH a, int aLength, LPCWCH b, int bLength, BOOL ignoreCase) {
  if (a == nullptr || b == nullptr || aLength < -1 || bLength < -1) {
    return 0;
  }
  // A length of -1 means null-terminated; an explicit length is taken as given, embedded nulls
  // included.
  const std::size_t aCount = aLength == -1 ? std::wcslen(a) : static_cast<std::size_t>(aLength);
  const std::size_t bCount = bLength == -1 ? std::wcslen(b) : static_cast<std::size_t>(bLength);
  const std::size_t common = aCount < bCount ? aCount : bCount;
  for (std::size_t i = 0; i < common; ++i) {
    const wchar_t left = ignoreCase ? foldCase(a[i]) : a[i];
    const wchar_t right = ignoreCase ? foldCase(b[i]) : b[i];
    if (left != right) {
      return left < right ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
  }
  if (aCount == bCount) {
    return CSTR_EQUAL;
  }
  return aCount < bCount ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
