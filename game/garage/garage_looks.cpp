/*
 * Draws the garage's store badges, upgrade rows and car pictures from the stored progress. The
 * three components work by polling: OnEnable draws once and LateUpdate draws again each frame, so
 * code that changes coins, levels or unlocks has nobody to notify. Two of them own a GarageNote,
 * which shows a message and relies on its owner's HideNote method to take it down again. The
 * Before and After handlers sit beside the purchase handler on the same button and only show or
 * clear that note; spending and unlocking happen elsewhere.
 */
#include "game/garage/garage_looks.h"

#include <algorithm>
#include <cctype>

#include "game/flow/game_manager.h"
#include "game/garage/car_store.h"
#include "game/garage/upgrade_system.h"
#include "game/vehicle/car_upgrades.h"
#include "platform/core/engine.h"
#include "platform/core/profile_store.h"
#include "platform/render/render_components.h"
#include "platform/ui/widgets.h"
#include "services/analytics/global_constant.h"

namespace carsmash {

namespace {

// Looks a child up by name and gives null for a missing parent or child, so a button built without
// one of the optional marks is simply passed over.
engine::GameObject* Child(const engine::Ref<engine::GameObject>& parent, std::string_view name) {
    if (!parent) return nullptr;
    engine::Transform* t = parent->transform().Find(name);
    return t ? &t->gameObject() : nullptr;
}

const engine::Color kCoinPlate{0.98f, 0.6f, 0.15f, 1.0f};
const engine::Color kDisabledPlate{0.36f, 0.37f, 0.42f, 1.0f};
const engine::Color kCaption{1.0f, 1.0f, 1.0f, 1.0f};
const engine::Color kDisabledCaption{0.7f, 0.71f, 0.75f, 1.0f};

}  // namespace

void GarageNote::Show(engine::Component& owner, const std::string& message) {
    if (!label) return;
    label->SetText(message);
    label->gameObject().SetActive(true);
    // Drops the timer of an earlier message first. Otherwise a note shown 1.0 s after another
    // would be hidden by the old timer after only 0.6 s of its 1.6 s. The timer finds its target
    // by name, so an owner has to list HideNote in its Methods.
    owner.CancelInvoke("HideNote");
    owner.Invoke("HideNote", kTime);
}

void GarageNote::Hide() {
    if (label) label->gameObject().SetActive(false);
}

// ---------------------------------------------------------------- store

void StoreBadges::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("buttons", buttons);
    v.Field("prices", prices);
    v.Field("gifts", gifts);
    v.Field("note", note);
}

void StoreBadges::Methods(engine::MethodTable& t) {
    t.Add("AfterUnlock", &StoreBadges::AfterUnlock);
    t.Add("HideNote", &StoreBadges::HideNote);
}

void StoreBadges::OnEnable() {
    note_.label = note;
    Refresh();
}

void StoreBadges::LateUpdate() { Refresh(); }

std::string StoreBadges::StatusOf(int car) const {
    // Ownership is tested before the offer, so a car already had never shows a price or an ad
    // count.
    if (GameManager::GetCarUnlock(car) != 0) return "OWNED";
    switch (OfferFor(car)) {
        case CarOffer::Free: return "FREE";
        case CarOffer::Coins:
            // A car past the end of the price list gets an empty text. Only the upper end is
            // checked, so car must not be negative.
            return car < static_cast<int>(prices.size()) ? std::to_string(prices[static_cast<std::size_t>(car)]) : "";
        case CarOffer::Ads: {
            const AdUnlock* unlock = AdUnlockFor(car);
            const int watched = unlock ? engine::Engine::Current().prefs().GetInt(unlock->progressKey, 0) : 0;
            // The count is capped at the number required: 3 stored views of a 2-ad car read "2/2".
            // A car with no unlock entry reads "0/0".
            return std::to_string(std::min(watched, unlock ? unlock->adsRequired : 0)) + "/" +
                   std::to_string(unlock ? unlock->adsRequired : 0);
        }
        case CarOffer::Unsettled: return "GIFT";
    }
    return "";
}

void StoreBadges::Refresh() {
    const int current = GameManager::CurrentCar();
    // The position in the button list is the car index, so buttons, prices and the stored unlocks
    // must keep the same order.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int car = static_cast<int>(i);
        const bool owned = GameManager::GetCarUnlock(car) != 0;
        if (engine::GameObject* status = Child(buttons[i], "Status"))
            if (auto* text = status->GetComponent<engine::ui::Text>()) text->SetText(StatusOf(car));
        if (engine::GameObject* check = Child(buttons[i], "Current")) check->SetActive(car == current);
        const bool gift = std::find(gifts.begin(), gifts.end(), car) != gifts.end();
        if (engine::GameObject* mark = Child(buttons[i], "GiftMark")) mark->SetActive(gift && !owned);
        // The price's coin and the ad count's play mark go with the status they belong to.
        if (engine::GameObject* coin = Child(buttons[i], "CoinMark")) coin->SetActive(!owned && OfferFor(car) == CarOffer::Coins);
        if (engine::GameObject* ad = Child(buttons[i], "AdMark")) ad->SetActive(!owned && OfferFor(car) == CarOffer::Ads);
    }
}

void StoreBadges::AfterUnlock() {
    // This reads the flag as the unlock handler left it, so it has to run after that handler.
    if (!GlobalConstant::IsAppOpen) note_.Show(*this, kNoVideoMessage);
}

