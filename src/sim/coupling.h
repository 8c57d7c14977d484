// The coupling of the forces to a simulator: the source chosen, the sample it gives, and the
// strengths of the moment that the spring and the shake follow. The idle tick steps it; the
// condition effects read it for every update.
#pragma once

#include "sim/coupling_rules.h"
#include "sim/sim_sample.h"
#include "sim/sim_sources.h"

#include <cstdint>

// A reply older than this leaves the coupling waiting: the forces go back to the pilot's own.
constexpr uint64_t LiveWindowMs = 250;
// Waiting this long, the tooltip says what to check.
constexpr uint64_t NoReplyMs = 5000;

// The [Simulator] settings. The source and the addresses belong to the pilot's desk; the curve,
// the cues and the height of the ground to the aircraft's settings file.
struct SimSettings {
    SimSource source = SimSource::Off;
    SimAddress xplane = DefaultXPlaneAddress;
    SpeedCurve curve = DefaultSpeedCurve;
    int32_t shudderPercent = DefaultShudderPercent;
    int32_t groundBelowCm = DefaultGroundBelowCm; // on the ground below it: DCS, FlightGear
    int32_t vrsDescentCm = DefaultVrsDescentCm;   // cm/s of descent
    int32_t vrsFullCm = DefaultVrsFullCm;
    int32_t vrsPercent = DefaultVrsPercent;
    int32_t vne = 0; // knots
    int32_t overspeedPercent = DefaultOverspeedPercent;
    int32_t touchdownPercent = DefaultTouchdownPercent;
    int32_t touchdownFullCm = DefaultTouchdownFullCm; // cm/s of descent for the full bump
    uint16_t dcsPort = DefaultDcsPort;
    uint16_t flightGearPort = DefaultFlightGearPort;
    wchar_t simConnectDll[DllPathLength] = {}; // tried first when set
};

// What a tooltip says of the coupling. NoReply: waiting for NoReplyMs and more; NoSocket: the
// source could not make its socket.
enum class CouplingShow : uint8_t { Off, Waiting, NoReply, NoSocket, Paused, Live };

struct CouplingState {
    SimSettings settings;
    // The coupled strengths govern the forces: from a switch-on until the slew back to the
    // pilot's own after the switch-off is over.
    bool engaged = false;
    SimSample sample{};
    SimSource sampled = SimSource::Off; // the source chosen at the last step
    // The simulator the sample came from: the source chosen, or under Automatic the one that
    // drives, Auto while none does.
    SimSource driving = SimSource::Off;
    SourceSocket socket{};               // the driving source's, or under Automatic a refused one's
    SimSource socketOf = SimSource::Off; // whose socket that is
    // Under Automatic, each simulator's own sample and socket, by slot, while it is polled.
    SimSample heard[SimulatorCount]{};
    SourceSocket sockets[SimulatorCount]{};
    uint64_t now = 0;           // the last step's time
    int32_t springStrength = 0; // the spring's coupled strength of the moment
    int32_t shakeMagnitude = 0; // the sine's magnitude of the moment
    // The cue whose period the sine plays; the strongest cue of the moment, the sine's target,
    // and whether it is felt at all.
    Cue shakePlaying = Cue::LiftShudder;
    Cue shakeTarget = Cue::LiftShudder;
    bool shakeFelt = false;
    TouchdownWatch touchdown{};
    // The damper's and the friction's of the moment: the pilot's own, reached by the same slew
    // when another aircraft's settings come in flight.
    int32_t damperStrength = 0;
    int32_t frictionStrength = 0;
};

extern CouplingState couplingState;

// Drains the source and moves the strengths one tick towards their targets.
void StepCoupling(uint64_t now);
// Under Automatic, the slot of the simulator that drives, from when each slot's last valid
// datum came (0 for none): the one driving keeps on until NoReplyMs of silence or its quit,
// which leaves no datum; then the first slot with one within LiveWindowMs of `now`, the slots'
// order deciding a tie; SimulatorCount while none has.
size_t ChooseDriver(size_t driving, const uint64_t (&heardAt)[SimulatorCount], uint64_t now);
// The source the tooltip names: the one chosen, or under Automatic the one that drives.
SimSource CouplingSource();
// The spring's strength for any update: the coupled one while engaged, else the pilot's own.
int32_t SpringStrengthInForce();
int32_t DamperStrengthInForce();
int32_t FrictionStrengthInForce();
// Live: a valid datum within LiveWindowMs of `now` and the simulator not paused.
bool CouplingLive(uint64_t now);
CouplingShow ShowCoupling(uint64_t now);
// What the source in use tells the pilot to check while it is silent (ShowCoupling Waiting or
// NoReply); nothing at any other time.
void DiagnoseCoupling(uint64_t now, SourceDiagnosis& diagnosis);
// Unsubscribes and closes the sockets, closes SimConnect and frees its DLL; at the quit.
void StopCoupling();
