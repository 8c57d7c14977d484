// The simulator coupling's rules as tables: the speed curve, the lift triangle, the slew,
// X-Plane's datagrams, the [Simulator] section; and what the coupling sends the effects.
#include "call_table.h"
#include "fake_dinput.h"
#include "modal_answerer.h"
#include "program_fixture.h"
#include "import_seam.h"
#include "test_udp.h"
#include "test_xplane.h"

#include "input/condition_effects.h"
#include "input/controller_identity.h"
#include "input/game_controllers.h"
#include "platform/file_services.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"
#include "sim/sim_settings.h"
#include "sim/udp_services.h"
#include "sim/xplane_protocol.h"
#include "sim/xplane_source.h"
#include "sim/value_rules.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "state/view_requests.h"
#include "ui/resources/resource.h"
#include "ui/view_step.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Tests the simulator coupling from its smallest rules up to its sockets, tray icon and dialog.
// The first tests are tables that call the parsing, formatting and arithmetic functions directly.
// The companion-file tests write a real file and load it, or make its text and search it. The
// CoupledEffects tests set couplingState by hand, apply it once per tick and read the fake
// DirectInput's call log, while the XPlaneLink tests step the real coupling against test
// simulators on loopback. From the companion-file tests on, the tests share the program's global
// state, so they reset it before they build on it.
extern "C" decltype(&socket) __imp_socket;
// These two are the import pointers the program calls through. ImportSeam puts a replacement
// behind one for as long as the seam is in scope, which is how the last link test makes sockets
// fail and catches what goes to the tray icon.
extern "C" decltype(&Shell_NotifyIconW) __imp_Shell_NotifyIconW;

namespace {

using fakedi::Method;
using fakedi::Target;

// Curves are compared as text, through the program's own formatter. A parse test therefore also
// pins the normal form: 0040:070 reads back as 40:70, without its leading zeros.
std::string CurveText(const SpeedCurve& curve) {
    wchar_t text[CurveTextLength];
    FormatSpeedCurve(curve, text);
    return Narrow(text);
}

// Turns a fault into words so that a failed comparison prints something readable instead of a
// number.
const char* FaultName(CurveFault fault) {
    switch (fault) {
    case CurveFault::None:
        return "none";
    case CurveFault::Empty:
        return "empty";
    case CurveFault::Spacing:
        return "spacing";
    case CurveFault::NotAPair:
        return "not a pair";
    case CurveFault::KnotsRange:
        return "knots range";
    case CurveFault::PercentRange:
        return "percent range";
    case CurveFault::KnotsNotRising:
        return "knots not rising";
    case CurveFault::TooManyPairs:
        return "too many pairs";
    }
    // Reached only by a value without a case above. A fault added to CurveFault needs its case
    // here as well: two values without one would both read as "?" and compare as equal.
    return "?";
}

// Each refusal names its fault and the pair at fault, which the dialog's message quotes.
TEST(SpeedCurve, ParsesPairsAndRefusesAnythingElse) {
    // Several rows sit on the limit of digits, not of value. Leading zeros pass while the knots
    // have at most four digits and the percent at most three, so 0040:070 is taken; 01000:100 is a
    // range fault although its value is 1000, and so is 0:0100 although its value is 100.
    const struct {
        const wchar_t* text;
        // The curve as it is written back, which may differ from the text that went in.
        const char* read; // nullptr: refused
        CurveFault fault;
        const char* pair; // the pair at fault
    } cases[] = {
        {L"0:70 40:100 120:120", "0:70 40:100 120:120", CurveFault::None, ""},
        {L"50:100", "50:100", CurveFault::None, ""},
        {L"0:0 1000:200", "0:0 1000:200", CurveFault::None, ""},
        {L"0040:070", "40:70", CurveFault::None, ""},
        {L"0:1 1:2 2:3 3:4 4:5 5:6 6:7 7:8", "0:1 1:2 2:3 3:4 4:5 5:6 6:7 7:8", CurveFault::None,
         ""},
        {L"0:1 1:2 2:3 3:4 4:5 5:6 6:7 7:8 8:9", nullptr, CurveFault::TooManyPairs, "8:9"},
        {L"", nullptr, CurveFault::Empty, ""},
        {L"0:70 40:100 40:120", nullptr, CurveFault::KnotsNotRising, "40:120"},
        {L"40:70 0:100", nullptr, CurveFault::KnotsNotRising, "0:100"},
        {L"1001:100", nullptr, CurveFault::KnotsRange, "1001:100"},
        {L"0:70 01000:100", nullptr, CurveFault::KnotsRange, "01000:100"},
        {L"0:201", nullptr, CurveFault::PercentRange, "0:201"},
        {L"0:0100", nullptr, CurveFault::PercentRange, "0:0100"},
        {L"-1:100", nullptr, CurveFault::NotAPair, "-1:100"},
        {L"0:70  40:100", nullptr, CurveFault::Spacing, ""},
        {L" 0:70", nullptr, CurveFault::Spacing, ""},
        {L"0:70 ", nullptr, CurveFault::Spacing, ""},
        {L"0:70,40:100", nullptr, CurveFault::NotAPair, "0:70,40:100"},
        {L"0.5:70", nullptr, CurveFault::NotAPair, "0.5:70"},
        {L"0:", nullptr, CurveFault::NotAPair, "0:"},
        {L":70", nullptr, CurveFault::NotAPair, ":70"},
        {L"00000000000:70", nullptr, CurveFault::KnotsRange, "00000000000:70"},
        {L"99999999999:70", nullptr, CurveFault::KnotsRange, "99999999999:70"},
        {L"0:70 x", nullptr, CurveFault::NotAPair, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // A curve that no row expects, so that a refusal which had already stored part of its
        // pairs would show. In "0:70 40:100 40:120" two good pairs come before the bad one, and
        // the curve must still read 5:55 afterwards.
        SpeedCurve curve = {1, {{5, 55}}};
        const bool taken = ParseSpeedCurve(c.text, wcslen(c.text), curve);
        EXPECT_EQ(taken, c.read != nullptr);
        EXPECT_EQ(CurveText(curve), c.read != nullptr ? c.read : "5:55") << "refused: untouched";
        // The check runs apart from the parse and must agree with it: a row that is taken has no
        // fault, and a refused one names the reason the parse did not give.
        const CurveCheck check = CheckSpeedCurve(c.text, wcslen(c.text), curve);
        EXPECT_STREQ(FaultName(check.fault), FaultName(c.fault));
        // The check reports the pair as an offset and a length into the caller's text, not as a
        // copy. For "0:70 40:100 40:120" the pair at fault starts at 12 and is 6 long. Faults that
        // concern no single pair, such as spacing or an empty text, must give a length of 0.
        EXPECT_EQ(Narrow(std::wstring(c.text + check.at, check.length)), c.pair);
    }
}

// The text has room for the longest curve the rules allow; one beyond them ends with the last
// pair that fits whole, never past its room.
TEST(SpeedCurve, IsWrittenWithinItsRoom) {
    // The lowest int32_t has the longest text of any, 11 characters with its sign, so a pair of
    // them takes 23. Such a curve can't come from the parser, but the formatter must hold for
    // whatever it is handed.
    constexpr int32_t Low = std::numeric_limits<int32_t>::min();
    const std::string lowPair = std::to_string(Low) + ":" + std::to_string(Low);
    // The two rows bound the buffer. The longest allowed curve is 64 characters: seven pairs of 7,
    // one of 8 and seven spaces. Of the lowest values three pairs fit, 71 characters, and a fourth
    // with its space would make 95. CurveTextLength can thus change only within 72 to 95, the
    // terminator included, before the second row's text has to change with it.
    const struct {
        const char* what;
        SpeedCurve curve;
        std::string text;
    } cases[] = {
        {"the longest the rules allow",
         {8,
          {{993, 200},
           {994, 200},
           {995, 200},
           {996, 200},
           {997, 200},
           {998, 200},
           {999, 200},
           {1000, 200}}},
         "993:200 994:200 995:200 996:200 997:200 998:200 999:200 1000:200"},
        {"eight pairs of the lowest values",
         {8,
          {{Low, Low},
           {Low, Low},
           {Low, Low},
           {Low, Low},
           {Low, Low},
           {Low, Low},
           {Low, Low},
           {Low, Low}}},
         lowPair + " " + lowPair + " " + lowPair},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CurveText(c.curve), c.text);
    }
}

// Between two pairs the percent runs in a straight line; below the first pair and above the last
// it stays at theirs. On the default curve 20 knots is halfway from 0:70 to 40:100, so 85. On the
// curve of two pairs 30 knots is a quarter of the way from 20 to 60, so 50 + 100 / 4 = 75.
TEST(SpeedCurve, InterpolatesAndIsFlatOutside) {
    // Its first pair is not at 0 knots, so the flat part below a curve is tested at a speed that
    // really occurs, and not only at a negative one.
    const SpeedCurve two = {2, {{20, 50}, {60, 150}}};
    const struct {
        const SpeedCurve* curve;
        double knots;
        double percent;
    } cases[] = {
        {&DefaultSpeedCurve, -50, 70},
        {&DefaultSpeedCurve, 0, 70},
        {&DefaultSpeedCurve, 20, 85},
        {&DefaultSpeedCurve, 40, 100},
        {&DefaultSpeedCurve, 80, 110},
        {&DefaultSpeedCurve, 120, 120},
        {&DefaultSpeedCurve, 1000, 120},
        {&two, 0, 50},
        {&two, 30, 75},
        {&two, 60, 150},
        {&two, 61, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CurveText(*c.curve) + " at " + std::to_string(c.knots) + " kt");
        EXPECT_DOUBLE_EQ(CurvePercent(*c.curve, c.knots), c.percent);
    }
}

// The result is the pilot's strength times the curve's percent, held within 0 to 10000. At 84
// knots the default curve gives 100 + 20 * 44 / 80 = 111 percent, and 4500 becomes 4995. Doubling
// 9000 stops at 10000, and a negative strength gives 0 instead of turning the spring round.
TEST(SpeedCurve, ScalesThePilotsStrengthWithinFullScale) {
    const SpeedCurve strong = {1, {{0, 200}}};
    const struct {
        int32_t pilot;
        const SpeedCurve* curve;
        double knots;
        int32_t strength;
    } cases[] = {
        {4500, &DefaultSpeedCurve, 0, 3150},   {4500, &DefaultSpeedCurve, 84, 4995},
        {4500, &DefaultSpeedCurve, 120, 5400}, {9000, &strong, 50, 10000},
        {-300, &DefaultSpeedCurve, 40, 0},     {0, &strong, 50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pilot) + " at " + std::to_string(c.knots) + " kt");
        EXPECT_EQ(CoupledSpring(c.pilot, *c.curve, c.knots), c.strength);
    }
}

