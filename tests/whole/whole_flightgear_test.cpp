// The running program coupled to a test FlightGear: the menu's choice and the port, the spring
// over airspeed, the cues on the ground and in the air, the zeros of a start, the pause by a
// standing clock and by either freeze flag, the loss, the silence's words, a port held by another
// program, and the aircraft's file by its /sim/aircraft name.
#include "coupled_program.h"
#include "test_flightgear.h"
#include "test_udp.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr WORD FlightGearCommand = 32804;
const std::wstring Forces =
    L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";

std::wstring LastTip() {
    std::wstring tip;
    for (const fakedi::IconCall& c : fakedi::IconCalls()) {
        if (c.flags & NIF_TIP) {
            tip = c.tip;
        }
    }
    return tip;
}

std::vector<std::wstring> Balloons() {
    std::vector<std::wstring> balloons;
    for (const fakedi::IconCall& call : fakedi::IconCalls()) {
        if (call.flags & NIF_INFO) {
            balloons.push_back(call.info);
        }
    }
    return balloons;
}

// Waits until the icon's last tooltip begins with `tip`: a known aircraft adds its own line.
bool AwaitTipStart(const std::wstring& tip, DWORD timeoutMs = 10000) {
    const bool came =
        LooksUntil([&] { return LastTip().compare(0, tip.size(), tip) == 0; }, timeoutMs);
    EXPECT_TRUE(came) << "no tooltip beginning \"" << Narrow(tip) << "\"; the last is \""
                      << Narrow(LastTip()) << "\"";
    return came;
}

class FlightGearCoupled : public CoupledProgram {
protected:
    static std::wstring Section(uint16_t port, const std::wstring& source = L"FlightGear") {
        return L"[Simulator]\r\nSource=" + source + L"\r\nFlightGearPort=" + std::to_wstring(port) +
               L"\r\n";
    }
    void StartCoupled(const TestFlightGear& fg, const std::wstring& more = L"") {
        StartWithCompanion(Utf16File(Section(fg.Port()) + more));
    }
    // Ten ticks after three more lines went out: what they said has long been read, and no
    // update of the spring or the sine came meanwhile.
    void ExpectNoCoupledUpdate(const TestFlightGear& fg, size_t from, const std::string& what) {
        SCOPED_TRACE(what);
        const int sent = fg.Sent();
        ASSERT_TRUE(LooksUntil([&] { return fg.Sent() > sent + 2; })) << "the lines stopped";
        const size_t read = stick.LogLength();
        const size_t end = AwaitCalls(read, Method::Poll, Target::Device(CoupledStick), 10);
        ASSERT_NE(end, NotFound);
        const fakedi::Log during = Slice(stick.CallsFrom(from), 0, read - from + end);
        EXPECT_TRUE(Only(during, IsSpringUpdate).empty()) << fakedi::DescribeLog();
        EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << fakedi::DescribeLog();
    }
};