void StoreBadges::HideNote() { note_.Hide(); }

// ---------------------------------------------------------------- upgrades

void UpgradeLooks::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("coinPlates", coinPlates);
    v.Field("coinCaptions", coinCaptions);
    v.Field("nextTexts", nextTexts);
    v.Field("note", note);
}

void UpgradeLooks::Methods(engine::MethodTable& t) {
    t.Add("BeforeCoinUpgrade", &UpgradeLooks::BeforeCoinUpgrade);
    t.Add("AfterAdUpgrade", &UpgradeLooks::AfterAdUpgrade);
    t.Add("HideNote", &UpgradeLooks::HideNote);
}

int UpgradeLooks::LevelOf(int row) {
    switch (row) {
        case UpgradeSystem::Break: return GameManager::brakeLevel();
        case UpgradeSystem::Suspension: return GameManager::Suspensionlvl();
        case UpgradeSystem::Engine: return GameManager::Enginelvl();
        default: return 0;
    }
}

std::string UpgradeLooks::NextLevelText(int row) {
    // Every row other than brake and suspension is treated as the engine row here.
    const UpgradeRow which = row == UpgradeSystem::Break ? UpgradeRow::Brake : row == UpgradeSystem::Suspension ? UpgradeRow::Suspension : UpgradeRow::Engine;
    std::string gain = UpgradeGainText(which, LevelOf(row));
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : gain) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "NEXT: " + gain;
}

void UpgradeLooks::OnEnable() {
    note_.label = note;
    // Forgetting the shown levels makes the first Refresh after enabling write every line again,
    // even if no level has changed.
    for (int& level : shown_levels_) level = -1;
    Refresh();
}

void UpgradeLooks::LateUpdate() { Refresh(); }

void UpgradeLooks::Refresh() {
    // The two shown_ arrays in the class hold three entries; a fourth row would index past them,
    // so this stops the build instead.
    static_assert(UpgradeSystem::kRows == 3, "one shown level per row");
    const int coins = GameManager::Coins();
    for (int row = 0; row < UpgradeSystem::kRows; ++row) {
        const std::size_t r = static_cast<std::size_t>(row);
        // At level 3 the cost is 675: a balance of 674 greys the button and 675 lights it.
        const bool affordable = coins >= LevelOf(row) * UpgradeSystem::kCostPerLevel;
        if (r < coinPlates.size() && coinPlates[r]) coinPlates[r]->SetColor(affordable ? kCoinPlate : kDisabledPlate);
        if (r < coinCaptions.size() && coinCaptions[r]) coinCaptions[r]->SetColor(affordable ? kCaption : kDisabledCaption);
        if (r < nextTexts.size() && nextTexts[r]) {
            const engine::ui::Text* line = nextTexts[r].Get();
            const int level = LevelOf(row);
            // The line is rewritten when the level changes or when the row points at another Text
            // object, which would not yet hold the string. The stored pointer is only compared,
            // never followed.
            if (level != shown_levels_[r] || line != shown_on_[r]) {
                nextTexts[r]->SetText(NextLevelText(row));
                shown_levels_[r] = level;
                shown_on_[r] = line;
            }
        }
    }
}

void UpgradeLooks::BeforeCoinUpgrade(int row) {
    // Has to run before the purchase. With 500 coins at level 2 (cost 450) the upgrade goes
    // through; checked afterwards, the remaining 50 coins against 675 would wrongly report a
    // refusal.
    if (GameManager::Coins() < LevelOf(row) * UpgradeSystem::kCostPerLevel) {
        note_.Show(*this, kNotEnoughCoinsMessage);
    } else {
        // A purchase that goes through clears an earlier refusal.
        CancelInvoke("HideNote");
        note_.Hide();
    }
}

void UpgradeLooks::AfterAdUpgrade() {
    if (!GlobalConstant::IsAppOpen) note_.Show(*this, kNoVideoMessage);
}

void UpgradeLooks::HideNote() { note_.Hide(); }

// ---------------------------------------------------------------- car pictures

void CarPicture::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("pictures", pictures);
    v.Field("bodies", bodies);
    v.Field("rival", rival);
}

// The player's car comes straight from the profile. A rival is identified by searching for its
// body's mesh name in bodies, where the third entry gives car 2 and the first match wins. No
// manager, rival, body or match gives -1.
int CarPicture::CarShown() const {
    if (!rival) return GameManager::CurrentCar();
    GameManager* gm = GameManager::instance.Get();
    if (!gm || !gm->AICar) return -1;
    engine::GameObject* body = Child(gm->AICar, "Body");
    const auto* renderer = body ? body->GetComponent<engine::MeshRenderer>() : nullptr;
    if (!renderer) return -1;
    const auto it = std::find(bodies.begin(), bodies.end(), renderer->mesh.name);
    return it == bodies.end() ? -1 : static_cast<int>(it - bodies.begin());
}

void CarPicture::Show() {
    const int car = CarShown();
    auto* image = gameObject().GetComponent<engine::ui::Image>();
    // With no known car, or no picture for it, the image keeps the sprite it already has.
    if (!image || car < 0 || car >= static_cast<int>(pictures.size())) return;
    const std::string& name = pictures[static_cast<std::size_t>(car)];
    // Show runs every frame, so the sprite is set only when its name differs.
    if (image->sprite.name != name) image->SetSprite(name);
}

}  // namespace carsmash
