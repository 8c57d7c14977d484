// The DCS export's datagram, checked and read as the coupling takes it, the link's state from
// when datagrams come and the model time they carry, and the source's keys.
#include "call_table.h"
#include "import_seam.h"
#include "modal_answerer.h"
#include "program_fixture.h"
#include "test_udp.h"

#include "settings/companion_file.h"
#include "sim/coupling.h"
#include "sim/dcs_datagram.h"
#include "sim/dcs_link.h"
#include "sim/dcs_source.h"
#include "sim/sim_settings.h"
#include "sim/udp_services.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/resources/resource.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

// These tests drive the DCS coupling from the bytes of one datagram up to the tray's tooltip and
// the installer's box. The parser and the link state are tested as plain functions on tables of
// cases, with times passed in as numbers. The socket tests send real datagrams over loopback but
// hand the source its clock value, so waits of seconds need no waiting. Tests that go through the
// global coupling state reset it first, and those that open sockets start Winsock before and end
// it last. The remaining tests cover what is said about a missing or old export, how the keys are
// read and written, and the two menu commands.
extern "C" decltype(&FindFirstFileExW) __imp_FindFirstFileExW;
// The __imp_ names are the import slots that calls to these two Windows functions go through.
// Declaring them here lets a test put its own function into a slot and count the program's calls
// without changing the program.
extern "C" decltype(&SHGetKnownFolderPath) __imp_SHGetKnownFolderPath;

