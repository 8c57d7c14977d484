// The running program coupled to a test DCS export: the spring over airspeed, the shudder over
// the lift band and not on the ground, the touchdown, the pause by model time, the loss, bad
// datagrams, a port held by another program, and what a silent DCS's folders tell.
#include "coupled_program.h"
#include "file_tree.h"
#include "test_dcs.h"
#include "test_udp.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr double KnotsPerMetrePerSecond = 1.943844;

// The test's speeds are in knots, the export's in metres per second: Ias(20) is 20 / 1.943844,
// about 10.289, the figure in the junk datagrams below.
double Ias(double knots) {
    return knots / KnotsPerMetrePerSecond;
}

class DcsCoupled : public CoupledProgram {
protected:
    // With more of the section's lines, such as "GroundBelow=4\r\n".
    void StartCoupled(const TestDcs& dcs, const std::wstring& more = L"") {
        StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=DCS\r\nDcsPort=" +
                                     std::to_wstring(dcs.Port()) + L"\r\n" + more));
    }

    struct Height {
        double agl;
        LONG shudder; // at 20 kt: 2000 in the air, 0 on the ground
    };
    // At 20 kt, the peak of the lift band, the heights one after the other: the shudder plays
    // only above the ground's height. A height that keeps it at 0 is watched for ten ticks.
    void FlyAt20Knots(const std::wstring& more, std::initializer_list<Height> heights) {
        TestDcs dcs;
        dcs.SetValues({Ias(20), heights.begin()->agl, 0, "UH-1H"});
        StartCoupled(dcs, more);
        ASSERT_FALSE(AwaitSpring(0, PilotSpring, 3825, "the spring at 20 kt").empty());
        LONG shudder = 0;
        for (const Height& h : heights) {
            SCOPED_TRACE(std::to_string(h.agl) + " m");
            const size_t from = stick.LogLength();
            dcs.SetValues({Ias(20), h.agl, 0, "UH-1H"});
            if (h.shudder != shudder) {
                AwaitShudder(from, shudder, h.shudder, "the shudder");
            } else {
                // Ten ticks after the datagrams went out: the height has long been read.
                const int sent = dcs.Sent();
                ASSERT_TRUE(LooksUntil([&] { return dcs.Sent() > sent + 2; }));
                const size_t read = stick.LogLength();
                const size_t end = AwaitCalls(read, Method::Poll, Target::Device(CoupledStick), 10);
                ASSERT_NE(end, NotFound);
                const fakedi::Log during = Slice(stick.CallsFrom(from), 0, read - from + end);
                EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << fakedi::DescribeLog();
            }
            shudder = h.shudder;
        }
        EXPECT_EQ(program->Quit(), 0u);
    }
};

// The take-off roll and the landing run pass through the lift band on the runway: below 2 m the
// aircraft is on the ground, whatever its airspeed.
TEST_F(DcsCoupled, OnTheGroundByHeightAloneTheShudderStays) {
    FlyAt20Knots(L"", {{0.5, 0}, {3, 2000}, {1.5, 0}, {2, 2000}});
}

TEST_F(DcsCoupled, TheAircraftsFileSetsTheGroundsHeight) {
    FlyAt20Knots(L"GroundBelow=4\r\n", {{0.5, 0}, {3, 0}, {5, 2000}, {3.9, 0}});
}

