// What the notification-area icon says: its tooltip for each state of the forces, cut to the
// shell's 128 units whatever the controllers are called, the balloon's text, and the menu it
// opens.
#include "fake_dinput.h"
#include "modal_answerer.h"
#include "program_fixture.h"

#include "controller/aircraft_follow.h"
#include "controller/init_cycle.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/simulator_dialog.h"
#include "ui/notification_icon.h"
#include "sim/dcs_source.h"
#include "sim/flightgear_source.h"
#include "sim/msfs_source.h"
#include "ui/resources/resource.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// A single UTF-16 unit, so a cut text spends one unit on it and one on the terminator. Hence the
// "- 2" in the lengths expected below. Rows that join it to a plain literal wrap it in a
// std::wstring first, because a literal plus a wchar_t would be pointer arithmetic and not joined
// text.
constexpr wchar_t Ellipsis = L'\u2026';
// A helicopter, outside the Basic Multilingual Plane: two units, a surrogate pair.
const std::wstring Helicopter = L"\U0001F681";

// Gives DescribeForces a buffer of exactly TipLength units and copies the result up to its
// terminator. The copy lets the tests compare by content and measure a length that leaves the
// terminator out.
std::wstring Tip(const TrayFacts& facts) {
    wchar_t tip[TipLength];
    DescribeForces(facts, tip);
    return tip;
}

// Fills up to `units` units with letters, then the pair, so that the pair starts at `pairAt`
// of the whole tooltip after `prefix`.
std::wstring NameWithPairAt(size_t prefix, size_t pairAt) {
    // With a prefix of 18 units and pairAt 124 this makes 106 letters, so the pair takes units 124
    // and 125 of the tooltip. The words after it make the whole too long for the buffer and so
    // force a cut. pairAt must not be less than prefix, because the difference is unsigned and
    // would wrap.
    return std::wstring(pairAt - prefix, L'x') + Helicopter + L" Stick";
}

