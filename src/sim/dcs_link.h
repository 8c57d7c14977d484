// How the coupling stands with DCS, judged from when sound datagrams come and the model time they
// carry: DCS sends on while its pause screen is up, with the model time standing still.
#pragma once

#include <cstdint>

enum class DcsLinkState { Lost, Live, Paused };

struct DcsLink {
    bool heard;          // a sound datagram has come since the listener opened
    uint64_t heardAt;    // when the last one came, in milliseconds of the system's clock
    double modelTime;    // the model time it carried
    uint64_t advancedAt; // when the model time last went forward
};

// Both waits: the link is lost when nothing sound came for longer than this, and paused when
// datagrams come but the model time has not gone forward for longer than this.
constexpr uint64_t DcsSilence = 250;

// A sound datagram came at `now` with that model time. The first one counts as a step forward;
// one that goes back (a mission started again) starts the count afresh from there.
void HearDcsModelTime(DcsLink& link, double modelTime, uint64_t now);
DcsLinkState ReadDcsLink(const DcsLink& link, uint64_t now);
