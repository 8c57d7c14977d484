// The coupling's pure rules: the speed curve, the shaking cues, the slew, the ground. Plain
// functions of their arguments, so that each is checked on its own; the texts of their values
// are read and written by sim/value_rules.h.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MaxCurvePoints = 8;
constexpr int32_t MaxCurveKnots = 1000;
constexpr int32_t MaxCurvePercent = 200;
constexpr int32_t MaxCuePercent = 100;
constexpr int32_t DefaultShudderPercent = 20;
// Below this height DCS counts the aircraft on the ground, in centimetres: its reference point
// sits at different heights on different airframes.
constexpr int32_t DefaultGroundBelowCm = 200;
constexpr int32_t MaxGroundBelowCm = 2000;
// The vortex ring's descent, in centimetres a second: none felt at VrsDescent and less, all of
// it at VrsFull. 1.5 m/s is the handbook's 300 ft a minute.
constexpr int32_t DefaultVrsDescentCm = 150;
constexpr int32_t DefaultVrsFullCm = 500;
constexpr int32_t LowestVrsDescentCm = 50;
constexpr int32_t MaxVrsDescentCm = 2000;
constexpr int32_t MaxVrsFullCm = 3000;
constexpr int32_t DefaultVrsPercent = 30;
constexpr int32_t DefaultOverspeedPercent = 30;
// Vne in knots; 0, the default, leaves the overspeed buffet off.
constexpr int32_t LowestVne = 40;
constexpr int32_t MaxVne = 400;
// The touchdown's bump: Touchdown percent of full scale at TouchdownFull cm/s of descent and
// more, in proportion below it; none for a contact softer than SoftestTouchdownCm.
constexpr int32_t DefaultTouchdownPercent = 40;
constexpr int32_t DefaultTouchdownFullCm = 300;
constexpr int32_t LowestTouchdownFullCm = 50;
constexpr int32_t MaxTouchdownFullCm = 1000;
constexpr int32_t SoftestTouchdownCm = 30;
// A contact counts only after this long in the air: a bounce gives no second bump.
constexpr uint64_t ShortestFlightMs = 1000;
// The descent at the contact is the largest of the airborne samples this close before it.
constexpr uint64_t ContactWindowMs = 500;
// The ticks the bump holds at its peak.
constexpr uint8_t TouchdownHoldTicks = 2;
constexpr int32_t MaxPort = 65535;
// The most a coupled strength moves in one tick: 5 % of full scale.
constexpr int32_t SlewStep = 500;
// Room for the longest curve the program writes, its terminator included.
constexpr size_t CurveTextLength = MaxCurvePoints * 10;
// "255.255.255.255:65535" and its terminator.
constexpr size_t AddressTextLength = 22;
// Room for the path of a SimConnect.dll the desk names, its terminator included.
constexpr size_t DllPathLength = 260;

struct SpeedPoint {
    int32_t knots;
    int32_t percent;
};

// The spring's factor over indicated airspeed: linear between the points, flat outside them.
struct SpeedCurve {
    int32_t count;
    SpeedPoint points[MaxCurvePoints];
};

constexpr SpeedCurve DefaultSpeedCurve = {3, {{0, 70}, {40, 100}, {120, 120}}};

// An IPv4 address and UDP port, both in host order.
struct SimAddress {
    uint32_t host;
    uint16_t port;
};

constexpr uint16_t DefaultXPlanePort = 49000;
// Where Quelna listens for the DCS export, on the loopback address.
constexpr uint16_t DefaultDcsPort = 49711;
// Where Quelna listens for FlightGear's generic protocol, on the loopback address.
constexpr uint16_t DefaultFlightGearPort = 49712;
constexpr SimAddress DefaultXPlaneAddress = {0x7F000001, DefaultXPlanePort};