// Each row sets the facts by hand and compares the whole tooltip, so a changed word, order or line
// break fails here. No window and no DirectInput are involved; those come in with the fixture
// further down.
TEST(TrayTooltip, SaysTheStateInWords) {
    // Far longer than the tooltip, so each row that uses it forces a cut. With the prefix of 18
    // units and the trim words of 27, 128 - 2 - 18 - 27 leaves 81 letters. These, the ellipsis and
    // the two fixed parts make 127 units, and the terminator fills the buffer.
    const std::wstring longName(259, L'N');
    const std::wstring prefix = L"Quelna: forces on ";
    const std::wstring trimPrefix = L"Quelna: forces on Stick, trim button 1 on ";
    // The words after a long stick's name stay whole.
    const std::wstring trimTail = L", trim button 1 on Throttle";
    // Mixes Cyrillic with a surrogate pair in a name short enough to stay whole, so its row shows
    // that text outside ASCII passes through unchanged when nothing is cut.
    const std::wstring russian = L"Ка-52 " + Helicopter;
    // Stands for a system message longer than the coupling's line allows. The row that uses it
    // expects 53 letters after "X-Plane: ", 63 units with the ellipsis. That cut comes although
    // the tooltip still has room, and the "no shake" that would follow is lost to it.
    const std::wstring longWords(200, L'w');
    // What each source's diagnosis says, as its rules give it.
    SourceDiagnosis noReply{};
    SimSettings xplane;
    xplane.xplane = {0xC0A80132, 49001};
    DiagnoseXPlane(xplane, true, noReply);
    SourceDiagnosis exportMissing{}, exportOutOfDate{};
    DescribeDcsExport(DcsExportLook::Missing, L"", exportMissing);
    DescribeDcsExport(DcsExportLook::OutOfDate, L"", exportOutOfDate);
    SourceDiagnosis flightGearSilent{};
    SimSettings flightGear;
    // A port unlike the 49712 of the other FlightGear rows, so the expected "port 49800" can only
    // come from these settings.
    flightGear.flightGearPort = 49800;
    DiagnoseFlightGear(flightGear, true, flightGearSilent);
    SourceDiagnosis dll[4] = {};
    // Fills one slot for each link state, with the state's own value as the index. The array has
    // four slots, so a further state needs a larger array as well as a place in this list.
    for (MsfsLink link :
         {MsfsLink::NotSearched, MsfsLink::NotFound, MsfsLink::Waiting, MsfsLink::Connected}) {
        DescribeMsfsLink(link, dll[static_cast<size_t>(link)]);
    }
    // Captures the array by reference, so it must be called only after the loop above has filled
    // the slots.
    const auto dllWords = [&dll](MsfsLink link) { return dll[static_cast<size_t>(link)].words; };
    // The short rows set TrayFacts by position: forces, stick, trim device, trim button, source,
    // coupling, knots, missing shake. Moving one of these fields changes what those rows mean. The
    // rows with names must keep the order of declaration, as C++20 demands. Fields left out take
    // their defaults, so a row names only what its tooltip depends on.
    const struct {
        const char* what;
        // The rows also fix which fact wins. A stick held elsewhere hides the trim button and the
        // missing effects, and a missing stick hides the trim button. A refused port other than 0
        // replaces the system's message: with 49711 the line says that the port is in use, and
        // without it the message itself is shown.
        TrayFacts facts;
        std::wstring tip;
    } cases[] = {
        {"no stick", {false, nullptr, nullptr, 0}, L"Quelna: no force-feedback stick"},
        {"no stick, a trim button",
         {false, nullptr, L"Throttle", 3},
         L"Quelna: no force-feedback stick"},
        {"a stick without forces", {false, L"Stick", nullptr, 0}, L"Quelna: no forces on Stick"},
        {"forces, no button watched",
         {true, L"Virtual FFB Stick", nullptr, 0},
         L"Quelna: forces on Virtual FFB Stick"},
        {"forces and the trim button",
         {true, L"Virtual FFB Stick", L"Throttle", 3},
         L"Quelna: forces on Virtual FFB Stick, trim button 3 on Throttle"},
        {"any Unicode",
         {true, russian.c_str(), L"スロットル", 32},
         L"Quelna: forces on Ка-52 " + Helicopter + L", trim button 32 on スロットル"},
        {"a name of 259 units",
         {true, longName.c_str(), L"Throttle", 1},
         prefix + std::wstring(TipLength - 2 - prefix.size() - trimTail.size(), L'N') + Ellipsis +
             trimTail},
        {"no friction",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .missingEffects = MissingFriction},
         L"Quelna: forces on Stick (no friction)"},
        {"no damper, and the trim button",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = L"Throttle",
          .trimButton = 2,
          .missingEffects = MissingDamper},
         L"Quelna: forces on Stick (no damper), trim button 2 on Throttle"},
        {"neither",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .missingEffects = static_cast<uint8_t>(MissingDamper | MissingFriction)},
         L"Quelna: forces on Stick (no damper, no friction)"},
        {"held by another program",
         {.forcesOn = false,
          .stickName = L"Stick",
          .trimDevice = L"Throttle",
          .trimButton = 2,
          .missingEffects = MissingFriction,
          .heldElsewhere = true},
         L"Forces off: Stick is held by another program (switch off the simulator's own force "
         L"feedback)"},
        {"a trim device of 259 units",
         {true, L"Stick", longName.c_str(), 1},
         trimPrefix + std::wstring(TipLength - 2 - trimPrefix.size(), L'N') + Ellipsis},
        {"X-Plane live",
         {true, L"Stick", nullptr, 0, SimSource::XPlane, CouplingShow::Live, 84},
         L"Quelna: forces on Stick\nX-Plane: 84 kt"},
        {"X-Plane paused",
         {true, L"Stick", nullptr, 0, SimSource::XPlane, CouplingShow::Paused, 84},
         L"Quelna: forces on Stick\nX-Plane: paused"},
        {"X-Plane silent",
         {true, L"Stick", nullptr, 0, SimSource::XPlane, CouplingShow::Waiting, 0},
         L"Quelna: forces on Stick\nX-Plane: waiting for data"},
        {"X-Plane silent for 5 s",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::XPlane,
          .coupling = CouplingShow::NoReply,
          .diagnosis = noReply.words},
         L"Quelna: forces on Stick\nX-Plane: no reply from 192.168.1.50:49001"},
        {"DCS silent for 5 s",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::NoReply},
         L"Quelna: forces on Stick\nDCS: waiting for data"},
        {"X-Plane without a socket",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::XPlane,
          .coupling = CouplingShow::NoSocket,
          .socketMessage = L"Too many open sockets."},
         L"Quelna: forces on Stick\nX-Plane: Too many open sockets."},
        {"the system's long words are cut to the coupling's line",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::XPlane,
          .coupling = CouplingShow::NoSocket,
          .shakeMissing = true,
          .socketMessage = longWords.c_str()},
         L"Quelna: forces on Stick\nX-Plane: " + std::wstring(53, L'w') + Ellipsis},
        {"a stick without the sine",
         {true, L"Stick", nullptr, 0, SimSource::XPlane, CouplingShow::Live, -3, true},
         L"Quelna: forces on Stick\nX-Plane: -3 kt, no shake"},
        {"the DCS port in use",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::NoSocket,
          .socketMessage = L"Only one usage of each socket address.",
          .refusedPort = 49711},
         L"Quelna: forces on Stick\nDCS: port 49711 is in use"},
        {"another port in use, and no sine",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::NoSocket,
          .shakeMissing = true,
          .socketMessage = L"Access denied.",
          .refusedPort = 50123},
         L"Quelna: forces on Stick\nDCS: port 50123 is in use, no shake"},
        {"no socket for another reason",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::NoSocket,
          .socketMessage = L"No buffer space."},
         L"Quelna: forces on Stick\nDCS: No buffer space."},
        {"DCS silent, its export in place",
         {true, L"Stick", nullptr, 0, SimSource::Dcs, CouplingShow::Waiting, 0},
         L"Quelna: forces on Stick\nDCS: waiting for data"},
        {"DCS silent, Quelna's line missing",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::Waiting,
          .diagnosis = exportMissing.words},
         L"Quelna: forces on Stick\nDCS: export not installed"},
        {"DCS silent, the script out of date, no shake",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::Waiting,
          .shakeMissing = true,
          .diagnosis = exportOutOfDate.words},
         L"Quelna: forces on Stick\nDCS: export out of date, no shake"},
        {"MSFS live",
         {true, L"Stick", nullptr, 0, SimSource::Msfs, CouplingShow::Live, 84},
         L"Quelna: forces on Stick\nMSFS: 84 kt"},
        {"MSFS paused",
         {true, L"Stick", nullptr, 0, SimSource::Msfs, CouplingShow::Paused, 84},
         L"Quelna: forces on Stick\nMSFS: paused"},
        {"MSFS without its DLL",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Msfs,
          .coupling = CouplingShow::Waiting,
          .diagnosis = dllWords(MsfsLink::NotFound)},
         L"Quelna: forces on Stick\nMSFS: SimConnect.dll not found"},
        {"MSFS before its DLL was looked for",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Msfs,
          .coupling = CouplingShow::Waiting,
          .diagnosis = dllWords(MsfsLink::NotSearched)},
         L"Quelna: forces on Stick\nMSFS: waiting for the simulator"},
        {"MSFS's DLL found, the simulator not started",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Msfs,
          .coupling = CouplingShow::Waiting,
          .diagnosis = dllWords(MsfsLink::Waiting)},
         L"Quelna: forces on Stick\nMSFS: waiting for the simulator"},
        {"MSFS silent for 5 s, connected",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Msfs,
          .coupling = CouplingShow::NoReply,
          .shakeMissing = true,
          .diagnosis = dllWords(MsfsLink::Connected)},
         L"Quelna: forces on Stick\nMSFS: waiting for the simulator, no shake"},
        {"FlightGear live",
         {true, L"Stick", nullptr, 0, SimSource::FlightGear, CouplingShow::Live, 73},
         L"Quelna: forces on Stick\nFlightGear: 73 kt"},
        {"FlightGear paused",
         {true, L"Stick", nullptr, 0, SimSource::FlightGear, CouplingShow::Paused, 73},
         L"Quelna: forces on Stick\nFlightGear: paused"},
        {"FlightGear silent",
         {true, L"Stick", nullptr, 0, SimSource::FlightGear, CouplingShow::Waiting, 0},
         L"Quelna: forces on Stick\nFlightGear: waiting for data"},
        {"FlightGear silent for 5 s",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::FlightGear,
          .coupling = CouplingShow::NoReply,
          .diagnosis = flightGearSilent.words},
         L"Quelna: forces on Stick\nFlightGear: check --data, --generic, port 49800"},
        {"FlightGear's port in use",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::FlightGear,
          .coupling = CouplingShow::NoSocket,
          .socketMessage = L"Only one usage of each socket address.",
          .refusedPort = 49712},
         L"Quelna: forces on Stick\nFlightGear: port 49712 is in use"},
        {"Automatic listening",
         {true, L"Stick", nullptr, 0, SimSource::Auto, CouplingShow::Waiting, 0},
         L"Quelna: forces on Stick\nAuto: waiting for a simulator"},
        {"Automatic listening, DCS's port in use",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Auto,
          .coupling = CouplingShow::NoSocket,
          .socketMessage = L"Only one usage of each socket address.",
          .refusedPort = 49711,
          .socketOf = SimSource::Dcs},
         L"Quelna: forces on Stick\nAuto: DCS port 49711 is in use"},
        {"Automatic listening, X-Plane's socket refused",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Auto,
          .coupling = CouplingShow::NoSocket,
          .socketMessage = L"Too many open sockets.",
          .socketOf = SimSource::XPlane},
         L"Quelna: forces on Stick\nAuto: X-Plane: Too many open sockets."},
        {"a long name leaves DCS's word its line",
         {.forcesOn = true,
          .stickName = longName.c_str(),
          .trimDevice = L"Throttle",
          .trimButton = 1,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::Waiting,
          .diagnosis = exportMissing.words},
         prefix + std::wstring(TipLength - 28 - prefix.size() - trimTail.size(), L'N') + Ellipsis +
             trimTail + L"\nDCS: export not installed"},
        {"a long name leaves the coupling its line",
         {true, longName.c_str(), L"Throttle", 1, SimSource::XPlane, CouplingShow::Live, 120},
         prefix + std::wstring(TipLength - 18 - prefix.size() - trimTail.size(), L'N') + Ellipsis +
             trimTail + L"\nX-Plane: 120 kt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring tip = Tip(c.facts);
        EXPECT_EQ(tip, c.tip);
        // Strictly less, because the length leaves out the terminator, which needs the last unit
        // of the buffer.
        EXPECT_LT(tip.size(), static_cast<size_t>(TipLength));
    }
}

