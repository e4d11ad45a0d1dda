/*
 * Holds one optional settings record, which installing fills, clearing empties and a lookup reads
 * first.
 */
#include "services/ads/ad_settings.h"

#include <optional>

#include "platform/core/engine.h"
#include "platform/core/session.h"

namespace carsmash {
namespace {

std::optional<engine::sdk::AdSettings>& Installed() {
    static engine::SessionValue<std::optional<engine::sdk::AdSettings>> settings;
    return settings.get();
}

}  // namespace

void InstallAdSettings(engine::sdk::AdSettings settings) { Installed() = std::move(settings); }

void ClearAdSettings() { Installed().reset(); }

engine::sdk::AdSettings CurrentAdSettings() {
    // An installed record wins outright, whatever its fields hold. Otherwise FromContent is called
    // on each lookup, since its result isn't stored here.
    if (Installed()) return *Installed();
    if (engine::Engine* running = engine::Engine::CurrentOrNull())
        return engine::sdk::AdNetworkConfig::FromContent(running->content().contentDir()).settings;
    return {};
}

}  // namespace carsmash
