/*
 * Keeps one link in session storage and forwards each static call to the callback set at that
 * moment. Current returns it by reference, so slots assigned through it serve later calls.
 */
#include "services/analytics/mediation_link.h"
#include "platform/core/session.h"

namespace carsmash {

MediationLink& MediationLink::Current() {
    static engine::SessionValue<MediationLink> link;
    return link.get();
}

void MediationLink::RestartInterPacing() {
    if (const auto& restart = Current().restartInterPacing) restart();
}

std::string MediationLink::PlacementInter() {
    const auto& read = Current().placementInter;
    return read ? read() : std::string();
}

std::string MediationLink::PlacementRwd() {
    const auto& read = Current().placementRwd;
    return read ? read() : std::string();
}

}  // namespace carsmash