// The balloon says more than the tooltip's line: it adds that another program has the port and
// that Quelna tries again. A message that is too long pushes that last sentence out. "X-Plane: "
// takes 9 units, and with the ellipsis and the terminator 11 are gone, so NoticeLength - 11
// letters remain.
TEST(TrayBalloon, SaysASocketThatCannotBeMade) {
    const std::wstring longWords(300, L'w');
    const struct {
        const char* what;
        SimSource source;
        const wchar_t* message;
        uint16_t refusedPort;
        std::wstring notice;
        // Rows that leave this out get Off. Only the Automatic row sets it, and there the balloon
        // begins with the refused source's own name, where the tooltip would put "Auto: " before
        // it.
        SimSource socketOf = SimSource::Off; // one that Automatic listens to
    } cases[] = {
        {"the system's words", SimSource::XPlane, L"Too many open sockets.", 0,
         L"X-Plane: Too many open sockets. Quelna tries again every 2 s."},
        {"words too long for a balloon", SimSource::XPlane, longWords.c_str(), 0,
         L"X-Plane: " + std::wstring(NoticeLength - 11, L'w') + Ellipsis},
        {"the DCS port in use", SimSource::Dcs, L"Only one usage of each socket address.", 49711,
         L"DCS: port 49711 is in use by another program. Quelna tries again every 2 s."},
        {"DCS for another reason", SimSource::Dcs, L"No buffer space.", 0,
         L"DCS: No buffer space. Quelna tries again every 2 s."},
        {"Automatic, FlightGear's port in use", SimSource::Auto,
         L"Only one usage of each socket address.", 49712,
         L"FlightGear: port 49712 is in use by another program. Quelna tries again every 2 s.",
         SimSource::FlightGear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from empty facts in each round, so that nothing of the row before, such as its
        // refused port, can reach this one.
        TrayFacts facts{};
        facts.source = c.source;
        facts.coupling = CouplingShow::NoSocket;
        facts.socketMessage = c.message;
        facts.refusedPort = c.refusedPort;
        facts.socketOf = c.socketOf;
        wchar_t notice[NoticeLength];
        DescribeNoSocket(facts, notice);
        EXPECT_EQ(notice, c.notice);
    }
}

// FlightGear sends unasked: a silence means its launcher lacks one of the two options, or sends
// to another port. The balloon names both options with the port, whole.
TEST(TrayBalloon, SaysWhatASilentFlightGearLacks) {
    // The second port is the largest a uint16_t can hold, so it checks that the number is printed
    // unsigned and in full.
    for (uint16_t port : {uint16_t{49712}, uint16_t{65535}}) {
        SCOPED_TRACE(port);
        const std::wstring p = std::to_wstring(port);
        SimSettings settings;
        settings.flightGearPort = port;
        SourceDiagnosis diagnosis{};
        // Asked first with the silence still short, then again with it long, into the same
        // diagnosis. The first answer must have no balloon, and the second call must set one over
        // it.
        DiagnoseFlightGear(settings, false, diagnosis);
        EXPECT_EQ(diagnosis.balloon, nullptr) << "a balloon before the silence is long";
        DiagnoseFlightGear(settings, true, diagnosis);
        // Stops here when there is no balloon, because making a std::wstring from a null pointer
        // is undefined.
        ASSERT_NE(diagnosis.balloon, nullptr);
        EXPECT_EQ(std::wstring(diagnosis.balloon),
                  L"FlightGear: nothing came on port " + p +
                      L". In its launcher, Settings > Additional Settings needs two lines: "
                      L"--data=<Quelna's folder>\\FlightGear and --generic=socket,out,30,"
                      L"127.0.0.1," +
                      p + L",udp,quelna");
    }
}

// A cut between the two halves of a pair would leave half a character before the ellipsis. The cut
// has to step back one unit instead, which makes the tooltip one unit shorter than it could be.
TEST(TrayTooltip, NeverCutsASurrogatePair) {
    const std::wstring prefix = L"Quelna: forces on ";
    // 126 units are kept before the ellipsis: the pair at 124-125 fits, at 125-126 it does not.
    const struct {
        // At 124 the pair ends with the last unit kept, and the result has 124 + 2 + 1 = 127
        // units. At 125 only its first half would fit, so the whole pair goes and 125 + 1 = 126
        // units remain.
        size_t pairAt;
        std::wstring kept;
    } cases[] = {
        {124, prefix + std::wstring(124 - prefix.size(), L'x') + Helicopter + Ellipsis},
        {125, prefix + std::wstring(125 - prefix.size(), L'x') + Ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pair at " + std::to_string(c.pairAt));
        const std::wstring name = NameWithPairAt(prefix.size(), c.pairAt);
        EXPECT_EQ(Tip({true, name.c_str(), nullptr, 0}), c.kept);
    }
}

// Tries the cutting rule by itself in a buffer small enough to follow by hand. A size of 4 holds
// three units and the terminator, so "abc" stays whole, while "abcd" keeps two units and gets the
// ellipsis.
TEST(TrayTooltip, CopyCutKeepsWhatFits) {
    // The rows with the pair count it as two units. "a" and the pair fill three units and fit.
    // With a "c" after them only two units may stay, which would split the pair, so "a" alone is
    // kept. A size of 1 has room for the terminator only.
    const struct {
        std::wstring text;
        // The room in units, terminator included. It must stay below the 8 units of the buffer,
        // since the unit just past it is looked at as well.
        size_t size;
        std::wstring kept;
    } cases[] = {
        {L"abc", 4, L"abc"},
        {L"abcd", 4, L"ab" + std::wstring(1, Ellipsis)},
        {L"a" + Helicopter, 4, L"a" + Helicopter},
        {L"ab" + Helicopter, 4, L"ab" + std::wstring(1, Ellipsis)},
        {Helicopter + L"b", 4, Helicopter + L"b"},
        {Helicopter + L"bc", 4, Helicopter + Ellipsis},
        {L"a" + Helicopter + L"c", 4, L"a" + std::wstring(1, Ellipsis)},
        {L"", 1, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size));
        wchar_t out[8];
        // Fills the whole buffer with a mark that is in none of the texts. A unit written past the
        // given size then shows, which it would not in a buffer of unknown contents.
        wmemset(out, L'#', 8);
        CopyCut(out, c.size, c.text.c_str());
        EXPECT_EQ(std::wstring(out), c.kept);
        EXPECT_EQ(out[c.size], L'#') << "wrote past the size";
    }
}

// Covers both directions of the change. "Forces off: " takes 12 units, so with the ellipsis and
// the terminator NoticeLength - 2 - 12 letters of a long name remain, and the words "was
// unplugged" after the name are lost to the cut.
TEST(TrayBalloon, NamesTheStick) {
    const std::wstring longName(259, L'N');
    const struct {
        bool on;
        std::wstring name;
        std::wstring text;
    } cases[] = {
        {false, L"Virtual FFB Stick", L"Forces off: Virtual FFB Stick was unplugged"},
        {true, L"Virtual FFB Stick", L"Forces on: Virtual FFB Stick"},
        {true, Helicopter, L"Forces on: " + Helicopter},
        {false, longName, L"Forces off: " + std::wstring(NoticeLength - 2 - 12, L'N') + Ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on ? "on" : "off");
        wchar_t notice[NoticeLength];
        DescribeChange(c.on, c.name.c_str(), notice);
        EXPECT_EQ(std::wstring(notice), c.text);
    }
}

// The facts come from the listing: the stick's row, its spring, and the trim button's row.
// Each release writes the settings files, into a folder of the test's own.
class TrayFactsOfTheListing : public testing::Test {
protected:
    // The state is reset before the window is made, so that the window starts from it and not from
    // what an earlier test left. Without a window the tests have nothing to send commands to,
    // hence the assertion.
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
    }
    // Runs before the fixture's members are destroyed, so the folder below is still there when the
    // release writes its files. The window goes last, after the devices have been let go.
    void TearDown() override {
        FreeDirectInput();
        DestroyTestMainWindow();
    }

    // A member and not a local of SetUp, because the folder must be there from before SetUp until
    // after TearDown.
    ScratchDirectory directory{L"tray-facts"};
};

