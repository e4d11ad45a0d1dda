/*
 * Drives the local consent service on a manually advanced ad network, so latencies and form time
 * are exact. The flow under test is to request an update, load a form, show it and have it
 * dismissed, with AdvanceTime between the steps to let each callback run. Status and form
 * availability are unknown or false until an update succeeds, and then follow the configuration.
 * The remaining cases cover the simulated player's answer, reuse of a spent form, reset and
 * configured failures.
 */
#include "platform/sdk/consent_local.h"

#include <gtest/gtest.h>

#include "platform/core/log.h"

namespace {

using namespace engine::sdk;

// Update and form load both take 0.5 s, so a single AdvanceTime(0.5) completes either step. The
// player's answer takes 4 s.
AdNetworkConfig ConsentConfig(ConsentStatus status, bool form_available) {
    AdNetworkConfig config;
    config.consent.status = status;
    config.consent.form_available = form_available;
    config.consent.update_latency = 0.5;
    config.consent.form_latency = 0.5;
    config.consent.form_seconds = 4.0;
    return config;
}

ConsentRequestParameters EeaRequest() {
    ConsentRequestParameters parameters;
    parameters.tag_for_under_age_of_consent = false;
    parameters.debug_settings.debug_geography = ConsentDebugGeography::Eea;
    parameters.debug_settings.test_device_hashed_ids = {""};
    return parameters;
}

// Silences logging for the length of each test and turns it back on afterwards, so the setting
// does not leak into other tests in the same process.
class ConsentLocal : public ::testing::Test {
protected:
    void SetUp() override { engine::log::SetQuiet(true); }
    void TearDown() override { engine::log::SetQuiet(false); }
};

TEST_F(ConsentLocal, StatusAndFormComeFromTheConfigurationAfterAnUpdate) {
    struct Case {
        ConsentStatus status;
        bool form_available;
    };
    const Case cases[] = {
        {ConsentStatus::NotRequired, false}, {ConsentStatus::NotRequired, true}, {ConsentStatus::Required, true},
        {ConsentStatus::Obtained, true},     {ConsentStatus::Unknown, true},
    };
    for (const Case& c : cases) {
        LocalAdNetwork network(ConsentConfig(c.status, c.form_available), AdNetworkClock::Manual);
        LocalConsentSdk consent(network);
        // The configured status must not show before an update has finished, whatever the case
        // holds.
        EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Unknown);
        EXPECT_FALSE(consent.IsConsentFormAvailable());
        // The outer optional tells whether the callback ran, the inner one whether it carried an
        // error. A successful update therefore leaves a value that contains nullopt.
        std::optional<std::optional<ConsentError>> result;
        consent.RequestConsentInfoUpdate(EeaRequest(), [&](std::optional<ConsentError> e) { result = e; });
        network.AdvanceTime(0.25);
        EXPECT_FALSE(result) << "the update takes its latency";
        // 0.25 + 0.25 reaches the configured 0.5 s exactly, the moment at which the result is due.
        network.AdvanceTime(0.25);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->has_value());
        EXPECT_EQ(consent.GetConsentStatus(), c.status) << ConsentStatusName(c.status);
        EXPECT_EQ(consent.IsConsentFormAvailable(), c.form_available);
        EXPECT_EQ(consent.LastRequest().debug_settings.debug_geography, ConsentDebugGeography::Eea);
    }
}

TEST_F(ConsentLocal, ShownFormIsAnOverlayUntilThePlayerAnswers) {
    AdNetworkConfig config = ConsentConfig(ConsentStatus::Required, true);
    // Turns off the simulated player, so the form can stay up for 30 s, well past form_seconds,
    // and only the explicit dismissal closes it.
    config.auto_close = false;
    LocalAdNetwork network(std::move(config), AdNetworkClock::Manual);
    LocalConsentSdk consent(network);
    consent.RequestConsentInfoUpdate(EeaRequest(), {});
    network.AdvanceTime(0.5);

    ConsentFormId form;
    consent.LoadConsentForm([&](ConsentFormId loaded, std::optional<ConsentError> e) {
        EXPECT_FALSE(e);
        form = loaded;
    });
    network.AdvanceTime(0.5);
    // A default ConsentFormId tests false, so this confirms that the load handed over a real form
    // before it is shown.
    ASSERT_TRUE(form);

    std::vector<std::optional<ConsentError>> dismissals;
    consent.ShowConsentForm(form, [&](std::optional<ConsentError> e) { dismissals.push_back(e); });
    network.AdvanceTime(30.0);
    EXPECT_TRUE(consent.FormOverlay().visible);
    EXPECT_DOUBLE_EQ(consent.FormOverlay().seconds_shown, 30.0);
    EXPECT_TRUE(dismissals.empty());

    EXPECT_TRUE(consent.DismissConsentForm());
    EXPECT_FALSE(consent.FormOverlay().visible);
    // The overlay is gone as soon as DismissConsentForm returns, but the callback is expected only
    // once the clock has been driven, even by zero seconds.
    network.AdvanceTime(0.0);
    ASSERT_EQ(dismissals.size(), 1u);
    EXPECT_FALSE(dismissals[0]);
    EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Obtained);
    // With no form on screen there is nothing to dismiss, and the call reports that by returning
    // false.
    EXPECT_FALSE(consent.DismissConsentForm());

    consent.ShowConsentForm(form, [&](std::optional<ConsentError> e) { dismissals.push_back(e); });  // used up
    network.AdvanceTime(0.0);
    ASSERT_EQ(dismissals.size(), 2u);
    ASSERT_TRUE(dismissals[1]);
    EXPECT_EQ(dismissals[1]->code, ConsentErrorCode::InvalidOperation);

    // The answer holds for later updates, until a reset.
    consent.RequestConsentInfoUpdate(EeaRequest(), {});
    network.AdvanceTime(0.5);
    EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Obtained);
    // Reset forgets the player's answer and the status. The next update then yields the configured
    // Required again instead of Obtained.
    consent.Reset();
    EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Unknown);
    consent.RequestConsentInfoUpdate(EeaRequest(), {});
    network.AdvanceTime(0.5);
    EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Required);
}

