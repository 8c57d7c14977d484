// The running program coupled to MSFS through the SimConnect double, beside quelna.exe or named
// by the desk: the start before MSFS, the spring and the shudder, the pause, QUIT and a crash
// with the reconnection, bad records, the aircraft by TITLE, the close at the quit; and no
// SimConnect.dll anywhere.
#include "coupled_program.h"
#include "test_msfs.h"

#include "sim/simconnect_records.h"

#include <shellapi.h>

#include <algorithm>

namespace {

using fakedi::Method;
using fakesc::Call;
using fakesc::Function;
using fakesc::Record;

constexpr int Stick = CoupledStick;
constexpr LONG Pilot = PilotSpring;
// The tooltip lines expected before the MSFS line. The text ends in a line break, so a test
// appends its own line directly, as in Forces + L"MSFS: paused".
const std::wstring Forces =
    L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";
const std::wstring MsfsSection = L"[Simulator]\r\nSource=MSFS\r\n";

std::wstring DoublePath() {
    return WindowsPath(SIMCONNECT_DOUBLE);
}

// The values after the ids stand in the order of the flight definition: airspeed, on the ground,
// height above ground, vertical speed. The defaults make a record of steady flight at 300 feet; a
// test passes other ids to get one that answers nothing the program asked for.
Record Flight(double knots, uint32_t request = MsfsFlightRequest,
              uint32_t definition = MsfsFlightDefinition) {
    return fakesc::FlightRecord(request, definition, knots, 0.0, 300.0, 0.0);
}

// The record's own size and the buffer's both; or the buffer alone, shorter than the record.
Record Sized(Record record, uint32_t size, bool bufferToo = true) {
    if (bufferToo) {
        // A SimConnect record starts with its own size, so offset 0 overwrites what the record
        // claims. With bufferToo false that claim stays whole while the buffer below is cut, and
        // the two disagree.
        fakesc::Put(record, 0, size);
    }
    record.size = size;
    return record;
}

// An icon call counts as a balloon when its flags hold NIF_INFO; tooltip changes without that flag
// are left out. The tests compare the count before and after an event, or expect an exact number
// for the run.
std::vector<fakedi::IconCall> Balloons() {
    std::vector<fakedi::IconCall> balloons;
    for (const fakedi::IconCall& call : fakedi::IconCalls()) {
        if (call.flags & NIF_INFO) {
            balloons.push_back(call);
        }
    }
    return balloons;
}

// What a connection was asked for, in order, as text: the data definitions, the requests and
// the subscriptions.
std::vector<std::string> SetUpOf(const std::vector<Call>& calls, uint32_t connection) {
    // Each matching call becomes one line, such as "request 1 of 1 on 0 period 3". A call that did
    // not return S_OK gets " failed" at its end, so comparing with EverySetUp checks the results
    // along with the arguments and their order.
    std::vector<std::string> asked;
    for (const Call& c : CallsOf(calls, connection,
                                 {Function::AddToDataDefinition, Function::RequestDataOnSimObject,
                                  Function::SubscribeToSystemEvent})) {
        std::string line;
        switch (c.function) {
        case Function::AddToDataDefinition:
            line = "define " + std::to_string(c.defineId) + " " + c.text + " [" +
                   (c.unitsNull ? "null" : c.units) + "] type " + std::to_string(c.datumType);
            break;
        case Function::RequestDataOnSimObject:
            line = "request " + std::to_string(c.requestId) + " of " + std::to_string(c.defineId) +
                   " on " + std::to_string(c.objectId) + " period " + std::to_string(c.period);
            break;
        default:
            line = "subscribe " + std::to_string(c.eventId) + " " + c.text;
            break;
        }
        asked.push_back(line + (c.result == S_OK ? "" : " failed"));
    }
    return asked;
}

// The full set-up expected on every connection, the first and those after a reconnection. It is
// compared as a whole vector, so a missing, repeated or reordered call fails the test. A change to
// what the program asks of MSFS has to be made here too.
const std::vector<std::string> EverySetUp = {
    "define 1 AIRSPEED INDICATED [knots] type 4",
    "define 1 SIM ON GROUND [bool] type 4",
    "define 1 PLANE ALT ABOVE GROUND [feet] type 4",
    "define 1 VERTICAL SPEED [feet per second] type 4",
    "define 2 TITLE [null] type 9",
    "request 1 of 1 on 0 period 3",
    "request 2 of 2 on 0 period 4",
    "subscribe 1 Pause_EX1",
    "subscribe 2 Sim",
};

// A Close that returned an error does not match, so waiting on this waits for a Close that
// succeeded on that very connection.
bool IsClose(const Call& c, uint32_t connection) {
    return c.function == Function::Close && c.connection == connection && c.result == S_OK;
}

// Couples the program to a simulated MSFS. A test calls StartMsfs, then either Fly or Connect with
// SetFlight and Feed, and from there compares what the stick received with what the test fed. A
// mark taken from the stick's log or the tooltips before a change keeps an older entry from
// answering for the new one.
class Msfs : public CoupledProgram {
protected:
    // Starts the program with that opt.ini, and with the double beside it unless `beside` is
    // false.
    void StartMsfs(const std::wstring& companion, bool beside = true,
                   const std::function<void(RunningProgram&)>& more = nullptr) {
        ASSERT_TRUE(msfs.Attached()) << "no world for the double";
        StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
            p.WriteSettingsFile(Utf16File(companion), L"opt.ini");
            // Set even when no copy is made, because TearDown deletes by this path and the first
            // test compares it with the path of the loaded DLL.
            besideExe_ = p.File(L"SimConnect.dll");
            if (beside && !CopyFileW(DoublePath().c_str(), besideExe_.c_str(), FALSE)) {
                ADD_FAILURE() << "cannot copy the double, error " << GetLastError();
            }
            // Runs after opt.ini and the DLL are in place, so a test can add files that its
            // opt.ini names, such as h135.dat.
            if (more) {
                more(p);
            }
        });
        ASSERT_TRUE(AwaitFirstTick());
    }

    // Connected and fed at that airspeed, with the spring there.
    void Fly(uint32_t connection, double knots, LONG spring) {
        // The airspeed is set before feeding starts, so the first record fed already carries it.
        // The spring is looked for from the start of the log, which suits a first connection;
        // after a reconnection the tests take their own mark instead. An ASSERT leaves just this
        // function, hence the ASSERT_NO_FATAL_FAILURE around its callers.
        ASSERT_TRUE(msfs.Connect(connection));
        msfs.SetFlight(knots, false);
        msfs.Feed(true);
        ASSERT_FALSE(
            AwaitSpring(0, Pilot, spring, "the spring at " + std::to_string(knots)).empty());
    }

    void TearDown() override {
        // The base goes first: Windows refuses to delete a DLL that a running program still has
        // loaded.
        CoupledProgram::TearDown();
        // No other test may find the double beside its program.
        if (!besideExe_.empty()) {
            DeleteFileW(besideExe_.c_str());
        }
    }

    TestMsfs msfs;
    std::wstring besideExe_;
};