// Takes the way the program takes: the double lists the devices, InitForceFeedback opens the stick
// and creates its effects, ReadTrayFacts gathers what came of it, and DescribeForces puts it into
// words. Each row spoils one step, or a few, and looks at the words at the end.
TEST_F(TrayFactsOfTheListing, FollowTheTable) {
    // MAX_PATH letters fill the name field of a DirectInput device instance to its last unit. Code
    // that counts on a terminator inside that field would read on into what follows it.
    const std::wstring fullName(MAX_PATH, L'F'); // no terminator in the table
    const struct {
        const char* what;
        bool stickListed;
        // A row of the listing, counted from 0: the throttle is 0 and the stick is 1. Row 5 holds
        // no controller, and the tooltip then leaves the trim button out and does not name an
        // empty device.
        int trimRow;
        int32_t instantOn;
        // A refused spring counts as no forces at all, even when the friction is refused with it.
        // A refused damper or friction leaves the forces on and is only named in brackets.
        std::vector<const GUID*> refused; // effects whose creation the stick refuses
        bool held;                        // another program holds the stick
        std::wstring tip;
        // Set in one row only. Row 1 does hold the stick there, but the flag says that the stick
        // is not the trim controller chosen, so the stick must not be named as the one with the
        // trim button.
        bool trimControllerAway = false; // its row then holds another controller
    } cases[] = {
        {"trim on the throttle",
         true,
         0,
         1,
         {},
         false,
         L"Quelna: forces on Stick, trim button 4 on Throttle"},
        {"trim on the stick",
         true,
         1,
         1,
         {},
         false,
         L"Quelna: forces on Stick, trim button 4 on Stick"},
        {"a row without a controller", true, 5, 1, {}, false, L"Quelna: forces on Stick"},
        {"the trim controller away", true, 1, 1, {}, false, L"Quelna: forces on Stick", true},
        {"instantaneous trimmer off", true, 0, 0, {}, false, L"Quelna: forces on Stick"},
        {"no spring", true, 0, 1, {&GUID_Spring}, false, L"Quelna: no forces on Stick"},
        {"no friction",
         true,
         0,
         1,
         {&GUID_Friction},
         false,
         L"Quelna: forces on Stick (no friction), trim button 4 on Throttle"},
        {"no damper", true, 0, 0, {&GUID_Damper}, false, L"Quelna: forces on Stick (no damper)"},
        {"neither",
         true,
         0,
         0,
         {&GUID_Friction, &GUID_Damper},
         false,
         L"Quelna: forces on Stick (no damper, no friction)"},
        {"no spring and no friction",
         true,
         0,
         1,
         {&GUID_Spring, &GUID_Friction},
         false,
         L"Quelna: no forces on Stick"},
        {"held by another program",
         true,
         0,
         1,
         {},
         true,
         L"Forces off: Stick is held by another program (switch off the simulator's own force "
         L"feedback)"},
        {"only the throttle", false, 0, 1, {}, false, L"Quelna: no force-feedback stick"},
    };
    // Without a stick the initialization says so in a box.
    const ModalAnswerer answerer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The program gives up its devices and effects before the double's world is emptied, so
        // that it holds no objects of the old world when the next row builds its own.
        FreeDirectInput();
        fakedi::Reset();
        fakedi::AddDevice(L"Throttle", false, {false, false});
        if (c.stickListed) {
            // Listed after the throttle, so its row is 1 and the throttle's 0.
            fakedi::AddDevice(L"Stick", true, {true, true});
        }
        for (const GUID* kind : c.refused) {
            // The answer is queued before the initialization, which is what makes the call. It is
            // aimed at device 1, the stick, so a row that refuses effects must also list the
            // stick. Otherwise the index would name no device.
            fakedi::Queue(fakedi::Method::CreateEffect, fakedi::Target::EffectOn(1, *kind),
                          DIERR_DEVICENOTREG);
        }
        if (c.held) {
            // The refusal that DirectInput gives when another program has priority on the device.
            // The tooltip must then say who stands in the way, and not just that there are no
            // forces.
            fakedi::Queue(fakedi::Method::Acquire, fakedi::Target::Device(1),
                          DIERR_OTHERAPPHASPRIO);
        }
        InitForceFeedback(true);
        // The trim settings are put in after the initialization and right before the facts are
        // read, so the facts are made from this row's values and not from any the initialization
        // may have set.
        controllerState.live.deviceIndex = c.trimRow;
        // Counted from 0 here but from 1 in the words, so index 3 is expected as "trim button 4".
        controllerState.live.buttonIndex = 3;
        controllerState.instantTrimmerOn = c.instantOn;
        controllerState.trimControllerAway = c.trimControllerAway;
        EXPECT_EQ(Tip(ReadTrayFacts()), c.tip);
    }
    // A name that fills its row.
    FreeDirectInput();
    // A world with this one stick in it, so the only name the facts can give is the one under
    // test.
    fakedi::Reset();
    fakedi::AddDevice(fullName.c_str(), true, {true, true});
    InitForceFeedback(true);
    const TrayFacts facts = ReadTrayFacts();
    ASSERT_NE(facts.stickName, nullptr);
    // Reads the name up to its terminator, so it holds only when the facts point at a text that
    // ends after the last letter, which the full name field alone does not offer.
    EXPECT_EQ(std::wstring(facts.stickName), fullName);
}

