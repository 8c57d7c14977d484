// The running program coupled to a real FlightGear, for make test-sim: scripts/test-sim.sh
// starts fgfs flying JSBSim's c172p in the air and names the line's port and the telnet
// property server's in QUELNA_FLIGHTGEAR_PORT and QUELNA_FLIGHTGEAR_TELNET. The tests run in
// their order on that one flight: in the air, the pause, the take-off roll, FlightGear's end.
#include "coupled_program.h"

#include "sim/coupling_rules.h"

#include <shellapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr LONG OverspeedBuffet = DefaultOverspeedPercent * 100;
// How far the airspeed may move between FlightGear's answer and the program's last update.
constexpr double KnotsApart = 5.0;

uint16_t PortFromEnvironment(const char* name) {
    const char* text = getenv(name);
    return text == nullptr ? 0 : static_cast<uint16_t>(atoi(text));
}

// FlightGear's telnet property server in data mode: plain values, no prompts.
class Telnet {
public:
    Telnet() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const DWORD timeoutMs = 5000;
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                   sizeof timeoutMs);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(PortFromEnvironment("QUELNA_FLIGHTGEAR_TELNET"));
        connected_ = connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        EXPECT_TRUE(connected_) << "no telnet server of FlightGear at port " << ntohs(to.sin_port);
        Say("data");
    }
    ~Telnet() {
        closesocket(socket_);
        WSACleanup();
    }
    Telnet(const Telnet&) = delete;
    Telnet& operator=(const Telnet&) = delete;

    void Say(const std::string& command) {
        const std::string line = command + "\r\n";
        EXPECT_EQ(send(socket_, line.data(), static_cast<int>(line.size()), 0),
                  static_cast<int>(line.size()))
            << "FlightGear did not take '" << command << "'";
    }
    // The property's value; empty, with a failure naming it, when no answer came.
    std::string Get(const std::string& path) {
        Say("get " + path);
        while (pending_.find('\n') == std::string::npos) {
            char chunk[512];
            const int got = recv(socket_, chunk, sizeof chunk, 0);
            if (got <= 0) {
                ADD_FAILURE() << "FlightGear gave no value of " << path;
                return "";
            }
            pending_.append(chunk, static_cast<size_t>(got));
        }
        const size_t end = pending_.find('\n');
        std::string value = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        value.erase(value.find_last_not_of("\r ") + 1);
        return value;
    }
    double Number(const std::string& path) {
        return atof(Get(path).c_str());
    }
    // Looks every 200 ms until the property reads `value`; false, with a failure naming both,
    // when it did not within the time.
    bool AwaitValue(const std::string& path, const std::string& value, DWORD timeoutMs) {
        std::string last;
        const bool came = LooksUntil(
            [&] {
                last = Get(path);
                Sleep(200);
                return last == value;
            },
            timeoutMs);
        EXPECT_TRUE(came) << path << " never read " << value << "; it reads " << last;
        return came;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
    bool connected_ = false;
    std::string pending_;
};

// The tooltip the icon shows now; empty before any.
std::wstring LastTip() {
    std::wstring tip;
    for (const fakedi::IconCall& c : fakedi::IconCalls()) {
        if (c.flags & NIF_TIP) {
            tip = c.tip;
        }
    }
    return tip;
}

// Waits for a tooltip that holds `part`; false, with a failure naming it, when none came.
bool AwaitTipWith(const std::wstring& part, DWORD timeoutMs = 15000) {
    const bool came =
        LooksUntil([&] { return LastTip().find(part) != std::wstring::npos; }, timeoutMs);
    EXPECT_TRUE(came) << "the tooltip never held \"" << Narrow(part) << "\"; it is \""
                      << Narrow(LastTip()) << "\"";
    return came;
}

// The airspeed of the tooltip's "FlightGear: 73 kt"; -1 when it says none.
int TipKnots() {
    const std::wstring tip = LastTip();
    const size_t at = tip.find(L"FlightGear: ");
    int knots = -1;
    wchar_t unit[3] = L"";
    if (at == std::wstring::npos ||
        swscanf(tip.c_str() + at, L"FlightGear: %d %2ls", &knots, unit) != 2 ||
        wcscmp(unit, L"kt") != 0) {
        return -1;
    }
    return knots;
}

LONG LastSpring(const fakedi::Log& log) {
    const fakedi::Log springs = Only(log, IsSpringUpdate);
    return springs.empty() ? -1 : ConditionStrengthOf(springs.back());
}