// The magnitude peaks at 20 knots and falls in a straight line to 0 at 12 and at 28. The percent
// sets the peak, with 100 percent as 10000: 20 percent gives 2000 at 20 knots and 1000 at 16. At
// 13 knots one eighth of the climb is done, so 100 percent gives 1250. On the ground the result is
// 0 even at the peak.
TEST(Shudder, FollowsTheLiftTriangleAndStopsOnTheGround) {
    const struct {
        int32_t percent;
        double knots;
        bool onGround;
        int32_t magnitude;
    } cases[] = {
        {20, 0, false, 0},       {20, 12, false, 0}, {20, 16, false, 1000},  {20, 20, false, 2000},
        {20, 24, false, 1000},   {20, 28, false, 0}, {20, 90, false, 0},     {20, 20, true, 0},
        {100, 20, false, 10000}, {0, 20, false, 0},  {100, 13, false, 1250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " % at " + std::to_string(c.knots) + " kt" +
                     (c.onGround ? ", on the ground" : ""));
        EXPECT_EQ(ShudderMagnitude(c.percent, c.knots, c.onGround), c.magnitude);
    }
}

// Heights are kept as whole centimetres and shown as metres. The formatter drops zeros at the end
// of the decimals but keeps those before a digit: 150 reads 1.5, 5 reads 0.05 and 200 reads 2.
std::string GroundText(int32_t centimetres) {
    wchar_t text[CurveTextLength];
    FormatHundredths(centimetres, text);
    return Narrow(text);
}

TEST(GroundBelow, ReadsMetresWithUpToTwoDecimalsAndRefusesAnythingElse) {
    // The upper limit is 20 metres exactly: 20.0 is taken and 20.01 is refused, although its form
    // is right. A third decimal is refused rather than rounded, as is a point without digits on
    // both sides of it. The comma is refused too, so the text means the same whatever the system's
    // regional settings.
    const struct {
        const wchar_t* text;
        int32_t centimetres; // -1: refused
        const char* written;
    } cases[] = {
        {L"2", 200, "2"},        {L"0", 0, "0"},          {L"20", 2000, "20"},
        {L"1.5", 150, "1.5"},    {L"1.50", 150, "1.5"},   {L"0.25", 25, "0.25"},
        {L"0.05", 5, "0.05"},    {L"02", 200, "2"},       {L"19.99", 1999, "19.99"},
        {L"20.0", 2000, "20"},   {L"20.01", -1, nullptr}, {L"21", -1, nullptr},
        {L"100", -1, nullptr},   {L"1.255", -1, nullptr}, {L"1.", -1, nullptr},
        {L".5", -1, nullptr},    {L"1,5", -1, nullptr},   {L"-1", -1, nullptr},
        {L"+1", -1, nullptr},    {L" 2", -1, nullptr},    {L"2 ", -1, nullptr},
        {L"2m", -1, nullptr},    {L"", -1, nullptr},      {L"1e1", -1, nullptr},
        {L"1.5.5", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // No row expects 777, so a refusal that wrote anything to the output would show.
        int32_t centimetres = 777;
        EXPECT_EQ(ParseGroundBelow(c.text, wcslen(c.text), centimetres), c.centimetres >= 0);
        EXPECT_EQ(centimetres, c.centimetres >= 0 ? c.centimetres : 777) << "refused: untouched";
        // Only the rows that are taken have a text to compare. It is made from the expected
        // number, not from the parsed one, so a parsing error doesn't also show up as a formatting
        // error.
        if (c.written != nullptr) {
            EXPECT_EQ(GroundText(c.centimetres), c.written);
        }
    }
}

// The limit itself counts as in the air: with 200 centimetres, 1.99 metres is on the ground and
// 2.0 is not. A setting of 0 therefore leaves only negative heights as ground. A height far below
// zero still counts as ground.
TEST(GroundBelow, CountsTheHeightAloneBelowIt) {
    const struct {
        double metres;
        int32_t groundBelowCm;
        bool onGround;
    } cases[] = {
        {0.5, 200, true},  {1.99, 200, true}, {2.0, 200, false},  {3.0, 200, false},
        {3.0, 400, true},  {0.0, 0, false},   {-0.5, 0, true},    {19.99, 2000, true},
        {-100, 150, true}, {1.5, 150, false}, {1.499, 150, true}, {100000, 2000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.metres) + " m below " + GroundText(c.groundBelowCm) + " m");
        EXPECT_EQ(OnGroundByHeight(c.metres, c.groundBelowCm), c.onGround);
    }
}

// A tick moves the strength by 500 at most in either direction, and lands exactly on the target
// once it is that near. From 4500 towards 5001 the step stops at 5000, leaving the last unit for
// the next tick. A full fall from 10000 to 0 therefore takes 20 ticks.
TEST(Slew, MovesAtMostFiveHundredATick) {
    const struct {
        int32_t from, to, next;
    } cases[] = {
        {4500, 4500, 4500}, {4500, 4700, 4700}, {4500, 5000, 5000},
        {4500, 5001, 5000}, {4500, 9000, 5000}, {4500, 4000, 4000},
        {4500, 3999, 4000}, {500, 0, 0},        {10000, 0, 9500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlewTowards(c.from, c.to), c.next) << c.from << " towards " << c.to;
    }
}

TEST(SimAddress, TakesAnIpv4AddressWithAnOptionalPort) {
    const struct {
        const wchar_t* text;
        const char* read; // nullptr: refused
        bool loopback;
    } cases[] = {
        {L"127.0.0.1:49000", "127.0.0.1:49000", true},
        {L"127.0.0.1", "127.0.0.1:49000", true},
        {L"192.168.1.20:49001", "192.168.1.20:49001", false},
        {L"127.1.2.3:1", "127.1.2.3:1", true},
        {L"0.0.0.0:65535", "0.0.0.0:65535", false},
        {L"256.0.0.1", nullptr, false},
        {L"1.2.3", nullptr, false},
        {L"1.2.3.4.5", nullptr, false},
        {L"1.2.3.4:", nullptr, false},
        {L"1.2.3.4:0", nullptr, false},
        {L"1.2.3.4:65536", nullptr, false},
        {L"1.2.3.4:49000x", nullptr, false},
        {L"xplane.local", nullptr, false},
        {L"", nullptr, false},
        {L" 1.2.3.4", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        SimAddress address = {0x01020304, 7};
        EXPECT_EQ(ParseSimAddress(c.text, wcslen(c.text), address), c.read != nullptr);
        wchar_t text[AddressTextLength];
        FormatSimAddress(address, text);
        EXPECT_EQ(Narrow(text), c.read != nullptr ? c.read : "1.2.3.4:7");
        // A refused row still holds the starting address, about which its loopback column says
        // nothing.
        if (c.read != nullptr) {
            EXPECT_EQ(IsLoopback(address), c.loopback);
        }
    }
}

// The request is a header of 5 bytes, two numbers of 4 bytes, the rate and then the index, and the
// dataref's path in a field of 400 bytes: 5 + 8 + 400 = 413. The size is fixed whatever the length
// of the path.
TEST(XPlaneRequest, IsTheDocumentedFourHundredThirteenBytes) {
    uint8_t request[RrefRequestSize];
    // A pattern that is not zero, so that bytes the builder leaves unwritten fail the zero check
    // at the end instead of passing by luck.
    std::memset(request, 0xAA, sizeof request);
    BuildRrefRequest(request, 20, 2, "sim/time/paused");
    EXPECT_EQ(std::memcmp(request, "RREF\0", 5), 0);
    // Both numbers go out with their lowest byte first: rate 20, then index 2. Two different
    // values show that they have not changed places.
    const uint8_t numbers[] = {20, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(request + 5, numbers, 8), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request + 13)), "sim/time/paused");
    // The path starts at 13 and has 15 characters, so its terminator is byte 28. From there to the
    // end the field must be zero, or leftovers of the buffer would go out on the network.
    for (size_t i = 13 + 15; i < RrefRequestSize; ++i) {
        ASSERT_EQ(request[i], 0) << "byte " << i;
    }
}