// What the icon's menu showed while it was open, read from inside its modal loop.
// The items whose marks the open menu is read for: the trimmers, then the simulator sources.
constexpr UINT TrimmerItems[] = {IDM_NONE, IDM_INSTANTANEOUS, IDM_PROGRESSIVE, IDM_BOTH};
// The sources' commands are taken from their rows and not from constants of the resources, so the
// tests follow when an item gets another number.
constexpr UINT OffItem = RowOf(SimSource::Off).menuId;
constexpr UINT XPlaneItem = RowOf(SimSource::XPlane).menuId;
constexpr UINT DcsItem = RowOf(SimSource::Dcs).menuId;
constexpr UINT SourceItems[] = {OffItem, XPlaneItem, DcsItem};
// The order matters: the states read from the open menu are stored under these positions. The
// trimmers take 0 to 3, the sources 4 to 6 and the aircraft's item 7. The tests find a source at
// the number of trimmers plus its own index.
constexpr UINT LookedAt[] = {IDM_NONE, IDM_INSTANTANEOUS, IDM_PROGRESSIVE, IDM_BOTH,
                             OffItem,  XPlaneItem,        DcsItem,         IDM_AIRCRAFT_SETTINGS};
// Counts on the aircraft's item being the last in the list, so a new item has to go in before it.
constexpr size_t AircraftItem = std::size(LookedAt) - 1;
// Filled by the timer's callback and read by the test once the menu has closed. The menu's loop
// holds the test up while it is open, so both run on one thread and need no lock.
struct OpenMenu {
    bool seen;
    int looks;
    UINT states[std::size(LookedAt)];
    wchar_t aircraftItem[AircraftItemLength];
};
// Global because a timer's callback gets no pointer of the caller's through which it could hand
// back what it saw.
OpenMenu openMenu;
// At 20 ms a look, the callback gives up after about two seconds.
constexpr int MostLooks = 100;