class RealFlightGear : public CoupledProgram {
protected:
    // Coupled to FlightGear, with more of opt.ini's lines after the section's first two; once
    // the tooltip gives an airspeed, the data flows.
    void Couple(const std::wstring& more = L"") {
        ASSERT_NE(PortFromEnvironment("QUELNA_FLIGHTGEAR_PORT"), 0)
            << "QUELNA_FLIGHTGEAR_PORT names no port: run make test-sim";
        StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
            p.WriteSettingsFile(
                Utf16File(L"[Simulator]\r\nSource=FlightGear\r\nFlightGearPort=" +
                          std::to_wstring(PortFromEnvironment("QUELNA_FLIGHTGEAR_PORT")) + L"\r\n" +
                          more),
                L"opt.ini");
            p.WriteSettingsFile(SettingsFileWithSpring(60), L"c172.dat");
        });
        ASSERT_TRUE(AwaitFirstTick());
        ASSERT_TRUE(LooksUntil([] { return TipKnots() >= 0; }, 20000))
            << "no airspeed in the tooltip: \"" << Narrow(LastTip()) << "\"";
    }

    // The spring follows the curve at FlightGear's airspeed, for the pilot's strength; the
    // tooltip gives that airspeed.
    void ExpectSpringAtFlightGearsAirspeed(int32_t pilot) {
        // The program's updates have reached the airspeed read once two ticks have passed.
        const double knots = telnet.Number("/velocities/airspeed-kt");
        const size_t read = stick.LogLength();
        ASSERT_NE(AwaitCalls(read, fakedi::Method::Poll, fakedi::Target::Device(CoupledStick), 4),
                  NotFound);
        const LONG spring = LastSpring(stick.CallsFrom(0));
        EXPECT_GE(spring, CoupledSpring(pilot, DefaultSpeedCurve, knots - KnotsApart))
            << "at " << knots << " kt";
        EXPECT_LE(spring, CoupledSpring(pilot, DefaultSpeedCurve, knots + KnotsApart))
            << "at " << knots << " kt";
        EXPECT_NEAR(TipKnots(), knots, KnotsApart) << Narrow(LastTip());
    }

    Telnet telnet;
};

TEST_F(RealFlightGear, InTheAirTheSpringFollowsTheCurveAtFlightGearsAirspeed) {
    Couple();
    ASSERT_EQ(telnet.Get("/gear/gear/wow"), "false") << "the c172p is not in the air";
    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE("look " + std::to_string(look));
        ExpectSpringAtFlightGearsAirspeed(PilotSpring);
        Sleep(2000);
    }
}

TEST_F(RealFlightGear, ALowVneShakesTheStickWithTheOverspeedBuffet) {
    Couple(L"Vne=40\r\n");
    ASSERT_GT(telnet.Number("/velocities/airspeed-kt"), 40) << "too slow for the buffet";
    AwaitShudder(0, 0, OverspeedBuffet, "the overspeed buffet above 40 kt");
}

TEST_F(RealFlightGear, TheAircraftsNameIsInTheTooltipAndPicksItsFile) {
    Couple(L"[Aircraft]\r\nc172*=c172.dat\r\n");
    EXPECT_EQ(telnet.Get("/sim/aircraft"), "c172p");
    AwaitTipWith(L"c172p: c172.dat");
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"60"));
    ExpectSpringAtFlightGearsAirspeed(6000);
}

TEST_F(RealFlightGear, APauseGivesThePilotsOwnForcesBackUntilItEnds) {
    Couple();
    const size_t from = stick.LogLength();
    telnet.Say("run pause");
    AwaitTipWith(L"FlightGear: paused");
    EXPECT_EQ(telnet.Get("/sim/freeze/clock"), "true");
    AwaitSpring(from, LastSpring(stick.CallsFrom(0)), PilotSpring, "the pilot's own spring");
    telnet.Say("run pause");
    ASSERT_TRUE(LooksUntil([] { return TipKnots() >= 0; }))
        << "no airspeed after the pause: \"" << Narrow(LastTip()) << "\"";
    ExpectSpringAtFlightGearsAirspeed(PilotSpring);
}

TEST_F(RealFlightGear, TheTakeOffRollPlaysNoShudder) {
    Couple();
    // To the runway, as the launcher's new location does it.
    for (const char* preset : {"airport-id PHTO", "runway 26", "runway-requested true",
                               "onground true", "airspeed-kt 0", "altitude-ft -9999"}) {
        telnet.Say(std::string("set /sim/presets/") + preset);
    }
    telnet.Say("run reposition");
    ASSERT_TRUE(telnet.AwaitValue("/gear/gear/wow", "true", 60000));
    ASSERT_TRUE(telnet.AwaitValue("/sim/fdm-initialized", "true", 60000));
    // The reposition leaves the aircraft held as for a repair, by a timer that never comes.
    telnet.Say("set /fdm/jsbsim/damage/repairing false");
    telnet.Say("run nasal script=c172p.autostart(0);");
    ASSERT_TRUE(telnet.AwaitValue("/engines/engine/running", "true", 30000));
    // Full throttle while the autostart cranks stops the engine.
    Sleep(5000);
    const size_t from = stick.LogLength();
    telnet.Say("set /controls/gear/brake-parking 0");
    telnet.Say("set /controls/engines/current-engine/throttle 1");
    // Through the lift's band, 12 to 28 kt, on the ground.
    double knots = 0;
    const bool rolled = LooksUntil(
        [&] {
            knots = telnet.Number("/velocities/airspeed-kt");
            Sleep(200);
            return knots > 32;
        },
        90000);
    ASSERT_TRUE(rolled) << "the take-off roll stopped at " << knots << " kt";
    const fakedi::Log roll = stick.CallsFrom(from);
    EXPECT_GT(Only(roll, IsSpringUpdate).size(), 5u) << "the spring did not follow the roll";
    for (const fakedi::Call& c : Only(roll, IsSineUpdate)) {
        EXPECT_EQ(MagnitudeOf(c), 0) << "a shake on the runway: " << fakedi::Describe(c);
    }
    ExpectSpringAtFlightGearsAirspeed(PilotSpring);
}

// Last: FlightGear ends here.
TEST_F(RealFlightGear, FlightGearsEndGivesThePilotsOwnForcesBack) {
    Couple();
    const size_t from = stick.LogLength();
    telnet.Say("run exit");
    AwaitSpring(from, LastSpring(stick.CallsFrom(0)), PilotSpring, "the pilot's own spring");
    AwaitTipWith(L"FlightGear: waiting for data");
}

} // namespace