namespace {

// The valid line that the broken cases are made from by changing one thing, so a refusal points at
// that one change.
const std::string Sound = "QUELNA1 t=12.5 ias=30 agl=150.25 vs=-1.5 name=UH-1H";

// Swaps one field's value and leaves the rest of the line as it was. The 2 skips the space and the
// equals sign: for "t" the match is at 7, the value starts at 10 and ends before the space at 14,
// so 12.5 is replaced. The field must be in the line, because a failed find is not checked.
std::string WithField(const std::string& field, const std::string& value) {
    std::string line = Sound;
    const size_t at = line.find(" " + field + "=") + field.size() + 2;
    line.replace(at, line.find(' ', at) - at, value);
    return line;
}

// The datagram gives airspeed in m/s and the sample holds knots, at 1.943844 knots to the m/s:
// ias=30 becomes 58.31532. The cases at the lowest and highest values show that the limits
// themselves are accepted.
TEST(DcsDatagram, ReadsASoundOne) {
    const struct {
        const char* what;
        std::string bytes;
        double modelTime;
        double knots;
        double height;
        double verticalSpeed;
        std::wstring name;
    } cases[] = {
        {"a plain line", Sound, 12.5, 58.31532, 150.25, -1.5, L"UH-1H"},
        {"with its line break", Sound + "\n", 12.5, 58.31532, 150.25, -1.5, L"UH-1H"},
        {"with a Windows line break", Sound + "\r\n", 12.5, 58.31532, 150.25, -1.5, L"UH-1H"},
        {"a name with spaces", "QUELNA1 t=0 ias=0 agl=0 vs=0 name=Mi-8MTV2 Hip C ", 0, 0, 0, 0,
         L"Mi-8MTV2 Hip C "},
        {"no name", "QUELNA1 t=0 ias=0 agl=0 vs=0 name=", 0, 0, 0, 0, L""},
        {"a name of 64", "QUELNA1 t=0 ias=0 agl=0 vs=0 name=" + std::string(64, '~'), 0, 0, 0, 0,
         std::wstring(64, L'~')},
        {"an exponent and a lone point", "QUELNA1 t=1e2 ias=.5 agl=3. vs=-2E-1 name=x", 100,
         0.971922, 3, -0.2, L"x"},
        {"the lowest values", "QUELNA1 t=0 ias=-30 agl=-100 vs=-300 name=x", 0, -58.31532, -100,
         -300, L"x"},
        {"the highest values", "QUELNA1 t=99999999 ias=600 agl=100000 vs=300 name=x", 99999999,
         1166.3064, 100000, 300, L"x"},
        {"low and at 20 kt", "QUELNA1 t=1 ias=10.289 agl=0.5 vs=0 name=x", 1, 20.000210916, 0.5, 0,
         L"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new zeroed sample for each case, so a field the parser failed to write cannot pass
        // with the value of the case before.
        DcsSample sample{};
        ASSERT_TRUE(ParseDcsDatagram(c.bytes.data(), c.bytes.size(), sample)) << c.bytes;
        EXPECT_DOUBLE_EQ(sample.modelTime, c.modelTime);
        // Airspeed alone is converted, so it gets a tolerance; the other numbers must match what
        // the text says to within the last few bits.
        EXPECT_NEAR(sample.airspeedKnots, c.knots, 1e-9);
        EXPECT_DOUBLE_EQ(sample.height, c.height);
        EXPECT_DOUBLE_EQ(sample.verticalSpeed, c.verticalSpeed);
        EXPECT_EQ(std::wstring(sample.name), c.name);
    }
}

// A refusal must leave the caller's sample as it was, even where the fault comes last: with a name
// of 65 characters the four numbers before it are already sound. The number of 41 characters is
// worth just 1, well in range, so it is its length that has it refused.
TEST(DcsDatagram, DropsABrokenOneWhole) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"the tag alone", "QUELNA1 "},
        {"another tag", "QUELNA2" + Sound.substr(7)},
        {"the tag in small letters", "quelna1" + Sound.substr(7)},
        {"a field missing", "QUELNA1 t=1 ias=1 vs=1 name=x"},
        {"the name missing", "QUELNA1 t=1 ias=1 agl=1 vs=1"},
        {"fields out of order", "QUELNA1 ias=1 t=1 agl=1 vs=1 name=x"},
        {"two spaces", "QUELNA1 t=1  ias=1 agl=1 vs=1 name=x"},
        {"a tab for a space", "QUELNA1 t=1\tias=1 agl=1 vs=1 name=x"},
        {"a space after the key", "QUELNA1 t= 1 ias=1 agl=1 vs=1 name=x"},
        {"two lines", Sound + "\n" + Sound},
        {"a name of 65", "QUELNA1 t=0 ias=0 agl=0 vs=0 name=" + std::string(65, 'x')},
        {"a control character in the name", Sound + "\t"},
        {"a byte above ASCII in the name", Sound + "\xC3\xA9"},
        {"a zero byte in the name", Sound + std::string(1, '\0') + "x"},
        {"model time below 0", WithField("t", "-0.001")},
        {"airspeed below -30", WithField("ias", "-30.01")},
        {"airspeed above 600", WithField("ias", "600.01")},
        {"height below -100", WithField("agl", "-100.5")},
        {"height above 100000", WithField("agl", "100000.1")},
        {"vertical speed below -300", WithField("vs", "-300.1")},
        {"vertical speed above 300", WithField("vs", "300.1")},
        {"nan", WithField("ias", "nan")},
        {"minus nan", WithField("ias", "-nan")},
        {"infinity", WithField("t", "inf")},
        {"overflow to infinity", WithField("t", "1e999")},
        {"a plus sign", WithField("ias", "+5")},
        {"no number", WithField("ias", "")},
        {"a lone minus", WithField("vs", "-")},
        {"a lone point", WithField("vs", ".")},
        {"two points", WithField("agl", "1.2.3")},
        {"hexadecimal", WithField("agl", "0x10")},
        {"an exponent without digits", WithField("agl", "5e")},
        {"a comma for the point", WithField("agl", "5,5")},
        {"a number of 41 characters", WithField("t", std::string(40, '0') + "1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Values that no case carries, so a partial write shows up as a changed field.
        DcsSample sample{7.0, 8.0, 6.0, 9.0, L"kept"};
        EXPECT_FALSE(ParseDcsDatagram(c.bytes.data(), c.bytes.size(), sample)) << c.bytes;
        EXPECT_EQ(sample.modelTime, 7.0);
        EXPECT_EQ(sample.airspeedKnots, 8.0);
        EXPECT_EQ(sample.height, 6.0);
        EXPECT_EQ(sample.verticalSpeed, 9.0);
        EXPECT_EQ(std::wstring(sample.name), L"kept");
    }
}

TEST(DcsDatagram, ReadsNoFurtherThanItsLength) {
    // The bytes after the length would make a longer name: the datagram ends where it says.
    const std::string bytes = Sound + "ABC";
    DcsSample sample{};
    // The length passed is that of the shorter line, though the buffer goes on with ABC; reading
    // on would give the name UH-1HABC.
    ASSERT_TRUE(ParseDcsDatagram(bytes.data(), Sound.size(), sample));
    EXPECT_EQ(std::wstring(sample.name), L"UH-1H");
    const std::string tooLong(LongestDcsDatagram + 1, 'x');
    EXPECT_FALSE(ParseDcsDatagram(tooLong.data(), tooLong.size(), sample));
}

// One datagram as the link sees it: when it came, in milliseconds, and the model time it carried,
// in seconds.
struct Heard {
    uint64_t at;
    double modelTime;
};

// Turns a state into a word so that a failed comparison prints "paused" and not a number.
const char* StateName(DcsLinkState state) {
    switch (state) {
    case DcsLinkState::Lost:
        return "lost";
    case DcsLinkState::Live:
        return "live";
    case DcsLinkState::Paused:
        return "paused";
    }
    // Reached only by a value outside the three states.
    return "?";
}

// Datagrams every 20 ms from `from` to `to`, all with the same model time.
std::vector<Heard> Standing(uint64_t from, uint64_t to, double modelTime) {
    std::vector<Heard> heard;
    // The end is included when it lies on a 20 ms step: from 1000 to 1240 makes 13 datagrams, the
    // last at 1240.
    for (uint64_t at = from; at <= to; at += 20) {
        heard.push_back({at, modelTime});
    }
    return heard;
}

// Joins two runs of datagrams without sorting them, so the second must start later than the first
// ends. The first is taken by value and serves as the result.
std::vector<Heard> Then(std::vector<Heard> first, const std::vector<Heard>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Two clocks run here, one since the last datagram and one since model time last went forward, and
// each may reach 250 ms. After datagrams from 1000 to 1240 with one model time, 1251 is 11 ms
// after the last but 251 ms after the first, so the link is paused; at 1491 the silence is 251 ms
// too, and lost wins over paused. A restart from 50 to 0 is no step forward: at 1260 the time has
// stood since 1000, not since 1020. Yet 0 is the new base, so 0.02 makes the link live.
TEST(DcsLink, IsLiveLostOrPausedByTimeAndModelTime) {
    const struct {
        const char* what;
        std::vector<Heard> heard;
        uint64_t lookAt;
        DcsLinkState state;
    } cases[] = {
        {"nothing heard", {}, 5000, DcsLinkState::Lost},
        {"one datagram", {{1000, 5}}, 1000, DcsLinkState::Live},
        {"one datagram, 250 ms later", {{1000, 5}}, 1250, DcsLinkState::Live},
        {"one datagram, 251 ms later", {{1000, 5}}, 1251, DcsLinkState::Lost},
        {"model time standing 250 ms", Standing(1000, 1240, 5), 1250, DcsLinkState::Live},
        {"model time standing 251 ms", Standing(1000, 1240, 5), 1251, DcsLinkState::Paused},
        {"standing, then silent", Standing(1000, 1240, 5), 1491, DcsLinkState::Lost},
        {"going on after a pause", Then(Standing(1000, 1600, 5), {{1620, 5.02}}), 1630,
         DcsLinkState::Live},
        {"a mission started again, standing", Then({{1000, 50}}, Standing(1020, 1260, 0)), 1260,
         DcsLinkState::Paused},
        {"a mission started again, going on",
         Then(Then({{1000, 50}}, Standing(1020, 1260, 0)), {{1280, 0.02}}), 1280,
         DcsLinkState::Live},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DcsLink link{};
        // The link keeps its state from one datagram to the next, so they are given in order of
        // arrival before the one look at the state.
        for (const Heard& heard : c.heard) {
            HearDcsModelTime(link, heard.modelTime, heard.at);
        }
        EXPECT_STREQ(StateName(ReadDcsLink(link, c.lookAt)), StateName(c.state));
    }
}

// Polls until a datagram has been taken into the sample, within a bound; false when none was.
bool PollUntilTaken(uint16_t port, int32_t groundBelowCm, uint64_t now, SimSample& sample,
                    SourceSocket& socket) {
    // At most 500 polls with 10 ms between them, so a lost datagram fails the test after about 5 s
    // and does not hang it.
    for (int i = 0; i < 500; ++i) {
        SimSettings settings;
        settings.dcsPort = port;
        settings.groundBelowCm = groundBelowCm;
        PollDcs(settings, now, sample, socket);
        // The poll's time marks the sample as fresh. The caller must therefore pass a time not
        // used for an earlier datagram, or the old mark would count as a new one.
        if (sample.validAt == now) {
            return true;
        }
        // Real time passes for the delivery while the time given to the source stands still, so
        // its timeouts do not move on during the wait.
        Sleep(10);
    }
    return false;
}

// A port held by another program is said in the sample and tried again every 2 s; once it is
// free the listener takes it, and the datagrams put the aircraft on the ground by height alone.
TEST(DcsSource, TriesAPortInUseAgainEveryTwoSecondsAndJudgesTheGroundByHeight) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // Port 0 lets Windows pick a free port. The holder keeps it bound, so the listener's first try
    // at 1000 must fail.
    SOCKET holder = BoundSocket(INADDR_LOOPBACK, 0);
    ASSERT_NE(holder, INVALID_SOCKET);
    const uint16_t port = PortOf(holder);
    SimSample sample{};
    SourceSocket socket{};
    SimSettings settings;
    settings.dcsPort = port;
    PollDcs(settings, 1000, sample, socket);
    EXPECT_NE(socket.error, 0);
    EXPECT_EQ(socket.refusedPort, port);
    closesocket(holder);
    // Free now, but not tried again before 2 s have passed.
    PollDcs(settings, 2999, sample, socket);
    // The port is free by now, so a listener that tried at 2999, only 1999 ms after the refusal,
    // would have got it and cleared this field.
    EXPECT_EQ(socket.refusedPort, port) << "tried again before 2 s";
    PollDcs(settings, 3000, sample, socket);
    EXPECT_EQ(socket.error, 0);
    EXPECT_EQ(socket.refusedPort, 0);
    // The time of the try that worked, not of the first one.
    EXPECT_EQ(socket.openedAt, 3000u);

    SOCKET sender = BoundSocket(INADDR_LOOPBACK, 0);
    ASSERT_NE(sender, INVALID_SOCKET);
    // Height comes in metres and the limit in centimetres: 3 m is 300 cm, which is in the air by
    // the default limit but on the ground below 400. With a limit of 0 even 0.5 m is in the air.
    // Speed and vertical speed are the same in each case, so the height and the limit alone
    // decide.
    const struct {
        const char* agl;
        int32_t groundBelowCm;
        bool onGround;
    } cases[] = {
        {"0.5", DefaultGroundBelowCm, true},
        {"3", DefaultGroundBelowCm, false},
        {"3", 400, true},
        {"0.5", 0, false},
    };
    uint64_t now = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.agl << " m below " << c.groundBelowCm << " cm");
        // 20 kt: the peak of the shudder's band.
        const std::string line = std::string("QUELNA1 t=") + std::to_string(now) +
                                 " ias=10.289 agl=" + c.agl + " vs=0 name=UH-1H";
        ASSERT_EQ(SendToLoopback(sender, port, line), static_cast<int>(line.size()));
        // Moves the clock on by 1 ms so that this case's datagram gets a mark of its own in
        // validAt.
        ++now;
        ASSERT_TRUE(PollUntilTaken(port, c.groundBelowCm, now, sample, socket))
            << "no datagram taken";
        EXPECT_EQ(sample.onGround, c.onGround);
        EXPECT_NEAR(sample.knots, 20.0, 0.01);
    }
    closesocket(sender);
    // The source is left while Winsock is still up; the cleanup has to come after it.
    LeaveDcs();
    WSACleanup();
}

