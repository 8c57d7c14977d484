// FlightGear's line, checked and read as the coupling takes it; the source's pause by the freeze
// flags and by a standing sim time, its ground by height or by the wheels; the source's keys.
#include "call_table.h"
#include "program_fixture.h"
#include "test_udp.h"

#include "settings/companion_file.h"
#include "sim/coupling.h"
#include "sim/coupling_rules.h"
#include "sim/flightgear_line.h"
#include "sim/flightgear_source.h"
#include "sim/sim_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Sound = "quelna,1,812.433,73.25,150.50,-1.250,0,0,0,c172p\n";

// The sound line with its field at `index` (0: the tag) replaced by `value`.
std::string WithField(size_t index, const std::string& value) {
    std::string line = Sound.substr(0, Sound.size() - 1);
    size_t at = 0;
    for (size_t i = 0; i < index; ++i) {
        at = line.find(',', at) + 1;
    }
    const size_t end = line.find(',', at);
    line.replace(at, (end == std::string::npos ? line.size() : end) - at, value);
    return line + "\n";
}

TEST(FlightGearLine, ReadsASoundOne) {
    const struct {
        const char* what;
        std::string bytes;
        double simTime;
        double knots;
        double height;
        double verticalSpeed;
        bool clockFrozen;
        bool masterFrozen;
        bool onWheels;
        std::wstring aircraft;
        bool starting;
    } cases[] = {
        {"in flight", Sound, 812.433, 73.25, 150.5, -1.25, false, false, false, L"c172p", false},
        {"paused", "quelna,1,812.433,73.25,150.50,-1.250,1,1,0,c172p\n", 812.433, 73.25, 150.5,
         -1.25, true, true, false, L"c172p", false},
        {"the clock frozen alone", WithField(6, "1"), 812.433, 73.25, 150.5, -1.25, true, false,
         false, L"c172p", false},
        {"the master frozen alone", WithField(7, "1"), 812.433, 73.25, 150.5, -1.25, false, true,
         false, L"c172p", false},
        {"on its wheels", "quelna,1,3.100,0.00,0.42,0.000,0,0,1,c172p\n", 3.1, 0, 0.42, 0, false,
         false, true, L"c172p", false},
        {"before the flight model starts", "quelna,1,0.000,0.00,0.00,0.000,0,0,0,c172p\n", 0, 0, 0,
         0, false, false, false, L"c172p", true},
        {"zeros with minus signs", "quelna,1,0.000,-0.00,-0.00,-0.000,0,0,0,\n", 0, 0, 0, 0, false,
         false, false, L"", true},
        {"at rest on the ground", "quelna,1,5.000,0.00,0.00,0.000,0,0,1,c172p\n", 5, 0, 0, 0, false,
         false, true, L"c172p", false},
        {"no aircraft", WithField(9, ""), 812.433, 73.25, 150.5, -1.25, false, false, false, L"",
         false},
        {"a name of 64", WithField(9, std::string(64, '~')), 812.433, 73.25, 150.5, -1.25, false,
         false, false, std::wstring(64, L'~'), false},
        {"a name with spaces", WithField(9, "Bell 206 "), 812.433, 73.25, 150.5, -1.25, false,
         false, false, L"Bell 206 ", false},
        {"the lowest values", "quelna,1,0,-58.31532,-100,-300,0,0,0,x\n", 0, -58.31532, -100, -300,
         false, false, false, L"x", false},
        {"the highest values", "quelna,1,99999999,1166.3064,100000,300,0,0,0,x\n", 99999999,
         1166.3064, 100000, 300, false, false, false, L"x", false},
        {"an exponent", "quelna,1,1e2,.5,3.,-2E-1,0,0,0,x\n", 100, 0.5, 3, -0.2, false, false,
         false, L"x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlightGearSample sample{};
        ASSERT_TRUE(ParseFlightGearLine(c.bytes.data(), c.bytes.size(), sample)) << c.bytes;
        EXPECT_DOUBLE_EQ(sample.simTime, c.simTime);
        EXPECT_NEAR(sample.airspeedKnots, c.knots, 1e-9);
        EXPECT_DOUBLE_EQ(sample.height, c.height);
        EXPECT_DOUBLE_EQ(sample.verticalSpeed, c.verticalSpeed);
        EXPECT_EQ(sample.clockFrozen, c.clockFrozen);
        EXPECT_EQ(sample.masterFrozen, c.masterFrozen);
        EXPECT_EQ(sample.onWheels, c.onWheels);
        EXPECT_EQ(std::wstring(sample.aircraft), c.aircraft);
        EXPECT_EQ(IsFlightGearStarting(sample), c.starting);
    }
}

TEST(FlightGearLine, DropsABrokenOneWhole) {
    const std::string body = Sound.substr(0, Sound.size() - 1);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a newline alone", "\n"},
        {"the tag alone", "quelna,1,\n"},
        {"no newline", body},
        {"a Windows line break", body + "\r\n"},
        {"two lines", Sound + Sound},
        {"another protocol", "quelnb" + Sound.substr(6)},
        {"the tag in capitals", "QUELNA" + Sound.substr(6)},
        {"another version", WithField(1, "2")},
        {"no version", WithField(1, "")},
        {"a field missing", "quelna,1,812.433,73.25,150.50,0,0,0,c172p\n"},
        {"the aircraft missing", "quelna,1,812.433,73.25,150.50,-1.250,0,0,0\n"},
        {"a field too many", body + ",1\n"},
        {"a space after a comma", WithField(3, " 73.25")},
        {"sim time below 0", WithField(2, "-0.001")},
        {"airspeed below -58.4 kt", WithField(3, "-58.4")},
        {"airspeed above 1166.4 kt", WithField(3, "1166.4")},
        {"height below -100", WithField(4, "-100.01")},
        {"height above 100000", WithField(4, "100000.01")},
        {"vertical speed below -300", WithField(5, "-300.001")},
        {"vertical speed above 300", WithField(5, "300.001")},
        {"nan", WithField(3, "nan")},
        {"minus nan", WithField(5, "-nan")},
        {"infinity", WithField(4, "inf")},
        {"overflow to infinity", WithField(2, "1e999")},
        {"a plus sign", WithField(3, "+73")},
        {"no number", WithField(4, "")},
        {"hexadecimal", WithField(4, "0x10")},
        {"a number of 41 characters", WithField(2, std::string(40, '0') + "1")},
        {"a flag of 2", WithField(6, "2")},
        {"a flag of true", WithField(7, "true")},
        {"a flag of 01", WithField(8, "01")},
        {"a flag missing its digit", WithField(8, "")},
        {"a name of 65", WithField(9, std::string(65, 'x'))},
        {"a tab in the name", WithField(9, "c172\tp")},
        {"a byte above ASCII in the name", WithField(9, "c172p\xC3\xA9")},
        {"a zero byte in the name", WithField(9, std::string("c17") + '\0' + "2p")},
        {"a zero byte in a number", WithField(3, std::string("73") + '\0' + "5")},
        {"longer than 256 bytes", WithField(9, std::string(300, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlightGearSample sample{7.0, 8.0, 6.0, 9.0, true, true, true, L"kept"};
        EXPECT_FALSE(ParseFlightGearLine(c.bytes.data(), c.bytes.size(), sample)) << c.bytes;
        EXPECT_EQ(sample.simTime, 7.0);
        EXPECT_EQ(sample.airspeedKnots, 8.0);
        EXPECT_EQ(sample.height, 6.0);
        EXPECT_EQ(sample.verticalSpeed, 9.0);
        EXPECT_TRUE(sample.clockFrozen && sample.masterFrozen && sample.onWheels);
        EXPECT_EQ(std::wstring(sample.aircraft), L"kept");
    }
}

TEST(FlightGearLine, ReadsNoFurtherThanItsLength) {
    // The bytes after the length would make a longer name: the line ends where it says.
    const std::string bytes = Sound + "ABC\n";
    FlightGearSample sample{};
    ASSERT_TRUE(ParseFlightGearLine(bytes.data(), Sound.size(), sample));
    EXPECT_EQ(std::wstring(sample.aircraft), L"c172p");
}

// One line sent at a moment of the source's clock, and what the sample says once it is taken.
struct Step {
    const char* what;
    uint64_t now;
    std::string line;
    int32_t groundBelowCm;
    bool paused;
    bool onGround;
};

std::string Line(double simTime, double height, int clock, int master, int wheels) {
    char text[128];
    snprintf(text, sizeof text, "quelna,1,%.3f,73.00,%.2f,0.000,%d,%d,%d,c172p\n", simTime, height,
             clock, master, wheels);
    return text;
}

// The lines one after the other, each taken before the next is sent; the sim time stands still
// for more than 250 ms in some of them, which pauses the coupling as the freeze flags do.
TEST(FlightGearSource, PausesByEitherFlagOrAStandingClockAndGroundsByHeightOrWheels) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    SimSample sample{};
    SourceSocket socket{};
    PollFlightGear(port, DefaultGroundBelowCm, 1000, sample, socket);
    ASSERT_EQ(socket.error, 0) << "the port could not be bound";
    const Step steps[] = {
        {"in flight", 1100, Line(10.0, 150, 0, 0, 0), DefaultGroundBelowCm, false, false},
        {"the clock standing 200 ms", 1300, Line(10.0, 150, 0, 0, 0), DefaultGroundBelowCm, false,
         false},
        {"the clock standing 251 ms", 1351, Line(10.0, 150, 0, 0, 0), DefaultGroundBelowCm, true,
         false},
        {"the clock going on", 1380, Line(10.033, 150, 0, 0, 0), DefaultGroundBelowCm, false,
         false},
        {"the clock frozen", 1410, Line(10.066, 150, 1, 0, 0), DefaultGroundBelowCm, true, false},
        {"the master frozen", 1440, Line(10.099, 150, 0, 1, 0), DefaultGroundBelowCm, true, false},
        {"both frozen, the clock standing", 1470, Line(10.099, 150, 1, 1, 0), DefaultGroundBelowCm,
         true, false},
        {"flying again", 1500, Line(10.132, 150, 0, 0, 0), DefaultGroundBelowCm, false, false},
        {"below the ground's height", 1530, Line(10.165, 1.5, 0, 0, 0), DefaultGroundBelowCm, false,
         true},
        {"above it", 1560, Line(10.198, 2.5, 0, 0, 0), DefaultGroundBelowCm, false, false},
        {"above a higher ground's height", 1590, Line(10.231, 2.5, 0, 0, 0), 400, false, true},
        {"weight on the wheels, high up", 1620, Line(10.264, 30, 0, 0, 1), DefaultGroundBelowCm,
         false, true},
    };
    SOCKET sender = BoundSocket(INADDR_LOOPBACK, 0);
    ASSERT_NE(sender, INVALID_SOCKET);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(SendToLoopback(sender, port, step.line), static_cast<int>(step.line.size()));
        bool taken = false;
        for (int i = 0; i < 500 && !taken; ++i) {
            PollFlightGear(port, step.groundBelowCm, step.now, sample, socket);
            taken = sample.validAt == step.now;
            if (!taken) {
                Sleep(10);
            }
        }
        ASSERT_TRUE(taken) << "the line was not taken within 5 s: " << step.line;
        EXPECT_EQ(sample.paused, step.paused);
        EXPECT_EQ(sample.onGround, step.onGround);
        EXPECT_NEAR(sample.knots, 73.0, 1e-4);
        EXPECT_EQ(std::wstring(sample.aircraft), L"c172p");
    }
    closesocket(sender);
    LeaveFlightGear();
    WSACleanup();
}

TEST(FlightGearSettings, TheSourceAndThePortAreKeysOfTheSimulatorSection) {
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        SimKeyRead read;
        SimSource source;
        uint16_t port;
        const wchar_t* instead;
    } cases[] = {
        {L"Source", L"FlightGear", SimKeyRead::Taken, SimSource::FlightGear, 40000, L""},
        {L"Source", L"flightgear", SimKeyRead::Bad, SimSource::Off, 40000, L"Off"},
        {L"Source", L"FlightGear ", SimKeyRead::Bad, SimSource::Off, 40000, L"Off"},
        {L"FlightGearPort", L"49713", SimKeyRead::Taken, SimSource::XPlane, 49713, L""},
        {L"FlightGearPort", L"1", SimKeyRead::Taken, SimSource::XPlane, 1, L""},
        {L"FlightGearPort", L"0", SimKeyRead::Bad, SimSource::XPlane, DefaultFlightGearPort,
         L"49712"},
        {L"FlightGearPort", L"65536", SimKeyRead::Bad, SimSource::XPlane, DefaultFlightGearPort,
         L"49712"},
        {L"FlightGearPort", L"-1", SimKeyRead::Bad, SimSource::XPlane, DefaultFlightGearPort,
         L"49712"},
        {L"FlightGearPort", L"", SimKeyRead::Bad, SimSource::XPlane, DefaultFlightGearPort,
         L"49712"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        SimSettings settings{};
        settings.source = SimSource::XPlane;
        settings.flightGearPort = 40000;
        wchar_t instead[SimKeyTextLength] = L"";
        EXPECT_EQ(ReadSimKey(c.key, wcslen(c.key), c.value, wcslen(c.value), settings, instead),
                  c.read);
        EXPECT_EQ(settings.source, c.source);
        EXPECT_EQ(settings.flightGearPort, c.port);
        EXPECT_EQ(settings.dcsPort, DefaultDcsPort) << "DCS's port moved";
        EXPECT_STREQ(instead, c.instead);
    }
}

// The desk's file names the source and the port once they were read or chosen.
TEST(FlightGearSettings, TheSourceAndThePortAreWritten) {
    ResetProgramState();
    couplingState.settings.source = SimSource::FlightGear;
    couplingState.settings.flightGearPort = 49800;
    for (SimKey key : {SimKey::Source, SimKey::FlightGearPort}) {
        NameSimulatorKey(key);
    }
    wchar_t text[CompanionTextLength];
    const std::wstring made(text, MakeCompanionText(text));
    for (const wchar_t* line : {L"\r\nSource=FlightGear\r\n", L"\r\nFlightGearPort=49800\r\n"}) {
        EXPECT_NE(made.find(line), std::wstring::npos) << Narrow(line) << " in " << Narrow(made);
    }
    EXPECT_EQ(made.find(L"DcsPort="), std::wstring::npos) << "DCS's port, never named";
}

} // namespace