// Called by the timer while the menu's modal loop runs, the only time the test can look at the
// open menu. The class #32768 is that of the system's popup menus, and MN_GETHMENU asks such a
// window for the menu it shows. Before the window is there the handle comes back null and this
// look only counts.
void CALLBACK LookAtOpenMenu(HWND, UINT, UINT_PTR, DWORD) {
    HWND shown = FindWindowW(L"#32768", nullptr);
    auto menu = reinterpret_cast<HMENU>(SendMessageW(shown, MN_GETHMENU, 0, 0));
    if (menu != nullptr) {
        openMenu.seen = true;
        for (size_t i = 0; i < std::size(LookedAt); ++i) {
            // A search by command goes into submenus too, so the source items are found from the
            // top menu although they lie under the Simulator item. An item that is not there gives
            // -1, which has every bit set and so reads as both checked and greyed.
            openMenu.states[i] = GetMenuState(menu, LookedAt[i], MF_BYCOMMAND);
        }
        GetMenuStringW(menu, IDM_AIRCRAFT_SETTINGS, openMenu.aircraftItem, AircraftItemLength,
                       MF_BYCOMMAND);
    }
    // Closed once read, or after the looks so that a menu that never shows cannot hang.
    if (openMenu.seen || ++openMenu.looks > MostLooks) {
        // Closes the menu without a choice, so no command follows from it. It acts on the calling
        // thread's menu, which is the right one because the callback runs inside that menu's loop.
        EndMenu();
    }
}

// Chooses the command in the window's menu, then opens the tray's menu and reads its marks.
void ChooseAndOpenTrayMenu(UINT command) {
    // Sent and not posted, so the window has dealt with the command before the tray's menu opens.
    // It also stays out of the message queue, where one of the tests later looks for stray
    // commands.
    SendMessageW(viewState.mainWindow, WM_COMMAND, command, 0);
    // Clears what the last menu showed. Otherwise a menu that does not open would pass with the
    // old marks, and the count of looks would run on.
    openMenu = OpenMenu{};
    // Has to be set before the menu opens, because OpenTrayMenu returns only when the menu is
    // closed. A timer without a window gets an identifier from the system, and that value is
    // needed to stop it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, LookAtOpenMenu);
    OpenTrayMenu(viewState.mainWindow, POINT{20, 20});
    // Without this the callback would go on running in whatever message loop comes next and close
    // menus that are not its own.
    KillTimer(nullptr, timer);
}

// Chooses each trimmer in turn through the window's command and expects exactly that item to be
// checked in the tray's menu, so a mark left over from the round before fails as well.
TEST_F(TrayFactsOfTheListing, MenuMarksTheTrimmerAsTheWindowsMenuDoes) {
    for (int marked = 0; marked < 4; ++marked) {
        SCOPED_TRACE("marked " + std::to_string(TrimmerItems[marked]));
        ChooseAndOpenTrayMenu(TrimmerItems[marked]);
        // Without a menu the states are still zero, and the comparisons below would report wrong
        // marks where the true cause is that nothing opened.
        ASSERT_TRUE(openMenu.seen) << "no menu opened";
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ((openMenu.states[i] & MF_CHECKED) != 0, i == marked)
                << "item " << TrimmerItems[i];
        }
    }
    // The commands the menu posts are left in the queue; nothing was chosen.
    MSG message;
    // Takes out each command that waits for the window and reports it. The commands the test chose
    // itself were sent directly, so any message found here came from the menu.
    while (PeekMessageW(&message, viewState.mainWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        ADD_FAILURE() << "a command came: " << LOWORD(message.wParam);
    }
}

// Reads the menu as it lies in the resources, without the fixture's window. The texts therefore
// keep their ampersands, and the Simulator item counts as a single entry whatever its submenu
// holds.
TEST(TrayMenu, HoldsTheWindowsCommands) {
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    ASSERT_NE(menu, nullptr);
    // A menu resource is loaded as a bar, and what the icon opens is the bar's first submenu. It
    // belongs to the loaded menu and goes with it when that is destroyed.
    HMENU popup = GetSubMenu(menu, 0);
    const struct {
        UINT id; // 0 for a separator
        const wchar_t* text;
    } expected[] = {
        {IDM_NONE, L"None"},
        {IDM_INSTANTANEOUS, L"Instantaneous trimmer"},
        {IDM_PROGRESSIVE, L"Progressive trimmer"},
        {IDM_BOTH, L"Both"},
        {0, L""},
        {IDM_CENTRE_TRIM, L"Centre the &trim"},
        {IDM_INIT_DIRECTINPUT, L"&Init DirectInput"},
        {0, L""},
        {0, L"&Simulator"},
        {0, L""},
        {IDM_EXIT, L"Exit"},
    };
    // An assertion because the loop runs over the menu's items and uses their positions to index
    // the table. A menu longer than the table would read past its end.
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(std::size(expected)));
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        wchar_t text[64] = {};
        GetMenuStringW(popup, i, text, 64, MF_BYPOSITION);
        const UINT id = GetMenuItemID(popup, i);
        // GetMenuItemID gives -1 for an item that opens a submenu and 0 for a separator. Both are
        // brought to 0 here, and the text tells them apart: "&Simulator" for the one, empty for
        // the other.
        EXPECT_EQ(id == static_cast<UINT>(-1) ? 0 : id, expected[i].id);
        EXPECT_EQ(std::wstring(text), expected[i].text);
    }
    DestroyMenu(menu);
}

// Both menus are read after the same command, so a source marked in one and not in the other
// fails. The mark must also leave the source chosen before.
TEST_F(TrayFactsOfTheListing, BothMenusMarkTheSimulatorSource) {
    // Off last, so that the release after the test stores no coupling.
    for (size_t marked : {1, 2, 0}) {
        SCOPED_TRACE("marked " + std::to_string(SourceItems[marked]));
        ChooseAndOpenTrayMenu(SourceItems[marked]);
        ASSERT_TRUE(openMenu.seen) << "no menu opened";
        for (size_t i = 0; i < std::size(SourceItems); ++i) {
            const UINT window = GetMenuState(viewState.mainMenu, SourceItems[i], MF_BYCOMMAND);
            EXPECT_EQ((window & MF_CHECKED) != 0, i == marked)
                << "window's item " << SourceItems[i];
            // The states of the sources follow those of the four trimmers, so source 1 is found at
            // position 5.
            EXPECT_EQ((openMenu.states[std::size(TrimmerItems) + i] & MF_CHECKED) != 0, i == marked)
                << "tray's item " << SourceItems[i];
        }
    }
    // Holds because Off is the last choice of the loop. It shows that the command changed the
    // setting itself and not only the marks.
    EXPECT_EQ(couplingState.settings.source, SimSource::Off);
    EXPECT_TRUE(settingsFileState.changed) << "the choice is the user's: it is saved";
}

