// The indicator's last dragged position, remembered per user in the registry (kPositionKey,
// names/host_names.h): two REG_DWORD values holding the signed screen coordinates as their
// 32-bit patterns.
#pragma once

#include <cstdint>
#include <optional>

#include "names/host_names.h"
#include "platform/win32.h"

// The remembered position, when both values can be read as REG_DWORD.
std::optional<POINT> loadSavedPosition();

// Writes both values. The write is best effort: a key that cannot be opened writes nothing.
void savePosition(std::int32_t x, std::int32_t y);
