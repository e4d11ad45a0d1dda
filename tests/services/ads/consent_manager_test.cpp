// The consent flow against a scripted consent SDK: the form is loaded whenever one is available,
// shown only while consent is required, loaded again after each dismissal, and every error ends
// the flow with a log line.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/consent_manager.h"

namespace {

using namespace engine::sdk;

// Answers at once (the answers still reach the game through the main-thread queue).
class ScriptedConsent final : public ConsentSdk {
public:
    ConsentStatus status = ConsentStatus::Required;
    // Dismiss copies this into status before it answers, so the manager sees the new status when
    // it decides whether to show the next form.
    ConsentStatus statusAfterForm = ConsentStatus::Obtained;
    bool formAvailable = true;
    std::optional<ConsentError> updateError, loadError, showError;
    std::vector<std::string> calls;
    std::optional<ConsentRequestParameters> request;
    // Holds the dismissal callback of the form on screen, and is empty while no form is up or
    // after a refused show.
    FormDismissed showing;

    void RequestConsentInfoUpdate(const ConsentRequestParameters& p, UpdateDone done) override {
        calls.push_back("update");
        request = p;
        if (slow) heldUpdate = std::move(done);
        else done(updateError);
    }
    bool slow = false;  // keep the update's answer until the test releases it
    UpdateDone heldUpdate;
    ConsentStatus GetConsentStatus() const override { return status; }
    bool IsConsentFormAvailable() const override { return formAvailable; }
    void LoadConsentForm(FormLoaded done) override {
        calls.push_back("load");
        // The counter rises only when a load succeeds, so the forms are numbered 1, 2, 3 in load
        // order and a failed load hands back a default id beside its error.
        done(loadError ? ConsentFormId{} : ConsentFormId{++forms}, loadError);
    }
    void ShowConsentForm(ConsentFormId form, FormDismissed dismissed) override {
        calls.push_back("show " + std::to_string(form.value));
        // A refused show is still recorded in calls, but it answers at once and leaves nothing for
        // Dismiss to finish.
        if (showError) return dismissed(showError);
        showing = std::move(dismissed);
    }
    void Reset() override {}
    // The player answers the form on screen.
    void Dismiss() {
        status = statusAfterForm;
        // The callback is moved out and the slot cleared before the call, so a form shown in
        // response could store its own callback without having it wiped here.
        auto done = std::move(showing);
        showing = nullptr;
        done(std::nullopt);
    }
    std::uint64_t forms = 0;
};

struct Consent : ::testing::Test {
    engine::Engine engine{{}};
    std::shared_ptr<ScriptedConsent> sdk = std::make_shared<ScriptedConsent>();
    std::vector<std::string> log;
    Consent() {
        engine.registry().Register<carsmash::ConsentManager>();
        SdkRegistry sdks;
        sdks.consent = sdk;
        SdkRegistry::Install(std::move(sdks));
        // The capture writes through a pointer to this fixture's log, so the destructor must
        // detach it before the member goes away.
        engine::log::SetCapture(&log);
    }
    ~Consent() override {
        engine::log::SetCapture(nullptr);
        SdkRegistry::Clear();
    }
    // Each call adds another manager to the same engine. The three frames give the start and the
    // queued answers of update and load time to be handled.
    carsmash::ConsentManager& Start() {
        auto& m = engine.CreateObject("AdServices").AddComponent<carsmash::ConsentManager>();
        engine.StepFrames(3);
        return m;
    }
};

TEST_F(Consent, TheRequestAsksForTheEeaWithOneEmptyTestDeviceAndNoUnderAgeTag) {
    sdk->formAvailable = false;
    Start();
    ASSERT_TRUE(sdk->request);
    EXPECT_FALSE(sdk->request->tag_for_under_age_of_consent);
    EXPECT_EQ(sdk->request->debug_settings.debug_geography, ConsentDebugGeography::Eea);
    EXPECT_EQ(sdk->request->debug_settings.test_device_hashed_ids, std::vector<std::string>{""});
    EXPECT_EQ(sdk->calls, std::vector<std::string>{"update"});  // no form available: nothing more
}

TEST_F(Consent, AFormIsLoadedButShownOnlyWhileConsentIsRequired) {
    for (ConsentStatus s : {ConsentStatus::NotRequired, ConsentStatus::Obtained, ConsentStatus::Unknown}) {
        sdk->status = s;
        // All rows share one SDK object, so the record is emptied to leave only the calls of the
        // manager started next.
        sdk->calls.clear();
        auto& m = Start();
        EXPECT_EQ(sdk->calls, (std::vector<std::string>{"update", "load"})) << ConsentStatusName(s);
        EXPECT_TRUE(m._consentForm);
    }
}

// Form 1 is shown at the start. The first dismissal leaves the status Required, so form 2 is
// loaded and shown; the second sets Obtained, so form 3 is loaded and held but not shown.
TEST_F(Consent, EachDismissalLoadsAgainAndShowsAgainUntilConsentIsNoLongerRequired) {
    sdk->statusAfterForm = ConsentStatus::Required;  // the player closed it without answering
    auto& m = Start();
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"update", "load", "show 1"}));
    sdk->Dismiss();
    engine.StepFrames(2);
    EXPECT_EQ(sdk->calls.back(), "show 2");
    sdk->statusAfterForm = ConsentStatus::Obtained;
    sdk->Dismiss();
    engine.StepFrames(2);
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"update", "load", "show 1", "load", "show 2", "load"}));
    EXPECT_EQ(m._consentForm.value, 3u);
    EXPECT_TRUE(log.empty());
}

