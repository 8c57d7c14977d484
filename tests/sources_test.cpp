// The table of sources: every row complete, its names, words and ids its own, and what reads it
// (the Source= key, the menus' commands) finding each row and nothing else; and Automatic's
// choice of the simulator that drives.
#include "input/game_controllers.h"
#include "sim/coupling.h"
#include "sim/sim_settings.h"
#include "sim/sim_sources.h"
#include "ui/resources/resource.h"
#include "ui/simulator_dialog.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// A character outside ASCII becomes '?', one for each wchar_t, so the text can go into a
// std::string trace or failure message without a code page.
std::string Narrow(const wchar_t* text) {
    std::string narrow;
    for (; *text != L'\0'; ++text) {
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return narrow;
}

TEST(SourceTable, EveryRowIsCompleteAndItsOwn) {
    // Each map goes from a value to the name of the row that had it first, so that a clash can
    // name both rows.
    std::map<std::wstring, std::string> names;
    std::map<std::wstring, std::string> items;
    std::map<uint32_t, std::string> ids;
    for (size_t i = 0; i < SourceCount; ++i) {
        const SourceRow& row = SourceRows[i];
        const std::string what = Narrow(row.name);
        SCOPED_TRACE(what);
        // The row's index and its source's value must be equal. The slots further down, computed
        // from the values, count on this order.
        EXPECT_EQ(static_cast<size_t>(row.source), i) << "a row out of the values' order";
        EXPECT_EQ(&RowOf(row.source), &row);
        EXPECT_NE(row.name[0], L'\0') << "no name";
        EXPECT_NE(wcschr(row.item, L'&'), nullptr) << "no access key in its item";
        // Both sides are booleans, so one comparison checks both directions: Off has empty waiting
        // words, and another source has some.
        EXPECT_EQ(row.source == SimSource::Off, row.waiting[0] == L'\0')
            << "a source with no waiting words, or Off with some";
        // From 0xF000 on the ids are the system menu's.
        EXPECT_TRUE(row.menuId > 0 && row.menuId < 0xF000) << "menu id " << row.menuId;
        // emplace leaves an existing entry alone, and the message is built only on failure. The
        // lookup in it therefore finds the earlier row and does not insert an empty one.
        EXPECT_TRUE(names.emplace(row.name, what).second) << "name shared with " << names[row.name];
        EXPECT_TRUE(items.emplace(row.item, what).second) << "item shared with " << items[row.item];
        EXPECT_TRUE(ids.emplace(row.menuId, what).second)
            << "menu id " << row.menuId << " shared with " << ids[row.menuId];
        // None of the menus' other commands, nor a force-feedback device's item.
        for (UINT other :
             {IDM_ABOUT, IDM_EXIT, IDM_INIT_DIRECTINPUT, IDM_PROGRESSIVE, IDM_INSTANTANEOUS,
              IDM_NONE, IDM_BOTH, IDM_CENTRE_TRIM, IDM_FORCE_FEEDBACK_NONE, IDM_SIM_SETTINGS,
              IDM_DCS_INSTALL, IDM_AIRCRAFT_SETTINGS, IDM_DCS_REMOVE}) {
            EXPECT_NE(row.menuId, other) << "menu id of another command";
        }
        // The devices' items take MaxDevices ids from IDM_FORCE_FEEDBACK_FIRST on; the id just
        // past them is free again.
        EXPECT_FALSE(row.menuId >= IDM_FORCE_FEEDBACK_FIRST &&
                     row.menuId < IDM_FORCE_FEEDBACK_FIRST + MaxDevices)
            << "menu id " << row.menuId << " among the devices' items";
    }
}

// The Source= key takes each row's name, and nothing that is almost one.
TEST(SourceTable, TheKeyTakesEveryNameAndOnlyThose) {
    for (const SourceRow& row : SourceRows) {
        SCOPED_TRACE(Narrow(row.name));
        SimSettings settings;
        // Starts from a source other than the row's own, so that a parser that returns true
        // without storing anything fails the next check.
        settings.source = row.source == SimSource::Off ? SimSource::XPlane : SimSource::Off;
        ASSERT_TRUE(ParseSimKey(SimKey::Source, row.name, wcslen(row.name), settings));
        EXPECT_EQ(settings.source, row.source);
        wchar_t text[SimKeyTextLength];
        // Formats the settings just parsed, which makes a round trip: the name read must come back
        // letter for letter.
        FormatSimKey(SimKey::Source, settings, text);
        EXPECT_STREQ(text, row.name) << "not written back as read";
        SimSource found = SimSource::Off;
        EXPECT_TRUE(FindSourceItem(row.menuId, found));
        EXPECT_EQ(found, row.source) << "the menu's command finds another row";
    }
    // Near misses of real names: nothing at all, another case, a space at the end, a letter too
    // few and a letter too many. A match by prefix or without regard to case would let some of
    // them through.
    const wchar_t* refused[] = {L"", L"x-plane", L"X-Plane ", L"X-Plan", L"DCSW", L"Of", L"off"};
    for (const wchar_t* text : refused) {
        SCOPED_TRACE(testing::Message() << '"' << Narrow(text) << '"');
        SimSettings settings;
        settings.source = SimSource::Dcs;
        EXPECT_FALSE(ParseSimKey(SimKey::Source, text, wcslen(text), settings));
        EXPECT_EQ(settings.source, SimSource::Dcs) << "a refused word changed the source";
    }
    // A length short of the terminator: "X-Plane" read as "X-Pla".
    SimSource found = SimSource::Off;
    EXPECT_FALSE(FindSource(L"X-Plane", 5, found));
    // A command of the same menus that belongs to no row must be refused too.
    EXPECT_FALSE(FindSourceItem(IDM_SIM_SETTINGS, found));
}

// Each menu holds each row's item as a radio item; the tray's test reads their order and words.
TEST(SourceTable, BothMenusHoldEveryRowAsARadioItem) {
    for (int resource : {IDC_QUELNA, IDR_TRAY_MENU}) {
        SCOPED_TRACE(resource == IDC_QUELNA ? "the window's menu" : "the tray's menu");
        // The menus come from the resources of the running test program, so these have to be
        // linked into it.
        HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(AddSourceItems(menu));
        for (size_t i = 0; i < SourceCount; ++i) {
            SCOPED_TRACE(Narrow(SourceRows[i].name));
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            // Asks for the item's type alone. cbSize must be set before the call, or Windows
            // refuses the structure.
            item.fMask = MIIM_FTYPE;
            // FALSE makes the second argument a command id and not a position, so the check does
            // not depend on where the item stands.
            EXPECT_TRUE(GetMenuItemInfoW(menu, SourceRows[i].menuId, FALSE, &item));
            EXPECT_NE(item.fType & MFT_RADIOCHECK, 0u) << "not a radio item";
        }
        // The menu is attached to no window, so nothing else would free it.
        DestroyMenu(menu);
    }
    HMENU bare = CreatePopupMenu();
    EXPECT_FALSE(AddSourceItems(bare)) << "a menu without the Simulator submenu";
    DestroyMenu(bare);
}

// The slots by their simulators, so that a case reads as the pilot would say it.
constexpr size_t XPlane = static_cast<size_t>(SimSource::XPlane) - 1;
constexpr size_t Dcs = static_cast<size_t>(SimSource::Dcs) - 1;
constexpr size_t Msfs = static_cast<size_t>(SimSource::Msfs) - 1;
constexpr size_t FlightGear = static_cast<size_t>(SimSource::FlightGear) - 1;
// One past the last slot, so it can mean "no simulator" without being an index into heardAt.
constexpr size_t None = SimulatorCount;

TEST(Automatic, TheFirstToAnswerDrivesUntilFiveSecondsOfSilence) {
    // Far enough from zero that taking off the longest silence leaves a time above 0, the value of
    // a slot that was not heard. Five seconds before is 95000.
    constexpr uint64_t Now = 100000;
    struct Heard {
        size_t slot;
        uint64_t ago; // before Now
    };
    // Two limits are tried on both sides. A simulator may start to drive when heard at most
    // LiveWindowMs ago, that age included. One that drives keeps its place at NoReplyMs - 1 and
    // loses it at NoReplyMs. A driver whose slot is 0 gives way at once.
    const struct {
        const char* what;
        size_t driving;
        std::vector<Heard> heard;
        size_t chosen;
    } cases[] = {
        {"none heard", None, {}, None},
        {"DCS answers", None, {{Dcs, 0}}, Dcs},
        {"FlightGear within the live window", None, {{FlightGear, LiveWindowMs}}, FlightGear},
        {"FlightGear just past it", None, {{FlightGear, LiveWindowMs + 1}}, None},
        {"two at once: the table's order", None, {{FlightGear, 0}, {XPlane, 10}}, XPlane},
        {"DCS drives, X-Plane answers too", Dcs, {{Dcs, 0}, {XPlane, 0}}, Dcs},
        {"DCS silent but within 5 s, X-Plane live", Dcs, {{Dcs, NoReplyMs - 1}, {XPlane, 0}}, Dcs},
        {"DCS silent 5 s, X-Plane live", Dcs, {{Dcs, NoReplyMs}, {XPlane, 0}}, XPlane},
        {"DCS silent 5 s, none else", Dcs, {{Dcs, NoReplyMs}}, None},
        {"MSFS quit, FlightGear live", Msfs, {{FlightGear, 0}}, FlightGear},
        {"MSFS quit, none else", Msfs, {}, None},
        {"DCS silent 5 s, answers again", Dcs, {{Dcs, NoReplyMs}, {Msfs, 0}}, Msfs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed afresh for each case, so that a slot the case does not name counts as not heard.
        uint64_t heardAt[SimulatorCount] = {};
        for (const Heard& heard : c.heard) {
            heardAt[heard.slot] = Now - heard.ago;
        }
        EXPECT_EQ(ChooseDriver(c.driving, heardAt, Now), c.chosen);
    }
}

} // namespace