TEST_F(ConsentLocal, SimulatedPlayerAnswersAfterFormSeconds) {
    LocalAdNetwork network(ConsentConfig(ConsentStatus::Required, true), AdNetworkClock::Manual);
    LocalConsentSdk consent(network);
    consent.RequestConsentInfoUpdate(EeaRequest(), {});
    network.AdvanceTime(0.5);
    ConsentFormId form;
    consent.LoadConsentForm([&](ConsentFormId loaded, std::optional<ConsentError>) { form = loaded; });
    network.AdvanceTime(0.5);
    bool dismissed = false;
    // Becomes true only if the callback runs without an error, so a failed show would not pass for
    // a dismissal.
    consent.ShowConsentForm(form, [&](std::optional<ConsentError> e) { dismissed = !e; });
    // At 3.5 s of the configured 4.0 the form must still be visible; the next half second reaches
    // the limit and closes it.
    network.AdvanceTime(3.5);
    EXPECT_TRUE(consent.FormOverlay().visible);
    network.AdvanceTime(0.5);
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(consent.FormOverlay().visible);
}

TEST_F(ConsentLocal, ConfiguredAndOfflineFailuresAreReported) {
    struct Case {
        const char* name;
        std::string update_error;
        std::string form_error;
        bool offline;
        bool form_available;
        std::optional<ConsentErrorCode> update_code;
        std::optional<ConsentErrorCode> form_code;
    };
    // In the first two rows the update fails, so loading a form reports FormUnavailable although
    // form_available is true. In the third the update succeeds and the form itself fails; in the
    // last the configuration offers none.
    const Case cases[] = {
        {"update error", "server said no", "", false, true, ConsentErrorCode::Internal, ConsentErrorCode::FormUnavailable},
        {"offline", "", "", true, true, ConsentErrorCode::Network, ConsentErrorCode::FormUnavailable},
        {"form error", "", "form broke", false, true, std::nullopt, ConsentErrorCode::Internal},
        {"no form", "", "", false, false, std::nullopt, ConsentErrorCode::FormUnavailable},
    };
    for (const Case& c : cases) {
        AdNetworkConfig config = ConsentConfig(ConsentStatus::Required, c.form_available);
        config.consent.update_error = c.update_error;
        config.consent.form_error = c.form_error;
        config.offline = c.offline;
        LocalAdNetwork network(std::move(config), AdNetworkClock::Manual);
        LocalConsentSdk consent(network);
        std::optional<ConsentError> update_error, form_error;
        // Starts as a non-empty id, so the final check proves that the failed load handed back an
        // empty one rather than leaving the variable untouched.
        ConsentFormId form{99};
        consent.RequestConsentInfoUpdate(EeaRequest(), [&](std::optional<ConsentError> e) { update_error = e; });
        network.AdvanceTime(0.5);
        consent.LoadConsentForm([&](ConsentFormId loaded, std::optional<ConsentError> e) {
            form = loaded;
            form_error = e;
        });
        network.AdvanceTime(0.5);
        ASSERT_EQ(update_error.has_value(), c.update_code.has_value()) << c.name;
        if (c.update_code) {
            EXPECT_EQ(update_error->code, *c.update_code) << c.name;
            // A failed update must not publish the configured Required status.
            EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Unknown) << c.name;
        }
        if (!c.update_error.empty()) {
            EXPECT_EQ(update_error->message, c.update_error);
        }
        ASSERT_TRUE(form_error) << c.name;
        EXPECT_EQ(form_error->code, *c.form_code) << c.name;
        EXPECT_FALSE(form) << c.name;
    }
}

}  // namespace
