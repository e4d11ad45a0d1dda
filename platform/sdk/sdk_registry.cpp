#include "platform/sdk/sdk_registry.h"

namespace engine::sdk {

SdkRegistry& SdkRegistry::Current() {
    static SdkRegistry installed;
    return installed;
}

void SdkRegistry::Install(SdkRegistry sdks) {
    // Move the old set out first, so an old instance is destroyed after the new set is in place.
    SdkRegistry old = std::move(Current());
    Current() = std::move(sdks);
}

void SdkRegistry::Clear() { Install(SdkRegistry{}); }

}  // namespace engine::sdk