// Only a port that another program holds, or keeps to itself, is named as the port in use.
TEST(SourceSocket, NamesTheLocalPortOnlyWhenItIsHeld) {
    const struct {
        const char* what;
        int error;
        uint16_t localPort;
        uint16_t refusedPort;
    } cases[] = {
        {"in use", WSAEADDRINUSE, 49711, 49711},
        {"kept by another program", WSAEACCES, 49711, 49711},
        {"no socket left", WSAEMFILE, 49711, 0},
        {"in use, no local port asked", WSAEADDRINUSE, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SourceSocket socket{};
        NoteSocketFailed(socket, c.error, c.localPort);
        // The error code is kept in every case, also where no port is named. A refusedPort of 0
        // means there is none to name, as when no local port was asked for.
        EXPECT_EQ(socket.error, c.error);
        EXPECT_EQ(socket.refusedPort, c.refusedPort);
    }
}

// Counts calls through the replaced import. It is global because a plain Windows callback has no
// other place to keep it, and the test sets it to 0 before its steps.
int folderSearches = 0;
int knownFolderAsks = 0;
// The real functions, null until the test fills them from the seams. The counting functions call
// through them, so they must be set before the first step of the coupling.
decltype(&FindFirstFileExW) realFindFirst;
decltype(&SHGetKnownFolderPath) realKnownFolder;

// Counts the search and passes it on unchanged, so the look still sees the folders as they are.
// Signature and calling convention must match the import's, since the pointer goes into its slot.
HANDLE WINAPI CountedFindFirst(const wchar_t* pattern, FINDEX_INFO_LEVELS level, void* found,
                               FINDEX_SEARCH_OPS search, void* filter, DWORD flags) {
    ++folderSearches;
    return realFindFirst(pattern, level, found, search, filter, flags);
}

// Forwards the call as it came; the path returned is still the caller's to free, as with the real
// function.
HRESULT WINAPI CountedKnownFolder(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path) {
    ++knownFolderAsks;
    return realKnownFolder(id, flags, token, path);
}

// A silent DCS has its folders looked at after 5 s of silence, then every 10 s; a datagram ends
// the silence and what the look found, and the next silence is looked at after 5 s again. The
// look is DCS's own: at a switch to X-Plane its finding goes with it. This Wine's Saved Games
// holds no DCS folder, and each look says so.
TEST(DcsSource, LooksAtTheExportRarelyAndOnlyWhileSilent) {
    ResetProgramState();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // A port that was free a moment ago, for the coupling to listen on; the sender has a socket of
    // its own.
    const uint16_t port = FreeLoopbackPort();
    SOCKET sender = BoundSocket(INADDR_LOOPBACK, 0);
    ASSERT_NE(sender, INVALID_SOCKET);
    couplingState.settings.source = SimSource::Dcs;
    couplingState.settings.dcsPort = port;
    // In the past, so that the tooltip, which reads the clock, finds X-Plane's wait just begun.
    const uint64_t start = GetTickCount64() - 60000;
    // One run in order, where each step builds on those before. The looks fall at 5000 and at
    // 15000, 10 s later; the datagram at 16000 ends the silence, so the next look is due at 21000
    // and not at 25000. The steps at 4999, 14999 and 20999 show that none comes a millisecond
    // early.
    const struct {
        uint64_t after; // ms after the socket opened
        bool datagram;  // one comes just before the step
        int looks;      // so far
        DcsExportLook seen;
    } steps[] = {
        {0, false, 0, DcsExportLook::Installed},
        {4999, false, 0, DcsExportLook::Installed},
        {5000, false, 1, DcsExportLook::NoDcsFolder},
        {14999, false, 1, DcsExportLook::NoDcsFolder},
        {15000, false, 2, DcsExportLook::NoDcsFolder},
        {16000, true, 2, DcsExportLook::Installed},
        {20999, false, 2, DcsExportLook::Installed},
        {21000, false, 3, DcsExportLook::NoDcsFolder},
    };
    {
        // The seams live only in this block, so the calls after it are not counted.
        ImportSeam search(__imp_FindFirstFileExW, CountedFindFirst);
        ImportSeam known(__imp_SHGetKnownFolderPath, CountedKnownFolder);
        realFindFirst = search.Original();
        realKnownFolder = known.Original();
        folderSearches = 0;
        knownFolderAsks = 0;
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << step.after << " ms");
            const uint64_t now = start + step.after;
            if (step.datagram) {
                const std::string line =
                    "QUELNA1 t=" + std::to_string(step.after) + " ias=30 agl=150 vs=0 name=UH-1H";
                ASSERT_EQ(SendToLoopback(sender, port, line), static_cast<int>(line.size()));
                // Delivered within a bound: polled at the same time, nothing else changes.
                for (int i = 0; i < 500 && couplingState.sample.validAt != now; ++i) {
                    // Stepping again at the same time gives the datagram time to arrive without
                    // letting the silence grow.
                    StepCoupling(now);
                    Sleep(10);
                }
                ASSERT_EQ(couplingState.sample.validAt, now) << "the datagram was not taken";
            }
            // After a datagram this is one more step at a time already stepped, and it must not
            // add a look.
            StepCoupling(now);
            // The number of searches equals the number of looks because a look here comes to a
            // single search, with no DCS folder found to search further.
            EXPECT_EQ(folderSearches, step.looks) << "looks at the DCS folders";
            EXPECT_EQ(static_cast<int>(DcsExportSeen()), static_cast<int>(step.seen));
        }
        // Three looks but at most one question to Windows: the path is kept from look to look. A
        // count of 0 passes too, as when the path is already known.
        EXPECT_LE(knownFolderAsks, 1) << "Windows asked for Saved Games at every look";
    }
    // The source is switched without stopping the coupling first, which is the case where a
    // finding of DCS could be left behind.
    couplingState.settings.source = SimSource::XPlane;
    couplingState.settings.xplane = {0x7F000001, FreeLoopbackPort()};
    // The real clock, some 60 s after the start and so later than the last step at 21 s; time does
    // not run backwards for the coupling.
    const uint64_t now = GetTickCount64();
    StepCoupling(now);
    ShowCouplingInTray(now);
    // Installed is also what is reported while no look has found anything wrong, so it shows here
    // that the finding is gone.
    EXPECT_EQ(static_cast<int>(DcsExportSeen()), static_cast<int>(DcsExportLook::Installed));
    EXPECT_TRUE(std::wstring(trayState.tip).ends_with(L"\nX-Plane: waiting for data"))
        << Narrow(trayState.tip);
    // The settings are global, so the source is set back to Off before the coupling is stopped and
    // Winsock ended.
    couplingState.settings.source = SimSource::Off;
    StopCoupling();
    closesocket(sender);
    WSACleanup();
}

