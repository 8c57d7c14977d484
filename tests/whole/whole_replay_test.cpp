// The running program coupled in turn to the test X-Plane, DCS and MSFS, each fed one real
// FlightGear flight (tests/flightgear/c172p_flight.txt) line by line, at the pace it came: the
// start's empty lines, the noise of a real flight model, a real pause, the take-off roll and
// the end. The spring moves without jerks, the sine's cues do not flicker, and at the end the
// pilot's own forces come back.
#include "coupled_program.h"
#include "test_dcs.h"
#include "test_msfs.h"
#include "test_udp.h"
#include "test_xplane.h"

#include "sim/coupling_rules.h"
#include "sim/simconnect_records.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double MetresPerSecondPerKnot = 0.514444;
constexpr double FeetPerMetre = 3.28084;
// Vne for the replay: the overspeed buffet plays from 70 kt, which the flight passes once.
constexpr int32_t ReplayVne = 80;
// Cue stretches of the flight closer than this are one: the sine cannot follow them apart.
constexpr double SameStretchSeconds = 1.0;
// A turn of the spring's way that undoes less than this was noise followed, not a change of
// airspeed: 0.5 % of full scale.
constexpr LONG JitterSwing = 50;

struct FlightLine {
    int number = 0; // in the file
    double at = 0;  // seconds since the first datagram
    double simTime = 0;
    double knots = 0;
    double agl = 0; // m
    double vs = 0;  // m/s, up positive
    int clockFrozen = 0;
    int masterFrozen = 0;
    int wow = 0;
    std::string aircraft;

    bool Paused() const {
        return clockFrozen != 0 || masterFrozen != 0;
    }
};

std::vector<FlightLine> ReadFlight() {
    std::vector<FlightLine> flight;
    FILE* file = _wfopen(WindowsPath(FLIGHT_FIXTURE).c_str(), L"r");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << FLIGHT_FIXTURE;
        return flight;
    }
    char text[512];
    for (int number = 1; fgets(text, sizeof text, file) != nullptr; ++number) {
        if (text[0] == '#') {
            continue;
        }
        FlightLine l;
        l.number = number;
        char aircraft[64] = "";
        if (sscanf(text, "%lf quelna,1,%lf,%lf,%lf,%lf,%d,%d,%d,%63s", &l.at, &l.simTime, &l.knots,
                   &l.agl, &l.vs, &l.clockFrozen, &l.masterFrozen, &l.wow, aircraft) != 9) {
            ADD_FAILURE() << FLIGHT_FIXTURE << " line " << number << " does not read: " << text;
            continue;
        }
        l.aircraft = aircraft;
        flight.push_back(l);
    }
    fclose(file);
    return flight;
}

// The stretches of the flight in which a cue should shake the stick: in the air, not paused,
// within the overspeed buffet's band. (The lift's shudder belongs to the take-off roll's
// speeds, on the ground, where it must not play.)
int CueStretches(const std::vector<FlightLine>& flight) {
    int stretches = 0;
    double lastShaking = -1e9;
    for (const FlightLine& l : flight) {
        if (!l.Paused() && l.wow == 0 && OverspeedIntensity(ReplayVne, l.knots) > 0) {
            if (l.at - lastShaking >= SameStretchSeconds) {
                ++stretches;
            }
            lastShaking = l.at;
        }
    }
    return stretches;
}

enum class Source { XPlane, Dcs, Msfs };

// Each line goes out when it came to the recorder, the first at once.
void SendAtItsTime(const std::vector<FlightLine>& flight,
                   const std::function<void(const FlightLine&)>& send) {
    const int64_t start = NowUs();
    for (const FlightLine& l : flight) {
        const int64_t due = start + static_cast<int64_t>(l.at * 1e6);
        const int64_t now = NowUs();
        if (due > now) {
            Sleep(static_cast<DWORD>((due - now) / 1000));
        }
        send(l);
    }
}

class Replay : public CoupledProgram {
protected:
    // The flight through the source's double, checked as a whole.
    void Fly(Source source);

