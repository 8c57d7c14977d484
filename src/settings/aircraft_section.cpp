#include "settings/aircraft_section.h"

#include "settings/companion_text.h"
#include "settings/settings_file.h"
#include "sim/aircraft_files.h"

#include <cwchar>
#include <iterator>

namespace {

// opt.ini as it is now; an empty text when it is missing or not one of ours.
struct ListText {
    wchar_t text[CompanionTextLength + 1];
    size_t length;
};

const ListText& ReadList() {
    static ListText list;
    if (ReadCompanionText(AircraftListFile, list.text, list.length) != CompanionRead::Text) {
        list.length = 0;
    }
    return list;
}

// Calls `take` with each line of the text, and whether it lies in an [Aircraft] section; a
// section's own line lies in none.
template <typename Take> void ForEachLine(const ListText& list, Take take) {
    // Any section line sets this anew, so a text may hold several [Aircraft] sections with others
    // between them.
    bool inSection = false;
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t length = 0;
    while (NextLine(list.text, list.length, start, line, length)) {
        const bool header = IsSectionLine(line, length);
        if (header) {
            inSection = IsSectionLine(line, length, AircraftSectionName);
        }
        take(line, length, inSection && !header);
    }
}

// Calls `take` with each line of the text's [Aircraft] sections but the blank ones.
template <typename Take> void ForEachAircraftLine(const ListText& list, Take take) {
    ForEachLine(list, [&](const wchar_t* line, size_t length, bool inSection) {
        if (inSection && length > 0) {
            take(line, length);
        }
    });
}

// The settings file in use as a line names it: its bare name when it lies beside opt.ini, its
// full path otherwise.
void NameFileInUse(wchar_t (&name)[MAX_PATH]) {
    wchar_t* namePart = nullptr;
    wchar_t* listPart = nullptr;
    wchar_t list[MAX_PATH];
    if (GetFullPathNameW(SettingsFilePath(), MAX_PATH, name, &namePart) == 0 ||
        GetFullPathNameW(AircraftListFile, MAX_PATH, list, &listPart) == 0 || namePart == nullptr ||
        listPart == nullptr) {
        return;
    }
    // Length of the folder with its final backslash. For C:\Sim\my.ini beside C:\Sim\opt.ini it is
    // 7 in both, the folders agree, and the name becomes my.ini.
    const int folder = static_cast<int>(namePart - name);
    if (folder == static_cast<int>(listPart - list) &&
        CompareStringOrdinal(name, folder, list, folder, TRUE) == CSTR_EQUAL) {
        wmemmove(name, namePart, wcslen(namePart) + 1);
    }
}

// A line that does not parse as an entry never matches, so AddAircraftLine carries it over
// unchanged.
bool SamePattern(const wchar_t* line, size_t length, const wchar_t* pattern) {
    AircraftEntry entry{};
    return ParseAircraftLine(line, length, entry) &&
           CompareStringOrdinal(entry.pattern, -1, pattern, -1, TRUE) == CSTR_EQUAL;
}

} // namespace

bool FindAircraftFile(const wchar_t* name, wchar_t (&written)[MAX_PATH],
                      wchar_t (&line)[AircraftLineLength]) {
    static AircraftTable table;
    // Each entry's line as opt.ini holds it, for a notice that names it.
    static struct {
        const wchar_t* text;
        size_t length;
    } lines[MaxAircraftEntries];
    table.count = 0;
    ForEachAircraftLine(ReadList(), [](const wchar_t* text, size_t length) {
        if (table.count < MaxAircraftEntries &&
            ParseAircraftLine(text, length, table.entries[table.count])) {
            lines[table.count] = {text, length};
            ++table.count;
        }
    });
    const AircraftEntry* found = FindAircraftEntry(table, name);
    if (found == nullptr) {
        return false;
    }
    wcscpy(written, found->file);
    const auto& source = lines[found - table.entries];
    const size_t length =
        source.length < AircraftLineLength ? source.length : AircraftLineLength - 1;
    wmemcpy(line, source.text, length);
    line[length] = L'\0';
    return true;
}

void DescribeAircraftFile(const wchar_t* aircraft, const wchar_t* file, wchar_t* text,
                          size_t size) {
    swprintf(text, size, L"%ls: %ls", aircraft, BareName(file));
}

void DescribeRefusedLine(const wchar_t* line, const wchar_t* reason, const wchar_t* kept,
                         wchar_t (&text)[NoticeTextLength], wchar_t (&problem)[NoticeTextLength]) {
    AircraftEntry entry{};
    ParseAircraftLine(line, wcslen(line), entry);
    swprintf(problem, std::size(problem), L"%ls, [%ls] %ls: %ls", AircraftListFile,
             AircraftSectionName, entry.pattern, reason);
    // Bounded so that the line keeps room: the reason is short, a name is cut.
    constexpr int LongestKept = 96;
    wchar_t tail[NoticeTextLength];
    const int tailLength =
        swprintf(tail, std::size(tail), L": %ls Quelna keeps %.*ls.", reason, LongestKept, kept);
    const int head =
        swprintf(text, std::size(text), L"%ls, [%ls] ", AircraftListFile, AircraftSectionName);
    // The line gives way to the reason.
    const int room = static_cast<int>(std::size(text)) - 1 - head - tailLength;
    int shown = static_cast<int>(wcslen(line));
    if (shown > room) {
        shown = room - 1;
        if (IS_HIGH_SURROGATE(line[shown - 1])) {
            --shown;
        }
        swprintf(text + head, std::size(text) - head, L"%.*ls\u2026%ls", shown, line, tail);
    } else {
        swprintf(text + head, std::size(text) - head, L"%ls%ls", line, tail);
    }
}

bool AddAircraftLine(const wchar_t* name, DWORD& error) {
    wchar_t file[MAX_PATH];
    wcscpy(file, SettingsFilePath());
    NameFileInUse(file);
    wchar_t added[AircraftLineLength];
    MakeAircraftLine(name, file, added);
    AircraftEntry entry{};
    ParseAircraftLine(added, wcslen(added), entry);

    const ListText& list = ReadList();
    static wchar_t text[CompanionTextLength];
    TextWriter out(text);
    out.Unit(ByteOrderMark);
    bool placed = false;
    ForEachLine(list, [&](const wchar_t* line, size_t length, bool inSection) {
        if (inSection && SamePattern(line, length, entry.pattern)) {
            return;
        }
        out.Put(line, length);
        out.Put(L"\r\n");
        // Right below the section's own line: the first match wins.
        if (!placed && IsSectionLine(line, length, AircraftSectionName)) {
            out.Put(added);
            out.Put(L"\r\n");
            placed = true;
        }
    });
    if (!placed) {
        out.Put(list.length > 0 ? L"\r\n[" : L"[");
        out.Put(AircraftSectionName);
        out.Put(L"]\r\n");
        out.Put(added);
        out.Put(L"\r\n");
    }
    return StoreCompanionText(AircraftListFile, text, out.Full() ? 0 : out.Length(), false, error);
}
