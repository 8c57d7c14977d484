#include "sim/coupling.h"

#include "state/controller_state.h"
#include "state/view_requests.h"

#include <algorithm>
#include <iterator>

CouplingState couplingState;

namespace {

// The steps of each source's row, by its value of SimSource.
struct SourceSteps {
    SimSource source;
    void (*poll)(const SimSettings& settings, uint64_t now, SimSample& sample,
                 SourceSocket& socket);
    void (*leave)();
    void (*diagnose)(const SimSettings& settings, bool noReply, SourceDiagnosis& diagnosis);
};

#define QUELNA_SOURCE_STEPS(value, name, item, id, poll, leave, waiting, diagnose)                 \
    {SimSource::value, poll, leave, diagnose},
constexpr SourceSteps Steps[] = {QUELNA_SIM_SOURCES(QUELNA_SOURCE_STEPS)};
#undef QUELNA_SOURCE_STEPS

// Each cue's magnitude of the moment; all 0 unless live.
void MeasureCues(bool live, int32_t (&cues)[CueCount]) {
    CouplingState& state = couplingState;
    const SimSettings& settings = state.settings;
    const SimSample& sample = state.sample;
    // The watch sees every tick, so that a pause or a loss starts it afresh.
    cues[static_cast<size_t>(Cue::Touchdown)] = StepTouchdown(
        state.touchdown, {live, sample.validAt, sample.onGround, sample.verticalSpeed},
        settings.touchdownPercent, settings.touchdownFullCm,
        state.shakePlaying == Cue::Touchdown ? state.shakeMagnitude : -1);
    if (!live) {
        std::fill(std::begin(cues), std::end(cues), 0);
        return;
    }
    cues[static_cast<size_t>(Cue::LiftShudder)] =
        ShudderMagnitude(settings.shudderPercent, sample.knots, sample.onGround);
    cues[static_cast<size_t>(Cue::VortexRing)] =
        VortexRingMagnitude(settings.vrsPercent, settings.vrsDescentCm, settings.vrsFullCm,
                            sample.knots, sample.verticalSpeed, sample.onGround);
    cues[static_cast<size_t>(Cue::Overspeed)] =
        OverspeedMagnitude(settings.overspeedPercent, settings.vne, sample.knots, sample.onGround);
}

// The targets the strengths move towards: the coupled ones while live, the pilot's own else,
// and always the pilot's own once the coupling is switched off.
void MoveStrengths(uint64_t now) {
    CouplingState& state = couplingState;
    const int32_t pilot = controllerState.live.springStrength;
    const bool coupled = state.settings.source != SimSource::Off && CouplingLive(now);
    const int32_t spring =
        coupled ? CoupledSpring(pilot, state.settings.curve, state.sample.knots) : pilot;
    int32_t cues[CueCount];
    MeasureCues(coupled, cues);
    // The bump, short as it is, is felt over whatever else plays.
    state.shakeTarget = cues[static_cast<size_t>(Cue::Touchdown)] > 0
                            ? Cue::Touchdown
                            : StrongestCue(cues, state.shakePlaying);
    const int32_t target = cues[static_cast<size_t>(state.shakeTarget)];
    state.shakeFelt = target > 0;
    const Shake shake =
        StepShake({state.shakeMagnitude, state.shakePlaying}, state.shakeTarget, target);
    const LiveSettings& live = controllerState.live;
    state.springStrength = SlewTowards(state.springStrength, spring);
    state.shakeMagnitude = shake.magnitude;
    state.shakePlaying = shake.playing;
    state.damperStrength = SlewTowards(state.damperStrength, live.damperStrength);
    state.frictionStrength = SlewTowards(state.frictionStrength, live.frictionStrength);
    if (state.settings.source == SimSource::Off && state.springStrength == pilot &&
        state.shakeMagnitude == 0 && state.damperStrength == live.damperStrength &&
        state.frictionStrength == live.frictionStrength) {
        state.engaged = false;
    }
}

size_t SlotOf(SimSource source) {
    const size_t slot = static_cast<size_t>(source) - 1;
    return slot < SimulatorCount ? slot : SimulatorCount;
}

// A slot's new start: nothing heard, its wait counted from now.
void ListenAfresh(size_t slot, uint64_t now) {
    couplingState.heard[slot] = SimSample{};
    couplingState.sockets[slot] = SourceSocket{now, 0, {}, 0};
}

void PollChosen(uint64_t now) {
    CouplingState& state = couplingState;
    for (const SourceSteps& steps : Steps) {
        if (steps.source == state.settings.source) {
            steps.poll(state.settings, now, state.sample, state.socket);
        } else {
            steps.leave();
        }
    }
}

// Automatic: every simulator is polled into its own slot until one drives; then that one alone,
// the others left, until it falls silent. Its slot is the coupling's sample and socket; while
// none drives the sample is empty, and the socket a refused one's, the newest first, so that
// the pilot hears of a busy port while the others go on.
void PollEverySource(uint64_t now) {
    CouplingState& state = couplingState;
    const size_t before = SlotOf(state.driving);
    size_t refused = SimulatorCount;
    for (size_t i = 0; i < SimulatorCount; ++i) {
        if (before != SimulatorCount && i != before) {
            Steps[i].leave();
            continue;
        }
        const bool wasRefused = state.sockets[i].error != 0;
        Steps[i].poll(state.settings, now, state.heard[i], state.sockets[i]);
        if (state.sockets[i].error != 0 && (!wasRefused || refused == SimulatorCount)) {
            refused = i;
        }
    }
    uint64_t heardAt[SimulatorCount];
    for (size_t i = 0; i < SimulatorCount; ++i) {
        heardAt[i] = state.heard[i].validAt;
    }
    const size_t after = ChooseDriver(before, heardAt, now);
    if (after != before && after != SimulatorCount) {
        // What the others heard before they were left is stale when they are polled again.
        for (size_t i = 0; i < SimulatorCount; ++i) {
            if (i != after) {
                ListenAfresh(i, now);
            }
        }
    }
    state.driving = after == SimulatorCount ? SimSource::Auto : Steps[after].source;
    if (after != SimulatorCount) {
        state.sample = state.heard[after];
        state.socket = state.sockets[after];
        state.socketOf = state.driving;
        return;
    }
    state.sample = SimSample{};
    const bool shown = refused != SimulatorCount;
    state.socket = shown ? state.sockets[refused] : SourceSocket{now, 0, {}, 0};
    state.socketOf = shown ? Steps[refused].source : SimSource::Auto;
}

} // namespace

