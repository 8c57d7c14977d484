// The settings file that follows the aircraft: the patterns of the [Aircraft] section, its lines
// read and made, the name that must stay for a second, X-Plane's name from its bytes, and the
// section in opt.ini.
#include "call_table.h"
#include "program_fixture.h"

#include "controller/aircraft_follow.h"
#include "input/controller_identity.h"
#include "platform/file_services.h"
#include "state/controller_state.h"
#include "state/notice_state.h"
#include "settings/aircraft_section.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "sim/aircraft_files.h"
#include "sim/xplane_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// A `*` stands for a run of characters that may be empty, so "Ka-50*" takes both "Ka-50_3" and
// "Ka-50". The pattern has to cover the whole name: "a*b*c" refuses "aXXbXXcX" for the X left
// over, and an empty pattern does not match "x". The last row has five stars and a name without a
// "b", so that a matcher has many ways to split the name before it can answer false.
TEST(AircraftPattern, MatchesWithoutRegardToCase) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
    } cases[] = {
        {L"UH-1H", L"UH-1H", true},
        {L"uh-1h", L"UH-1H", true},
        {L"UH-1H", L"UH-1", false},
        {L"UH-1", L"UH-1H", false},
        {L"Ka-50", L"Ka-50_3", false},
        {L"Ka-50*", L"Ka-50_3", true},
        {L"Ka-50*", L"Ka-50", true},
        {L"Mi-8*", L"Mi-24P", false},
        {L"*64*", L"AH-64D_BLK_II", true},
        {L"*", L"SA342M", true},
        {L"**", L"x", true},
        {L"", L"x", false},
        {L"a*b*c", L"aXXbXXc", true},
        {L"a*b*c", L"abc", true},
        {L"a*b*c", L"aXXbXXcX", false},
        {L"a*b*c", L"acb", false},
        {L"*na", L"banana", true},
        {L"*an", L"banana", false},
        {L"b*n*a", L"banana", true},
        {L"*a*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " name " << c.name);
        EXPECT_EQ(MatchesAircraft(c.pattern, c.name), c.matches);
    }
}

// Entries are tried in table order, so "mi-8mt" gets mi8.dat from the second entry although the
// `*` behind it matches too. An empty name, which means no aircraft, finds nothing even with a `*`
// in the table.
TEST(AircraftPattern, FirstMatchWins) {
    AircraftTable table{};
    const AircraftEntry entries[] = {
        {L"UH-1H", L"uh1h.dat"}, {L"Mi-8*", L"mi8.dat"}, {L"*", L"other.dat"}};
    for (const AircraftEntry& entry : entries) {
        // The table starts zeroed, so `count` is both the index of the next free entry and, after
        // the step, the number in use.
        table.entries[table.count++] = entry;
    }
    // The `*` entry is still in the copied array. Lowering `count` to 2 puts it out of reach,
    // which shows that the search stops at `count` and not at the end of the array.
    AircraftTable withoutStar = table;
    withoutStar.count = 2;
    const struct {
        const AircraftTable* table;
        const wchar_t* name;
        const wchar_t* file; // null: none
    } cases[] = {
        {&table, L"UH-1H", L"uh1h.dat"},   {&table, L"mi-8mt", L"mi8.dat"},
        {&table, L"Ka-50", L"other.dat"},  {&table, L"", nullptr},
        {&withoutStar, L"Ka-50", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "name " << c.name);
        const AircraftEntry* found = FindAircraftEntry(*c.table, c.name);
        if (c.file == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            // An assertion and not an expectation, since the next line reads through the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->file, c.file);
        }
    }
}