TEST_F(Msfs, AStartBeforeMsfsThenTheSpringTheShudderAndTheCloseAtTheQuit) {
    // Set before the program starts, so that its first two attempts to connect fail and the
    // tooltip has a waiting state to show. The third attempt becomes connection 1.
    fakesc::FailOpens(2);
    StartMsfs(MsfsSection);
    AwaitTooltip(0, Forces + L"MSFS: waiting for the simulator");
    ASSERT_TRUE(msfs.Connect(1));
    const std::vector<Call> calls = msfs.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].function, Function::Attach);
    EXPECT_EQ(std::wstring(calls[0].path), besideExe_) << "loaded from elsewhere";
    // Failed Opens are logged under connection 0, as they never got a number of their own.
    const std::vector<Call> opens = CallsOf(calls, 0, {Function::Open});
    ASSERT_EQ(opens.size(), 2u) << "the failed Opens";
    for (const Call& c : opens) {
        EXPECT_EQ(c.result, E_FAIL);
    }
    const std::vector<Call> open = CallsOf(calls, 1, {Function::Open});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_STREQ(open[0].text, "Quelna");
    EXPECT_EQ(open[0].window, 0u);
    EXPECT_EQ(open[0].eventHandle, 0u);
    EXPECT_EQ(open[0].configIndex, 0u);
    EXPECT_EQ(SetUpOf(calls, 1), EverySetUp);

    // 40 kt leaves the spring at the pilot's own strength, which is why the first row below
    // expects its change to start from Pilot.
    msfs.SetFlight(40.0, false);
    msfs.Feed(true);
    const struct {
        double knots;
        LONG strength; // 45 % times the default curve
    } speeds[] = {{0, 3150}, {20, 3825}, {84, 4995}, {120, 5400}, {400, 5400}, {-20, 3150}};
    // The strengths follow from 45 % of 10000 times the curve: 4500 x 70 % = 3150 at 0 kt, x 85 %
    // = 3825 at 20 kt, x 111 % = 4995 at 84 kt and x 120 % = 5400 at 120 kt. Past either end the
    // curve stays flat, so 400 kt gives 5400 and -20 kt gives 3150.
    LONG previous = Pilot;
    for (const auto& s : speeds) {
        SCOPED_TRACE(std::to_string(s.knots) + " kt");
        const size_t from = stick.LogLength();
        const size_t tips = TooltipMark();
        msfs.SetFlight(s.knots, false);
        // From 120 to 400 kt the strength stays at 5400, so there is no change to wait for.
        if (s.strength != previous) {
            AwaitSpring(from, previous, s.strength, "the spring");
        }
        if (s.knots == 84) {
            AwaitTooltip(tips, Forces + L"MSFS: 84 kt");
        }
        previous = s.strength;
    }
    const struct {
        double knots;
        bool onGround;
        LONG magnitude; // 20 % times 100 times the triangle
    } steps[] = {{16, false, 1000}, {20, false, 2000}, {24, false, 1000},
                 {28, false, 0},    {20, false, 2000}, {20, true, 0}};
    // The triangle peaks at 20 kt with 20 x 100 = 2000 and falls to half at 4 kt to either side
    // and to 0 at 28 kt. The last row keeps 20 kt and changes just the ground flag, so it is the
    // ground that stops the shudder.
    LONG shudder = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.knots) + " kt" + (s.onGround ? " on the ground" : ""));
        const size_t from = stick.LogLength();
        msfs.SetFlight(s.knots, s.onGround);
        AwaitShudder(from, shudder, s.magnitude, "the shudder");
        shudder = s.magnitude;
    }

    EXPECT_EQ(program->Quit(), 0u);
    const std::vector<Call> after = msfs.Calls();
    const auto close = std::find_if(after.begin(), after.end(),
                                    [](const Call& c) { return c.function == Function::Close; });
    ASSERT_NE(close, after.end()) << "no Close at the quit";
    EXPECT_TRUE(IsClose(*close, 1)) << DescribeCall(*close);
    // Exactly two entries may remain: the Close itself and the Detach checked next. A call made on
    // the closed connection would raise the count.
    ASSERT_EQ(after.end() - close, 2) << "calls after the Close";
    EXPECT_EQ(close[1].function, Function::Detach) << "the DLL was not freed after the Close";
}