    // The program coupled to the source's double, and what sends it one line of the flight.
    std::function<void(const FlightLine&)> Couple(Source source) {
        const std::wstring cues = L"Vne=" + std::to_wstring(ReplayVne) + L"\r\n";
        switch (source) {
        case Source::XPlane: {
            // One reply a line, not the double's own pace.
            xplane_ = std::make_unique<TestXPlane>();
            xplane_->SetSilent(true);
            StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=X-Plane\r\nXPlane=127.0.0.1:" +
                                         std::to_wstring(xplane_->Port()) + L"\r\n" + cues));
            EXPECT_TRUE(LooksUntil([&] { return xplane_->SubscriberPort() != 0; }))
                << "no subscription came to the test X-Plane";
            return [this](const FlightLine& l) {
                xplane_->SendReply({static_cast<float>(l.knots), l.Paused(), l.wow != 0, "C172",
                                    static_cast<float>(l.vs)});
            };
        }
        case Source::Dcs:
            // FlightGear's sim time is the model time: it stands still in the pause.
            dcs_ = std::make_unique<TestDcs>();
            dcs_->SetSilent(true);
            StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=DCS\r\nDcsPort=" +
                                         std::to_wstring(dcs_->Port()) + L"\r\n" + cues));
            return [this](const FlightLine& l) {
                dcs_->SendLine({l.knots * MetresPerSecondPerKnot, l.agl, l.vs, l.aircraft},
                               l.simTime);
            };
        case Source::Msfs:
            msfs_ = std::make_unique<TestMsfs>();
            EXPECT_TRUE(msfs_->Attached()) << "no world for the SimConnect double";
            StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
                p.WriteSettingsFile(Utf16File(L"[Simulator]\r\nSource=MSFS\r\n" + cues),
                                    L"opt.ini");
                besideExe_ = p.File(L"SimConnect.dll");
                EXPECT_TRUE(
                    CopyFileW(WindowsPath(SIMCONNECT_DOUBLE).c_str(), besideExe_.c_str(), FALSE))
                    << "cannot copy the double, error " << GetLastError();
            });
            EXPECT_TRUE(AwaitFirstTick());
            EXPECT_TRUE(msfs_->Connect(1));
            EXPECT_TRUE(msfs_->Queue(
                fakesc::TitleRecord(MsfsTitleRequest, MsfsTitleDefinition, "Cessna 172")));
            return [this](const FlightLine& l) {
                if (l.Paused() != msfsPaused_) {
                    msfsPaused_ = l.Paused();
                    EXPECT_TRUE(msfs_->Queue(fakesc::EventRecord(MsfsPauseEvent, msfsPaused_)))
                        << "the pause of line " << l.number;
                }
                EXPECT_TRUE(msfs_->Queue(
                    fakesc::FlightRecord(MsfsFlightRequest, MsfsFlightDefinition, l.knots, l.wow,
                                         l.agl * FeetPerMetre, l.vs * FeetPerMetre)))
                    << "line " << l.number;
            };
        }
        return nullptr;
    }

    void TearDown() override {
        CoupledProgram::TearDown();
        // No other test may find the double beside its program.
        if (!besideExe_.empty()) {
            DeleteFileW(besideExe_.c_str());
        }
    }

    std::unique_ptr<TestXPlane> xplane_;
    std::unique_ptr<TestDcs> dcs_;
    std::unique_ptr<TestMsfs> msfs_;
    bool msfsPaused_ = false;
    std::wstring besideExe_;
};

void Replay::Fly(Source source) {
    const std::vector<FlightLine> flight = ReadFlight();
    ASSERT_FALSE(flight.empty()) << "no flight to replay";
    const std::function<void(const FlightLine&)> send = Couple(source);
    ASSERT_TRUE(send) << "the coupling did not start";
    ASSERT_FALSE(HasFailure());
    SendAtItsTime(flight, send);

    // The end: silence, and the pilot's own forces.
    const size_t end = stick.LogLength();
    fakedi::Log after;
    ASSERT_TRUE(Await(
        end,
        [&](const fakedi::Log& log) {
            after = log;
            const fakedi::Log springs = Only(log, IsSpringUpdate);
            return !springs.empty() && ConditionStrengthOf(springs.back()) == PilotSpring;
        },
        "the pilot's own spring after the flight's end", 20000));

    const fakedi::Log log = stick.CallsFrom(0);
    LONG previous = PilotSpring;
    LONG turnedAt = PilotSpring;
    int way = 0;
    int updates = 0;
    for (const fakedi::Call& c : Only(log, IsSpringUpdate)) {
        SCOPED_TRACE(fakedi::Describe(c));
        const LONG strength = ConditionStrengthOf(c);
        EXPECT_LE(std::abs(strength - previous), SlewStep) << "a jerk of the spring";
        const int now = strength > previous ? 1 : strength < previous ? -1 : 0;
        if (now != 0 && now != way) {
            if (way != 0) {
                EXPECT_GE(std::abs(previous - turnedAt), JitterSwing)
                    << "the spring turned back after a move of " << previous - turnedAt;
            }
            turnedAt = previous;
            way = now;
        }
        previous = strength;
        ++updates;
    }
    EXPECT_GT(updates, 10) << "the flight hardly moved the spring";

    int starts = 0;
    int stops = 0;
    LONG shake = 0;
    for (const fakedi::Call& c : Only(log, IsSineUpdate)) {
        const LONG magnitude = MagnitudeOf(c);
        starts += shake == 0 && magnitude > 0;
        stops += shake > 0 && magnitude == 0;
        shake = magnitude;
    }
    const int stretches = CueStretches(flight);
    EXPECT_EQ(starts, stretches) << "the shake's starts";
    EXPECT_EQ(stops, stretches) << "the shake's stops";
    EXPECT_EQ(shake, 0) << "the shake after the end";
}

TEST_F(Replay, ThroughXPlane) {
    Fly(Source::XPlane);
}

TEST_F(Replay, ThroughDcs) {
    Fly(Source::Dcs);
}

TEST_F(Replay, ThroughMsfs) {
    Fly(Source::Msfs);
}

} // namespace
