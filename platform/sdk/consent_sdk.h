#pragma once
// The consent SDK as the game sees it: ask for an update of the player's consent information,
// read the consent status and whether a consent form is available, load a form and show it.
// Completions may arrive on any thread (the local implementation calls them from the ad
// network's thread); wrap them with OnMainThread (ad_main_thread.h) to run them in a frame.
// Local implementation: consent_local.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::sdk {

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
std::string_view ConsentStatusName(ConsentStatus status);                  // "unknown", "not_required", "required", "obtained"
std::optional<ConsentStatus> ConsentStatusFromName(std::string_view name);  // inverse of ConsentStatusName

enum class ConsentDebugGeography { Disabled, Eea, NotEea };

struct ConsentDebugSettings {
    ConsentDebugGeography debug_geography = ConsentDebugGeography::Disabled;
    std::vector<std::string> test_device_hashed_ids;
};

struct ConsentRequestParameters {
    bool tag_for_under_age_of_consent = false;
    ConsentDebugSettings debug_settings;
};

enum class ConsentErrorCode : int { Internal = 1, Network, FormUnavailable, InvalidOperation };

struct ConsentError {
    ConsentErrorCode code = ConsentErrorCode::Internal;
    std::string message;
};

// A loaded consent form; a value of 0 names none. A form is shown at most once.
struct ConsentFormId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const ConsentFormId&, const ConsentFormId&) = default;
};

class ConsentSdk {
public:
    using UpdateDone = std::function<void(std::optional<ConsentError>)>;
    using FormLoaded = std::function<void(ConsentFormId, std::optional<ConsentError>)>;
    using FormDismissed = std::function<void(std::optional<ConsentError>)>;

    virtual ~ConsentSdk() = default;

    virtual void RequestConsentInfoUpdate(const ConsentRequestParameters& parameters, UpdateDone done) = 0;  // done: none on success
    virtual ConsentStatus GetConsentStatus() const = 0;    // Unknown until an update succeeded
    virtual bool IsConsentFormAvailable() const = 0;       // false until an update succeeded
    virtual void LoadConsentForm(FormLoaded done) = 0;     // done: the form, or an error
    virtual void ShowConsentForm(ConsentFormId form, FormDismissed dismissed) = 0;  // dismissed: once the player closes it
    virtual void Reset() = 0;                              // forgets the consent state (back to Unknown)
};

}  // namespace engine::sdk
