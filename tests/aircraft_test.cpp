// The settings file that follows the aircraft: the patterns of the [Aircraft] section, its lines
// read and made, the name that must stay for a second, and X-Plane's name from its bytes.
#include "sim/aircraft_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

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

TEST(AircraftPattern, FirstMatchWins) {
    AircraftTable table{};
    const AircraftEntry entries[] = {
        {L"UH-1H", L"uh1h.dat"}, {L"Mi-8*", L"mi8.dat"}, {L"*", L"other.dat"}};
    for (const AircraftEntry& entry : entries) {
        table.entries[table.count++] = entry;
    }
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
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->file, c.file);
        }
    }
}

TEST(AircraftSection, ReadsALine) {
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
        const bool read = ParseAircraftLine(c.line.data(), c.line.size(), entry);
        ASSERT_EQ(read, c.pattern != nullptr);
        if (read) {
            EXPECT_STREQ(entry.pattern, c.pattern);
            EXPECT_STREQ(entry.file, c.file);
        }
    }
}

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "name " << c.name);
        wchar_t line[AircraftLineLength];
        MakeAircraftLine(c.name, c.file, line);
        EXPECT_STREQ(line, c.line);
        AircraftEntry entry{};
        ASSERT_TRUE(ParseAircraftLine(line, wcslen(line), entry));
        EXPECT_TRUE(MatchesAircraft(entry.pattern, c.name));
        EXPECT_STREQ(entry.file, c.file);
    }
}

TEST(AircraftName, SettlesAfterASecondUnchanged) {
    const struct {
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
    AircraftWatch watch{};
    for (const auto& look : looks) {
        SCOPED_TRACE(testing::Message() << "at " << look.at << " name " << look.name);
        EXPECT_EQ(WatchAircraftName(watch, look.name, look.at), look.settles);
    }
    EXPECT_STREQ(watch.settled, L"Ka-50");
}

TEST(AircraftName, ComesFromXPlaneBytes) {
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float bytes[IcaoByteCount];
        const wchar_t* name; // null: refused
    } cases[] = {
        {"four letters", {'B', '4', '0', '7', 0, 0, 0, 0}, L"B407"},
        {"all eight", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, L"ABCDEFGH"},
        {"none", {0, 0, 0, 0, 0, 0, 0, 0}, L""},
        {"what follows the end", {'R', '2', '2', 0, 7, Nan, 300, 0}, L"R22"},
        {"a space", {'E', 'C', ' ', '3', 0, 0, 0, 0}, L"EC 3"},
        {"a control character", {'E', 31, 0, 0, 0, 0, 0, 0}, nullptr},
        {"above ASCII", {'E', 127, 0, 0, 0, 0, 0, 0}, nullptr},
        {"below zero", {'E', -65, 0, 0, 0, 0, 0, 0}, nullptr},
        {"not a whole number", {'E', 65.5f, 0, 0, 0, 0, 0, 0}, nullptr},
        {"not a number", {'E', Nan, 0, 0, 0, 0, 0, 0}, nullptr},
        {"infinite", {Infinity, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wchar_t name[LongestAircraftName + 1] = L"kept";
        EXPECT_EQ(ReadIcaoName(c.bytes, name), c.name != nullptr);
        EXPECT_STREQ(name, c.name != nullptr ? c.name : L"kept");
    }
    char first[IcaoPathLength];
    char last[IcaoPathLength];
    MakeIcaoDataref(0, first);
    MakeIcaoDataref(IcaoByteCount - 1, last);
    EXPECT_STREQ(first, "sim/aircraft/view/acf_ICAO[0]");
    EXPECT_STREQ(last, "sim/aircraft/view/acf_ICAO[7]");
}

} // namespace