// The tooltip says "export not installed" however it is missing; the balloon says what the
// folders hold. The tray says each kind once a run, so the three of a missing export share one.
TEST(DcsSource, TellsWhatALookFoundAndKeepsOneBalloonOfEachKind) {
    const struct {
        DcsExportLook look;
        const wchar_t* folder;
        const wchar_t* words;
        int kind; // of balloon: 0 none, 1 not installed, 2 out of date
    } cases[] = {
        {DcsExportLook::Installed, L"", L"", 0},
        {DcsExportLook::Missing, L"", L"export not installed", 1},
        {DcsExportLook::NoExportFile, L"DCS.openbeta", L"export not installed", 1},
        {DcsExportLook::NoDcsFolder, L"", L"export not installed", 1},
        {DcsExportLook::OutOfDate, L"", L"export out of date", 2},
    };
    // The first balloon seen of each kind, by its number; entry 0 stays unused because an
    // installed export has no balloon.
    const wchar_t* balloons[3] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "look " << static_cast<int>(c.look));
        SourceDiagnosis diagnosis{};
        DescribeDcsExport(c.look, c.folder, diagnosis);
        EXPECT_EQ(std::wstring(diagnosis.words), c.words);
        // With nothing wrong there is no text to compare, and a null pointer says that no balloon
        // is due.
        if (c.kind == 0) {
            EXPECT_EQ(diagnosis.balloon, nullptr);
            continue;
        }
        ASSERT_NE(diagnosis.balloon, nullptr);
        wchar_t said[DcsLookTextLength];
        DescribeDcsExportLook(c.look, c.folder, said);
        // The words must be those for this look, even when the pointer is the same as for the look
        // before it.
        EXPECT_EQ(std::wstring(diagnosis.balloon), said);
        if (balloons[c.kind] == nullptr) {
            balloons[c.kind] = diagnosis.balloon;
        }
        // Compares addresses, not text: the three looks of a missing export must give one pointer,
        // while the text behind it follows the look.
        EXPECT_EQ(diagnosis.balloon, balloons[c.kind]) << "a kind said more than once";
    }
    EXPECT_NE(balloons[1], balloons[2]) << "an old script's balloon kept back by a missing one's";
}