// A reply: the header, then index/value pairs.
std::vector<uint8_t> Reply(const std::vector<std::pair<int32_t, float>>& pairs,
                           const char* header = "RREF,") {
    // The header is copied by count and not as a string, because one caller passes a header whose
    // fifth byte is zero.
    std::vector<uint8_t> bytes(header, header + 5);
    for (const auto& [index, value] : pairs) {
        uint8_t pair[8];
        // A pair is 8 bytes: the index as an int32_t, then the value as a float, both as they lie
        // in memory. A reply of n pairs is thus 5 + 8n bytes long, and the length rows build on
        // that.
        std::memcpy(pair, &index, 4);
        std::memcpy(pair + 4, &value, 4);
        bytes.insert(bytes.end(), pair, pair + 8);
    }
    return bytes;
}

TEST(XPlaneReply, TakesOnlyValidValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // One pair makes 13 bytes; without the last one 12 are left, which is no whole number of
    // pairs. The whole datagram must then be refused, not read as far as it goes.
    std::vector<uint8_t> cut = Reply({{1, 84.0f}});
    cut.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool taken;
        float knots;
        bool paused;
        bool onGround;
        // Defaults to the vertical speed the sample starts with below, so that only the rows about
        // it need to name one. The two values must be changed together.
        float verticalSpeed = -2.0f;
    } cases[] = {
        {"all three", Reply({{1, 84.0f}, {2, 0.0f}, {3, 1.0f}}), true, 84.0f, false, true},
        {"airspeed alone", Reply({{1, -50.0f}}), true, -50.0f, true, false},
        {"a zero header byte", Reply({{1, 60.0f}}, "RREF\0"), true, 60.0f, true, false},
        {"the highest airspeed", Reply({{1, 1000.0f}}), true, 1000.0f, true, false},
        {"too fast", Reply({{1, 1000.5f}}), false, 30.0f, true, false},
        {"too slow", Reply({{1, -50.5f}}), false, 30.0f, true, false},
        {"NaN", Reply({{1, nan}}), false, 30.0f, true, false},
        {"infinite", Reply({{1, infinity}}), false, 30.0f, true, false},
        {"a flag of 0.5", Reply({{2, 0.5f}}), false, 30.0f, true, false},
        {"a flag of 2", Reply({{3, 2.0f}}), false, 30.0f, true, false},
        {"a descent", Reply({{12, -3.5f}}), true, 30.0f, true, false, -3.5f},
        {"the fastest climb", Reply({{12, 300.0f}}), true, 30.0f, true, false, 300.0f},
        {"the fastest descent", Reply({{12, -300.0f}}), true, 30.0f, true, false, -300.0f},
        {"a climb too fast", Reply({{12, 300.5f}}), false, 30.0f, true, false},
        {"a descent too fast", Reply({{12, -301.0f}}), false, 30.0f, true, false},
        {"a vertical speed of NaN", Reply({{12, nan}}), false, 30.0f, true, false},
        {"an unknown index", Reply({{13, 84.0f}}), false, 30.0f, true, false},
        {"a bad pair beside a good one", Reply({{1, nan}, {2, 0.0f}}), true, 30.0f, false, false},
        {"a wrong header", Reply({{1, 84.0f}}, "DATA,"), false, 30.0f, true, false},
        {"a length of 5 + 8n - 1", cut, false, 30.0f, true, false},
        {"the header alone", Reply({}), false, 30.0f, true, false},
        {"four bytes", {'R', 'R', 'E', 'F'}, false, 30.0f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The start values make a change visible. A sample that begins paused shows whether the
        // pause flag was read, and 30 knots appears in no reply, so a row that reads 30 shows that
        // the airspeed was left alone.
        SimSample sample = {30.0f, true, false, 7, -2.0f};
        EXPECT_EQ(ReadRrefReply(c.bytes.data(), c.bytes.size(), 1000, sample), c.taken);
        EXPECT_EQ(sample.knots, c.knots);
        EXPECT_EQ(sample.paused, c.paused);
        EXPECT_EQ(sample.onGround, c.onGround);
        EXPECT_EQ(sample.verticalSpeed, c.verticalSpeed);
        // The time moves as soon as one pair of the reply is valid, and stays at 7 otherwise. In
        // the row with NaN beside a good flag the airspeed keeps its 30 knots while the time
        // becomes 1000. So validAt tells when something valid last came, not that all the fields
        // date from then.
        EXPECT_EQ(sample.validAt, c.taken ? 1000u : 7u);
    }
}

// --- The [Simulator] section of the companion file --------------------------------------------

