#include "sim/dcs_source.h"

#include "sim/coupling_rules.h"
#include "sim/dcs_datagram.h"
#include "sim/dcs_export.h"
#include "sim/dcs_link.h"
#include "sim/loopback_listener.h"
#include "sim/udp_services.h"
#include "sim/xplane_source.h"

#include <cwchar>

namespace {

// The silence after which the DCS folders are looked at for the export, and the least time
// between two looks: a look reads files, so it stays rare.
constexpr uint64_t ExportLookAfter = 5000;
constexpr uint64_t ExportLookEvery = 10000;

struct DcsListener {
    LoopbackListener net;
    DcsLink link{};
    uint64_t quietSince = 0; // the opening, or the last sound datagram
    bool looked = false;     // at the export, in this silence
    uint64_t lookedAt = 0;
    DcsExportLook look = DcsExportLook::Installed;
};

DcsListener listener;
DcsExportPaths exportPaths;
bool exportPathsFound = false;
// One byte more than a datagram may hold, so that a longer one is seen for what it is.
char datagram[LongestDcsDatagram + 1];

void Take(const DcsSample& dcs, int32_t groundBelowCm, uint64_t now, SimSample& sample) {
    HearDcsModelTime(listener.link, dcs.modelTime, now);
    sample.knots = static_cast<float>(dcs.airspeedKnots);
    sample.verticalSpeed = static_cast<float>(dcs.verticalSpeed);
    // The airspeed does not count: the shudder's band begins above any taxi, and a take-off run
    // passes through it on the runway.
    sample.onGround = OnGroundByHeight(dcs.height, groundBelowCm);
    sample.validAt = now;
    wcscpy(sample.aircraft, dcs.name);
    listener.look = DcsExportLook::Installed;
    listener.quietSince = now;
    listener.looked = false;
}

// A silent DCS may lack Quelna's line or run an old script: the tooltip can say which.
void LookAtExport(uint64_t now) {
    if (now - listener.quietSince < ExportLookAfter ||
        (listener.looked && now - listener.lookedAt < ExportLookEvery)) {
        return;
    }
    if (!exportPathsFound) {
        FindDcsExportPaths(exportPaths);
        exportPathsFound = true;
    }
    listener.look = LookAtDcsExport(SavedGamesOf(exportPaths), ScriptOf(exportPaths));
    listener.looked = true;
    listener.lookedAt = now;
}

} // namespace

void PollDcs(uint16_t port, int32_t groundBelowCm, uint64_t now, SimSample& sample,
             SourceSocket& socket) {
    const Listening listening = KeepListening(listener.net, port, now, sample, socket);
    if (listening == Listening::Closed) {
        return;
    }
    if (listening == Listening::Opened) {
        listener.link = DcsLink{};
        listener.quietSince = now;
        listener.looked = false;
        listener.look = DcsExportLook::Installed;
    }
    for (int i = 0; i < MostDatagramsPerTick; ++i) {
        const int length = ReceiveLocalDatagram(listener.net, datagram, sizeof datagram);
        if (length == NoDatagram) {
            break;
        }
        DcsSample dcs{};
        if (length == DroppedDatagram ||
            !ParseDcsDatagram(datagram, static_cast<size_t>(length), dcs)) {
            continue;
        }
        Take(dcs, groundBelowCm, now, sample);
    }
    LookAtExport(now);
    sample.paused = ReadDcsLink(listener.link, now) == DcsLinkState::Paused;
}

void LeaveDcs() {
    StopListening(listener.net);
    listener.look = DcsExportLook::Installed;
}

DcsExportLook DcsExportSeen() {
    return listener.look;
}
