// The three bodies the decode benchmark reads: the message the extension sends most, and two
// bodies of the largest size a frame may carry whose extra members the decoder must scan.
#pragma once

#include <string>

// {"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true}
std::string typicalUpdate();

// An "update" of exactly `size` bytes whose extra members hold objects, arrays, numbers,
// literals and strings with escapes, nested a few levels.
std::string mixedUpdate(std::size_t size);

// An "update" of exactly `size` bytes whose extra members are mostly long strings: plain text
// with an escape now and then, and some UTF-8.
std::string stringHeavyUpdate(std::size_t size);
