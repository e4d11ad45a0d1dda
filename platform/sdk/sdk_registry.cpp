#include "platform/sdk/sdk_registry.h"

#include "platform/core/session.h"

namespace engine::sdk {

SdkRegistry& SdkRegistry::Current() {
    static SessionValue<SdkRegistry> installed;
    return installed.get();
}

void SdkRegistry::Install(SdkRegistry sdks) {
    // Move the old set out first, so an old instance is destroyed after the new set is in place.
    SdkRegistry old = std::move(Current());
    Current() = std::move(sdks);
}

void SdkRegistry::Clear() { Install(SdkRegistry{}); }

}  // namespace engine::sdk
