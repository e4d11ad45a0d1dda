/*
 * Converts consent statuses to and from their text names through one table.
 */
#include "platform/sdk/consent_sdk.h"

#include <array>

namespace engine::sdk {
namespace {

// Indexed by the enum's value, so the order must follow ConsentStatus: Required is 2 and gives
// "required".
constexpr std::array<std::string_view, 4> kStatusNames{"unknown", "not_required", "required", "obtained"};

}  // namespace

std::string_view ConsentStatusName(ConsentStatus status) { return kStatusNames[static_cast<std::size_t>(status)]; }

std::optional<ConsentStatus> ConsentStatusFromName(std::string_view name) {
    for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
        if (kStatusNames[i] == name) return static_cast<ConsentStatus>(i);
    }
    // The match is exact, so "Required" with a capital ends here.
    return std::nullopt;
}

}  // namespace engine::sdk