// A refused value does not leave the old one in place but puts in the default, and gives its text
// back for the message. Values are matched exactly: small letters, a leading space or a trailing
// letter are refused, and 65536 is refused rather than wrapped to 0.
TEST(DcsSettings, TheSourceAndThePortAreKeysOfTheSimulatorSection) {
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        SimKeyRead read;
        SimSource source;
        uint16_t port;
        const wchar_t* instead;
    } cases[] = {
        {L"Source", L"DCS", SimKeyRead::Taken, SimSource::Dcs, DefaultDcsPort, L""},
        {L"Source", L"dcs", SimKeyRead::Bad, SimSource::Off, DefaultDcsPort, L"Off"},
        {L"DcsPort", L"49712", SimKeyRead::Taken, SimSource::XPlane, 49712, L""},
        {L"DcsPort", L"65535", SimKeyRead::Taken, SimSource::XPlane, 65535, L""},
        {L"DcsPort", L"0", SimKeyRead::Bad, SimSource::XPlane, DefaultDcsPort, L"49711"},
        {L"DcsPort", L"65536", SimKeyRead::Bad, SimSource::XPlane, DefaultDcsPort, L"49711"},
        {L"DcsPort", L" 49712", SimKeyRead::Bad, SimSource::XPlane, DefaultDcsPort, L"49711"},
        {L"DcsPort", L"49712x", SimKeyRead::Bad, SimSource::XPlane, DefaultDcsPort, L"49711"},
        {L"DcsPort", L"", SimKeyRead::Bad, SimSource::XPlane, DefaultDcsPort, L"49711"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        SimSettings settings{};
        settings.source = SimSource::XPlane;
        // A port that is neither the default nor in the table, so a port left alone can be told
        // from one set to the default.
        settings.dcsPort = 40000;
        wchar_t instead[SimKeyTextLength] = L"";
        EXPECT_EQ(ReadSimKey(c.key, wcslen(c.key), c.value, wcslen(c.value), settings, instead),
                  c.read);
        // Each key may change its own field only; for the other key the starting value must still
        // be there, whatever the table's column says. Making a wstring of one side compares the
        // text and not the two pointers.
        EXPECT_EQ(settings.source, c.key == std::wstring(L"Source") ? c.source : SimSource::XPlane);
        EXPECT_EQ(settings.dcsPort, c.key == std::wstring(L"DcsPort") ? c.port : 40000);
        // Empty when the value was taken; otherwise what is used in its place, such as 49711.
        EXPECT_STREQ(instead, c.instead);
    }
}