TEST_F(Consent, AnErrorAtAnyStepIsLoggedAndEndsTheFlow) {
    struct Case {
        const char* name;
        // A pointer to member lets each row pick which of the three error slots is filled on a
        // fresh SDK object.
        std::optional<ConsentError> ScriptedConsent::*slot;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"update", &ScriptedConsent::updateError, {"update"}},
        {"load", &ScriptedConsent::loadError, {"update", "load"}},
        {"show", &ScriptedConsent::showError, {"update", "load", "show 1"}},
    };
    for (const Case& c : cases) {
        // A new object per row restarts the form counter, which is why the show row can expect
        // "show 1".
        sdk = std::make_shared<ScriptedConsent>();
        SdkRegistry::Current().consent = sdk;
        (*sdk).*c.slot = ConsentError{ConsentErrorCode::Network, "offline"};
        log.clear();
        Start();
        EXPECT_EQ(sdk->calls, c.calls) << c.name;
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_NE(log[0].find("offline"), std::string::npos) << log[0];
    }
}

TEST_F(Consent, AnswersArrivingAfterTheComponentIsGoneAreIgnored) {
    sdk->slow = true;
    auto& m = engine.CreateObject("AdServices").AddComponent<carsmash::ConsentManager>();
    engine.StepFrame();  // Start sends the update
    engine.Destroy(&m.gameObject());
    engine.StepFrame();
    ASSERT_TRUE(sdk->heldUpdate);
    // If the late answer were acted on, the form marked available by default would be loaded
    // within these frames and "load" would appear in calls.
    sdk->heldUpdate(std::nullopt);  // the answer comes in after the component has gone
    engine.StepFrames(3);
    EXPECT_EQ(sdk->calls, std::vector<std::string>{"update"});
}

TEST(ConsentWithoutSdk, TheFlowEndsQuietlyAndAnSdkInstalledLaterIsNotAsked) {
    engine::Engine engine{{}};
    SdkRegistry::Clear();
    std::vector<std::string> log;
    engine::log::SetCapture(&log);
    auto& m = engine.CreateObject("AdServices").AddComponent<carsmash::ConsentManager>();
    engine.StepFrames(2);
    // The message after << is evaluated only when the expectation fails, so front() is never
    // called on an empty log.
    EXPECT_TRUE(log.empty()) << "no consent SDK is not an error: " << log.front();
    EXPECT_FALSE(m._consentForm) << "no form without an SDK";
    EXPECT_FALSE(m.gameObject().IsDestroying());
    // The flow ran once, at start: a consent SDK that appears afterwards is left alone.
    auto late = std::make_shared<ScriptedConsent>();
    SdkRegistry::Current().consent = late;
    engine.StepFrames(3);
    EXPECT_TRUE(late->calls.empty());
    // This test has no fixture to clean up for it. The local log is destroyed before the engine,
    // so the capture has to be detached first.
    engine::log::SetCapture(nullptr);
    SdkRegistry::Clear();
}

}  // namespace