// The curve's percent at that airspeed.
double CurvePercent(const SpeedCurve& curve, double knots);
// The pilot's strength scaled by the curve, within 0..10000.
int32_t CoupledSpring(int32_t pilotStrength, const SpeedCurve& curve, double knots);
// 0 at 12 kt and below, 1 at 20 kt, 0 at 28 kt and above, linear between.
double LiftTriangle(double knots);
// The shudder's magnitude: percent x 100 x the triangle; 0 on the ground.
int32_t ShudderMagnitude(int32_t shudderPercent, double knots, bool onGround);
// One tick's move from `current` towards `target`, by at most SlewStep.
int32_t SlewTowards(int32_t current, int32_t target);

// The cues that shake the stick, all through one sine, in the order that wins a tie.
enum class Cue : uint8_t { LiftShudder, VortexRing, Overspeed, Touchdown, Count };
constexpr size_t CueCount = static_cast<size_t>(Cue::Count);
// Each cue's period, in microseconds: the vortex ring slower and rougher than the lift's beat,
// the retreating blade's buffet quicker.
uint32_t CuePeriod(Cue cue);
// 0 at `startCm` cm/s of descent and less, 1 at `fullCm` and more, linear between; `verticalSpeed`
// in m/s, up positive.
double VrsDescentIntensity(double verticalSpeed, int32_t startCm, int32_t fullCm);
// 1 at 10 kt and below, 0 at 20 kt and above, linear between.
double VrsAirspeedFade(double knots);
// The vortex ring's magnitude: percent x 100 x the descent's intensity x the fade; 0 on the
// ground.
int32_t VortexRingMagnitude(int32_t percent, int32_t startCm, int32_t fullCm, double knots,
                            double verticalSpeed, bool onGround);
// 0 at Vne - 10 kt and below, 1 at Vne and above, linear between; 0 with Vne 0.
double OverspeedIntensity(int32_t vne, double knots);
// The buffet's magnitude: percent x 100 x the intensity; 0 on the ground.
int32_t OverspeedMagnitude(int32_t percent, int32_t vne, double knots, bool onGround);
// The cue of the largest magnitude, a tie to the first; `playing` while every one is 0, so that
// the period stays.
Cue StrongestCue(const int32_t (&magnitudes)[CueCount], Cue playing);

// The sine of the moment: its magnitude and the cue whose period it plays.
struct Shake {
    int32_t magnitude;
    Cue playing;
};
// One tick towards the target cue's magnitude, by at most SlewStep. Another cue's period comes
// only in an update whose magnitude is SlewStep or less: a stronger sine falls first at its own.
Shake StepShake(Shake shake, Cue target, int32_t targetMagnitude);

// What the touchdown's rule keeps of the samples between ticks.
constexpr size_t RecentDescentCount = 16;
struct TouchdownWatch {
    uint64_t lastAt;        // the last sample looked at; 0 for none
    uint64_t airborneSince; // the first airborne sample of this flight; 0 on the ground
    struct {
        uint64_t at;
        float descent;            // m/s, down positive
    } recent[RecentDescentCount]; // the latest airborne samples, oldest overwritten first
    uint8_t recentNext;
    uint8_t recentCount;
    int32_t bump;      // the bump's peak while it plays; 0 while none does
    uint8_t heldTicks; // the ticks it has been felt at its peak
};

// The sample as the touchdown's rule sees it: live (fresh and not paused), its time, on the
// ground or not, its vertical speed in m/s, up positive.
struct TouchdownSample {
    bool live;
    uint64_t at;
    bool onGround;
    float verticalSpeed;
};

// One tick of the touchdown's watch; gives the bump's magnitude of the moment, 0 while none
// plays. `felt` is the sine's magnitude while it plays the bump's period, -1 else: the hold
// counts from the tick the bump is felt at its peak. Paused or with the data lost, the watch
// starts afresh and no bump plays.
int32_t StepTouchdown(TouchdownWatch& watch, const TouchdownSample& sample, int32_t percent,
                      int32_t fullCm, int32_t felt);

// On the ground by height alone: below GroundBelow.
bool OnGroundByHeight(double metres, int32_t groundBelowCm);
