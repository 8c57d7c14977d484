/*
 * Tells a lost link from a paused one by timing arrivals and advances of model time separately.
 */
#include "sim/dcs_link.h"

void HearDcsModelTime(DcsLink& link, double modelTime, uint64_t now) {
    if (!link.heard || modelTime > link.modelTime) {
        link.advancedAt = now;
    }
    link.heard = true;
    link.heardAt = now;
    link.modelTime = modelTime;
}

DcsLinkState ReadDcsLink(const DcsLink& link, uint64_t now) {
    // Tested first, because silence ages advancedAt too and would otherwise read as Paused.
    if (!link.heard || now - link.heardAt > DcsSilence) {
        return DcsLinkState::Lost;
    }
    return now - link.advancedAt > DcsSilence ? DcsLinkState::Paused : DcsLinkState::Live;
}
