/*
 * Picks a settings file by the aircraft's name. ParseAircraftLine turns a line of text into a
 * table entry, FindAircraftEntry runs a name through the table with MatchesAircraft, and
 * MakeAircraftLine writes a line that the parse can read back. WatchAircraftName holds a changing
 * name back until it has settled; its state lives in the caller's AircraftWatch.
 */
#include "sim/aircraft_files.h"

#include <cwchar>
#include <cwctype>

namespace {

bool SameLetter(wchar_t a, wchar_t b) {
    return std::towupper(a) == std::towupper(b);
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// The part from `start` to `end` without the blanks at either end.
void Trim(const wchar_t*& start, const wchar_t*& end) {
    while (start < end && IsBlank(*start)) {
        ++start;
    }
    while (end > start && IsBlank(end[-1])) {
        --end;
    }
}

bool CopyPart(const wchar_t* start, const wchar_t* end, wchar_t* to, size_t room) {
    const size_t length = static_cast<size_t>(end - start);
    // `room` counts the terminator, so a part of exactly `room` characters is refused, not cut. A
    // part trimmed down to nothing ends here too.
    if (length == 0 || length >= room) {
        return false;
    }
    std::wmemcpy(to, start, length);
    to[length] = L'\0';
    return true;
}

bool StandsInPattern(const wchar_t* name, size_t i, size_t length) {
    const wchar_t c = name[i];
    if (c == L'=') {
        return false;
    }
    if (i == 0 && (c == L';' || c == L'[')) {
        return false;
    }
    return !(IsBlank(c) && (i == 0 || i + 1 == length));
}

} // namespace

bool MatchesAircraft(const wchar_t* pattern, const wchar_t* name) {
    // Backtracking to the last star alone is enough: a later star can match whatever an earlier
    // one would have had to take more of.
    const wchar_t* star = nullptr;
    // Where in the name the text after the star was last tried. With "a*bc" against "abbc", the
    // "c" fails on the second "b", so the name resumes there and "bc" fits.
    const wchar_t* resume = nullptr;
    while (*name != L'\0') {
        if (*pattern == L'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != L'\0' && SameLetter(*pattern, *name)) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == L'*') {
        ++pattern;
    }
    return *pattern == L'\0';
}

const AircraftEntry* FindAircraftEntry(const AircraftTable& table, const wchar_t* name) {
    // Without this an entry of "*" would match the empty name.
    if (name[0] == L'\0') {
        return nullptr;
    }
    // The first match wins, so a narrow pattern has to stand before a broad one.
    for (int i = 0; i < table.count && i < MaxAircraftEntries; ++i) {
        if (MatchesAircraft(table.entries[i].pattern, name)) {
            return &table.entries[i];
        }
    }
    return nullptr;
}

bool ParseAircraftLine(const wchar_t* line, size_t length, AircraftEntry& entry) {
    const wchar_t* end = line + length;
    // The first "=" divides the line: a file name may hold another, a pattern cannot.
    const wchar_t* equals = std::wmemchr(line, L'=', length);
    if (equals == nullptr) {
        return false;
    }
    const wchar_t* patternStart = line;
    const wchar_t* patternEnd = equals;
    Trim(patternStart, patternEnd);
    const wchar_t* fileStart = equals + 1;
    const wchar_t* fileEnd = end;
    Trim(fileStart, fileEnd);
    // Taken off after the trim, so blanks inside the quotes stay. The length check keeps a lone
    // quote from counting as both.
    if (fileEnd - fileStart >= 2 && *fileStart == L'"' && fileEnd[-1] == L'"') {
        ++fileStart;
        --fileEnd;
    }
    for (const wchar_t* c = line; c < end; ++c) {
        if (*c < L' ' && *c != L'\t') {
            return false;
        }
    }
    // The pattern may already be written when the file is refused, so `entry` counts only on true.
    return CopyPart(patternStart, patternEnd, entry.pattern, LongestAircraftPattern + 1) &&
           CopyPart(fileStart, fileEnd, entry.file, MAX_PATH);
}

void MakeAircraftLine(const wchar_t* name, const wchar_t* file,
                      wchar_t (&line)[AircraftLineLength]) {
    wchar_t pattern[LongestAircraftName + 1];
    const size_t length =
        std::wcslen(name) > LongestAircraftName ? LongestAircraftName : std::wcslen(name);
    // For example, "[Ka 50" becomes "*Ka 50": the inner blank survives the trim and stays.
    for (size_t i = 0; i < length; ++i) {
        pattern[i] = StandsInPattern(name, i, length) ? name[i] : L'*';
    }
    pattern[length] = L'\0';
    // The parse trims blanks around the file; quotes keep those of the name itself.
    const bool quoted = std::wcspbrk(file, L" \t") != nullptr;
    std::swprintf(line, AircraftLineLength, quoted ? L"%ls=\"%ls\"" : L"%ls=%ls", pattern, file);
}

bool WatchAircraftName(AircraftWatch& watch, const wchar_t* name, uint64_t now) {
    if (std::wcsncmp(watch.heard, name, LongestAircraftName) != 0) {
        std::wcsncpy(watch.heard, name, LongestAircraftName);
        // wcsncpy leaves no terminator when the name fills the whole length.
        watch.heard[LongestAircraftName] = L'\0';
        watch.heardSince = now;
        return false;
    }
    // An empty name does not settle and leaves `settled` alone, so the same aircraft heard again
    // after a gap reports no change.
    if (watch.heard[0] == L'\0' || std::wcscmp(watch.heard, watch.settled) == 0 ||
        now - watch.heardSince < AircraftSettleTime) {
        return false;
    }
    std::wcscpy(watch.settled, watch.heard);
    return true;
}
