// 8-bit text to UTF-16, the one conversion the pure text rules need of the system.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t AnsiCodePage = 0;     // the system's ANSI code page
constexpr uint32_t Utf8CodePage = 65001; // UTF-8

// The `count` bytes in that code page as `units` UTF-16 units into `text`, which has room for
// `room`; false for a byte sequence the code page does not define, or a text that does not fit.
bool WidenText(uint32_t codePage, const char* from, size_t count, wchar_t* text, size_t room,
               size_t& units);
