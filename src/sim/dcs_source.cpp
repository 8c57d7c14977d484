#include "sim/dcs_source.h"

#include "sim/coupling_rules.h"
#include "sim/dcs_datagram.h"
#include "sim/dcs_export.h"
#include "sim/dcs_link.h"
#include "sim/udp_services.h"
#include "sim/xplane_source.h"

#include <cwchar>

namespace {

// How long a port that could not be bound is left alone before the next try.
constexpr uint64_t BindRetry = 2000;
// The silence after which the DCS folders are looked at for the export, and the least time
// between two looks: a look reads files, so it stays rare.
constexpr uint64_t ExportLookAfter = 5000;
constexpr uint64_t ExportLookEvery = 10000;

struct DcsListener {
    SOCKET socket = INVALID_SOCKET;
    uint16_t port = 0;
    // When the port could not be bound: another program may hold it for a while.
    bool refused = false;
    uint64_t refusedAt = 0;
    DcsLink link{};
    uint64_t quietSince = 0; // the opening, or the last sound datagram
    bool looked = false;     // at the export, in this silence
    uint64_t lookedAt = 0;
    DcsExportLook look = DcsExportLook::Installed;
    wchar_t lookFolder[MAX_PATH] = {}; // the DCS folder the look names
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
    listener.look =
        LookAtDcsExport(SavedGamesOf(exportPaths), ScriptOf(exportPaths), listener.lookFolder);
    listener.looked = true;
    listener.lookedAt = now;
}

} // namespace

void PollDcs(uint16_t port, int32_t groundBelowCm, uint64_t now, SimSample& sample,
             SourceSocket& socket) {
    if (listener.socket != INVALID_SOCKET && listener.port != port) {
        LeaveDcs();
        sample = SimSample{};
    }
    if (listener.socket == INVALID_SOCKET) {
        if (listener.refused && listener.port == port && now - listener.refusedAt < BindRetry) {
            return;
        }
        int error = 0;
        listener.socket = OpenUdpSocket(false, port, &error);
        listener.port = port;
        listener.refused = listener.socket == INVALID_SOCKET;
        listener.refusedAt = now;
        listener.link = DcsLink{};
        listener.quietSince = now;
        listener.looked = false;
        if (listener.refused) {
            NoteSocketFailed(socket, error, port);
            return;
        }
        NoteSocketOpened(socket, now);
    }
    for (int i = 0; i < MostDatagramsPerTick; ++i) {
        SimAddress from{};
        const int length = ReceiveDatagram(listener.socket, reinterpret_cast<uint8_t*>(datagram),
                                           sizeof datagram, from);
        if (length == NoDatagram) {
            break;
        }
        DcsSample dcs{};
        // The export runs on this computer: nothing from elsewhere is taken.
        if (length == DroppedDatagram || !IsLoopback(from) ||
            !ParseDcsDatagram(datagram, static_cast<size_t>(length), dcs)) {
            continue;
        }
        Take(dcs, groundBelowCm, now, sample);
    }
    LookAtExport(now);
    sample.paused = ReadDcsLink(listener.link, now) == DcsLinkState::Paused;
}

void LeaveDcs() {
    CloseUdpSocket(listener.socket);
    listener.refused = false;
    listener.look = DcsExportLook::Installed;
}

DcsExportLook DcsExportSeen() {
    return listener.look;
}

const wchar_t* DcsExportFolderSeen() {
    return listener.lookFolder;
}
