/*
 * Keeps a screen position in two per-user registry values, reading and writing one coordinate at a
 * time.
 */
#include "overlay/position_store.h"

#include "platform/unique_handle.h"

namespace {

std::optional<DWORD> readDword(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // The type filter makes a value of another type fail just like a missing one.
  if (RegGetValueW(HKEY_CURRENT_USER, kPositionKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

void writeDword(HKEY key, const wchar_t* name, std::int32_t value) {
  // For example, -8 is stored as 0xFFFFFFF8, and the cast to LONG on loading gives -8 back.
  const auto pattern = static_cast<DWORD>(value);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pattern), sizeof(pattern));
}

}  // namespace

std::optional<POINT> loadSavedPosition() {
  const std::optional<DWORD> x = readDword(kPositionXValue);
  if (!x) return std::nullopt;
  const std::optional<DWORD> y = readDword(kPositionYValue);
  // An x without a y counts as no position.
  if (!y) return std::nullopt;
  return POINT{static_cast<LONG>(*x), static_cast<LONG>(*y)};
}

void savePosition(std::int32_t x, std::int32_t y) {
  HKEY opened = nullptr;
  // Creates the key when it is absent, so a first save needs no setup.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPositionKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const RegistryKey key(opened);
  writeDword(key.get(), kPositionXValue, x);
  writeDword(key.get(), kPositionYValue, y);
}