// The menu's item couples to the port of the desk's key; the zeros FlightGear sends before its
// flight model starts leave the pilot's own forces, then the spring follows the airspeed and
// the tooltip says it.
TEST_F(FlightGearCoupled, TheMenuCouplesAtTheKeysPortAfterTheStartsZeros) {
    TestFlightGear fg;
    fg.SetValues({0, 0, 0, "c172p", false, false, false, false, true});
    StartWithCompanion(Utf16File(Section(fg.Port(), L"Off")));
    program->Command(FlightGearCommand);
    AwaitTipStart(Forces + L"FlightGear: waiting for data");
    ExpectNoCoupledUpdate(fg, stick.LogLength(), "the zeros of a start");
    const struct {
        double knots;
        LONG strength; // 45 % times the default curve
    } speeds[] = {{73, 4871}, {120, 5400}, {0, 3150}};
    LONG spring = PilotSpring;
    for (const auto& s : speeds) {
        SCOPED_TRACE(std::to_string(s.knots) + " kt");
        const size_t from = stick.LogLength();
        fg.SetValues({s.knots, 150, 0});
        AwaitSpring(from, spring, s.strength, "the spring");
        AwaitTipStart(Forces + L"FlightGear: " + std::to_wstring(static_cast<int>(s.knots)) +
                      L" kt");
        spring = s.strength;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// The shudder's band on the ground and in the air: on the ground by height or by weight on the
// wheels; a slow descent shakes as the vortex ring.
TEST_F(FlightGearCoupled, TheCuesFollowTheHeightTheWheelsAndTheVerticalSpeed) {
    TestFlightGear fg;
    fg.SetValues({20, 150, 0});
    StartCoupled(fg);
    ASSERT_FALSE(AwaitSpring(0, PilotSpring, 3825, "the spring at 20 kt").empty());
    AwaitShudder(0, 0, 2000, "the shudder at 20 kt in the air");
    const struct {
        const char* what;
        FlightGearValues values;
        LONG magnitude; // of the sine
    } states[] = {
        {"20 kt on the runway", {20, 0.5, 0}, 0},
        {"20 kt on the wheels, above the ground's height",
         {20, 3, 0, "c172p", false, false, true},
         0},
        {"20 kt off the wheels", {20, 3, 0}, 2000},
        {"5 kt, 6 m/s of descent", {5, 150, -6}, 3000},
        {"5 kt, 2 m/s of climb", {5, 150, 2}, 0},
    };
    LONG magnitude = 2000;
    for (const auto& s : states) {
        SCOPED_TRACE(s.what);
        const size_t from = stick.LogLength();
        fg.SetValues(s.values);
        if (s.magnitude != magnitude) {
            AwaitShudder(from, magnitude, s.magnitude, "the sine");
        } else {
            ExpectNoCoupledUpdate(fg, from, "the sine stays");
        }
        magnitude = s.magnitude;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// FlightGear sends on while paused: a standing clock, either freeze flag, and a FlightGear that
// stops each give the pilot's own forces back, and the flight going on takes them again.
TEST_F(FlightGearCoupled, APauseByClockOrFlagAndALossGiveThePilotsOwnForcesBack) {
    TestFlightGear fg;
    fg.SetValues({20, 150, 0});
    StartCoupled(fg);
    ASSERT_FALSE(AwaitSpring(0, PilotSpring, 3825, "the spring at 20 kt").empty());
    AwaitShudder(0, 0, 2000, "the shudder at 20 kt");
    const struct {
        const char* what;
        FlightGearValues values;
        bool silent;
        const wchar_t* tip;
    } pauses[] = {
        {"the clock stands",
         {20, 150, 0, "c172p", false, false, false, true},
         false,
         L"FlightGear: paused"},
        {"the clock frozen", {20, 150, 0, "c172p", true}, false, L"FlightGear: paused"},
        {"the master frozen", {20, 150, 0, "c172p", false, true}, false, L"FlightGear: paused"},
        {"FlightGear stops", {20, 150, 0}, true, L"FlightGear: waiting for data"},
    };
    for (const auto& p : pauses) {
        SCOPED_TRACE(p.what);
        size_t from = stick.LogLength();
        fg.SetValues(p.values);
        fg.SetSilent(p.silent);
        AwaitSpring(from, 3825, PilotSpring, "the pilot's own spring");
        AwaitShudder(from, 2000, 0, "no shudder");
        AwaitTipStart(Forces + p.tip);
        from = stick.LogLength();
        fg.SetSilent(false);
        fg.SetValues({20, 150, 0});
        AwaitSpring(from, PilotSpring, 3825, "the spring at 20 kt again");
        AwaitShudder(from, 0, 2000, "the shudder at 20 kt again");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// Nothing comes: after 5 s the tooltip names the port and the options to check, and one balloon
// says them whole; lines that come end the wait.
TEST_F(FlightGearCoupled, ASilenceSaysWhatToCheck) {
    TestFlightGear fg;
    fg.SetSilent(true);
    StartCoupled(fg);
    const std::wstring port = std::to_wstring(fg.Port());
    AwaitTipStart(Forces + L"FlightGear: waiting for data");
    AwaitTipStart(Forces + L"FlightGear: check --data, --generic, port " + port, 20000);
    const std::vector<std::wstring> said = {
        L"FlightGear: nothing came on port " + port +
        L". In its launcher, Settings > Additional Settings needs two lines: --data=<Quelna's "
        L"folder>\\FlightGear and --generic=socket,out,30,127.0.0.1," +
        port + L",udp,quelna"};
    EXPECT_TRUE(LooksUntil([&] { return !Balloons().empty(); })) << "no balloon";
    fg.SetValues({73, 150, 0});
    fg.SetSilent(false);
    AwaitTipStart(Forces + L"FlightGear: 73 kt");
    EXPECT_EQ(Balloons(), said);
    EXPECT_EQ(program->Quit(), 0u);
}

// Another program holds the port: the tooltip says so as for DCS, and the coupling takes the
// port once it is free.
TEST_F(FlightGearCoupled, APortInUseIsSaidAndTakenOnceFree) {
    TestFlightGear fg;
    SOCKET holder = BoundSocket(INADDR_LOOPBACK, fg.Port());
    ASSERT_NE(holder, INVALID_SOCKET) << "the port could not be held";
    // Inherited by the program, the port would stay held after the test lets go of it.
    ASSERT_TRUE(SetHandleInformation(reinterpret_cast<HANDLE>(holder), HANDLE_FLAG_INHERIT, 0));
    fg.SetValues({120, 150, 0});
    StartCoupled(fg);
    const std::wstring port = std::to_wstring(fg.Port());
    AwaitTipStart(Forces + L"FlightGear: port " + port + L" is in use");
    EXPECT_TRUE(LooksUntil([&] {
        const std::vector<std::wstring> balloons = Balloons();
        return !balloons.empty() &&
               balloons[0] == L"FlightGear: port " + port +
                                  L" is in use by another program. Quelna tries again every 2 s.";
    })) << "no balloon of the port";
    EXPECT_TRUE(Only(stick.CallsFrom(0), IsSpringUpdate).empty()) << "coupled while held";
    closesocket(holder);
    AwaitSpring(0, PilotSpring, 5400, "the spring at 120 kt once the port is free");
    EXPECT_EQ(program->Quit(), 0u);
}

// /sim/aircraft is the name the [Aircraft] patterns match: its file comes in, with its spring.
TEST_F(FlightGearCoupled, TheAircraftsNameTakesItsFile) {
    TestFlightGear fg;
    fg.SetValues({73, 150, 0, "c172p"});
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(Utf16File(Section(fg.Port()) + L"[Aircraft]\r\nc172*=c172.dat\r\n"),
                            L"opt.ini");
        p.WriteSettingsFile(SettingsFileWithSpring(60), L"c172.dat");
        DeleteFileW(p.File(L"c172.ini").c_str());
    });
    ASSERT_TRUE(AwaitFirstTick());
    EXPECT_TRUE(LooksUntil([] {
        for (const std::wstring& b : Balloons()) {
            if (b == L"c172p: c172.dat") {
                return true;
            }
        }
        return false;
    })) << "no balloon of the aircraft's file";
    EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"60"));
    AwaitTipStart(Forces + L"FlightGear: 73 kt\nc172p: c172.dat");
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