TEST_F(DcsCoupled, TheSpringFollowsTheAirspeedAndTheShudderTheLiftBand) {
    TestDcs dcs;
    // At 40 kt the curve gives 100 %, so the spring stays at the pilot's 4500 and the first row
    // has a known start.
    dcs.SetValues({Ias(40), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    // The strengths fit a curve from 70 % at 0 kt through 100 % at 40 kt to 120 % at 120 kt, flat
    // beyond both ends: 16 kt gives 82 % of 4500, which is 3690. The shudder peaks at 20 kt and is
    // half as strong 4 kt to either side.
    const struct {
        double knots;
        LONG strength; // 45 % times the default curve
        LONG shudder;  // 20 % times 100 times the triangle
    } speeds[] = {{0, 3150, 0},  {16, 3690, 1000}, {20, 3825, 2000}, {24, 3960, 1000},
                  {84, 4995, 0}, {120, 5400, 0},   {400, 5400, 0},   {-20, 3150, 0}};
    LONG spring = 4500;
    LONG shudder = 0;
    for (const auto& s : speeds) {
        SCOPED_TRACE(std::to_string(s.knots) + " kt");
        // Taken before the new values go out, so that no early step is missed.
        const size_t from = stick.LogLength();
        dcs.SetValues({Ias(s.knots), 150, 0, "UH-1H"});
        // Where a row keeps the value, as from 120 to 400 kt, there may be no update to wait for.
        if (s.strength != spring) {
            AwaitSpring(from, spring, s.strength, "the spring");
        }
        if (s.shudder != shudder) {
            AwaitShudder(from, shudder, s.shudder, "the shudder");
        }
        // The next row's steps are checked from where this row ended.
        spring = s.strength;
        shudder = s.shudder;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// The export's vertical speed: a slow descent at 5 kt shakes as the vortex ring, 30 % of full
// strength at 5 m/s of descent and more, at its 160 ms period.
TEST_F(DcsCoupled, TheVerticalSpeedOfTheExportSetsTheVortexRing) {
    TestDcs dcs;
    dcs.SetValues({Ias(5), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    ASSERT_NE(AwaitCalls(0, Method::Start, SineOn(CoupledStick)), NotFound);
    const struct {
        double verticalSpeed;
        LONG magnitude;
    } descents[] = {{-6, 3000}, {-3.25, 1500}, {2, 0}};
    LONG previous = 0;
    for (const auto& d : descents) {
        SCOPED_TRACE(std::to_string(d.verticalSpeed) + " m/s");
        const size_t from = stick.LogLength();
        dcs.SetValues({Ias(5), 150, d.verticalSpeed, "UH-1H"});
        const fakedi::Log updates = AwaitShudder(from, previous, d.magnitude, "the vortex ring");
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back().effect.periodic.dwPeriod, 160000u);
        previous = d.magnitude;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// The export's height and vertical speed make the same contact as X-Plane's flag: at 120 kt
// descending at 1.5 m/s, then below GroundBelow, one bump to 40 % of 1.5 / 3 of full scale.
// The spring's first step says that the program has read the flight; 100 datagrams later it
// has lasted 2 s at the least.
TEST_F(DcsCoupled, AContactBelowGroundBelowGivesTheTouchdownsBump) {
    TestDcs dcs;
    dcs.SetValues({Ias(40), 1, 0, "UH-1H"});
    StartCoupled(dcs);
    ASSERT_NE(AwaitCalls(0, Method::Start, SineOn(CoupledStick)), NotFound);
    const size_t from = stick.LogLength();
    dcs.SetValues({Ias(120), 150, -1.5, "UH-1H"});
    ASSERT_FALSE(AwaitSpring(from, PilotSpring, 5000, "the take-off").empty());
    const int sent = dcs.Sent();
    ASSERT_TRUE(LooksUntil([&] { return dcs.Sent() >= sent + 100; })) << "the export stopped";
    dcs.SetValues({Ias(120), 1, 0, "UH-1H"});
    ASSERT_TRUE(AwaitBumpOver(from, "the bump"));
    EXPECT_EQ(SineFigures(from), "500@50 1000 1500 2000 1500 1000 500 0");
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(DcsCoupled, APauseByModelTimeAndALossGiveThePilotsOwnStrengthsBack) {
    TestDcs dcs;
    dcs.SetValues({Ias(20), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    // Searched from the start of the log, as the spring may have moved before the test looks.
    ASSERT_FALSE(AwaitSpring(0, PilotSpring, 3825, "the spring at 20 kt").empty());
    AwaitShudder(0, 0, 2000, "the shudder at 20 kt");
    const struct {
        const char* what;
        bool silent;
        bool paused;
    } losses[] = {{"the model time stands still", false, true}, {"the export stops", true, false}};
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.what);
        size_t from = stick.LogLength();
        dcs.SetSilent(loss.silent);
        // The airspeed stays at 20 kt, so only the pause or the silence can bring the 4500 back.
        dcs.SetValues({Ias(20), 150, 0, "UH-1H", loss.paused});
        AwaitSpring(from, 3825, PilotSpring, "the pilot's own spring");
        AwaitShudder(from, 2000, 0, "no shudder");
        from = stick.LogLength();
        dcs.SetSilent(false);
        dcs.SetValues({Ias(20), 150, 0, "UH-1H"});
        AwaitSpring(from, PilotSpring, 3825, "the spring at 20 kt again");
        AwaitShudder(from, 0, 2000, "the shudder at 20 kt again");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(DcsCoupled, BadDatagramsChangeNothing) {
    TestDcs dcs;
    dcs.SetValues({Ias(84), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    ASSERT_FALSE(AwaitSpring(0, PilotSpring, 4995, "the spring at 84 kt").empty());
    // Each would take the spring to 0 kt's 3150 and start the shudder, were it believed; the
    // sound export's datagrams go on meanwhile.
    const std::string sound = "QUELNA1 t=5000.000 ias=10.289 agl=150.000 vs=0.000 name=UH-1H";
    const struct {
        const char* what;
        std::string bytes;
    } junk[] = {
        {"short", "QUELNA1 t=5000.000 ias=10.289"},
        {"another tag", "QUELNA2" + sound.substr(7)},
        {"fields out of order", "QUELNA1 ias=10.289 t=5000.000 agl=150.000 vs=0.000 name=x"},
        {"NaN", "QUELNA1 t=5000.000 ias=nan agl=150.000 vs=0.000 name=UH-1H"},
        {"out of range", "QUELNA1 t=5000.000 ias=600.5 agl=150.000 vs=0.000 name=UH-1H"},
        {"longer than 512 bytes", sound + std::string(600 - sound.size(), 'x')},
    };
    for (const auto& j : junk) {
        SCOPED_TRACE(j.what);
        const size_t from = stick.LogLength();
        dcs.SendJunk(j.bytes, 50);
        // Ten ticks: the junk has long been read.
        const size_t end = AwaitCalls(from, Method::Poll, Target::Device(CoupledStick), 10);
        ASSERT_NE(end, NotFound);
        const fakedi::Log during = Slice(stick.CallsFrom(from), 0, end);
        EXPECT_TRUE(Only(during, IsSpringUpdate).empty()) << fakedi::DescribeLog();
        EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << fakedi::DescribeLog();
    }
    const size_t after = stick.LogLength();
    dcs.SetValues({Ias(120), 150, 0, "UH-1H"});
    AwaitSpring(after, 4995, 5400, "the spring at 120 kt after the junk");
    EXPECT_EQ(program->Quit(), 0u);
}

// Another program holds the port: the tooltip and one balloon say so, no box comes, and the
// coupling takes the port once it is free.
TEST_F(DcsCoupled, APortInUseIsSaidAndTakenOnceFree) {
    TestDcs dcs;
    SOCKET holder = BoundSocket(INADDR_LOOPBACK, dcs.Port());
    ASSERT_NE(holder, INVALID_SOCKET) << "the port could not be held";
    // Inherited by the program, the port would stay held after the test lets go of it.
    ASSERT_TRUE(SetHandleInformation(reinterpret_cast<HANDLE>(holder), HANDLE_FLAG_INHERIT, 0));
    dcs.SetValues({Ias(120), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    const std::wstring port = std::to_wstring(dcs.Port());
    const std::wstring forces =
        L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";
    const std::wstring balloon =
        L"DCS: port " + port + L" is in use by another program. Quelna tries again every 2 s.";
    const auto balloons = [&] {
        std::vector<fakedi::IconCall> told;
        for (const fakedi::IconCall& call : fakedi::IconCalls()) {
            if (call.flags & NIF_INFO) {
                told.push_back(call);
            }
        }
        return told;
    };
    ASSERT_TRUE(AwaitTooltip(0, forces + L"DCS: port " + port + L" is in use"));
    ASSERT_TRUE(LooksUntil([&] { return !balloons().empty(); })) << "no balloon";
    // Held on through a try or two more: they are not told again.
    Sleep(4500);
    std::vector<fakedi::IconCall> told = balloons();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(std::wstring(told[0].info), balloon);
    EXPECT_EQ(std::wstring(told[0].infoTitle), L"Quelna");
    EXPECT_EQ(told[0].infoFlags, static_cast<DWORD>(NIIF_WARNING));
    EXPECT_EQ(program->WaitForMessageBox(0), nullptr) << "a box";
    EXPECT_TRUE(Only(stick.CallsFrom(0), IsSpringUpdate).empty()) << "coupled while held";

    const size_t freed = TooltipMark();
    closesocket(holder);
    AwaitSpring(0, PilotSpring, 5400, "the spring at 120 kt once the port is free");
    AwaitTooltip(freed, forces + L"DCS: 120 kt");
    EXPECT_EQ(balloons().size(), 1u) << "another balloon";
    std::vector<ModalBox> boxes;
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_TRUE(boxes.empty()) << "a box";
}

// The export runs on this computer: a sound datagram from one of its other addresses is dropped.
// The address is the test's own, made for it by ctest's wrapper (scripts/with-own-address.sh),
// so that the test runs on a machine with loopback alone too. The Unix side sends it, which
// delivers it: under Wine a socket bound to that address would send it out of its interface,
// never to 127.0.0.1. A socket bound as the listener is shows that it arrives, and the same
// datagram from 127.0.0.1 shows that the listener listens.
TEST_F(DcsCoupled, ASoundDatagramFromAnotherAddressIsDropped) {
    char own[16] = "";
    GetEnvironmentVariableA("QUELNA_OWN_ADDRESS", own, sizeof own);
    const uint32_t other = ntohl(inet_addr(own));
    ASSERT_TRUE(own[0] != '\0' && other != ntohl(INADDR_NONE) && other >> 24 != 127)
        << "no address of the test's own (\"" << own
        << "\"): ctest runs this test inside scripts/with-own-address.sh";
    char sender[16] = "";
    GetEnvironmentVariableA("QUELNA_UDP_SENDER", sender, sizeof sender);
    const uint16_t control = static_cast<uint16_t>(atoi(sender));
    ASSERT_NE(control, 0) << "no native UDP sender: ctest runs this test beside one";
    in_addr address{};
    address.s_addr = htonl(other);
    const std::string from = inet_ntoa(address);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    StartWithCompanion(
        Utf16File(L"[Simulator]\r\nSource=DCS\r\nDcsPort=" + std::to_wstring(port) + L"\r\n"));

    const SOCKET probe = BoundSocket(INADDR_LOOPBACK, 0);
    ASSERT_NE(probe, INVALID_SOCKET);
    // Waits for one datagram at the probe; where it came from, 0 when none came.
    const auto probed = [&] {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(probe, &readable);
        timeval wait = {5, 0};
        sockaddr_in source{};
        int size = sizeof source;
        char bytes[600];
        const bool came = select(0, &readable, nullptr, nullptr, &wait) > 0 &&
                          recvfrom(probe, bytes, sizeof bytes, 0,
                                   reinterpret_cast<sockaddr*>(&source), &size) > 0;
        return came ? ntohl(source.sin_addr.s_addr) : 0u;
    };
    // 10 kt in the air: the spring would leave the pilot's 4500, were it believed.
    const auto send = [&](uint16_t to, const std::string& host, double modelTime) {
        char line[128];
        snprintf(line, sizeof line, "QUELNA1 t=%.3f ias=%.3f agl=150.000 vs=0.000 name=UH-1H",
                 modelTime, Ias(10));
        return AskNativeSender(control, "send " + std::to_string(to) + " " + host + " " + line);
    };

    const size_t before = stick.LogLength();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(send(port, from, 5000 + 0.02 * i), "sent") << "from " << from;
    }
    // Sent after them, on the same way: once it has come, they have.
    ASSERT_EQ(send(PortOf(probe), from, 0), "sent");
    EXPECT_EQ(probed(), other) << "a datagram from " << from << " was not delivered";
    // Ten ticks after that: what came has long been read.
    const size_t end =
        AwaitCalls(stick.LogLength(), Method::Poll, Target::Device(CoupledStick), 10);
    ASSERT_NE(end, NotFound);
    EXPECT_TRUE(Only(Slice(stick.CallsFrom(before), 0, end - before), IsSpringUpdate).empty())
        << fakedi::DescribeLog();

    const size_t loopback = stick.LogLength();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(send(port, "127.0.0.1", 6000 + 0.02 * i), "sent");
    }
    Await(
        loopback, [](const fakedi::Log& log) { return !Only(log, IsSpringUpdate).empty(); },
        "the spring's move for the same datagrams from 127.0.0.1");
    closesocket(probe);
    WSACleanup();
    EXPECT_EQ(program->Quit(), 0u);
}

std::string Describe(const Tree& tree) {
    std::string text;
    for (const auto& [path, bytes] : tree) {
        text += "  " + Narrow(path) + ": " + std::to_string(bytes.size()) + " bytes\n";
    }
    return text;
}

// The tooltips and balloons the icon showed, in order.
std::string DescribeIcon(const std::vector<fakedi::IconCall>& calls) {
    std::string text;
    for (const fakedi::IconCall& call : calls) {
        if (call.flags & NIF_TIP) {
            text += "  tip \"" + Narrow(call.tip) + "\"\n";
        }
        if (call.flags & NIF_INFO) {
            text += "  balloon \"" + Narrow(call.info) + "\"\n";
        }
    }
    return text;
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

// Waits until the icon's last tooltip is `tip`: the looks come 5 s into a silence and 10 s apart.
bool AwaitTip(const std::wstring& tip) {
    const bool came = LooksUntil(
        [&] {
            const std::vector<fakedi::IconCall> calls = fakedi::IconCalls();
            for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
                if (call->flags & NIF_TIP) {
                    return call->tip == tip;
                }
            }
            return false;
        },
        30000);
    EXPECT_TRUE(came) << "no tooltip \"" << Narrow(tip) << "\"; the icon showed:\n"
                      << DescribeIcon(fakedi::IconCalls());
    return came;
}

const std::string Line = "local quelnaLfs = require('lfs'); dofile(quelnaLfs.writedir() .. "
                         "[[Scripts\\QuelnaExport.lua]])";
const std::string Shipped = "-- the export script beside quelna.exe\n";
const std::string Other = "-- another tool's export\r\nlocal tool = require('tool')\r\n";
const std::wstring Forces =
    L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";
const std::wstring MissingBalloon = L"DCS: Quelna's line is missing from Export.lua. Options > "
                                    L"Simulator > Install the DCS export puts it back.";
const std::wstring OutOfDateBalloon =
    L"DCS: the QuelnaExport.lua in Saved Games differs from the one beside quelna.exe. Install "
    L"the DCS export again: Options > Simulator.";

// DCS is silent: its folder's Export.lua has lost Quelna's line to another tool, then runs an
// old script, then has lost the line again. Each look reads, never writes; a backup folder with
// an old script is no DCS folder and is not looked at. A balloon for each finding, once a run.
TEST_F(DcsCoupled, ASilentDcsTellsAMissingLineOrAnOldScriptAndWritesNothing) {
    TestDcs dcs;
    dcs.SetSilent(true);
    const struct {
        const char* what;
        Tree dcsFolder; // written over what the step before left
        std::wstring word;
    } steps[] = {
        {"another tool's Export.lua",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", Other},
          {L"DCS\\Scripts\\QuelnaExport.lua", Shipped},
          {L"DCS backups\\Scripts\\Export.lua", Line + "\r\n"},
          {L"DCS backups\\Scripts\\QuelnaExport.lua", "-- older\n"}},
         L"DCS: export not installed"},
        {"an old script",
         {{L"DCS\\Scripts\\Export.lua", Other + Line + "\r\n"},
          {L"DCS\\Scripts\\QuelnaExport.lua", "-- older\n"}},
         L"DCS: export out of date"},
        {"the line lost again",
         {{L"DCS\\Scripts\\Export.lua", Other}},
         L"DCS: export not installed"},
    };
    std::wstring root;
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(Utf16File(L"[Simulator]\r\nSource=DCS\r\nDcsPort=" +
                                      std::to_wstring(dcs.Port()) + L"\r\n"),
                            L"opt.ini");
        p.WriteSettingsFile(std::vector<unsigned char>(Shipped.begin(), Shipped.end()),
                            L"QuelnaExport.lua");
        root = p.File(L"Saved Games");
        MakeTree(root, steps[0].dcsFolder);
        fakedi::SetSavedGames(root);
    });
    ASSERT_TRUE(AwaitFirstTick());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        MakeTree(root, step.dcsFolder);
        const Tree made = TreeNow(root);
        ASSERT_TRUE(AwaitTip(Forces + step.word));
        EXPECT_EQ(TreeNow(root), made) << "Saved Games changed; it holds:\n"
                                       << Describe(TreeNow(root));
    }
    // The export comes back: live, and no balloon came after the ones of the first two steps.
    dcs.SetValues({Ias(84), 150, 0, "UH-1H"});
    dcs.SetSilent(false);
    AwaitTip(Forces + L"DCS: 84 kt");
    EXPECT_EQ(Balloons(), (std::vector<std::wstring>{MissingBalloon, OutOfDateBalloon}))
        << DescribeIcon(fakedi::IconCalls());
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