void WriteCompanion(const std::wstring& text) {
    // The file is written as UTF-16 with its byte order mark in front, straight from the string's
    // memory.
    const std::wstring whole = L"\xFEFF" + text;
    // The name is relative, so the file lands in the current directory. Callers make their
    // ScratchDirectory first; without it the file would be written wherever the test runs.
    HANDLE file = CreateFileW(L"opt.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed ASSERT leaves only this helper and not the test that called it, which then goes on
    // without its file and fails at its own checks.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, whole.data(), static_cast<DWORD>(whole.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
}

// Puts the settings into one line, so that a table row can state the outcome in one string. It
// covers the source, the X-Plane address, the curve, the shudder, the ground's height and the DLL.
// Other keys, such as Vne or DcsPort, are not in it, so a row compared through it says nothing
// about them.
std::string SettingsText(const SimSettings& sim) {
    wchar_t address[AddressTextLength];
    FormatSimAddress(sim.xplane, address);
    // The DLL only when named: most cases leave it unset.
    std::string dll;
    if (sim.simConnectDll[0] != L'\0') {
        dll.append(" ").append(Narrow(sim.simConnectDll));
    }
    return Narrow(SourceName(sim.source)) + " " + Narrow(address) + " " + CurveText(sim.curve) +
           " " + std::to_string(sim.shudderPercent) + " " + GroundText(sim.groundBelowCm) + dll;
}

TEST(SimulatorSection, ABadValueCostsOnlyItsKey) {
    const std::wstring good = L"Source=X-Plane\r\nXPlane=10.0.0.5:49005\r\n"
                              L"SpeedCurve=0:50 60:150\r\nShudder=35\r\nGroundBelow=1.5\r\n";
    // Most faulty rows put a good key before or after the bad one, and the good one must still be
    // read. With Source=Falcon BMS the source falls back to Off, yet Shudder=35 is kept. An
    // unknown key is passed over without a word.
    const struct {
        const char* what;
        std::wstring section;
        const char* read;
        const wchar_t* said; // in the box; nullptr: no box
    } cases[] = {
        {"all good", good, "X-Plane 10.0.0.5:49005 0:50 60:150 35 1.5", nullptr},
        {"a bad source", L"Source=Falcon BMS\r\nShudder=35\r\n",
         "Off 127.0.0.1:49000 0:70 40:100 120:120 35 2",
         L"[Simulator] Source=Falcon BMS is not valid; Quelna uses Off instead."},
        {"a bad address", L"Source=X-Plane\r\nXPlane=localhost\r\n",
         "X-Plane 127.0.0.1:49000 0:70 40:100 120:120 20 2",
         L"[Simulator] XPlane=localhost is not valid; Quelna uses 127.0.0.1:49000 instead."},
        {"a bad curve", L"SpeedCurve=0:70 0:80\r\nShudder=35\r\n",
         "Off 127.0.0.1:49000 0:70 40:100 120:120 35 2",
         L"[Simulator] SpeedCurve=0:70 0:80 is not valid; Quelna uses 0:70 40:100 120:120 "
         L"instead."},
        {"a bad shudder", L"Source=X-Plane\r\nShudder=101\r\n",
         "X-Plane 127.0.0.1:49000 0:70 40:100 120:120 20 2",
         L"[Simulator] Shudder=101 is not valid; Quelna uses 20 instead."},
        {"a ground too high", L"Source=X-Plane\r\nGroundBelow=20.5\r\nShudder=35\r\n",
         "X-Plane 127.0.0.1:49000 0:70 40:100 120:120 35 2",
         L"[Simulator] GroundBelow=20.5 is not valid; Quelna uses 2 instead."},
        {"a ground with a comma", L"GroundBelow=1,5\r\n",
         "Off 127.0.0.1:49000 0:70 40:100 120:120 20 2",
         L"[Simulator] GroundBelow=1,5 is not valid; Quelna uses 2 instead."},
        {"MSFS with its DLL",
         L"Source=MSFS\r\nSimConnectDll=C:\\MSFS SDK\\SimConnect SDK\\lib\\SimConnect.dll\r\n",
         "MSFS 127.0.0.1:49000 0:70 40:100 120:120 20 2 "
         "C:\\MSFS SDK\\SimConnect SDK\\lib\\SimConnect.dll",
         nullptr},
        {"a DLL without its folder", L"Source=MSFS\r\nSimConnectDll=SimConnect.dll\r\n",
         "MSFS 127.0.0.1:49000 0:70 40:100 120:120 20 2",
         L"[Simulator] SimConnectDll=SimConnect.dll is not valid; Quelna leaves it unset."},
        {"an unknown key", L"Colour=red\r\nShudder=5\r\n",
         "Off 127.0.0.1:49000 0:70 40:100 120:120 5 2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The program's state and the coupling's are both put back for each row, since a key the
        // file does not name could otherwise keep what the row before had loaded.
        ResetProgramState();
        couplingState = CouplingState{};
        ScratchDirectory here{L"simulator-section"};
        // The trim controller's section after it is read all the same.
        WriteCompanion(L"[Simulator]\r\n" + c.section +
                       L"[Trim controller]\r\nName=Pad\r\n"
                       L"Instance={00000001-0000-0000-0000-000000000000}\r\n"
                       L"Product={00000002-0000-0000-0000-000000000000}\r\n");
        // Loading succeeds even with a value at fault. The fault is told through companionFaulty
        // and companionProblem alone, so a caller can't learn of it from the return value.
        EXPECT_TRUE(LoadCompanionFile());
        EXPECT_TRUE(identityState.trim.known);
        EXPECT_EQ(SettingsText(couplingState.settings), c.read);
        const std::wstring problem = settingsFileState.companionProblem;
        EXPECT_EQ(settingsFileState.companionFaulty, c.said != nullptr);
        if (c.said == nullptr) {
            EXPECT_EQ(Narrow(problem), "");
        } else {
            // The message must name the file as well as the key. The two are looked for
            // separately, which leaves the words around them free to change.
            EXPECT_NE(problem.find(L"opt.ini"), std::wstring::npos) << Narrow(problem);
            EXPECT_NE(problem.find(c.said), std::wstring::npos) << Narrow(problem);
        }
    }
}

// A companion file belongs to one aircraft. The source and the address of the file before stay in
// force when the new file doesn't name them, but the curve, the shudder and the ground's height go
// back to their defaults. Otherwise one aircraft would fly with the feel of another.
TEST(SimulatorSection, SourceAndAddressStayTheDesksCurveAndShudderTheAircrafts) {
    const struct {
        const char* what;
        std::wstring file; // empty: no companion file
        const char* read;
    } cases[] = {
        {"no companion file", L"", "X-Plane 10.0.0.5:49000 0:70 40:100 120:120 20 2"},
        {"only the section, with no source", L"[Simulator]\r\nSpeedCurve=0:90\r\n",
         "X-Plane 10.0.0.5:49000 0:90 20 2"},
        {"the aircraft's ground", L"[Simulator]\r\nGroundBelow=0.5\r\n",
         "X-Plane 10.0.0.5:49000 0:70 40:100 120:120 20 0.5"},
        {"a source of its own", L"[Simulator]\r\nSource=Off\r\n",
         "Off 10.0.0.5:49000 0:70 40:100 120:120 20 2"},
        {"the trim controller only",
         L"[Trim controller]\r\nName=Pad\r\nInstance={00000001-0000-0000-0000-000000000000}\r\n"
         L"Product={00000002-0000-0000-0000-000000000000}\r\n",
         "X-Plane 10.0.0.5:49000 0:70 40:100 120:120 20 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        ScratchDirectory here{L"simulator-desk"};
        if (!c.file.empty()) {
            WriteCompanion(c.file);
        }
        // What the file in use before gave.
        couplingState = CouplingState{};
        couplingState.settings = {SimSource::XPlane, {0x0A000005, 49000}, {1, {{0, 150}}}, 90, 450};
        // Without a file the load reports false, and still it must have reset the aircraft's
        // settings: the row without a companion file expects the default curve.
        EXPECT_EQ(LoadCompanionFile(), !c.file.empty());
        EXPECT_EQ(SettingsText(couplingState.settings), c.read);
    }
}

// The desk's keys go only into a file that names them, so that an aircraft's file never takes
// the desk's source back to what it was at that file's last save.
TEST(SimulatorSection, IsWrittenOnlyWhenItHoldsAnything) {
    // Two things bring the section into the file: an aircraft setting that differs from its
    // default, or a desk key that is named. Once there, it lists the aircraft's keys even at their
    // defaults, so a shudder of 0 alone writes the default curve as well. In the last row the
    // shudder is the default 20, and the named keys alone call for the section.
    const struct {
        const char* what;
        SimSource source;
        int shudder;
        std::initializer_list<SimKey> named; // read from the file in use, or set by the user
        const wchar_t* section;              // null: no section
    } cases[] = {
        {"nothing set", SimSource::Off, 20, {}, nullptr},
        {"the desk's source only", SimSource::XPlane, 20, {}, nullptr},
        {"the desk's source, the aircraft's shudder",
         SimSource::XPlane,
         0,
         {},
         L"\r\n[Simulator]\r\nSpeedCurve=0:70 40:100 120:120\r\nShudder=0\r\nGroundBelow=2\r\n"
         L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
         L"Touchdown=40\r\nTouchdownFull=3\r\n"},
        {"a source chosen with this file",
         SimSource::XPlane,
         0,
         {SimKey::Source},
         L"\r\n[Simulator]\r\nSource=X-Plane\r\nSpeedCurve=0:70 40:100 120:120\r\n"
         L"Shudder=0\r\nGroundBelow=2\r\n"
         L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
         L"Touchdown=40\r\nTouchdownFull=3\r\n"},
        {"every key named",
         SimSource::Dcs,
         20,
         {SimKey::Source, SimKey::XPlane, SimKey::DcsPort},
         L"\r\n[Simulator]\r\nSource=DCS\r\nXPlane=127.0.0.1:49000\r\n"
         L"SpeedCurve=0:70 40:100 120:120\r\nShudder=20\r\nGroundBelow=2\r\n"
         L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
         L"Touchdown=40\r\nTouchdownFull=3\r\nDcsPort=49711\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        couplingState = CouplingState{};
        couplingState.settings.source = c.source;
        couplingState.settings.shudderPercent = c.shudder;
        // Naming a key only marks it as belonging in the file. Its value still comes from the
        // settings set above, or from their defaults, as DcsPort=49711 does in the last row.
        for (SimKey key : c.named) {
            NameSimulatorKey(key);
        }
        wchar_t text[CompanionTextLength];
        MakeCompanionText(text);
        const std::wstring made = text;
        if (c.section == nullptr) {
            EXPECT_EQ(made.find(L"[Simulator]"), std::wstring::npos) << Narrow(text);
        } else {
            // The section is searched for as one piece, so the order of the keys and their line
            // ends are part of the check. A new key written among them has to be added to these
            // texts.
            EXPECT_NE(made.find(c.section), std::wstring::npos) << Narrow(text);
        }
    }
}

// --- What the coupling sends ------------------------------------------------------------------

constexpr DWORD CouplingFlags = DIEP_TYPESPECIFICPARAMS;

// Runs ApplyCoupling against a fake stick and judges it by the calls logged there. The coupling's
// updates carry DIEP_TYPESPECIFICPARAMS without DIEP_START, so a running effect changes its
// strength without being restarted. Tests that need another set of axes release the effects and
// call SetUpStick again.
class CoupledEffects : public testing::Test {
protected:
    void SetUp() override {
        SetUpStick({true, true});
    }
    // A stick with these force-feedback axes, its effects made, trimmed off centre.
    void SetUpStick(std::initializer_list<bool> actuators) {
        // The order matters: the reset clears what an earlier stick left, the device must exist
        // before the controllers are enumerated, and the effects are made on the force-feedback
        // device set up just before. A test that changes live settings has to do so after this
        // call, or the reset undoes it.
        ResetProgramState();
        stick = fakedi::AddDevice(L"Stick", true, actuators);
        ASSERT_EQ(EnumerateGameControllers(), S_OK);
        ASSERT_EQ(SetUpForceFeedbackDevice(), S_OK);
        ASSERT_EQ(CreateConditionEffects(), S_OK);
        // Two different trims, neither of them zero, so that a spring update which lost its centre
        // or swapped its axes would show in the offsets.
        controllerState.trimX = 300;
        controllerState.trimY = -200;
    }
    void TearDown() override {
        ReleaseEffects();
        couplingState = CouplingState{};
    }
    // One tick's coupling at these strengths of the moment, the damper and the friction at the
    // pilot's own.
    void Tick(bool engaged, int32_t spring, int32_t shudder) {
        couplingState.engaged = engaged;
        couplingState.springStrength = spring;
        couplingState.shakeMagnitude = shudder;
        // With these two equal to the pilot's own, ApplyCoupling has nothing to send for the
        // damper and the friction, and the expected calls can list the spring and the sine alone.
        couplingState.damperStrength = controllerState.live.damperStrength;
        couplingState.frictionStrength = controllerState.live.frictionStrength;
        ApplyCoupling();
    }
    int stick = -1;
};

TEST_F(CoupledEffects, SendOnlyChangesAndReleaseTheSineOnceBack) {
    // Marks the log after the set-up, so that the calls which made the stick's own effects are not
    // counted among the coupling's.
    const size_t from = fakedi::CallCount();
    Tick(true, 4500, 0);   // the switch-on: the sine is made, the spring is as it was
    Tick(true, 4500, 0);   // nothing changed
    Tick(true, 4000, 500); // both move
    Tick(true, 4000, 500); // nothing changed
    // While the trimmer holds the spring, the coupling must leave it alone. The 3500 of the next
    // tick never reaches the stick; the spring goes from 4000 straight to 4500 once the trim is
    // armed again and the coupling lets go.
    controllerState.trimArmed = false;
    Tick(true, 3500, 1000); // the trimmer holds the spring: only the sine
    controllerState.trimArmed = true;
    Tick(false, 0, 0); // back to the pilot's own: the spring, then the sine goes
    Tick(false, 0, 0); // off: nothing at all
    EXPECT_TRUE(CallsAre(LoggedCalls(from, true),
                         {
                             {Method::CreateEffect, Target::Device(stick)},
                             {Method::Start, SineOn(stick), 1},
                             {Method::SetParameters, SpringOn(stick), CouplingFlags},
                             {Method::SetParameters, SineOn(stick), CouplingFlags},
                             {Method::SetParameters, SineOn(stick), CouplingFlags},
                             {Method::SetParameters, SpringOn(stick), CouplingFlags},
                             {Method::SetParameters, SineOn(stick), CouplingFlags},
                             {Method::Stop, SineOn(stick)},
                             {Method::Release, SineOn(stick)},
                         }));
    // This reads the whole log and not only the part after the mark, so the count of two also
    // shows that the set-up sent the spring no update.
    const std::vector<fakedi::Call> springs = fakedi::Calls(Method::SetParameters, SpringOn(stick));
    ASSERT_EQ(springs.size(), 2u);
    const LONG strengths[] = {4000, 4500};
    for (size_t i = 0; i < springs.size(); ++i) {
        SCOPED_TRACE(fakedi::Describe(springs[i]));
        EXPECT_EQ(springs[i].effect.conditions[0].lPositiveCoefficient, strengths[i]);
        // The strength limits the saturation as well as the coefficient. Checking one on each axis
        // shows that an update reaches both conditions.
        EXPECT_EQ(springs[i].effect.conditions[1].dwNegativeSaturation,
                  static_cast<DWORD>(strengths[i]));
        EXPECT_EQ(springs[i].effect.conditions[0].lOffset, 300) << "the spring keeps its centre";
        EXPECT_EQ(springs[i].effect.conditions[1].lOffset, -200);
    }
    const std::vector<fakedi::Call> sines = fakedi::Calls(Method::SetParameters, SineOn(stick));
    // The last update is 0: the sine is silenced before it is stopped and released.
    const DWORD magnitudes[] = {500, 1000, 0};
    ASSERT_EQ(sines.size(), std::size(magnitudes));
    for (size_t i = 0; i < sines.size(); ++i) {
        SCOPED_TRACE(fakedi::Describe(sines[i]));
        ASSERT_TRUE(sines[i].effect.hasPeriodic);
        EXPECT_EQ(sines[i].effect.periodic.dwMagnitude, magnitudes[i]);
    }
}

// The strength an update carried: the condition's coefficient, or the sine's magnitude.
LONG UpdatedStrength(const fakedi::Call& call) {
    return call.effect.hasPeriodic ? static_cast<LONG>(call.effect.periodic.dwMagnitude)
                                   : call.effect.conditions[0].lPositiveCoefficient;
}

// A refused update counts as not sent: the next tick sends it again, and the one after has
// nothing left to send. Also at the switch-off, where the coupling goes on until it is out.
TEST_F(CoupledEffects, ARefusedUpdateIsSentAgainAtTheNextTick) {
    // The targets name device 0, because the rows are built once while the loop sets up a new
    // stick for each of them. They hold as long as the stick of each set-up gets that same number.
    const struct {
        const char* name;
        Target refused;
        bool engaged; // in the three ticks after the switch-on
        int32_t spring;
        int32_t shake;
        // -1 leaves the damper at the pilot's own strength, so only the damper's row gives it
        // anything to send.
        int32_t damper; // the coupling's damper strength of the moment
        // At the switch-off the refused update carries 4500, the pilot's own strength, and not the
        // 0 in the row's spring column: once disengaged, the coupling no longer uses its own
        // spring value.
        LONG strength;  // what the refused update carries
    } cases[] = {
        {"the spring", SpringOn(0), true, 4000, 0, -1, 4000},
        {"the sine", SineOn(0), true, 4500, 600, -1, 600},
        {"the damper", DamperOn(0), true, 4500, 0, 1234, 1234},
        {"the spring at the switch-off", SpringOn(0), false, 0, 0, -1, 4500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseEffects();
        SetUpStick({true, true});
        controllerState.live.springStrength = 4500;
        // 3000 differs from the spring's target in all four rows, so the first of the three ticks
        // has a spring update to send even at the switch-off, where the strength goes from 3000
        // back to 4500.
        Tick(true, 3000, 0); // the switch-on, the spring moved off the pilot's own
        // Queued after the switch-on, or that tick's own spring update could use up the one
        // refusal.
        fakedi::Queue(Method::SetParameters, c.refused, E_FAIL);
        const size_t from = fakedi::CallCount();
        // Three ticks, because two would not show the end of it: the first is refused, the second
        // sends again, and the third must stay quiet.
        for (int tick = 0; tick < 3; ++tick) {
            couplingState.engaged = c.engaged;
            couplingState.springStrength = c.spring;
            couplingState.shakeMagnitude = c.shake;
            couplingState.damperStrength =
                c.damper >= 0 ? c.damper : controllerState.live.damperStrength;
            ApplyCoupling();
        }
        std::vector<fakedi::Call> updates;
        for (const fakedi::Call& call : LoggedCalls(from)) {
            // Only the refused effect's updates are counted. In the rows of the sine and the
            // damper the spring moves too, from 3000 to 4500, and its update is not refused.
            if (call.method == Method::SetParameters && fakedi::Names(c.refused, call.self)) {
                updates.push_back(call);
            }
        }
        ASSERT_EQ(updates.size(), 2u) << "refused, then sent once again\n" << fakedi::DescribeLog();
        const HRESULT results[] = {E_FAIL, DI_OK};
        for (size_t i = 0; i < updates.size(); ++i) {
            SCOPED_TRACE(fakedi::Describe(updates[i]));
            EXPECT_EQ(updates[i].result, results[i]);
            EXPECT_EQ(updates[i].flags, CouplingFlags);
            EXPECT_EQ(UpdatedStrength(updates[i]), c.strength);
        }
    }
}

// On two actuators the sine lies on both axes, its polar direction along the pitch axis: Wine
// sends a one-axis effect's direction as 90 degrees, along X, whichever axis it is on.
TEST_F(CoupledEffects, TheSineIsAPeriodOfOneHundredMillisecondsOnThePitchAxis) {
    const DWORD X = DIJOFS_X, Y = DIJOFS_Y;
    // The swap setting is a byte, and any value but 0 in the table swaps: 2 must act like 1. Polar
    // directions are in hundredths of a degree, so 9000 points along X and 0 along Y. With one
    // actuator the direction stays 0 and the choice of axis does the work: Y as a rule, X when
    // swapped.
    const struct {
        const char* name;
        std::initializer_list<bool> actuators;
        uint8_t swap;
        DWORD coordinates;
        DWORD axisCount;
        DWORD axes[2];
        LONG direction[2];
    } cases[] = {
        {"two actuators", {true, true}, 0, DIEFF_POLAR, 2, {X, Y}, {0, 0}},
        {"two actuators, axes swapped", {true, true}, 1, DIEFF_POLAR, 2, {X, Y}, {9000, 0}},
        {"two actuators, swap byte 2", {true, true}, 2, DIEFF_POLAR, 2, {X, Y}, {9000, 0}},
        {"one actuator", {true, false}, 0, DIEFF_CARTESIAN, 1, {Y, 0}, {0, 0}},
        {"one actuator, axes swapped", {true, false}, 1, DIEFF_CARTESIAN, 1, {X, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseEffects();
        SetUpStick(c.actuators);
        // Set after the stick, whose set-up resets the live settings, and before the tick, because
        // the sine takes its direction when it is made.
        controllerState.live.swapAxes = c.swap;
        const size_t from = fakedi::CallCount();
        Tick(true, 4500, 0);
        const fakedi::Call& made = fakedi::CallAt(from);
        ASSERT_EQ(made.method, Method::CreateEffect) << fakedi::Describe(made);
        EXPECT_EQ(fakedi::GuidText(made.guid), "GUID_Sine");
        EXPECT_EQ(made.result, DI_OK);
        const fakedi::EffectCopy& e = made.effect;
        EXPECT_EQ(e.dwSize, sizeof(DIEFFECT));
        EXPECT_EQ(e.dwFlags, c.coordinates | DIEFF_OBJECTOFFSETS);
        EXPECT_EQ(e.dwDuration, INFINITE);
        // The gain is at its full 10000, which leaves the magnitude as the only measure of the
        // sine's strength.
        EXPECT_EQ(e.dwGain, 10000u);
        EXPECT_EQ(e.dwTriggerButton, DIEB_NOTRIGGER);
        EXPECT_EQ(e.cAxes, c.axisCount);
        EXPECT_EQ(e.axes[0], c.axes[0]);
        EXPECT_EQ(e.axes[1], c.axes[1]);
        EXPECT_EQ(e.direction[0], c.direction[0]);
        EXPECT_EQ(e.direction[1], c.direction[1]);
        ASSERT_TRUE(e.hasPeriodic) << fakedi::Describe(e);
        // The sine is made silent and gets its strength from later updates, so the switch-on alone
        // can't be felt.
        EXPECT_EQ(e.periodic.dwMagnitude, 0u);
        // DirectInput counts periods in microseconds: 100000 is 100 ms, or ten swings a second.
        EXPECT_EQ(e.periodic.dwPeriod, 100000u);
        EXPECT_EQ(e.lpEnvelope, 0u);
        // Going back with the spring at the pilot's strength leaves only the sine to clean up. The
        // pointer must be null after its release, since it is what tells the program whether there
        // is a sine.
        Tick(false, 4500, 0);
        EXPECT_EQ(inputContext.shakeEffect, nullptr);
    }
}

TEST_F(CoupledEffects, AStickWithoutTheSineKeepsTheSpringsCoupling) {
    // The refusal lasts for good, yet the log below holds a single CreateEffect. After the first
    // failure shakeMissing is set and later ticks don't try again; otherwise each tick would
    // bother the stick with a call it can't take.
    fakedi::Queue(Method::CreateEffect, SineOn(stick), DIERR_UNSUPPORTED, fakedi::Forever);
    const size_t from = fakedi::CallCount();
    Tick(true, 4500, 0);
    Tick(true, 5000, 800);
    // Only the shudder differs from the tick before. Without a sine there is nobody to send it to,
    // so this tick adds no call.
    Tick(true, 5000, 900);
    EXPECT_TRUE(inputContext.shakeMissing);
    EXPECT_TRUE(
        CallsAre(LoggedCalls(from), {
                                        {Method::CreateEffect, Target::Device(stick)},
                                        {Method::SetParameters, SpringOn(stick), CouplingFlags},
                                    }));
}

// Swap Axis turns the two-axis sine after the spring's new centre and restarts it, as the
// settings' updates do; the one-axis sine is made again on the other axis, and so is a sine
// that refuses to turn. Settings that leave the axes alone send the sine nothing.
TEST_F(CoupledEffects, SwapAxisTurnsTheSineToTheOtherAxis) {
    using Calls = std::vector<ExpectedCall>;
    // Changes of settings restart an effect as they update it, unlike the coupling's ticks. The
    // turn carries the direction alone beside the restart, so it can't disturb the magnitude.
    constexpr DWORD SettingsFlags = DIEP_TYPESPECIFICPARAMS | DIEP_START;
    constexpr DWORD TurnFlags = DIEP_DIRECTION | DIEP_START;
    // These lists are built before the loop sets up its sticks, so they rely on the stick getting
    // the same number each time. The parts are joined in the order the calls must come: the
    // spring, then the sine, then the friction and the damper.
    const Calls spring = {{Method::SetParameters, SpringOn(stick), SettingsFlags}};
    const Calls others = {
        {Method::SetParameters, FrictionOn(stick), SettingsFlags},
        {Method::SetParameters, DamperOn(stick), SettingsFlags},
    };
    const Calls turned = {{Method::SetParameters, SineOn(stick), TurnFlags}};
    // The old sine is stopped and released before the new one is made, so the stick never has to
    // hold two of them. The last entry of the CreateEffect line names the effect that the call
    // made.
    const Calls madeAgain = {
        {Method::Stop, SineOn(stick)},
        {Method::Release, SineOn(stick)},
        {Method::CreateEffect, Target::Device(stick), {}, SineOn(stick)},
        {Method::Start, SineOn(stick), 1},
    };
    const struct {
        const char* name;
        std::initializer_list<bool> actuators;
        bool refused; // the sine's SetParameters fails
        uint8_t swap;
        Calls sine;
        DWORD axis;     // the first axis of the sine's last record
        LONG direction; // and its first direction
    } cases[] = {
        {"two actuators, swapped", {true, true}, false, 1, turned, DIJOFS_X, 9000},
        {"two actuators, swap byte 2", {true, true}, false, 2, turned, DIJOFS_X, 9000},
        {"two actuators, not swapped", {true, true}, false, 0, {}, 0, 0},
        {"two actuators, the turn refused",
         {true, true},
         true,
         1,
         turned + madeAgain,
         DIJOFS_X,
         9000},
        {"one actuator, swapped", {true, false}, false, 1, madeAgain, DIJOFS_X, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseEffects();
        SetUpStick(c.actuators);
        // The sine must be running with a strength of its own before the swap, so that a loss of
        // that strength on the way can be seen afterwards.
        Tick(true, 4500, 700);
        if (c.refused) {
            // One refusal only, and queued after the tick above, so that it meets the turn and
            // neither the sine's earlier update nor the effects that follow.
            fakedi::Queue(Method::SetParameters, SineOn(stick), DIERR_INVALIDPARAM);
        }
        const size_t from = fakedi::CallCount();
        controllerState.live.swapAxes = c.swap;
        ApplyConditionSettings();
        EXPECT_TRUE(CallsAre(LoggedCalls(from, true), spring + c.sine + others));
        const std::vector<fakedi::Call> calls = LoggedCalls(from);
        // Looks from the end of the log for the last call that carried a full record of the sine.
        // That is a SetParameters on it after a turn, or the CreateEffect that made it when it was
        // made again; hence both self and created are compared.
        const auto last = std::find_if(calls.rbegin(), calls.rend(), [&](const fakedi::Call& e) {
            return e.effect.present && (fakedi::Names(SineOn(stick), e.self) ||
                                        fakedi::Names(SineOn(stick), e.created));
        });
        if (!c.sine.empty()) {
            ASSERT_NE(last, calls.rend());
            SCOPED_TRACE(fakedi::Describe(*last));
            EXPECT_EQ(last->effect.axes[0], c.axis);
            EXPECT_EQ(last->effect.direction[0], c.direction);
            // A sine made again gets no update of its strength in the expected calls, so the 700
            // has to be in the record it is created with.
            EXPECT_EQ(last->effect.periodic.dwMagnitude, 700u) << "the magnitude stays";
        }
        // The next settings find the sine where they want it.
        const size_t again = fakedi::CallCount();
        // The swap has not changed since, so the sine must be left alone. A program that failed to
        // note the new direction would turn or rebuild it at each change of a setting.
        ApplyConditionSettings();
        EXPECT_TRUE(CallsAre(LoggedCalls(again, true), spring + others));
    }
}

// --- Talking to X-Plane ----------------------------------------------------------------------

// Steps the coupling, as the ticks do, until `done` holds; false after `ticks` steps of 10 ms.
bool StepUntil(const std::function<bool()>& done, int ticks = 100) {
    for (int tick = 0; tick < ticks; ++tick) {
        // A step always comes before the first look, so a condition about the coupling is judged
        // on fresh state. The default of 100 steps allows about a second, or more if the sleeps
        // run long.
        StepCoupling(GetTickCount64());
        if (done()) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

// Waits, with the coupling left as it is, until `done` holds; false after five seconds. What the
// test X-Plane records comes from its own thread, later than the program sent it.
bool WaitUntil(const std::function<bool()>& done) {
    const uint64_t deadline = GetTickCount64() + 5000;
    while (!done()) {
        // The deadline is checked only after the condition has failed, so a condition that holds
        // at the first look passes without any wait.
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(10);
    }
    return true;
}

// One request for each dataref, in every round.
constexpr size_t Datarefs = std::size(XPlaneDatarefs);

// The rate tells the two kinds of request apart: 20 asks for a dataref's values and 0 ends that
// subscription. The requests are fetched anew at each call, because the test X-Plane goes on
// recording while a test waits.
size_t CountRate(const TestXPlane& xplane, int32_t rate) {
    size_t count = 0;
    for (const XPlaneRequest& r : xplane.Requests()) {
        count += r.rate == rate ? 1 : 0;
    }
    return count;
}

TEST(XPlaneLink, ANewAddressUnsubscribesAtTheOldOne) {
    ResetProgramState();
    TestXPlane first;
    TestXPlane second;
    first.SetValues({84.0f, false, false});
    couplingState.settings.source = SimSource::XPlane;
    couplingState.settings.xplane = {0x7F000001, first.Port()};
    // validAt stays 0 until a valid reply has been read, which makes it the sign that the
    // subscription went there and an answer came back.
    ASSERT_TRUE(StepUntil([&] { return couplingState.sample.validAt != 0; }))
        << "no reply from the first X-Plane";
    // The first reply may go out before the test X-Plane has recorded every request.
    EXPECT_TRUE(WaitUntil([&] { return CountRate(first, 20) >= Datarefs; }))
        << CountRate(first, 20) << " subscriptions at the first X-Plane";
    // The wait above accepts this many or more; the exact count shows that the steps up to the
    // first reply did not subscribe twice.
    EXPECT_EQ(CountRate(first, 20), Datarefs);
    EXPECT_FLOAT_EQ(couplingState.sample.knots, 84.0f);

    // One step leaves the old address and asks at the new one.
    couplingState.settings.xplane = {0x7F000001, second.Port()};
    StepCoupling(GetTickCount64());
    // Checked after the single step and before any other: the old simulator's airspeed must not
    // drive the stick while the new one has yet to answer.
    EXPECT_FALSE(CouplingLive(GetTickCount64())) << "the old address's values stayed";
    // From here the coupling is not stepped, so the counts can come only from that one step.
    // Stepping while waiting could hide a request that was sent late.
    EXPECT_TRUE(WaitUntil([&] {
        return CountRate(first, 0) >= Datarefs && CountRate(second, 20) >= Datarefs;
    })) << CountRate(first, 0)
        << " unsubscriptions at the old address, " << CountRate(second, 20)
        << " subscriptions at the new one";
    EXPECT_EQ(CountRate(first, 0), Datarefs);
    EXPECT_EQ(CountRate(second, 20), Datarefs);

    // Turning the source off takes the same care as a change of address: one step, and the
    // simulator in use is asked to stop sending.
    couplingState.settings.source = SimSource::Off;
    StepCoupling(GetTickCount64());
    EXPECT_TRUE(WaitUntil([&] { return CountRate(second, 0) >= Datarefs; }))
        << CountRate(second, 0) << " unsubscriptions";
    EXPECT_EQ(CountRate(second, 0), Datarefs);
    StopCoupling();
}

TEST(XPlaneLink, DrainsAtMostSixtyFourDatagramsAndTheLatestValidWins) {
    // Replies saying 1, 2, 3... knots in turn, every third one replaced by a wrong header: the
    // knots read tell how far one poll went.
    const struct {
        int waiting;
        float knots; // the latest valid value read
    } cases[] = {
        {10, 10.0f},
        {9, 8.0f}, // the last one read is junk
        {100, 64.0f},
    };
    ResetProgramState();
    couplingState.settings.source = SimSource::XPlane;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.waiting << " waiting");
        TestXPlane xplane;
        // A silent X-Plane records the requests but sends nothing of its own, so the queue holds
        // exactly the datagrams sent below and in that order.
        xplane.SetSilent(true);
        // Each row has a new X-Plane on its own port, so the coupling subscribes afresh and
        // nothing is left over from the row before.
        couplingState.settings.xplane = {0x7F000001, xplane.Port()};
        ASSERT_TRUE(StepUntil([&] { return CountRate(xplane, 20) == Datarefs; }))
            << "no subscription";
        for (int i = 1; i <= c.waiting; ++i) {
            // With 10 waiting, numbers 3, 6 and 9 are junk and the last valid one says 10. With 9
            // the last is junk, so 8 stands. With 100 the poll stops after 64 datagrams, and as 64
            // is no multiple of 3 that one is valid and says 64 knots.
            if (i % 3 == 0) {
                xplane.SendJunk(Junk::WrongHeader, 1);
            } else {
                xplane.SendReply({static_cast<float>(i), false, false});
            }
        }
        SimSample sample{};
        SourceSocket socket{};
        // A single poll into a sample of its own, over the link that the steps above opened. Going
        // through StepCoupling until something held could take several drains and hide where the
        // first one stopped.
        PollXPlane(couplingState.settings, GetTickCount64(), sample, socket);
        EXPECT_FLOAT_EQ(sample.knots, c.knots);
    }
    couplingState.settings.source = SimSource::Off;
    StopCoupling();
}

// Sends a reply with those values from 127.0.0.2 to that port of 127.0.0.1, through the native
// sender: a Wine socket bound to 127.0.0.2 sends from 127.0.0.1. What the sender answered.
std::string SendFromOtherAddress(uint16_t port, const XPlaneValues& values) {
    char sender[16] = "";
    GetEnvironmentVariableA("QUELNA_UDP_SENDER", sender, sizeof sender);
    const uint16_t control = static_cast<uint16_t>(atoi(sender));
    // The buffer starts empty, and atoi makes 0 of an empty or non-numeric text, so an unset
    // variable ends here with words for the failure message.
    if (control == 0) {
        return "no native UDP sender: ctest runs this test beside one";
    }
    std::string reply = "RREF,";
    const auto put = [&](int32_t index, float value) {
        // Appended with its length, because the bytes of small numbers and of 0.0f contain zeros,
        // at which a plain string append would stop.
        reply.append(reinterpret_cast<const char*>(&index), sizeof index);
        reply.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    // Takes the indexes from the program's own table by position: the first entry is the airspeed
    // and the third the ground flag. If XPlaneDatarefs is put in another order, these two lines
    // must follow.
    put(XPlaneDatarefs[0].index, values.knots);
    put(XPlaneDatarefs[2].index, values.onGround ? 1.0f : 0.0f);
    return AskNativeSender(control, "send " + std::to_string(port) + " 127.0.0.2 " + reply);
}

TEST(XPlaneLink, TakesRepliesFromAnyPortOfItsAddressUntilTheFirstValidOneFixesThePort) {
    ResetProgramState();
    TestXPlane xplane;
    // Silent, so that the test alone decides which port answers and when. Otherwise a reply to the
    // subscription could fix the port before the strangers have spoken.
    xplane.SetSilent(true);
    const uint16_t answering = xplane.AnswerFromNewPort();
    ASSERT_NE(answering, 0) << "no port to answer from";
    couplingState.settings.source = SimSource::XPlane;
    couplingState.settings.xplane = {0x7F000001, xplane.Port()};
    ASSERT_TRUE(StepUntil([&] { return CountRate(xplane, 20) == Datarefs; })) << "no subscription";
    // Every stranger says 0 kt on the ground: a step that saw it took a stranger's word.
    bool grounded = false;
    const auto live = [&](float knots) {
        return [&grounded, knots] {
            // Noted after each step and never cleared, because a stranger's value may last for one
            // step only before a good reply covers it. Looking at the ground flag at the end would
            // miss that.
            grounded = grounded || couplingState.sample.onGround;
            return CouplingLive(GetTickCount64()) && couplingState.sample.knots == knots;
        };
    };
    const XPlaneValues stranger = {0.0f, false, true};

    // Waiting: junk from another port does not fix that port, nor does a sound reply from
    // another local address. A stranger's reply queued behind the one that fixes the port is
    // read in the same drain, before the system drops such datagrams: the check drops it.
    ASSERT_NE(xplane.SendFromNewPort(Junk::WrongHeader), 0) << "the junk was not sent";
    // Sent to the port the subscription came from, which is where the coupling listens.
    ASSERT_EQ(SendFromOtherAddress(xplane.SubscriberPort(), stranger), "sent")
        << "the reply from 127.0.0.2";
    ASSERT_NE(xplane.SendReply({84.0f, false, false}), 0) << "the reply was not sent";
    ASSERT_NE(xplane.SendFromNewPort(stranger), 0) << "the stranger's reply was not sent";
    // Kept and not asserted at once, so that a stranger's reply being taken is reported first. It
    // could also be the cause of the good one going unheard.
    const bool heard = StepUntil(live(84.0f));
    EXPECT_FALSE(grounded) << "a reply from another address, or queued behind the fixing one, "
                              "was taken";
    ASSERT_TRUE(heard) << "the reply from port " << answering << " went unheard";

    // Fixed: a reply from a third port is a stranger's. The junk from the fixed port after it
    // fills the first drain, so that the reply to come cannot hide the stranger's if it counted.
    ASSERT_NE(xplane.SendFromNewPort(stranger), 0) << "the third port's reply was not sent";
    // The count returned must be the full number: with fewer than a whole tick's worth of junk,
    // the stranger's reply and the good one after it could be read in the same drain.
    ASSERT_EQ(xplane.SendJunk(Junk::WrongHeader, MostDatagramsPerTick), MostDatagramsPerTick);
    ASSERT_NE(xplane.SendReply({50.0f, false, false}), 0);
    ASSERT_TRUE(StepUntil(live(50.0f))) << "the fixed port's reply went unheard";
    EXPECT_FALSE(grounded) << "a third port's reply was taken once the port was fixed";

    // Silent until the re-subscription: the port is forgotten, and yet another one counts.
    ASSERT_TRUE(StepUntil([&] { return CountRate(xplane, 20) == 2 * Datarefs; }, 400))
        << "no re-subscription after the silence";
    EXPECT_FALSE(CouplingLive(GetTickCount64()));
    const uint16_t later = xplane.AnswerFromNewPort();
    ASSERT_NE(later, 0) << "no port to answer from";
    ASSERT_NE(xplane.SendReply({120.0f, false, false}), 0);
    EXPECT_TRUE(StepUntil(live(120.0f))) << "the reply from port " << later << " went unheard";
    couplingState.settings.source = SimSource::Off;
    StopCoupling();
}

// The wait for a first reply counts from the socket of the address in use: another address,
// chosen after a long silence, is waited for afresh before the tooltip says it does not reply.
TEST(XPlaneLink, AnotherAddressIsWaitedForAfreshAfterASilence) {
    ResetProgramState();
    couplingState.settings.source = SimSource::XPlane;
    TestXPlane silentFirst;
    TestXPlane silentSecond;
    silentFirst.SetSilent(true);
    silentSecond.SetSilent(true);
    const SimAddress first = {0x7F000001, silentFirst.Port()};
    const SimAddress second = {0x7F000001, silentSecond.Port()};
    // The steps below are handed times counted from here and don't wait for them, so eleven
    // seconds of silence pass at once.
    const uint64_t start = GetTickCount64();
    // The limit is five seconds, to the millisecond: 4999 still waits and 5000 does not. The
    // second address is first used at 6000, so it has until 11000. Counted from the first address
    // it would already be overdue at its first step.
    const struct {
        uint64_t after; // ms after the first step
        SimAddress address;
        CouplingShow shown;
    } steps[] = {
        {0, first, CouplingShow::Waiting},      {4999, first, CouplingShow::Waiting},
        {5000, first, CouplingShow::NoReply},   {6000, second, CouplingShow::Waiting},
        {10999, second, CouplingShow::Waiting}, {11000, second, CouplingShow::NoReply},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.after << " ms, port " << step.address.port);
        couplingState.settings.xplane = step.address;
        StepCoupling(start + step.after);
        EXPECT_EQ(static_cast<int>(ShowCoupling(start + step.after)), static_cast<int>(step.shown));
    }
    couplingState.settings.source = SimSource::Off;
    StopCoupling();
}

// The program's sockets, made to fail as a system short of them would.
int socketTries = 0;

// Sets the error that a real socket call would leave behind, since the program learns the reason
// from there; the return value says only that it failed. The counter lets the test see each try.
SOCKET WSAAPI RefuseSocket(int, int, int) {
    ++socketTries;
    WSASetLastError(WSAEMFILE);
    return INVALID_SOCKET;
}

std::vector<NOTIFYICONDATAW> iconCalls;

// Keeps a copy, as the record belongs to the caller, and answers TRUE so that the program takes
// the icon's update as done.
BOOL WINAPI RecordIcon(DWORD, PNOTIFYICONDATAW data) {
    iconCalls.push_back(*data);
    return TRUE;
}

std::vector<std::wstring> Balloons() {
    std::vector<std::wstring> texts;
    for (const NOTIFYICONDATAW& call : iconCalls) {
        // An update of the icon without NIF_INFO, such as one that changes only the tooltip, shows
        // no balloon and is left out.
        if (call.uFlags & NIF_INFO) {
            texts.push_back(call.szInfo);
        }
    }
    return texts;
}

// The view step after a tick of the coupling, as the main loop runs it.
void ShowCouplingAt(uint64_t now) {
    // The step only acts on what is requested. The time goes along with the request, so the text
    // is worked out for the test's moment and not for the real clock.
    viewRequests.coupling = true;
    viewRequests.couplingAt = now;
    ShowWhatChanged();
}

TEST(XPlaneLink, ASocketThatCannotBeMadeIsToldOnceAndTriedAgainEveryTwoSeconds) {
    ResetProgramState();
    ImportSeam<BOOL WINAPI(DWORD, PNOTIFYICONDATAW)> icon(__imp_Shell_NotifyIconW, RecordIcon);
    iconCalls.clear();
    // No icon is ever added here. Saying that there is one makes the program send its updates,
    // which end in RecordIcon and not in the taskbar.
    trayState.added = true;
    couplingState.settings.source = SimSource::XPlane;
    couplingState.settings.xplane = {0x7F000001, FreeLoopbackPort()};
    wchar_t words[SocketMessageLength];
    // The expected texts are built with the program's own words for the error, so they hold in
    // whatever language the system gives them.
    DescribeError(WSAEMFILE, words, std::size(words));
    const std::wstring tipLine = L"\nX-Plane: " + std::wstring(words);
    const std::wstring balloon =
        L"X-Plane: " + std::wstring(words) + L" Quelna tries again every 2 s.";
    const uint64_t start = GetTickCount64();
    {
        ImportSeam<SOCKET WSAAPI(int, int, int)> refused(__imp_socket, RefuseSocket);
        socketTries = 0;
        const struct {
            uint64_t after; // ms after the first try
            // A try is due once two full seconds have passed since the last one: not at 1999, but
            // at 2000 and again at 4000.
            int tries;      // so far
        } steps[] = {{0, 1}, {1000, 1}, {1999, 1}, {2000, 2}, {3999, 2}, {4000, 3}};
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << step.after << " ms");
            StepCoupling(start + step.after);
            ShowCouplingAt(start + step.after);
            EXPECT_EQ(socketTries, step.tries);
            EXPECT_EQ(couplingState.socket.error, WSAEMFILE);
            EXPECT_EQ(ShowCoupling(start + step.after), CouplingShow::NoSocket);
            // Still one balloon after three failed tries. The pilot is told once, while the
            // tooltip goes on showing the reason.
            EXPECT_EQ(Balloons(), std::vector<std::wstring>{balloon});
            const std::wstring tip = trayState.tip;
            EXPECT_TRUE(tip.ends_with(tipLine)) << Narrow(tip);
        }
    }
    // The system has sockets again: the next try takes one, and the tooltip waits for data.
    StepCoupling(start + 6000);
    ShowCouplingAt(start + 6000);
    EXPECT_EQ(couplingState.socket.error, 0);
    EXPECT_STREQ(couplingState.socket.message, L"");
    EXPECT_TRUE(std::wstring(trayState.tip).ends_with(L"\nX-Plane: waiting for data"))
        << Narrow(trayState.tip);
    EXPECT_EQ(Balloons().size(), 1u) << "a second balloon";
    couplingState.settings.source = SimSource::Off;
    StopCoupling();
    trayState.added = false;
}

// --- The dialog -----------------------------------------------------------------------------

// What every message about the curve ends with: its rule, with the limits the check uses.
#define CurveRule                                                                                  \
    L" It is 1 to 8 pairs of knots:percent with one space between, such as 0:70 40:100 120:120: "  \
    L"knots rising from 0 to 1000, percents from 0 to 200."

TEST(SimulatorDialog, NamesTheFieldThatBreaksItsRuleAndChangesNothingUntilRight) {
    const std::string unchanged = "Off 127.0.0.1:49000 0:70 40:100 120:120 20 2";
    // The fields beside the bad one are right and differ from the settings in use. If the dialog
    // stored its fields one after another, the good ones would show up in the settings after a
    // refusal.
    const struct {
        const char* what;
        const wchar_t* address;
        const wchar_t* curve;
        const wchar_t* shudder;
        const wchar_t* ground;
        // The message quotes the text at fault: for the curve only the pair, not the whole field.
        // An empty field has nothing to quote and gets a wording of its own.
        const wchar_t* named; // the message; nullptr: taken
        const char* read;
    } cases[] = {
        {"all right", L"192.168.1.20", L"0:60 80:140", L"35", L"1.25", nullptr,
         "Off 192.168.1.20:49000 0:60 80:140 35 1.25"},
        {"a bad address", L"192.168.1", L"0:60 80:140", L"35", L"2",
         L"X-Plane's address, 192.168.1: must be an IPv4 address with an optional port 1 to "
         L"65535, such as 127.0.0.1:49000 or 192.168.1.20.",
         nullptr},
        {"knots that do not rise", L"192.168.1.20", L"0:70 40:100 30:120", L"35", L"2",
         L"The speed curve, 30:120: knots must rise above 40." CurveRule, nullptr},
        {"knots past 1000", L"192.168.1.20", L"0:70 1200:100", L"35", L"2",
         L"The speed curve, 1200:100: knots must be 0 to 1000." CurveRule, nullptr},
        {"a percent past 200", L"192.168.1.20", L"0:70 40:250", L"35", L"2",
         L"The speed curve, 40:250: percent must be 0 to 200." CurveRule, nullptr},
        {"not a pair", L"192.168.1.20", L"0:70 40-100", L"35", L"2",
         L"The speed curve, 40-100: a pair is whole knots, a colon and a whole percent." CurveRule,
         nullptr},
        {"two spaces", L"192.168.1.20", L"0:70  40:100", L"35", L"2",
         L"The speed curve: one space between pairs, and none at either end." CurveRule, nullptr},
        {"nine pairs", L"192.168.1.20", L"0:1 1:2 2:3 3:4 4:5 5:6 6:7 7:8 8:9", L"35", L"2",
         L"The speed curve has more than 8 pairs." CurveRule, nullptr},
        {"no curve", L"192.168.1.20", L"", L"35", L"2", L"The speed curve is empty." CurveRule,
         nullptr},
        {"a bad shudder", L"192.168.1.20", L"0:60 80:140", L"101", L"2",
         L"The shudder, 101: must be a whole percent from 0 to 100.", nullptr},
        {"no shudder", L"192.168.1.20", L"0:60 80:140", L"", L"2",
         L"The shudder is empty: it must be a whole percent from 0 to 100.", nullptr},
        {"a bad ground", L"192.168.1.20", L"0:60 80:140", L"35", L"2,5",
         L"The height of the ground, 2,5: must be metres from 0 to 20, with at most two "
         L"decimals, such as 2 or 1.5.",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        // The dialog is opened by a menu command to the main window, so each row needs one and
        // destroys it at its end.
        ASSERT_TRUE(CreateTestMainWindow());
        {
            // Cancel closes the message, and the dialog once OK did not.
            ModalAnswerer answerer(IDCANCEL);
            bool filled = false;
            answerer.whileOpen = [&](HWND box) {
                // The callback is also run for boxes other than the dialog. The message about a
                // bad field has no curve field, which is how the two are told apart.
                if (filled || GetDlgItem(box, IDC_SIM_CURVE) == nullptr) {
                    return;
                }
                // Set before OK is pressed. With a bad field, that press opens the message inside
                // the SendMessage below, and the callback can run again before it returns; with
                // the mark set late, it could fill in the dialog and press OK a second time.
                filled = true;
                SetDlgItemTextW(box, IDC_SIM_ADDRESS, c.address);
                SetDlgItemTextW(box, IDC_SIM_CURVE, c.curve);
                SetDlgItemTextW(box, IDC_SIM_SHUDDER, c.shudder);
                SetDlgItemTextW(box, IDC_SIM_GROUND, c.ground);
                SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            };
            // The dialog is modal, so this call returns only after it has closed. By then the list
            // of boxes is complete.
            SendMessageW(viewState.mainWindow, WM_COMMAND, IDM_SIM_SETTINGS, 0);
            const std::vector<ModalBox>& boxes = answerer.Boxes();
            ASSERT_GE(boxes.size(), 1u);
            EXPECT_EQ(Narrow(boxes[0].caption), "Simulator settings");
            // The texts kept for a box are those it opened with, not the ones filled in
            // afterwards, so these checks show that the dialog starts from the settings in use.
            EXPECT_TRUE(boxes[0].Shows(L"127.0.0.1:49000")) << "the address in use is shown";
            EXPECT_TRUE(boxes[0].Shows(L"0:70 40:100 120:120"));
            EXPECT_TRUE(boxes[0].Shows(L"20"));
            EXPECT_TRUE(
                boxes[0].Shows(L"DCS, FlightGear: on the &ground below (metres, 0 to 20):"));
            EXPECT_TRUE(boxes[0].Shows(L"2")) << "the ground's height in use";
            // One box means that OK closed the dialog. Two mean that the message came up and the
            // dialog stayed open behind it until it was cancelled.
            ASSERT_EQ(boxes.size(), c.named != nullptr ? 2u : 1u);
            if (c.named != nullptr) {
                // A message box holds several texts, such as those of its buttons; the message is
                // taken as the last of them.
                const std::wstring said = boxes[1].texts.empty() ? L"" : boxes[1].texts.back();
                EXPECT_EQ(Narrow(said), Narrow(c.named));
            }
        }
        EXPECT_EQ(SettingsText(couplingState.settings), c.read != nullptr ? c.read : unchanged);
        // The change mark must follow the settings exactly: a refused dialog that set it would
        // have the program treat the settings as altered when nothing was.
        EXPECT_EQ(settingsFileState.changed, c.read != nullptr);
        DestroyTestMainWindow();
    }
}

} // namespace