// The aircraft's item names the aircraft known in both menus, and is greyed while none is.
TEST_F(TrayFactsOfTheListing, BothMenusNameTheAircraftKnownAndGreyItsItemWhileNoneIs) {
    // An ampersand in a menu's text marks the letter after it as the access key, and only a
    // doubled one is shown as itself. So the aircraft "A&B" must be written as "A&&B". The row
    // without an aircraft keeps the menu's own words, whose single ampersand is a real access key.
    const struct {
        const wchar_t* known;
        const wchar_t* item;
    } cases[] = {
        {L"UH-1H", L"Use these settings for UH-1H"},
        {L"A&B", L"Use these settings for A&&B"},
        {L"", L"Use these settings for this &aircraft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "known: " << c.known);
        // Puts the name straight in as the one settled on, so no simulator has to report it. The
        // menus do not change by this alone; the command that follows brings them up to date.
        wcscpy(aircraftFollowState.watch.settled, c.known);
        // Any command that marks the menu again.
        ChooseAndOpenTrayMenu(OffItem);
        ASSERT_TRUE(openMenu.seen) << "no menu opened";
        const UINT window = GetMenuState(viewState.mainMenu, IDM_AIRCRAFT_SETTINGS, MF_BYCOMMAND);
        // The item must be grey exactly when the name is empty, so the comparison also catches an
        // item left grey after an aircraft has become known.
        EXPECT_EQ((window & MF_GRAYED) != 0, c.known[0] == L'\0') << "the window's item";
        EXPECT_EQ((openMenu.states[AircraftItem] & MF_GRAYED) != 0, c.known[0] == L'\0')
            << "the tray's item";
        wchar_t text[AircraftItemLength] = L"";
        GetMenuStringW(viewState.mainMenu, IDM_AIRCRAFT_SETTINGS, text, AircraftItemLength,
                       MF_BYCOMMAND);
        EXPECT_STREQ(text, c.item) << "the window's item";
        EXPECT_STREQ(openMenu.aircraftItem, c.item) << "the tray's item";
    }
}

// The submenu named "&Simulator" among the items of that menu; null when there is none.
HMENU SimulatorMenu(HMENU menu) {
    // Compares the text as stored, ampersand included, and takes the first match. For a null menu
    // the count is -1, so the loop does not run and the answer is null, which the caller has to
    // check.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
        if (std::wstring(text) == L"&Simulator") {
            return GetSubMenu(menu, i);
        }
    }
    return nullptr;
}

// One table serves both menus, so an item added to only one of them, or in another place, fails.
// The separators carry the identifier 0 and an empty text, as the menu functions report them.
TEST(SimulatorMenu, IsTheSameInTheWindowAndTheTray) {
    const struct {
        UINT id; // 0 for a separator
        const wchar_t* text;
    } expected[] = {
        {OffItem, L"&Off"},
        {XPlaneItem, L"&X-Plane"},
        {DcsItem, L"&DCS World"},
        {RowOf(SimSource::Msfs).menuId, L"&Microsoft Flight Simulator"},
        {RowOf(SimSource::FlightGear).menuId, L"&FlightGear"},
        {RowOf(SimSource::Auto).menuId, L"&Automatic"},
        {0, L""},
        {IDM_SIM_SETTINGS, L"&Simulator settings\u2026"},
        {IDM_DCS_INSTALL, L"Install the DCS e&xport\u2026"},
        {IDM_DCS_REMOVE, L"&Remove the DCS export"},
        {0, L""},
        {IDM_AIRCRAFT_SETTINGS, L"Use these settings for this &aircraft"},
    };
    // Loaded fresh from the resources and not taken from a window, so no aircraft has been put
    // into the last item and it still has its general words.
    HMENU window = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_QUELNA));
    HMENU tray = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(tray, nullptr);
    for (HMENU menu : {window, tray}) {
        SCOPED_TRACE(menu == window ? "the window's Options menu" : "the tray's menu");
        // Comes before the submenu is compared, because the table describes the menus as they are
        // after this call.
        ASSERT_TRUE(AddSourceItems(menu));
        // In the window's bar the first submenu is Options, in the tray's resource it is the popup
        // itself. From there on the Simulator item is looked for by its text, as it need not stand
        // at the same position in both.
        HMENU simulator = SimulatorMenu(GetSubMenu(menu, 0));
        ASSERT_NE(simulator, nullptr);
        ASSERT_EQ(GetMenuItemCount(simulator), static_cast<int>(std::size(expected)));
        for (int i = 0; i < GetMenuItemCount(simulator); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            wchar_t text[64] = {};
            GetMenuStringW(simulator, i, text, 64, MF_BYPOSITION);
            // Compared without the change of -1 to 0 made for the tray's menu, since no submenu is
            // expected here.
            EXPECT_EQ(GetMenuItemID(simulator, i), expected[i].id);
            EXPECT_EQ(std::wstring(text), expected[i].text);
        }
    }
    DestroyMenu(window);
    DestroyMenu(tray);
}

} // namespace

