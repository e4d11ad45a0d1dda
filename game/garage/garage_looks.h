#pragma once
// What the garage screens show beside their logic (car_store.h, upgrade_system.h), read from the
// profile every frame so it is right whatever changed it:
//
// StoreBadges (on the store's car buttons): each button says how its car is had — "OWNED", its
// price, the ads watched toward it ("1/2"), or "GIFT" for a car only won on the gift bar — with a
// gift mark on cars the gift bar also offers, and a check on the car the next level drives.
// "StoreBadges.AfterUnlock", bound after "CarStore.UnlockCar", says so on screen when no video
// was there to show.
//
// UpgradeLooks (on the upgrade screen): a coin button the balance cannot pay is greyed; a tap on
// it ("UpgradeLooks.BeforeCoinUpgrade(0)", bound before the row's coin upgrade) says "Not enough
// coins"; "UpgradeLooks.AfterAdUpgrade" says when no video was there. Each row says what its
// next level is.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace carsmash {

// A short message on screen for a moment; the last one wins.
struct GarageNote {
    engine::Ref<engine::ui::Text> label;  // its object is shown with the message
    void Show(engine::Component& owner, const std::string& message);
    void Hide();
    static constexpr float kTime = 1.6f;
};

inline constexpr const char* kNoVideoMessage = "NO VIDEO RIGHT NOW, TRY AGAIN SOON";
inline constexpr const char* kNotEnoughCoinsMessage = "NOT ENOUGH COINS";

class StoreBadges : public engine::Component {
    ENGINE_COMPONENT(StoreBadges, engine::Component)
public:
    // Per car index: its button; the button's children "Status" (text), "Current" (the check)
    // and "GiftMark" are what this shows.
    std::vector<engine::Ref<engine::GameObject>> buttons;
    std::vector<int> prices;  // coins per car index
    std::vector<int> gifts;   // car indices the gift bar offers
    engine::Ref<engine::ui::Text> note;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void OnEnable() override;
    void LateUpdate() override;

    void Refresh();
    void AfterUnlock();  // "No video right now" when the ad did not show
    void HideNote();

    // What button i says for the profile as it stands.
    std::string StatusOf(int car) const;

private:
    GarageNote note_;
};

class UpgradeLooks : public engine::Component {
    ENGINE_COMPONENT(UpgradeLooks, engine::Component)
public:
    // Per row (brake, suspension, engine): the coin button's plate and caption, the line saying
    // what the next level is.
    std::vector<engine::Ref<engine::ui::Image>> coinPlates;
    std::vector<engine::Ref<engine::ui::Text>> coinCaptions;
    std::vector<engine::Ref<engine::ui::Text>> nextTexts;
    engine::Ref<engine::ui::Text> note;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void OnEnable() override;
    void LateUpdate() override;

    void Refresh();
    void BeforeCoinUpgrade(int row);  // "Not enough coins" when the balance is short
    void AfterAdUpgrade();            // "No video right now" when the ad did not show
    void HideNote();

    static int LevelOf(int row);  // the stored level of the row
    static std::string NextLevelText(int row);

private:
    GarageNote note_;
    // The level each row's line was last written for (-1: not yet), so a frame with nothing
    // bought writes no text (and builds no string).
    int shown_levels_[3] = {-1, -1, -1};
    const engine::ui::Text* shown_on_[3] = {nullptr, nullptr, nullptr};
};

// A picture of a car on its object's Image: the car the next level drives, or (rival) the boss
// race's rival, recognised by its body. `pictures` and `bodies` are per car index.
class CarPicture : public engine::Component {
    ENGINE_COMPONENT(CarPicture, engine::Component)
public:
    std::vector<std::string> pictures;  // sprite names
    std::vector<std::string> bodies;    // body mesh names
    bool rival = false;

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override { Show(); }
    void LateUpdate() override { Show(); }
    void Show();
    int CarShown() const;  // -1 when none is known
};

}  // namespace carsmash
