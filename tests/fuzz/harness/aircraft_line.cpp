// The [Aircraft] line: a parsed line's parts are terminated and without blanks at either end;
// the line made for an aircraft's name and a settings file parses back to that file, with a
// pattern that matches the name.
#include "harness.h"
#include "sim/aircraft_files.h"

#include <cwchar>

namespace {
constexpr const char* HarnessName = "aircraft_line";

bool Blank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// What a line can hold: no control character but a tab, and for a file no quote.
bool Writable(const wchar_t* text, bool file) {
    for (; *text != L'\0'; ++text) {
        if ((*text < L' ' && *text != L'\t') || (file && *text == L'"')) {
            return false;
        }
    }
    return true;
}

bool Trimmed(const wchar_t* text) {
    const size_t length = wcslen(text);
    return length == 0 || (!Blank(text[0]) && !Blank(text[length - 1]));
}
} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wchar_t units[2 * AircraftLineLength];
    const size_t length = UnitsOf(data, size, units, sizeof units / sizeof *units);
    AircraftEntry entry{};
    if (ParseAircraftLine(units, length, entry)) {
        REQUIRE(wmemchr(entry.pattern, L'\0', LongestAircraftPattern + 1) != nullptr,
                "the pattern is terminated");
        REQUIRE(wmemchr(entry.file, L'\0', MAX_PATH) != nullptr, "the file is terminated");
        REQUIRE(Trimmed(entry.pattern) && Trimmed(entry.file), "blanks at either end are left out");
    }
    // The input as "name\0file": an aircraft's name, and any file a line can hold.
    const wchar_t* name = units;
    const size_t nameLength = wcslen(name);
    if (nameLength == 0 || nameLength > LongestAircraftName || nameLength >= length ||
        !Writable(name, false)) {
        return 0;
    }
    const wchar_t* file = units + nameLength + 1;
    const size_t fileLength = wcslen(file);
    if (fileLength == 0 || fileLength >= MAX_PATH || !Writable(file, true)) {
        return 0;
    }
    wchar_t line[AircraftLineLength];
    MakeAircraftLine(name, file, line);
    AircraftEntry made{};
    REQUIRE(ParseAircraftLine(line, wcslen(line), made), "the line made parses");
    REQUIRE(wcscmp(made.file, file) == 0, "the line made gives its file back");
    REQUIRE(MatchesAircraft(made.pattern, name), "the line made matches its aircraft");
    return 0;
}