namespace {

// The aircraft and the file in use, and a notice's problem, go below the coupling's line; a long
// first line gives way to them, and the whole stays within the shell's 127 characters.
TEST(TrayTooltip, NamesTheAircraftAndTheFileInUse) {
    const std::wstring longName(120, L'S');
    // In the last row the fixed parts leave room for 37 units of each long name and its ellipsis.
    // The lines have 56, 14, 38 and 15 units, 126 with the three line breaks. The one unit left
    // over cannot be shared evenly, so neither name gets it.
    const struct {
        const char* what;
        const wchar_t* stick;
        const wchar_t* aircraft;
        const wchar_t* problem;
        std::wstring tip;
    } cases[] = {
        {"the aircraft", L"Stick", L"UH-1H", nullptr,
         L"Quelna: forces on Stick\nX-Plane: 84 kt\nUH-1H: uh1h.dat"},
        {"and a problem", L"Stick", L"EC35",
         L"opt.ini, [Aircraft] EC35: the folder does not exist.",
         L"Quelna: forces on Stick\nX-Plane: 84 kt\n"
         L"opt.ini, [Aircraft] EC35: the folder does not exist.\nEC35: uh1h.dat"},
        // The two longest names give way alike, to 37 units each.
        {"a long stick's name", longName.c_str(), L"UH-1H",
         L"opt.ini, [Aircraft] EC35: the folder does not exist.",
         L"Quelna: forces on " + std::wstring(37, L'S') +
             L"\u2026\n"
             L"X-Plane: 84 kt\nopt.ini, [Aircraft] EC35: the folder \u2026\nUH-1H: uh1h.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrayFacts facts{};
        facts.forcesOn = true;
        facts.stickName = c.stick;
        facts.source = SimSource::XPlane;
        facts.coupling = CouplingShow::Live;
        facts.knots = 84;
        facts.aircraft = c.aircraft;
        // Given as a full path although the tooltip is to show only the last part, "uh1h.dat".
        facts.settingsFile = L"C:\\Sims\\uh1h.dat";
        facts.problem = c.problem;
        wchar_t tip[TipLength];
        DescribeForces(facts, tip);
        EXPECT_EQ(std::wstring(tip), c.tip);
        EXPECT_LE(wcslen(tip), 127u);
    }
}

// The longest tooltips: every line at once, each of its longest. The forces' words stay whole, the
// problem comes before the aircraft, and a name gives way inside its own line, never past 127.
TEST(TrayTooltip, KeepsTheForcesLineWholeInTheLongestCases) {
    const std::wstring aircraft64 =
        L"Bell 412EP Griffin HAR.2 of the RAF Search and Rescue Force (SAR)";
    const std::wstring problem = L"MSFS: the simulator refused a request";
    const std::wstring socketWords(120, L'w');
    // The pair takes units 13 and 14 of the name. In its row the names are cut to 14 units each,
    // which would keep half of the pair, so this one stops at 13 and the tooltip has 126 units
    // where 127 were possible.
    const std::wstring pairAtCut = std::wstring(13, L'a') + Helicopter + L" stick";
    // In the first row the stick, the trim device and the problem are each cut to 11 units and an
    // ellipsis. The lines then have 87, 24 and 12 units, 125 with the two breaks, and the 2 units
    // left do not go round three names. In the third row the problem, the aircraft and the file
    // each keep 27 units, for 126 in all.
    const struct {
        const char* what;
        TrayFacts facts;
        std::wstring tip;
    } cases[] = {
        {"MSFS refused, a long aircraft, both effects missing, the trim button",
         {.forcesOn = true,
          .stickName = L"QH Force Pro Stick",
          .trimDevice = L"QH Throttle Quadrant",
          .trimButton = 12,
          .source = SimSource::Msfs,
          .coupling = CouplingShow::Live,
          .knots = 84,
          .cueWord = L", vortex ring",
          .missingEffects = static_cast<uint8_t>(MissingDamper | MissingFriction),
          .aircraft = aircraft64.c_str(),
          .settingsFile = L"C:\\Sims\\bell412.dat",
          .problem = problem.c_str()},
         L"Quelna: forces on QH Force Pr\u2026 (no damper, no friction), trim button 12 on QH "
         L"Throttle\u2026\nMSFS: 84 kt, vortex ring\nMSFS: the s\u2026"},
        {"held by another program, the system's long words, a problem and an aircraft",
         {.forcesOn = false,
          .stickName = L"QH Force Pro Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::Dcs,
          .coupling = CouplingShow::NoSocket,
          .heldElsewhere = true,
          .socketMessage = socketWords.c_str(),
          .aircraft = aircraft64.c_str(),
          .settingsFile = L"bell412.dat",
          .problem = problem.c_str()},
         L"Forces off: QH Force\u2026 is held by another program (switch off the simulator's own "
         L"force feedback)\nDCS: " +
             std::wstring(24, L'w') + Ellipsis},
        {"a long aircraft alone",
         {.forcesOn = true,
          .stickName = L"Stick",
          .trimDevice = nullptr,
          .trimButton = 0,
          .source = SimSource::XPlane,
          .coupling = CouplingShow::Live,
          .knots = 84,
          .aircraft = aircraft64.c_str(),
          .settingsFile = L"C:\\Sims\\a settings file of a long name for the Bell.dat",
          .problem = problem.c_str()},
         L"Quelna: forces on Stick\nX-Plane: 84 kt\nMSFS: the simulator refused\u2026\nBell 412EP "
         L"Griffin HAR.2 of\u2026: a settings file of a long n\u2026"},
        {"a pair where the stick's name gives way",
         {.forcesOn = true,
          .stickName = pairAtCut.c_str(),
          .trimDevice = L"QH Throttle Quadrant",
          .trimButton = 12,
          .source = SimSource::Msfs,
          .coupling = CouplingShow::Waiting,
          .missingEffects = MissingDamper,
          .aircraft = aircraft64.c_str(),
          .settingsFile = L"bell412.dat",
          .problem = problem.c_str(),
          .diagnosis = L"SimConnect.dll not found"},
         L"Quelna: forces on " + std::wstring(13, L'a') +
             L"\u2026 (no damper), trim button 12 on QH Throttle Qu\u2026\nMSFS: SimConnect.dll "
             L"not "
             L"found\nMSFS: the simu\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring tip = Tip(c.facts);
        EXPECT_EQ(tip, c.tip);
        // The row for the stick held elsewhere reaches this limit exactly: 96 units for the
        // forces, a line break, and 30 for the coupling's line with its ellipsis.
        EXPECT_LE(tip.size(), 127u);
    }
}

} // namespace
