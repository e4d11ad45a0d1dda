#pragma once
// The ad settings (mediation SDK key, ad-unit ids) the ad managers start from. They are content,
// never code: the app installs the settings of the ad network it built (content/config/ads.json
// with the --ads file and a scenario's "ads" block over it), so the managers ask for exactly
// the units the SDK stand-ins accept. Without an install they are read from the running
// engine's content/config/ads.json. Never logged: the SDK key is a credential.

#include "platform/sdk/ad_config.h"

namespace carsmash {

void InstallAdSettings(engine::sdk::AdSettings settings);  // main thread, before the managers are created
void ClearAdSettings();                                    // back to reading the content's file
engine::sdk::AdSettings CurrentAdSettings();               // installed, else from the content (empty without an engine)

}  // namespace carsmash
