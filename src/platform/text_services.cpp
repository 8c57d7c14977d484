/*
 * Converts in two passes, the first only measuring, so that `text` stays untouched unless the
 * whole result fits.
 */
#include "platform/text_services.h"

#include <windows.h>

#include <climits>

bool WidenText(uint32_t codePage, const char* from, size_t count, wchar_t* text, size_t room,
               size_t& units) {
    units = 0;
    if (count > INT_MAX) {
        return false;
    }
    const int length = static_cast<int>(count);
    const int needed =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, from, length, nullptr, 0);
    // An empty input ends here too: the system refuses a count of 0.
    if (needed <= 0 || static_cast<size_t>(needed) > room) {
        return false;
    }
    const int made =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, from, length, text, needed);
    units = static_cast<size_t>(made > 0 ? made : 0);
    return made == needed;
}
