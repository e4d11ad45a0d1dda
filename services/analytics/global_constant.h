#pragma once
// Process-wide switches and names shared by the level flow, the ad managers and the analytics
// services. They start from these values at every launch and are never stored.

#include <string>
#include "platform/core/session.h"

namespace carsmash {

struct GlobalConstant {
    static inline engine::SessionValue<int> adCounter{0};             // shared counter the game does not use
    static inline engine::SessionValue<int> noOfRetry{0};             // shared counter the game does not use
    static inline engine::SessionValue<bool> IsAppOpen{false};        // a full-screen mediation ad is on screen (ads manager)
    static inline engine::SessionValue<bool> RemoveAdsPanel{false};   // shared switch the game does not use
    static inline engine::SessionValue<bool> playoncetime{false};     // cleared at every game-scene start; nothing reads it
    static inline std::string CareerMode = "CareerMode";  // game-mode name of every progression event
    static inline engine::SessionValue<bool> UseLogs{false};          // debug log and remote-config log level, applied at start-up
};

}  // namespace carsmash