// The source and the port go into the section of a file that names them, as they are read.
TEST(DcsSettings, TheSourceAndThePortAreWritten) {
    const struct {
        SimSource source;
        uint16_t port;
        const wchar_t* section;
    } cases[] = {
        {SimSource::Dcs, DefaultDcsPort,
         L"[Simulator]\r\nSource=DCS\r\nXPlane=127.0.0.1:49000\r\nSpeedCurve=0:70 40:100 "
         L"120:120\r\nShudder=20\r\nGroundBelow=2\r\n"
         L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
         L"Touchdown=40\r\nTouchdownFull=3\r\nDcsPort=49711\r\n"},
        {SimSource::Off, 49712,
         L"[Simulator]\r\nSource=Off\r\nXPlane=127.0.0.1:49000\r\nSpeedCurve=0:70 40:100 "
         L"120:120\r\nShudder=20\r\nGroundBelow=2\r\n"
         L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
         L"Touchdown=40\r\nTouchdownFull=3\r\nDcsPort=49712\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.source) << " " << c.port);
        ResetProgramState();
        couplingState.settings.source = c.source;
        couplingState.settings.dcsPort = c.port;
        // Three keys are named, yet the section expected holds the others as well, with the values
        // they have after the reset.
        for (SimKey key : {SimKey::Source, SimKey::XPlane, SimKey::DcsPort}) {
            NameSimulatorKey(key);
        }
        wchar_t text[CompanionTextLength];
        // The call fills the buffer and returns its length, and the string is copied only once
        // both arguments are worked out, so it holds the finished text.
        const std::wstring made(text, MakeCompanionText(text));
        // Looks for the section as one unbroken piece, so the order of its keys and its line
        // breaks count, while other text may stand around it. A failure prints the text with its
        // line breaks made visible.
        EXPECT_NE(made.find(c.section), std::wstring::npos) << testing::PrintToString(made);
    }
}

// The menu's two commands run the installer on the user's Saved Games with the script beside
// the program, and show its report in a box.
TEST(DcsExportCommands, ShowTheInstallersReport) {
    ResetProgramState();
    // The commands are sent to the main window, so it has to exist first.
    ASSERT_TRUE(CreateTestMainWindow());
    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring script = program;
    // Keeps the program's folder with its last backslash and puts the script's name after it,
    // which is the path the installer's message must show.
    script = script.substr(0, script.rfind(L'\\') + 1) + L"QuelnaExport.lua";
    PWSTR savedGames = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_SavedGames, 0, nullptr, &savedGames), S_OK);
    // Copied before the next line frees the memory that Windows returned.
    const std::wstring saved = savedGames;
    CoTaskMemFree(savedGames);
    const struct {
        WORD command;
        std::wstring said; // a part of the box's text, whatever the folders hold
    } cases[] = {
        // No script lies beside the tests: the installer says which one it looked for.
        {IDM_DCS_INSTALL, L"Quelna's DCS export was not installed: " + script + L" is missing."},
        {IDM_DCS_REMOVE, saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Must be in place before the command is sent: the box is modal, and SendMessage returns
        // only once it has been closed. A new one for each command also makes the count of one box
        // hold for that command alone.
        ModalAnswerer answerer;
        SendMessageW(viewState.mainWindow, WM_COMMAND, c.command, 0);
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_EQ(answerer.Boxes()[0].caption, L"Quelna");
        const std::vector<std::wstring>& texts = answerer.Boxes()[0].texts;
        // The report may be any of the box's texts, so one that contains the expected part is
        // enough.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::wstring& t) {
            return t.find(c.said) != std::wstring::npos;
        })) << Narrow(c.said);
    }
    DestroyTestMainWindow();
}

} // namespace
