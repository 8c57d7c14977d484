// The running program under Automatic, with the test DCS export and the test X-Plane: the first
// that answers drives, the others left; after its silence X-Plane takes over; a busy DCS port is
// said and stops none of the others.
#include "coupled_program.h"
#include "test_dcs.h"
#include "test_udp.h"
#include "test_xplane.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr double KnotsPerMetrePerSecond = 1.943844;
const std::wstring Forces =
    L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";

// A port of this computer that nobody holds, for FlightGear's: its default may be another
// program's on a busy machine, and then the tooltip would say so.
uint16_t FreePort() {
    SOCKET s = BoundSocket(INADDR_LOOPBACK, 0);
    const uint16_t port = PortOf(s);
    closesocket(s);
    return port;
}

std::vector<fakedi::IconCall> Balloons() {
    std::vector<fakedi::IconCall> told;
    for (const fakedi::IconCall& call : fakedi::IconCalls()) {
        if (call.flags & NIF_INFO) {
            told.push_back(call);
        }
    }
    return told;
}

// The balloons' texts, for a failure's message.
std::string Said(const std::vector<fakedi::IconCall>& told) {
    std::string said;
    for (const fakedi::IconCall& call : told) {
        said += "\n  \"";
        for (const wchar_t* c = call.info; *c != L'\0'; ++c) {
            said += *c < 0x80 ? static_cast<char>(*c) : '?';
        }
        said += '"';
    }
    return said;
}

// X-Plane's requests, one run of the same kind each: "subscribe" or "unsubscribe".
std::vector<std::string> RequestRuns(const TestXPlane& xplane) {
    std::vector<std::string> runs;
    for (const XPlaneRequest& r : xplane.Requests()) {
        const std::string kind = r.rate == 0 ? "unsubscribe" : "subscribe";
        if (runs.empty() || runs.back() != kind) {
            runs.push_back(kind);
        }
    }
    return runs;
}

class AutoCoupled : public CoupledProgram {
protected:
    void StartAutomatic(const TestDcs& dcs, const TestXPlane& xplane) {
        StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=Auto\r\nXPlane=127.0.0.1:" +
                                     std::to_wstring(xplane.Port()) + L"\r\nDcsPort=" +
                                     std::to_wstring(dcs.Port()) + L"\r\nFlightGearPort=" +
                                     std::to_wstring(FreePort()) + L"\r\n"));
    }
};

TEST_F(AutoCoupled, DcsDrivesFirstThenAfterItsSilenceXPlaneTakesOver) {
    TestDcs dcs;
    TestXPlane xplane;
    xplane.SetSilent(true);
    dcs.SetValues({120 / KnotsPerMetrePerSecond, 150, 0, "UH-1H"});
    StartAutomatic(dcs, xplane);
    AwaitSpring(0, PilotSpring, 5400, "the spring at DCS's 120 kt");
    ASSERT_TRUE(AwaitTooltip(0, Forces + L"DCS: 120 kt"));
    // The X-Plane ready meanwhile is not listened to while DCS drives.
    ASSERT_TRUE(LooksUntil([&] { return RequestRuns(xplane).size() >= 2; }))
        << "X-Plane never left while DCS drives";
    xplane.SetValues({84.0f, false, false});
    xplane.SetSilent(false);

    const size_t silent = stick.LogLength();
    const size_t silentTip = TooltipMark();
    dcs.SetSilent(true);
    AwaitSpring(silent, 5400, PilotSpring, "the pilot's own spring in DCS's silence");
    ASSERT_TRUE(AwaitTooltip(silentTip, Forces + L"DCS: waiting for data"));
    const size_t waiting = TooltipMark();
    ASSERT_TRUE(AwaitTooltip(waiting, Forces + L"Auto: waiting for a simulator"));
    const size_t taken = stick.LogLength();
    AwaitSpring(taken, PilotSpring, 4995, "the spring at X-Plane's 84 kt");
    ASSERT_TRUE(AwaitTooltip(waiting, Forces + L"X-Plane: 84 kt"));
    const std::vector<std::string> expected = {"subscribe", "unsubscribe", "subscribe"};
    EXPECT_EQ(RequestRuns(xplane), expected) << "X-Plane's requests, in runs";
    EXPECT_TRUE(Balloons().empty()) << "balloons:" << Said(Balloons());
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(AutoCoupled, ABusyDcsPortIsSaidWhileXPlaneDrives) {
    TestDcs dcs;
    dcs.SetSilent(true);
    SOCKET holder = BoundSocket(INADDR_LOOPBACK, dcs.Port());
    ASSERT_NE(holder, INVALID_SOCKET) << "the port could not be held";
    // Inherited by the program, the port would stay held after the test lets go of it.
    ASSERT_TRUE(SetHandleInformation(reinterpret_cast<HANDLE>(holder), HANDLE_FLAG_INHERIT, 0));
    TestXPlane xplane;
    xplane.SetSilent(true);
    xplane.SetValues({84.0f, false, false});
    StartAutomatic(dcs, xplane);
    const std::wstring port = std::to_wstring(dcs.Port());
    ASSERT_TRUE(AwaitTooltip(0, Forces + L"Auto: DCS port " + port + L" is in use"));
    ASSERT_TRUE(LooksUntil([] { return !Balloons().empty(); })) << "no balloon";

    const size_t answered = TooltipMark();
    xplane.SetSilent(false);
    AwaitSpring(0, PilotSpring, 4995, "the spring at X-Plane's 84 kt");
    ASSERT_TRUE(AwaitTooltip(answered, Forces + L"X-Plane: 84 kt"));
    const std::vector<fakedi::IconCall> told = Balloons();
    ASSERT_EQ(told.size(), 1u) << "balloons:" << Said(told);
    EXPECT_EQ(std::wstring(told[0].info),
              L"DCS: port " + port +
                  L" is in use by another program. Quelna tries again every 2 s.");
    EXPECT_EQ(told[0].infoFlags, static_cast<DWORD>(NIIF_WARNING));
    closesocket(holder);
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