// The first `=` divides the line, so "Mi 8=a=b.dat" gives the pattern "Mi 8" and the file
// "a=b.dat". Blanks and tabs around either part fall away, and so do the quotes around a file. A
// line is refused when a part is empty, even inside quotes, when it holds the control character 1,
// or when a part is too long.
TEST(AircraftSection, ReadsALine) {
    // One character more than the longest pattern, to meet the limit exactly. The file's limit is
    // met in the same way by a name of MAX_PATH characters.
    const std::wstring longPattern(LongestAircraftPattern + 1, L'x');
    const struct {
        std::wstring line;
        const wchar_t* pattern; // null: not a line of the section
        const wchar_t* file;
    } cases[] = {
        {L"UH-1H=uh1h.dat", L"UH-1H", L"uh1h.dat"},
        {L" UH-1H \t=  uh1h.dat ", L"UH-1H", L"uh1h.dat"},
        {L"Mi-8*=\"C:\\Sims\\My files\\mi8.dat\"", L"Mi-8*", L"C:\\Sims\\My files\\mi8.dat"},
        {L"Mi 8=a=b.dat", L"Mi 8", L"a=b.dat"},
        {L"UH-1H", nullptr, nullptr},
        {L"=uh1h.dat", nullptr, nullptr},
        {L"  =uh1h.dat", nullptr, nullptr},
        {L"UH-1H=", nullptr, nullptr},
        {L"UH-1H=\"\"", nullptr, nullptr},
        {L"UH-1H=uh1h\x0001.dat", nullptr, nullptr},
        {longPattern + L"=x.dat", nullptr, nullptr},
        {L"x=" + std::wstring(MAX_PATH, L'f'), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        AircraftEntry entry{};
        // The line goes in as a pointer and a length, so a caller can hand over a piece of a
        // larger text.
        const bool read = ParseAircraftLine(c.line.data(), c.line.size(), entry);
        ASSERT_EQ(read, c.pattern != nullptr);
        if (read) {
            EXPECT_STREQ(entry.pattern, c.pattern);
            EXPECT_STREQ(entry.file, c.file);
        }
    }
}

// A name may hold characters that would change how its line is read: a `=` anywhere, a `;` or `[`
// at the start, a blank or tab at either end. Each becomes a `*`, so "A=B" is written as "A*B".
// Elsewhere they stay, as in "x;[" and the inner blank of " x y ". A file with a blank or a tab in
// it is put in quotes, or the reader would trim "\ta.dat" to "a.dat".
TEST(AircraftSection, MakesALineThatMatchesTheName) {
    const struct {
        const wchar_t* name;
        const wchar_t* file;
        const wchar_t* line;
    } cases[] = {
        {L"UH-1H", L"uh1h.dat", L"UH-1H=uh1h.dat"},
        {L"Mi-8MT", L"C:\\Sims\\My files\\mi8.dat", L"Mi-8MT=\"C:\\Sims\\My files\\mi8.dat\""},
        {L"A=B", L"a.dat", L"A*B=a.dat"},
        {L";x", L"a.dat", L"*x=a.dat"},
        {L"[x]", L"a.dat", L"*x]=a.dat"},
        {L" x y ", L"a.dat", L"*x y*=a.dat"},
        {L"x;[", L"a.dat", L"x;[=a.dat"},
        {L"\tx\t", L"a.dat", L"*x*=a.dat"},
        {L"x", L"\ta.dat", L"x=\"\ta.dat\""},
        {L"x", L"a.dat\t", L"x=\"a.dat\t\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "name " << c.name);
        wchar_t line[AircraftLineLength];
        MakeAircraftLine(c.name, c.file, line);
        EXPECT_STREQ(line, c.line);
        AircraftEntry entry{};
        // The way back matters more than the exact text: the line has to be readable by the
        // parser, its pattern has to match the name it was made from, and the file has to come
        // back unchanged. A new replacement rule in one function needs its counterpart in the
        // other.
        ASSERT_TRUE(ParseAircraftLine(line, wcslen(line), entry));
        EXPECT_TRUE(MatchesAircraft(entry.pattern, c.name));
        EXPECT_STREQ(entry.file, c.file);
    }
}

// A name settles once, when it has been seen unchanged for 1000 ms. UH-1H is first seen at 3000,
// is 999 ms old at 3999 and settles at 4000; at 4050 it is settled already and gives false. Ka-50
// starts at 7650, but the empty name at 8000 breaks its run, so the count begins again at 8050 and
// ends at 9050. At 7600 UH-1H has been back for 1100 ms, yet it is still the settled name, so
// nothing is reported.
TEST(AircraftName, SettlesAfterASecondUnchanged) {
    const struct {
        // Milliseconds, handed to the watch and not read from a clock, so the test does not wait.
        uint64_t at;
        const wchar_t* name;
        bool settles;
    } looks[] = {
        {0, L"", false},          {2000, L"", false},      {3000, L"UH-1H", false},
        {3999, L"UH-1H", false},  {4000, L"UH-1H", true},  {4050, L"UH-1H", false},
        {6000, L"UH-1H", false},  {6050, L"Ka-50", false}, {6500, L"UH-1H", false},
        {7600, L"UH-1H", false},  {7650, L"Ka-50", false}, {8000, L"", false},
        {8050, L"Ka-50", false},  {9000, L"Ka-50", false}, {9050, L"Ka-50", true},
        {9100, L"", false},       {12000, L"", false},     {12050, L"Ka-50", false},
        {14000, L"Ka-50", false},
    };
    // One watch goes through all the rows, so each row depends on those above it and their order
    // must stay.
    AircraftWatch watch{};
    for (const auto& look : looks) {
        SCOPED_TRACE(testing::Message() << "at " << look.at << " name " << look.name);
        EXPECT_EQ(WatchAircraftName(watch, look.name, look.at), look.settles);
    }
    // The empty name was there from 9100 to 12000 and did not settle, so the last real name
    // remains. That is why Ka-50 coming back at 12050 is no change at 14000 either.
    EXPECT_STREQ(watch.settled, L"Ka-50");
}

// X-Plane's replies carry the ICAO code a byte a value; a value that is no such byte is passed
// over, and the code ends at the first zero.
TEST(AircraftName, ComesFromXPlanesBytes) {
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    // The refused values sit just outside what is accepted: a space (32) is taken, while 31 and
    // 127 are not. A plain cast would hide the others, as 65.5 would be cut to 65 and read as "A",
    // and a cast of a NaN to an integer is undefined in C++.
    const struct {
        const char* what;
        std::vector<float> bytes; // the values of indexes 4, 5, ... in one reply
        const wchar_t* name;
    } cases[] = {
        {"four letters", {'B', '4', '0', '7', 0, 0, 0, 0}, L"B407"},
        {"all eight", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, L"ABCDEFGH"},
        {"none", {0, 0, 0, 0, 0, 0, 0, 0}, L""},
        {"a space", {'E', 'C', ' ', '3', 0, 0, 0, 0}, L"EC 3"},
        {"what follows the end", {'R', '2', '2', 0, 'X', 'Y', 0, 0}, L"R22"},
        {"a control character", {'E', 31, 'C', 0, 0, 0, 0, 0}, L"E?C"},
        {"above ASCII", {'E', 127, 'C', 0, 0, 0, 0, 0}, L"E?C"},
        {"below zero", {'E', -65, 'C', 0, 0, 0, 0, 0}, L"E?C"},
        {"not a whole number", {'E', 65.5f, 'C', 0, 0, 0, 0, 0}, L"E?C"},
        {"not a number", {'E', Nan, 'C', 0, 0, 0, 0, 0}, L"E?C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A reply is the five bytes "RREF," and then pairs of eight bytes, a 32-bit index and a
        // 32-bit float.
        std::vector<uint8_t> reply = {'R', 'R', 'E', 'F', ','};
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            // The index tells which character the value is, so the "4" of "B407", at i = 1, goes
            // out under IcaoFirstIndex + 1.
            const int32_t index = IcaoFirstIndex + static_cast<int32_t>(i);
            uint8_t pair[8];
            // Both halves are copied byte by byte, in the machine's own order, which is
            // little-endian on Windows as in X-Plane's replies there. The copy also avoids reading
            // an int or a float through a pointer of another type.
            std::memcpy(pair, &index, 4);
            std::memcpy(pair + 4, &c.bytes[i], 4);
            reply.insert(reply.end(), pair, pair + 8);
        }
        // Zeroed, so that a code using all eight places still ends in a zero.
        SimSample sample{};
        // What an earlier reply left: a refused byte keeps it.
        sample.aircraft[1] = L'?';
        ReadRrefReply(reply.data(), reply.size(), 1000, sample);
        // The mark set beforehand tells the two outcomes apart: an accepted value replaces it, as
        // in "B407", and a refused one leaves it, as in "E?C". Had a refused value been written as
        // a zero, the name would end as "E".
        EXPECT_STREQ(sample.aircraft, c.name);
    }
}

// The section as opt.ini in the working folder holds it, whatever settings file is in use.
class AircraftList : public testing::Test {
protected:
    // The settings, the controllers and the file in use are globals, so what one test leaves there
    // would reach the next.
    void SetUp() override {
        ResetProgramState();
    }
    // Writes UTF-16 with its byte order mark in front, so callers pass the text without one. A
    // failed assertion here ends only this helper, not the test that called it.
    static void Write(const wchar_t* name, const std::wstring& text) {
        const std::wstring whole = L"\xFEFF" + text;
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // WriteFile counts bytes, and a wchar_t has two of them on Windows.
        WriteFile(file, whole.data(), static_cast<DWORD>(whole.size() * 2), &written, nullptr);
        CloseHandle(file);
    }
    // Writes the bytes as they are, with no mark, for files in other encodings and files that are
    // no text.
    static void WriteBytes(const wchar_t* name, const std::string& bytes) {
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    // A missing file and an empty one both give "", which lets a test expect "" for a file that
    // should not have been made. At most 4096 bytes are read.
    static std::string ReadBytes(const wchar_t* name) {
        HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return "";
        }
        std::string bytes(4096, '\0');
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }
    // The byte order mark stays in the result, so expected texts begin with it. A missing file
    // gives a text of its own, which keeps it from passing for an empty one.
    static std::wstring Read(const wchar_t* name) {
        HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return L"(no file)";
        }
        std::wstring text(CompanionTextLength, L'\0');
        DWORD read = 0;
        ReadFile(file, text.data(), static_cast<DWORD>(text.size() * 2), &read, nullptr);
        CloseHandle(file);
        // The count is in bytes, and the string is cut to the characters that were read.
        text.resize(read / 2);
        return text;
    }
    // Built before SetUp runs. Tests write files by bare name and name the same files through
    // File(), so this folder has to be the working folder for as long as a test runs.
    ScratchDirectory directory{L"aircraft"};
};

// Laid out exactly as MakeCompanionText writes it, in key order, spelling and line ends, because
// the tests look for it word for word in what a save makes.
const std::wstring TrimSection = L"[Trim controller]\r\nName=Throttle\r\n"
                                 L"Instance={D1CE0001-FA4E-11D1-8000-46414B454401}\r\n"
                                 L"Product={D1CF0001-FA4E-11D1-8000-46414B454401}\r\n";

// Lines are looked through in file order over every [Aircraft] section, so B is found in the
// second one, behind the controllers. Comments and lines that do not parse are passed over without
// ending the search, and a key that fits the name in another section does not count.
TEST_F(AircraftList, FindsTheFileOfTheFirstMatchingLine) {
    const std::wstring list = L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n; the Hip\r\nnot a line\r\n"
                              L"Mi-8* = \"C:\\My Sims\\mi8.dat\"\r\n";
    // A match is given in two forms: the file after parsing, without its quotes, and the whole
    // line as it stands in opt.ini, with its blanks and quotes.
    const struct {
        const char* what;
        std::wstring file; // empty: no opt.ini
        const wchar_t* name;
        const wchar_t* written; // null: no match
        const wchar_t* line;    // as opt.ini holds it
    } cases[] = {
        {"the first line", list, L"uh-1h", L"uh1h.dat", L"UH-1H=uh1h.dat"},
        {"past a comment and a bad line", list, L"Mi-8MT", L"C:\\My Sims\\mi8.dat",
         L"Mi-8* = \"C:\\My Sims\\mi8.dat\""},
        {"no line matches", list, L"Ka-50", nullptr, L""},
        {"no name", L"[Aircraft]\r\n*=any.dat\r\n", L"", nullptr, L""},
        {"behind the controllers", TrimSection + list, L"UH-1H", L"uh1h.dat", L"UH-1H=uh1h.dat"},
        {"in a second section",
         L"[Aircraft]\r\nA=a.dat\r\n" + TrimSection + L"[Aircraft]\r\nB=b.dat", L"B", L"b.dat",
         L"B=b.dat"},
        {"a key of another section", TrimSection + L"UH-1H=x.dat\r\n", L"UH-1H", nullptr, L""},
        {"no opt.ini", L"", L"UH-1H", nullptr, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the row that has no opt.ini would find the one of the row before.
        DeleteFileW(L"opt.ini");
        if (!c.file.empty()) {
            Write(L"opt.ini", c.file);
        }
        // Another aircraft's file in use: the list is opt.ini's all the same.
        TakeSettingsFile(directory.File(L"ka50.dat").c_str());
        // Both start empty, so a search that finds nothing has to leave them empty.
        wchar_t written[MAX_PATH] = L"";
        wchar_t line[AircraftLineLength] = L"";
        EXPECT_EQ(FindAircraftFile(c.name, written, line), c.written != nullptr);
        EXPECT_STREQ(written, c.written != nullptr ? c.written : L"");
        EXPECT_STREQ(line, c.line);
    }
}

// The new line goes to the top of the section because the first match wins: below "*=any.dat" it
// would not be reached. An old line with the same pattern, in whatever case, gives way to it, as
// "uh-1h=old.dat" does. A file in the working folder is written by its bare name, one elsewhere by
// its full path. A missing section is added at the end behind a blank line.
TEST_F(AircraftList, AddsTheLineOfTheFileInUseFirst) {
    const struct {
        const char* what;
        std::wstring before; // empty: no opt.ini
        std::wstring inUse;  // empty: opt.dat
        const wchar_t* name;
        std::wstring after;
    } cases[] = {
        {"a new opt.ini", L"", L"", L"UH-1H", L"[Aircraft]\r\nUH-1H=opt.dat\r\n"},
        {"beside the controllers", TrimSection, directory.File(L"uh1h.dat"), L"UH-1H",
         TrimSection + L"\r\n[Aircraft]\r\nUH-1H=uh1h.dat\r\n"},
        {"before the others, in place of the same pattern",
         L"[Aircraft]\r\n*=any.dat\r\nuh-1h=old.dat\r\n" + TrimSection, directory.File(L"uh1h.dat"),
         L"UH-1H", L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n*=any.dat\r\n" + TrimSection},
        {"a file in another folder", L"", L"C:\\My Sims\\mi8.dat", L"Mi-8MT",
         L"[Aircraft]\r\nMi-8MT=\"C:\\My Sims\\mi8.dat\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(L"opt.ini");
        if (!c.before.empty()) {
            Write(L"opt.ini", c.before);
        }
        // An empty path puts opt.dat in use, which is why the first row expects "UH-1H=opt.dat".
        TakeSettingsFile(c.inUse.c_str());
        DWORD error = ERROR_SUCCESS;
        EXPECT_TRUE(AddAircraftLine(c.name, error));
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
        // The whole file is compared, so a line lost or moved outside the section shows too.
        EXPECT_EQ(Read(L"opt.ini"), L"\xFEFF" + c.after);
    }
}

TEST_F(AircraftList, AReadOnlyListStaysAsItIs) {
    Write(L"opt.ini", TrimSection);
    SetFileAttributesW(L"opt.ini", FILE_ATTRIBUTE_READONLY);
    DWORD error = ERROR_SUCCESS;
    EXPECT_FALSE(AddAircraftLine(L"UH-1H", error));
    // The caller learns that the file is read-only, and not merely that access was denied, which
    // is what Windows itself reports when such a file is opened for writing.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_READ_ONLY));
    SetFileAttributesW(L"opt.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Read(L"opt.ini"), L"\xFEFF" + TrimSection);
}

// The controllers beside the section are read, and a save of opt.ini keeps every line of it,
// comments and lines that are not understood too; another aircraft's companion gets none.
TEST_F(AircraftList, TheCompanionFileKeepsTheSection) {
    const std::wstring section = L"[Aircraft]\r\n; mine\r\nUH-1H=uh1h.dat\r\nnot a line\r\n";
    Write(L"opt.ini", section + TrimSection);
    EXPECT_TRUE(LoadCompanionFile());
    EXPECT_TRUE(identityState.trim.known);
    EXPECT_STREQ(identityState.trim.name, L"Throttle");
    // An empty path and the full path of opt.dat mean the same file, so both have opt.ini as their
    // companion and keep its section. The companion of uh1h.dat is another file.
    const struct {
        std::wstring inUse;
        bool kept;
    } cases[] = {
        {L"", true}, {directory.File(L"opt.dat"), true}, {directory.File(L"uh1h.dat"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "in use: " << c.inUse);
        // Only the file in use changes from row to row. The controller read above stays in memory,
        // so its section is made in each row.
        TakeSettingsFile(c.inUse.c_str());
        wchar_t text[CompanionTextLength];
        // MakeCompanionText fills the buffer and returns the length. Both arguments are worked out
        // before the string copies, so the buffer is filled by then.
        const std::wstring made(text, MakeCompanionText(text));
        EXPECT_NE(made.find(TrimSection), std::wstring::npos);
        // The line break in front makes sure that the section begins a line of its own.
        EXPECT_EQ(made.find(L"\r\n" + section) != std::wstring::npos, c.kept) << made;
    }
}

// A save puts the program's sections in place of their old lines and keeps every other line where
// it was; the next save of what it wrote changes nothing, not even a blank line.
TEST_F(AircraftList, TheCompanionFileKeepsEveryLineInItsPlace) {
    const std::wstring header = L"; The game controllers Quelna remembers, beside its settings "
                                L"file.\r\n";
    // The same section with a comment put between its heading and its first key. A save writes the
    // program's keys together, directly under the heading, so the comment comes out below them.
    const std::wstring noted =
        L"[Trim controller]\r\n; my throttle\r\n" + TrimSection.substr(TrimSection.find(L"Name="));
    // Most rows read and save one and the same text. The row with a text of its own in `read` has
    // a controller in memory that the file lacks at the time of the save, so its section is
    // appended, after a line break for the last line that had none.
    const struct {
        const char* what;
        std::wstring file;
        std::wstring made;       // after the header
        std::wstring read = L""; // where the controllers were read from, when not the file
    } cases[] = {
        {"lines around the program's section",
         L"; mine\r\n\r\n" + noted +
             L"\r\n[Settings]\r\nColour=red\r\n\r\n[Aircraft]\r\nA=a.dat\r\n",
         L"; mine\r\n\r\n" + TrimSection +
             L"; my throttle\r\n\r\n[Settings]\r\nColour=red\r\n\r\n"
             L"[Aircraft]\r\nA=a.dat\r\n"},
        {"blank lines before the program's section are its own",
         L"[Aircraft]\r\nA=a.dat\r\n\r\n\r\n\r\n" + TrimSection,
         L"[Aircraft]\r\nA=a.dat\r\n\r\n" + TrimSection},
        {"blank lines at the end", L"[Aircraft]\r\nA=a.dat\r\n\r\n\r\n",
         L"[Aircraft]\r\nA=a.dat\r\n\r\n\r\n"},
        {"a section it writes anew goes at the end", L"[Aircraft]\r\nA=a.dat",
         L"[Aircraft]\r\nA=a.dat\r\n\r\n" + TrimSection, TrimSection},
        {"its own header once", header + L"; mine\r\n", L"; mine\r\n"},
        {"a damaged section stays as it was written, the sound one is read",
         L"[Force-feedback controller]\r\n; kept\r\nName=x\r\n" + TrimSection,
         L"[Force-feedback controller]\r\n; kept\r\nName=x\r\n\r\n" + TrimSection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        Write(L"opt.ini", c.read.empty() ? c.file : c.read);
        LoadCompanionFile();
        // The save takes its other lines from the file as it is on disk now, not as it was at the
        // load, so the text put here is the one that is kept.
        Write(L"opt.ini", c.file);
        wchar_t text[CompanionTextLength];
        const std::wstring made(text, MakeCompanionText(text));
        EXPECT_EQ(made, L"\xFEFF" + header + c.made);
        // Write adds the byte order mark itself, so the one already in the made text is left out.
        Write(L"opt.ini", made.substr(1));
        LoadCompanionFile();
        const std::wstring again(text, MakeCompanionText(text));
        EXPECT_EQ(again, made) << "the second save";
    }
    // The coupling's keys are the program's; a key of a later version stays.
    ResetProgramState();
    Write(L"opt.ini", L"[Simulator]\r\nShudder=30\r\nLater=1\r\n; note\r\n");
    ASSERT_TRUE(LoadCompanionFile());
    wchar_t text[CompanionTextLength];
    const std::wstring made(text, MakeCompanionText(text));
    // The first and the last place being the same means that the key is not there twice. It would
    // also hold if the key were absent, so the next line checks that it is there.
    EXPECT_EQ(made.find(L"Shudder="), made.rfind(L"Shudder=")) << testing::PrintToString(made);
    EXPECT_NE(made.find(L"Shudder=30\r\n"), std::wstring::npos) << testing::PrintToString(made);
    EXPECT_NE(made.find(L"\r\nLater=1\r\n; note\r\n"), std::wstring::npos)
        << testing::PrintToString(made);
}

// In flight the settings are stored in the file in use and the aircraft's are taken, with the
// desk's controllers kept whatever the aircraft's companion file names.
TEST_F(AircraftList, AnotherAircraftsSettingsKeepTheDesksControllers) {
    const unsigned char heavy[28] = {0x09, 0xB5, 0xA4, 0x08, 0, 0, 0,  0, 0, 0, 0, 0, 60, 0,
                                     0,    0,    20,   0,    0, 0, 30, 0, 0, 0, 0, 1, 0,  0};
    HANDLE file = CreateFileW(L"uh1h.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, heavy, sizeof heavy, &written, nullptr);
    CloseHandle(file);
    // A trim controller other than the desk's, with its own name and identifiers, so that taking
    // it over by mistake would show in the name checked below.
    Write(L"uh1h.ini", L"[Trim controller]\r\nName=Pad\r\n"
                       L"Instance={00000001-0000-0000-0000-000000000000}\r\n"
                       L"Product={00000002-0000-0000-0000-000000000000}\r\n");
    // With no opt.dat beforehand, finding one afterwards proves that the switch stored it.
    DeleteFileW(L"opt.dat");
    Write(L"opt.ini", TrimSection);
    ASSERT_TRUE(LoadCompanionFile());
    settingsFileState.read = true;
    // Unlike the strength in uh1h.dat, so both halves of the switch can be seen: 5000 has to reach
    // opt.dat, and 6000 has to take its place here.
    controllerState.live.springStrength = 5000;

    wchar_t problem[NoticeTextLength];
    EXPECT_TRUE(TakeAircraftSettings(directory.File(L"uh1h.dat").c_str(), problem));
    EXPECT_STREQ(problem, L"");

    EXPECT_EQ(std::wstring(SettingsFilePath()), directory.File(L"uh1h.dat"));
    EXPECT_EQ(controllerState.live.springStrength, 6000);
    EXPECT_EQ(controllerState.live.damperStrength, 2000);
    EXPECT_EQ(controllerState.live.frictionStrength, 3000);
    EXPECT_STREQ(identityState.trim.name, L"Throttle") << "the desk's trim controller went";
    HANDLE stored = CreateFileW(L"opt.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(stored, INVALID_HANDLE_VALUE) << "the settings in use were not stored";
    // Zeroed, so a short or failed read gives 0 and not a value that happens to pass.
    unsigned char bytes[28] = {};
    DWORD read = 0;
    ReadFile(stored, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(stored);
    // Strengths are stored in hundredths of their live value, so 5000 becomes 50. It must be the
    // value from before the switch: 60 here would mean that the new settings were taken before the
    // old ones were stored.
    EXPECT_EQ(bytes[12], 50) << "the spring stored in opt.dat";
}

} // namespace

// The desk's keys set while an aircraft's file is in use go into opt.ini as an editor wrote it,
// every other line of it kept, and one that cannot be read is kept aside as at every save; the
// aircraft's companion file keeps its own lines and drops the desk's keys an earlier version
// wrote there.
TEST_F(AircraftList, TheDesksKeysAreStoredInOptIniAlone) {
    const std::wstring header = L"; The game controllers Quelna remembers, beside its settings "
                                L"file.\r\n";
    // The length is given because the bytes hold zeros, and a string made without it would end at
    // the first one.
    const std::string binary("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // Whatever encoding opt.ini had, it is written back as UTF-16: the é is two bytes in the first
    // row, one in the second, and the same character in both results. Its own Shudder=5 stays
    // although the aircraft's file says 10, since only the desk's key is written here. A missing
    // [Simulator] section is added at the end.
    const struct {
        const char* what;
        std::string desk;     // opt.ini's bytes before
        std::wstring written; // opt.ini's text after
        bool setAside;
        SimSource read; // the source the desk's file gave
    } cases[] = {
        {"UTF-8 with the section",
         "; desk caf\xC3\xA9\r\n[Simulator]\r\nSource=X-Plane\r\nShudder=5\r\n\r\n"
         "[Aircraft]\r\nUH-1H=uh1h.dat\r\n",
         L"\xFEFF; desk caf\u00E9\r\n[Simulator]\r\nSource=DCS\r\nShudder=5\r\n\r\n"
         L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n",
         false, SimSource::XPlane},
        {"ANSI without the section", "; caf\xE9\r\n[Aircraft]\r\nUH-1H=uh1h.dat\r\n",
         L"\xFEFF; caf\u00E9\r\n[Aircraft]\r\nUH-1H=uh1h.dat\r\n\r\n[Simulator]\r\nSource=DCS\r\n",
         false, SimSource::Off},
        {"no text", binary, L"\xFEFF[Simulator]\r\nSource=DCS\r\n", true, SimSource::Off},
        // Only the first section counts, as when opt.ini is the file in use: the second is kept
        // as it is.
        {"two sections", "[Simulator]\r\nSource=X-Plane\r\n[Simulator]\r\nSource=MSFS\r\n",
         L"\xFEFF[Simulator]\r\nSource=DCS\r\n[Simulator]\r\nSource=MSFS\r\n", false,
         SimSource::XPlane},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        // A copy kept aside by an earlier row would otherwise be taken for this row's.
        DeleteFileW(L"opt.ini.unreadable");
        WriteBytes(L"opt.ini", c.desk);
        // Source and DcsPort are the desk's keys and have to go from this file, while Shudder
        // belongs to the aircraft and has to stay with its value.
        Write(L"uh1h.ini", L"; mine\r\n[Simulator]\r\nSource=X-Plane\r\nDcsPort=1234\r\n"
                           L"Shudder=10\r\n");
        TakeSettingsFile(directory.File(L"uh1h.dat").c_str());
        LoadCompanionFile();
        // With uh1h.dat in use the source still comes from opt.ini. Where opt.ini names none the
        // result is Off, although uh1h.ini says X-Plane.
        EXPECT_EQ(static_cast<int>(couplingState.settings.source), static_cast<int>(c.read));
        settingsFileState.read = true;
        couplingState.settings.source = SimSource::Dcs;
        // Names the one key that was set. Only named keys reach opt.ini, so the rows show Source
        // there and no DcsPort.
        NameSimulatorKey(SimKey::Source);

        EXPECT_TRUE(SaveSettings());

        EXPECT_EQ(Read(L"opt.ini"), c.written);
        EXPECT_EQ(ReadBytes(L"opt.ini.unreadable"), c.setAside ? c.desk : "");
        // The start tells the file it could not read: its keeping aside is no news.
        EXPECT_EQ(std::wstring(settingsFileState.unreadable), c.setAside ? L"opt.ini" : L"");
        EXPECT_EQ(std::wstring(settingsFileState.setAside), L"");
        // The keys of the aircraft are written out in full, those the file did not have with the
        // values in use. Shudder keeps its 10, and the two desk's keys are gone.
        EXPECT_EQ(Read(L"uh1h.ini"),
                  L"\xFEFF" + header +
                      L"; mine\r\n\r\n[Simulator]\r\nSpeedCurve=0:70 40:100 "
                      L"120:120\r\nShudder=10\r\nGroundBelow=2\r\n"
                      L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
                      L"Touchdown=40\r\nTouchdownFull=3\r\n");
    }
}

// A desk's key that opt.ini refused stays the pilot's choice: a switch to another aircraft does
// not read the old one back from opt.ini, and the first save that opt.ini takes stores it.
TEST_F(AircraftList, ADesksKeyThatCouldNotBeSavedStaysChosenUntilItIs) {
    Write(L"opt.ini", L"[Simulator]\r\nSource=X-Plane\r\n");
    TakeSettingsFile(directory.File(L"uh1h.dat").c_str());
    LoadCompanionFile();
    settingsFileState.read = true;
    // If the old source had not been read from opt.ini, the check after the switch could not tell
    // a kept choice from one that was never in danger.
    ASSERT_EQ(static_cast<int>(couplingState.settings.source), static_cast<int>(SimSource::XPlane));
    couplingState.settings.source = SimSource::Dcs;
    NameSimulatorKey(SimKey::Source);
    // Only opt.ini refuses to be written. The files of the aircraft can still be saved, so the
    // failure told below is that of the desk's key alone.
    SetFileAttributesW(L"opt.ini", FILE_ATTRIBUTE_READONLY);

    wchar_t problem[NoticeTextLength];
    EXPECT_FALSE(TakeAircraftSettings(directory.File(L"mi8.dat").c_str(), problem));
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // text begins that way. The reason after the colon comes from Windows in the system's language
    // and is left out of the comparison.
    EXPECT_EQ(std::wstring(problem).rfind(L"opt.ini could not be saved: ", 0), 0u)
        << Narrow(problem);
    EXPECT_EQ(static_cast<int>(couplingState.settings.source), static_cast<int>(SimSource::Dcs))
        << "the switch read the refused key back from opt.ini";

    SetFileAttributesW(L"opt.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SaveSettings());
    // The source was not set or named again since the refusal, so the save can have it only from
    // the choice kept in memory.
    EXPECT_EQ(Read(L"opt.ini"), L"\xFEFF[Simulator]\r\nSource=DCS\r\n");
}

// The switch's balloon tells a save of the file left behind that failed, or a companion file it
// kept aside, as a warning; told there, neither is told again at the quit.
TEST_F(AircraftList, ASwitchTellsWhatItsSaveMetOnceAndAsAWarning) {
    wchar_t readOnly[256];
    // The expected balloon is built from the same description that the program uses, so the test
    // holds in any language of Windows.
    DescribeError(ERROR_FILE_READ_ONLY, readOnly, std::size(readOnly));
    const struct {
        const char* what;
        bool datReadOnly;     // uh1h.dat refuses the save
        std::string iniBytes; // uh1h.ini as found
        std::wstring balloon;
        bool warning;
    } cases[] = {
        {"saved", false, "", L"Mi-8MT: mi8.dat", false},
        {"the settings file read-only", true, "",
         L"Mi-8MT: mi8.dat. uh1h.dat could not be saved: " + std::wstring(readOnly), true},
        {"the companion file unreadable", false, std::string("\x89PNG\r\n\x1A\n\0\0", 10),
         L"Mi-8MT: mi8.dat. uh1h.ini could not be read. It was kept as uh1h.ini.unreadable.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        for (const wchar_t* name :
             {L"uh1h.dat", L"uh1h.ini", L"uh1h.ini.unreadable", L"mi8.dat", L"mi8.ini"}) {
            // DeleteFileW refuses a read-only file, so the attribute has to go first. For a file
            // that does not exist both calls fail, and that does no harm.
            SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(name);
        }
        // The pattern leads the name Mi-8MT to mi8.dat, which does not exist yet; the first row
        // shows that this alone is no cause for a warning.
        Write(L"opt.ini", L"[Aircraft]\r\nMi-8*=mi8.dat\r\n");
        // Not what a save writes: the save has something to store.
        WriteBytes(L"uh1h.dat", "old");
        if (c.datReadOnly) {
            SetFileAttributesW(L"uh1h.dat", FILE_ATTRIBUTE_READONLY);
        }
        TakeSettingsFile(directory.File(L"uh1h.dat").c_str());
        LoadCompanionFile();
        settingsFileState.read = true;
        // Spoilt after the start read it: the start's notice did not tell it.
        if (!c.iniBytes.empty()) {
            WriteBytes(L"uh1h.ini", c.iniBytes);
        }
        // DCS names the Mi-8 for a second.
        couplingState.settings.source = SimSource::Dcs;
        couplingState.sampled = SimSource::Dcs;
        wcscpy(couplingState.sample.aircraft, L"Mi-8MT");
        // The times given to FollowAircraft start at the system's tick count, and the second that
        // the name must stay is added to it and not waited for.
        const uint64_t start = GetTickCount64();
        // The first pass only starts the count for the new name; the second, 1000 ms later,
        // settles it and makes the switch.
        for (uint64_t now : {start, start + 1000}) {
            couplingState.sample.validAt = now;
            FollowAircraft(now);
        }

        EXPECT_EQ(std::wstring(SettingsFilePath()), directory.File(L"mi8.dat"));
        EXPECT_EQ(Narrow(noticeState.balloon), Narrow(c.balloon));
        EXPECT_EQ(noticeState.warning, c.warning);
        // By now mi8.dat is in use, so this save succeeds although uh1h.dat may still be
        // read-only. The attribute is taken off only after these checks, or the test would not
        // show that the old file no longer matters.
        EXPECT_TRUE(SaveSettings()) << "the quit's save";
        EXPECT_FALSE(SaveFailed()) << "the quit would tell the switch's failed save again";
        EXPECT_STREQ(settingsFileState.setAside, L"") << "the quit would tell it again";
        SetFileAttributesW(L"uh1h.dat", FILE_ATTRIBUTE_NORMAL);
    }
}