void StepCoupling(uint64_t now) {
    CouplingState& state = couplingState;
    state.now = now;
    // Another source's values are none of this one's.
    if (state.sampled != state.settings.source) {
        state.sample = SimSample{};
        state.sampled = state.settings.source;
        state.driving = state.settings.source;
        state.socket = SourceSocket{now, 0, {}, 0};
        state.socketOf = state.settings.source;
        for (size_t i = 0; i < SimulatorCount; ++i) {
            ListenAfresh(i, now);
        }
    }
    const bool refused = state.socket.error != 0;
    const SimSource refusedOf = state.socketOf;
    if (state.settings.source == SimSource::Auto) {
        PollEverySource(now);
    } else {
        PollChosen(now);
    }
    if (state.socket.error != 0 && (!refused || state.socketOf != refusedOf)) {
        viewRequests.socketRefused = true;
    }
    if (!state.engaged && state.settings.source != SimSource::Off) {
        state.engaged = true;
        state.springStrength = controllerState.live.springStrength;
        state.shakeMagnitude = 0;
        state.damperStrength = controllerState.live.damperStrength;
        state.frictionStrength = controllerState.live.frictionStrength;
        return;
    }
    if (state.engaged) {
        MoveStrengths(now);
    }
}

size_t ChooseDriver(size_t driving, const uint64_t (&heardAt)[SimulatorCount], uint64_t now) {
    if (driving < SimulatorCount && heardAt[driving] != 0 && now - heardAt[driving] < NoReplyMs) {
        return driving;
    }
    for (size_t i = 0; i < SimulatorCount; ++i) {
        if (heardAt[i] != 0 && now - heardAt[i] <= LiveWindowMs) {
            return i;
        }
    }
    return SimulatorCount;
}

SimSource CouplingSource() {
    const CouplingState& state = couplingState;
    const bool automatic =
        state.settings.source == SimSource::Auto && state.sampled == SimSource::Auto;
    return automatic ? state.driving : state.settings.source;
}

// Outside the coupling a changed setting acts at once; while engaged it arrives through the slew.
int32_t SpringStrengthInForce() {
    return couplingState.engaged ? couplingState.springStrength
                                 : controllerState.live.springStrength;
}

int32_t DamperStrengthInForce() {
    return couplingState.engaged ? couplingState.damperStrength
                                 : controllerState.live.damperStrength;
}

int32_t FrictionStrengthInForce() {
    return couplingState.engaged ? couplingState.frictionStrength
                                 : controllerState.live.frictionStrength;
}

bool CouplingLive(uint64_t now) {
    const SimSample& sample = couplingState.sample;
    // A validAt of 0 means no valid datum yet. An age of exactly 250 ms still counts as live.
    return sample.validAt != 0 && now - sample.validAt <= LiveWindowMs && !sample.paused;
}

CouplingShow ShowCoupling(uint64_t now) {
    const SimSample& sample = couplingState.sample;
    if (couplingState.settings.source == SimSource::Off) {
        return CouplingShow::Off;
    }
    // The sample and the socket are of the source last stepped: a source chosen since has
    // just begun its wait.
    if (couplingState.sampled != couplingState.settings.source) {
        return CouplingShow::Waiting;
    }
    if (couplingState.socket.error != 0) {
        return CouplingShow::NoSocket;
    }
    if (sample.validAt == 0 || now - sample.validAt > LiveWindowMs) {
        const uint64_t quietSince = std::max(sample.validAt, couplingState.socket.openedAt);
        return now >= quietSince + NoReplyMs ? CouplingShow::NoReply : CouplingShow::Waiting;
    }
    return sample.paused ? CouplingShow::Paused : CouplingShow::Live;
}

void DiagnoseCoupling(uint64_t now, SourceDiagnosis& diagnosis) {
    diagnosis.words[0] = L'\0';
    diagnosis.balloon = nullptr;
    const CouplingShow shown = ShowCoupling(now);
    if (shown != CouplingShow::Waiting && shown != CouplingShow::NoReply) {
        return;
    }
    // Automatic has nothing of its own to check: the one driving tells of its silence.
    for (const SourceSteps& steps : Steps) {
        if (steps.source == CouplingSource()) {
            steps.diagnose(couplingState.settings, shown == CouplingShow::NoReply, diagnosis);
        }
    }
}

void StopCoupling() {
    for (const SourceSteps& steps : Steps) {
        steps.leave();
    }
}
