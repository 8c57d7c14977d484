#include "sim/flightgear_source.h"

#include "sim/coupling_rules.h"
#include "sim/dcs_link.h"
#include "sim/flightgear_line.h"
#include "sim/loopback_listener.h"
#include "sim/udp_services.h"
#include "sim/xplane_source.h"

#include <cwchar>

namespace {

struct FlightGearListener {
    LoopbackListener net;
    // The sim time stands still while paused, as DCS's model time does.
    DcsLink link{};
    bool frozen = false; // by either flag of the last sound line
};

FlightGearListener listener;
// One byte more than a line may hold, so that a longer one is seen for what it is.
char line[LongestFlightGearLine + 1];

void Take(const FlightGearSample& fg, int32_t groundBelowCm, uint64_t now, SimSample& sample) {
    HearDcsModelTime(listener.link, fg.simTime, now);
    listener.frozen = fg.clockFrozen || fg.masterFrozen;
    sample.knots = static_cast<float>(fg.airspeedKnots);
    sample.verticalSpeed = static_cast<float>(fg.verticalSpeed);
    // As for DCS the airspeed does not count: a take-off roll passes through the shudder's band.
    sample.onGround = fg.onWheels || OnGroundByHeight(fg.height, groundBelowCm);
    sample.validAt = now;
    wcscpy(sample.aircraft, fg.aircraft);
}

} // namespace

void PollFlightGear(uint16_t port, int32_t groundBelowCm, uint64_t now, SimSample& sample,
                    SourceSocket& socket) {
    const Listening listening = KeepListening(listener.net, port, now, sample, socket);
    if (listening == Listening::Closed) {
        return;
    }
    if (listening == Listening::Opened) {
        listener.link = DcsLink{};
        listener.frozen = false;
    }
    for (int i = 0; i < MostDatagramsPerTick; ++i) {
        const int length = ReceiveLocalDatagram(listener.net, line, sizeof line);
        if (length == NoDatagram) {
            break;
        }
        FlightGearSample fg{};
        // The zeros before the flight model starts are no flight: the wait goes on.
        if (length == DroppedDatagram ||
            !ParseFlightGearLine(line, static_cast<size_t>(length), fg) ||
            IsFlightGearStarting(fg)) {
            continue;
        }
        Take(fg, groundBelowCm, now, sample);
    }
    sample.paused = listener.frozen || ReadDcsLink(listener.link, now) == DcsLinkState::Paused;
}

void LeaveFlightGear() {
    StopListening(listener.net);
}