// MSFS's VERTICAL SPEED, in feet a second: a slow descent at 5 kt shakes as the vortex ring,
// 30 % of full strength at 5 m/s of descent and more, at its 160 ms period.
TEST_F(Msfs, TheVerticalSpeedOfMsfsSetsTheVortexRing) {
    // The flight definition asks for feet per second, while the table is in metres: -6 m/s is fed
    // as about -19.7.
    constexpr double FeetPerMetre = 1 / 0.3048;
    StartMsfs(MsfsSection);
    ASSERT_TRUE(msfs.Connect(1));
    msfs.SetFlight(5.0, false);
    msfs.Feed(true);
    // The shake is changed by updates to a running sine effect, so its start is awaited before the
    // first magnitude.
    ASSERT_NE(AwaitCalls(0, Method::Start, SineOn(CoupledStick)), NotFound);
    const struct {
        double metresPerSecond;
        LONG magnitude;
    } descents[] = {{-6, 3000}, {-3.25, 1500}, {2, 0}};
    // The rows run from full shake (30 % of 10000 = 3000) through half of it at 3.25 m/s of
    // descent to none in a climb.
    LONG previous = 0;
    for (const auto& d : descents) {
        SCOPED_TRACE(std::to_string(d.metresPerSecond) + " m/s");
        const size_t from = stick.LogLength();
        msfs.SetFlight(5.0, false, d.metresPerSecond * FeetPerMetre);
        const fakedi::Log updates = AwaitShudder(from, previous, d.magnitude, "the vortex ring");
        ASSERT_FALSE(updates.empty());
        // DirectInput counts periods in microseconds, so 160000 is 160 ms.
        EXPECT_EQ(updates.back().effect.periodic.dwPeriod, 160000u);
        previous = d.magnitude;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// The desk's SimConnectDll= names the DLL; nothing lies beside the program.
TEST_F(Msfs, EachPauseFlagAndTheMenusGiveThePilotsOwnStrengthsBack) {
    StartMsfs(MsfsSection + L"SimConnectDll=" + DoublePath() + L"\r\n", false);
    ASSERT_NO_FATAL_FAILURE(Fly(1, 120.0, 5400));
    EXPECT_EQ(std::wstring(msfs.Calls()[0].path), DoublePath());
    // The two events work in opposite senses: a Pause_EX1 value other than 0 means paused, while a
    // Sim value of 0 means in the menus. Hence each row carries both its paused and its flying
    // value.
    const struct {
        const char* what;
        uint32_t event;
        uint32_t paused;
        uint32_t flying;
    } pauses[] = {{"full pause", MsfsPauseEvent, 1, 0},
                  {"active pause", MsfsPauseEvent, 4, 0},
                  {"the aircraft paused", MsfsPauseEvent, 8, 0},
                  {"in the menus", MsfsSimEvent, 0, 1}};
    for (const auto& p : pauses) {
        SCOPED_TRACE(p.what);
        // Each round first drops from 120 to 20 kt, where the spring is weakened and the shudder
        // at its peak, so the pause has two forces to undo. Both waits share one mark, so either
        // update may reach the stick first.
        size_t from = stick.LogLength();
        msfs.SetFlight(20.0, false);
        AwaitShudder(from, 0, 2000, "the shudder at 20 kt");
        AwaitSpring(from, 5400, 3825, "the spring at 20 kt");
        from = stick.LogLength();
        const size_t tips = TooltipMark();
        ASSERT_TRUE(msfs.Queue(fakesc::EventRecord(p.event, p.paused)));
        AwaitSpring(from, 3825, Pilot, "the pilot's own spring");
        AwaitShudder(from, 2000, 0, "no shudder");
        AwaitTooltip(tips, Forces + L"MSFS: paused");
        from = stick.LogLength();
        ASSERT_TRUE(msfs.Queue(fakesc::EventRecord(p.event, p.flying)));
        // Back at 120 kt the spring is at 5400 and the shudder at 0, which is where the next round
        // expects to start.
        msfs.SetFlight(120.0, false);
        AwaitSpring(from, Pilot, 5400, "the spring at 120 kt again");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// Takes the connection down twice in one run, first by a QUIT record, then by plain silence. Each
// time the spring must return to the pilot's own, the old connection be closed and the whole
// set-up be made again on the next one.
TEST_F(Msfs, QuitAndACrashCloseAndTheNextConnectionIsDefinedAgain) {
    StartMsfs(MsfsSection);
    ASSERT_NO_FATAL_FAILURE(Fly(1, 120.0, 5400));
    const struct {
        const char* what;
        bool crash;
    } ends[] = {{"QUIT", false}, {"a crash", true}};
    uint32_t connection = 1;
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        const size_t from = stick.LogLength();
        const uint64_t ended = GetTickCount64();
        const size_t tips = TooltipMark();
        if (e.crash) {
            // The crash is nothing but an end to the records; the program has to conclude it from
            // the silence.
            msfs.Feed(false);
        } else {
            ASSERT_TRUE(msfs.Queue(fakesc::QuitRecord()));
        }
        AwaitSpring(from, 5400, Pilot, "the pilot's own spring");
        ASSERT_TRUE(
            msfs.AwaitCalls([&](const Call& c) { return IsClose(c, connection); }, 1, "the Close"));
        const uint64_t closed = GetTickCount64() - ended;
        if (e.crash) {
            // The limit lies a little under five seconds because the last record may have come
            // shortly before the time was taken. For QUIT the limit below stays under the silence
            // time, so a Close within it must come from the record itself.
            EXPECT_GE(closed, 4900u) << "closed before 5 s of silence";
        } else {
            EXPECT_LT(closed, 4000u) << "QUIT was not taken at once";
        }
        AwaitTooltip(tips, Forces + L"MSFS: waiting for the simulator");
        ++connection;
        const size_t back = stick.LogLength();
        // Needed after the crash, which stopped the feeding. The airspeed is still the 120 kt set
        // by Fly, so the spring should return to 5400.
        msfs.Feed(true);
        ASSERT_TRUE(msfs.Connect(connection));
        EXPECT_EQ(SetUpOf(msfs.Calls(), connection), EverySetUp);
        AwaitSpring(back, Pilot, 5400, "the spring at 120 kt on the new connection");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// Paused or in the menus no data comes. An MSFS that still answers keeps its connection for
// ten seconds; one that dies there is closed after five seconds without a record, the forces
// staying at the pilot's own all the while, and connected again once it runs.
TEST_F(Msfs, AnMsfsThatDiesPausedOrInTheMenusIsNoticedAndConnectedAgain) {
    StartMsfs(MsfsSection);
    ASSERT_NO_FATAL_FAILURE(Fly(1, 120.0, 5400));
    const struct {
        const char* what;
        uint32_t event;
        uint32_t paused;
    } states[] = {{"paused", MsfsPauseEvent, 1}, {"in the menus", MsfsSimEvent, 0}};
    uint32_t connection = 1;
    for (const auto& s : states) {
        SCOPED_TRACE(s.what);
        size_t from = stick.LogLength();
        const size_t tips = TooltipMark();
        ASSERT_TRUE(msfs.Queue(fakesc::EventRecord(s.event, s.paused)));
        AwaitSpring(from, 5400, Pilot, "the pilot's own spring");
        // Taken once the spring has reached the pilot's own. The check further down finds no
        // spring update after this mark, through the silence, the Close and the refused Open.
        const size_t still = stick.LogLength();
        if (connection == 1) {
            // Six more requests for the Sim state, two seconds apart: ten seconds at least.
            const auto asks = [](const Call& c) {
                return c.function == Function::RequestSystemState && c.connection == 1;
            };
            const std::vector<Call> before = msfs.Calls();
            const size_t asked =
                static_cast<size_t>(std::count_if(before.begin(), before.end(), asks));
            ASSERT_TRUE(msfs.AwaitCalls(asks, asked + 6, "ten seconds of the Sim state", 30000));
            EXPECT_TRUE(CallsOf(msfs.Calls(), 1, {Function::Close}).empty())
                << "closed while MSFS answered";
        }
        msfs.Silence(true);
        ASSERT_TRUE(
            msfs.AwaitCalls([&](const Call& c) { return IsClose(c, connection); }, 1, "the Close"));
        AwaitTooltip(tips, Forces + L"MSFS: waiting for the simulator");
        ASSERT_TRUE(msfs.AwaitCalls(
            [&](const Call& c) { return c.function == Function::Open && c.result == E_FAIL; },
            connection, "an Open refused while MSFS is silent"));
        // Straight to the pilot's own and kept there: never back to the last flying value.
        EXPECT_TRUE(Only(stick.CallsFrom(still), IsSpringUpdate).empty()) << fakedi::DescribeLog();
        ++connection;
        from = stick.LogLength();
        // The test queues no event to end the pause or leave the menus: the new connection has to
        // bring the spring back to 5400 without one.
        msfs.Silence(false);
        ASSERT_TRUE(msfs.Connect(connection));
        EXPECT_EQ(SetUpOf(msfs.Calls(), connection), EverySetUp);
        AwaitSpring(from, Pilot, 5400, "the spring at 120 kt on the new connection");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// Flies at 84 kt with the spring at 4995 and no shudder, so a bad record taken at 20 kt would show
// as a spring of 3825 and a shudder of 2000. Afterwards a refusal reported by MSFS must add a
// tooltip line and leave the coupling working.
TEST_F(Msfs, BadRecordsChangeNothingAndARefusalIsToldOnce) {
    StartMsfs(MsfsSection);
    ASSERT_NO_FATAL_FAILURE(Fly(1, 84.0, 4995));
    AwaitTooltip(0, Forces + L"MSFS: 84 kt");
    // Each would move the spring or start the shudder, were it taken.
    const std::vector<Record> bad = {
        Flight(20.0, 9),
        Flight(20.0, MsfsFlightRequest, 9),
        Flight(20.0, MsfsTitleRequest, MsfsTitleDefinition),
        Flight(std::numeric_limits<double>::quiet_NaN()),
        Flight(1000.5),
        Flight(-50.5),
        Sized(Flight(20.0), 71),
        Sized(Flight(20.0), 71, false),
        fakesc::FlightRecord(MsfsFlightRequest, MsfsFlightDefinition, 20.0, 0.5, 300.0, 0.0),
        fakesc::FlightRecord(MsfsFlightRequest, MsfsFlightDefinition, 20.0, 0.0, 300.0, 2000.0),
        fakesc::TitleRecord(MsfsTitleRequest, MsfsTitleDefinition, "Airbus H135", false),
        fakesc::EventRecord(9, 1),
        Sized(fakesc::EventRecord(MsfsPauseEvent, 1), 23),
        Sized(fakesc::QuitRecord(), 8),
    };
    // The records fail in different ways: unknown or mismatched ids, values that are not a number
    // or out of range, a ground flag of 0.5, and sizes too small. 71 and 23 are one byte short of
    // a whole flight record and a whole event record.
    const size_t from = stick.LogLength();
    for (int round = 0; round < 5; ++round) {
        for (const Record& r : bad) {
            ASSERT_TRUE(msfs.Queue(r));
        }
    }
    // Twenty ticks: everything queued has long been taken.
    const size_t end = AwaitCalls(from, Method::Poll, fakedi::Target::Device(Stick), 20);
    ASSERT_NE(end, NotFound) << "the ticks stalled";
    // The feeder goes on queueing sound records, but a tick takes all that wait: once the bad
    // ones are gone, the queue is empty between two of them.
    bool drained = false;
    // Looks about every millisecond, up to 2000 times, to catch one moment with an empty queue,
    // and stops at the first.
    for (int i = 0; i < 2000 && !drained; ++i) {
        drained = fakesc::RecordsWaiting() == 0;
        Sleep(drained ? 0 : 1);
    }
    EXPECT_TRUE(drained) << "records left untaken";
    const fakedi::Log during = Slice(stick.CallsFrom(from), 0, end);
    EXPECT_TRUE(Only(during, IsSpringUpdate).empty()) << fakedi::DescribeLog();
    EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << fakedi::DescribeLog();
    EXPECT_TRUE(CallsOf(msfs.Calls(), 1, {Function::Close}).empty()) << "a bad record closed";

    // The balloons so far are counted first, so the check concerns the refusal alone.
    const size_t balloons = Balloons().size();
    const size_t tips = TooltipMark();
    ASSERT_TRUE(msfs.Queue(fakesc::ExceptionRecord(7, 3, 2)));
    AwaitTooltip(tips, Forces + L"MSFS: 84 kt\nMSFS: the simulator refused a request");
    EXPECT_EQ(Balloons().size(), balloons) << "a balloon for the refusal";
    const size_t faster = stick.LogLength();
    msfs.SetFlight(120.0, false);
    AwaitSpring(faster, 4995, 5400, "the spring at 120 kt after the refusal");
    EXPECT_EQ(program->Quit(), 0u);
}

// The title matches the pattern "Airbus H135*" in opt.ini, which names a settings file with a
// spring of 60 %. At 0 kt the curve gives 70 %, so the spring goes from 45 x 70 = 3150 with the
// pilot's file to 60 x 70 = 4200 with the aircraft's.
TEST_F(Msfs, TheTitleTakesTheAircraftsFile) {
    StartMsfs(
        MsfsSection + L"[Aircraft]\r\nAirbus H135*=h135.dat\r\n", true,
        [](RunningProgram& p) { p.WriteSettingsFile(SettingsFileWithSpring(60), L"h135.dat"); });
    msfs.SetFlight(0.0, true);
    // Set before the connection is made, so the first title sent is already this one.
    msfs.SetTitle("Airbus H135 Asobo Livery");
    ASSERT_NO_FATAL_FAILURE(Fly(1, 0.0, 3150));
    // 70 % of the aircraft's 60 %, once the title has stayed a second.
    AwaitValue(0, IsSpringUpdate, ConditionStrengthOf, Pilot, 4200, "the aircraft's spring", false);
    // The window shows the 60 from the aircraft's file, not the 42 % that the curve makes of it at
    // 0 kt.
    EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"60"));
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Msfs, NoSimConnectDllAnywhereIsSaidAndChangesNothingElse) {
    // A null value removes the variable from this process, and a program started from it inherits
    // that environment. An SDK installed on the test machine would otherwise supply a real
    // SimConnect.dll.
    for (const wchar_t* sdk : {L"MSFS_SDK", L"MSFS2024_SDK"}) {
        SetEnvironmentVariableW(sdk, nullptr);
    }
    StartMsfs(MsfsSection, false);
    AwaitTooltip(0, Forces + L"MSFS: SimConnect.dll not found");
    // Ninety ticks: the DLL was looked for twice more.
    ASSERT_NE(AwaitCalls(0, Method::Poll, fakedi::Target::Device(Stick), 90), NotFound);
    const std::vector<fakedi::IconCall> balloons = Balloons();
    // Counted after the repeated searches, so a balloon for each failed search would show here.
    ASSERT_EQ(balloons.size(), 1u) << "one balloon a run";
    EXPECT_EQ(std::wstring(balloons[0].info),
              L"MSFS: SimConnect.dll not found. It comes with the MSFS SDK (SimConnect SDK\\lib); "
              L"put a copy beside quelna.exe, or name it with SimConnectDll= in opt.ini.");
    const fakedi::Log log = stick.CallsFrom(0);
    // Updates of the pilot's own spring may well be in the log. Those of the coupling are told
    // apart by their flags, so the flags are checked instead of expecting no update at all.
    for (const fakedi::Call& c : Only(log, IsSpringUpdate)) {
        EXPECT_NE(c.flags, CouplingFlags) << "the coupling moved the spring";
    }
    EXPECT_TRUE(Only(log, IsSineUpdate).empty()) << fakedi::DescribeLog();
    EXPECT_TRUE(msfs.Calls().empty()) << "a double was loaded";
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
