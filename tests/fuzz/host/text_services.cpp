// The host's 8-bit conversion: strict UTF-8, as MB_ERR_INVALID_CHARS makes Windows' (overlong
// forms, surrogates and values past U+10FFFF refused), and Latin-1 for the ANSI code page, where
// every byte is a character, as it is in most of Windows' code pages.
#include "platform/text_services.h"

namespace {

// Appends one code point as one unit, or as a surrogate pair from 0x10000 up. Room for the whole
// pair is checked before anything is written, so a pair is never split and `units` moves only on
// success. For 0x1F600 the remainder is 0xF600, which gives 0xD83D and 0xDE00.
bool Put(wchar_t* text, size_t room, size_t& units, uint32_t c) {
    const size_t need = c >= 0x10000 ? 2 : 1;
    if (units + need > room) {
        return false;
    }
    if (need == 2) {
        c -= 0x10000;
        text[units++] = static_cast<wchar_t>(0xD800 + (c >> 10));
        text[units++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        text[units++] = static_cast<wchar_t>(c);
    }
    return true;
}

bool WidenUtf8(const uint8_t* from, size_t count, wchar_t* text, size_t room, size_t& units) {
    for (size_t i = 0; i < count;) {
        const uint8_t lead = from[i];
        size_t more = 0;
        uint32_t c = lead;
        uint32_t lowest = 0;
        // `lowest` is the smallest value that needs this many bytes. Leads 0x80 to 0xC1 and 0xF5
        // to 0xFF match no range and are refused.
        if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, c = lead & 0x07, lowest = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, c = lead & 0x0F, lowest = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, c = lead & 0x1F, lowest = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        // i + more is the index of the sequence's last byte, so a sequence cut off by the end,
        // such as E2 82 alone, is refused before any read past it.
        if (i + more >= count) {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if ((from[i + k] & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (from[i + k] & 0x3F);
        }
        // E0 80 80 gives 0, below its lowest 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80
        // 80 gives 0x110000.
        if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ||
            !Put(text, room, units, c)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

} // namespace

bool WidenText(uint32_t codePage, const char* from, size_t count, wchar_t* text, size_t room,
               size_t& units) {
    units = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(from);
    if (count == 0) {
        return false;
    }
    if (codePage == Utf8CodePage) {
        const bool whole = WidenUtf8(bytes, count, text, room, units);
        // A failure midway has already counted the units before it, so the count is cleared;
        // `text` may still hold them.
        if (!whole) {
            units = 0;
        }
        return whole;
    }
    // Each byte becomes one unit, so this single check covers the loop. Neither branch writes a
    // terminator: the caller has `units` to go by.
    if (count > room) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        text[units++] = static_cast<wchar_t>(bytes[i]);
    }
    return true;
}
