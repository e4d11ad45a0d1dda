// The car store: selection by car index, buying, ad unlocks, the tabs and leaving.

#include <climits>
#include <cmath>

#include "tests/game/garage/garage_world.h"

namespace garage_test {
namespace {

using Store = GarageWorld;

// Which of the three button sets shows, and which car the screen marks.
void ExpectShown(const CarStore& s, int car, bool owned, bool forSale, bool adUnlock) {
    EXPECT_EQ(s.currentSelectedCar, car);
    EXPECT_EQ(GarageWorld::Active(s.selectbtn), owned) << "car " << car;
    EXPECT_EQ(GarageWorld::Active(s.buybtn), forSale) << "car " << car;
    EXPECT_EQ(GarageWorld::Active(s.cashbar), forSale) << "car " << car;
    EXPECT_EQ(GarageWorld::Active(s.unlockBtn), adUnlock) << "car " << car;
    EXPECT_FALSE(GarageWorld::Active(s.gloveunlockBtn));
    for (int i = 0; i < kCars; ++i) {
        EXPECT_EQ(GarageWorld::Active(s.CarModels[i]), i == car) << "model " << i;
        EXPECT_EQ(s.CarBtns[i]->transform().GetChild(0)->gameObject().activeSelf(), i == car) << "mark " << i;
    }
    EXPECT_EQ(s.highlighter->transform().parent(), &s.CarBtns[car]->transform());
    EXPECT_EQ(s.highlighter->transform().localPosition(), glm::vec3(0.0f));
    EXPECT_FALSE(GarageWorld::Active(s.VipcarModels[0]));
}

TEST_F(Store, OpeningHidesTheShopButtonAndShowsTheCurrentCarOnTheRegularTab) {
    prefs().SetInt("CurrentVehicle", 6);
    prefs().SetInt("Car6", 1);
    OpenStore();
    EXPECT_FALSE(Active(gm->Shopbutton));
    EXPECT_TRUE(Active(store->CarBtn));
    EXPECT_TRUE(Active(store->CarTopBtnSelected));
    EXPECT_FALSE(Active(store->VipcarsBtns));
    EXPECT_FALSE(Active(store->VipcarsTopBtnSelected));
    ExpectShown(*store, 6, true, false, false);
    EXPECT_EQ(Clicks(), 0);
    shop->SetActive(false);
    EXPECT_TRUE(Active(gm->Shopbutton));
}

TEST_F(Store, AnOwnedCarIsStoredAsCurrentWithoutAClick) {
    prefs().SetInt("Car0", 1);
    prefs().SetInt("Car4", 1);
    OpenStore();
    const int clicks = Clicks();
    store->SelectCars(4);
    ExpectShown(*store, 4, true, false, false);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 4);
    EXPECT_EQ(Clicks(), clicks);
}

TEST_F(Store, TheFirstTwoCarsAreFreeWithAClickAndTheirFlagsStayUnwritten) {
    OpenStore();
    for (int car : {1, 0}) {
        const int clicks = Clicks();
        store->SelectCars(car);
        ExpectShown(*store, car, true, false, false);
        EXPECT_EQ(prefs().GetInt("CurrentVehicle", -1), car);
        EXPECT_FALSE(prefs().HasKey("Car" + std::to_string(car)));
        EXPECT_EQ(Clicks(), clicks + 1);
    }
}

TEST_F(Store, ACarForSaleShowsItsPriceAndLeavesTheCurrentCar) {
    OpenStore();
    const int clicks = Clicks();
    store->SelectCars(6);
    ExpectShown(*store, 6, false, true, false);
    EXPECT_EQ(store->priceText->text, "6000");
    EXPECT_EQ(prefs().GetInt("CurrentVehicle", -1), 0);
    EXPECT_EQ(Clicks(), clicks + 1);
}

TEST_F(Store, BuyingWithExactlyThePriceLeavesNoCoinsAndOwnsTheCar) {
    prefs().SetInt("Coins", 2000);
    OpenStore();
    store->SelectCars(2);
    ASSERT_TRUE(engine::ui::Tap(*store->buybtn->GetComponent<engine::ui::Button>()));
    EXPECT_EQ(prefs().GetInt("Coins", -1), 0);
    EXPECT_EQ(gm->coinsText->text, "0");
    EXPECT_EQ(prefs().GetInt("Car2"), 1);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 2);
    EXPECT_EQ(gm->cashminsound->playCount(), 1);
    EXPECT_TRUE(Active(store->selectbtn));
    EXPECT_FALSE(Active(store->buybtn));
    EXPECT_FALSE(Active(store->cashbar));
    EXPECT_FALSE(Active(store->notecash));
}

TEST_F(Store, ShortCoinsShowTheNoteAndLockTheBuyButtonForAMoment) {
    prefs().SetInt("Coins", 1999);
    gm->coinsText->SetText("1999");
    OpenStore();
    store->SelectCars(2);
    auto& buy = *store->buybtn->GetComponent<engine::ui::Button>();
    ASSERT_TRUE(engine::ui::Tap(buy));
    EXPECT_TRUE(Active(store->notecash));
    EXPECT_FALSE(buy.interactable);
    EXPECT_FALSE(engine::ui::Tap(buy));  // ignored while the note shows
    Seconds(1.2);
    EXPECT_TRUE(Active(store->notecash));
    Seconds(0.1);
    EXPECT_FALSE(Active(store->notecash));
    EXPECT_TRUE(buy.interactable);
    EXPECT_EQ(prefs().GetInt("Coins"), 1999);
    EXPECT_EQ(gm->coinsText->text, "1999");
    EXPECT_EQ(prefs().GetInt("Car2"), 0);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 0);
    EXPECT_EQ(gm->cashminsound->playCount(), 0);
}

TEST_F(Store, EachAdCarShowsItsOwnProgressAndRequirement) {
    struct Case {
        int car;
        const char* key;
        int stored;
        const char* shown;
    } cases[] = {{3, "onevideo", 0, "0/1"}, {5, "twovideo", 1, "1/2"}, {7, "twovideo1", 0, "0/2"}, {9, "threevideo", 2, "2/3"}};
    for (const Case& c : cases) prefs().SetInt(c.key, c.stored);
    OpenStore();
    for (const Case& c : cases) {
        store->SelectCars(c.car);
        ExpectShown(*store, c.car, false, false, true);
        EXPECT_EQ(store->AdText->text, c.shown) << c.car;
        EXPECT_EQ(store->currentindex, c.car);
    }
}

TEST_F(Store, CarSevenWithOneAdWatchedUnlocksOneAdLater) {
    prefs().SetInt("twovideo1", 1);
    OpenStore();
    store->SelectCars(7);
    EXPECT_EQ(store->AdText->text, "1/2");
    const int clicks = Clicks();

    // An ad that is not watched to the end counts nothing.
    ASSERT_TRUE(engine::ui::Tap(*store->unlockBtn->GetComponent<engine::ui::Button>()));
    EXPECT_EQ(Clicks(), clicks + 1);
    EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd, "Car_Unlock7");
    FinishRewardedAd(false);
    EXPECT_EQ(prefs().GetInt("twovideo1"), 1);
    EXPECT_EQ(store->AdText->text, "1/2");

    store->UnlockCar();
    FinishRewardedAd(true);
    EXPECT_EQ(prefs().GetInt("twovideo1"), 2);
    EXPECT_EQ(store->AdText->text, "2/2");
    EXPECT_EQ(prefs().GetInt("Car7"), 0);
    Seconds(0.05);
    EXPECT_EQ(prefs().GetInt("Car7"), 0);
    Seconds(0.1);
    EXPECT_EQ(prefs().GetInt("Car7"), 1);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 7);
    EXPECT_TRUE(Active(store->selectbtn));
    EXPECT_FALSE(Active(store->unlockBtn));
}

// The unlock an ad earns is for the car it was watched for: picking another car in the moment
// before the unlock lands neither moves the unlock there nor loses it.
TEST_F(Store, TheAdUnlockGoesToTheCarTheAdWasWatchedFor) {
    OpenStore();
    store->SelectCars(3);
    store->UnlockCar();
    FinishRewardedAd(true);
    EXPECT_EQ(store->AdText->text, "1/1");
    store->SelectCars(8);  // the 8000-coin car, within the 0.1 s before the unlock
    Seconds(0.2);
    EXPECT_EQ(prefs().GetInt("Car3"), 1);
    EXPECT_EQ(prefs().GetInt("Car8"), 0);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 3);
    ExpectShown(*store, 8, false, true, false);  // car 8 is still on sale
}

// BACK then UNLOCK within the half second before the reload: the ad earned after the reload is
// still counted against its car.
TEST_F(Store, AnEarnedAdSurvivesTheBackButtonsReload) {
    prefs().SetInt("Car0", 1);
    OpenStore();
    store->SelectCars(5);
    store->BackButton();
    store->UnlockCar();
    Seconds(0.55);
    ASSERT_EQ(loads.size(), 1u);  // the store is gone
    FinishRewardedAd(true);
    EXPECT_EQ(prefs().GetInt("twovideo"), 1);
    EXPECT_EQ(prefs().GetInt("Car5"), 0);
}

// The last of car 5's ads earned just before the reload: the unlock due 0.1 s later is stored as
// the store goes.
TEST_F(Store, AnUnlockDueAsTheSceneReloadsIsKept) {
    prefs().SetInt("twovideo", 1);
    OpenStore();
    store->SelectCars(5);
    EXPECT_EQ(store->AdText->text, "1/2");
    store->BackButton();
    Seconds(0.45);
    store->UnlockCar();
    FinishRewardedAd(true);
    Seconds(0.1);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(prefs().GetInt("twovideo"), 2);
    EXPECT_EQ(prefs().GetInt("Car5"), 1);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 5);
}

// Every ad watched but the car never unlocked (a reward lost by an earlier version): selecting
// the car gives it. A progress count at the end of the range does not wrap.
TEST_F(Store, ACarWhoseAdsAreAllWatchedIsThePlayers) {
    prefs().SetInt("twovideo1", 2);
    prefs().SetInt("threevideo", INT_MAX);
    OpenStore();
    store->SelectCars(7);
    ExpectShown(*store, 7, true, false, false);
    EXPECT_EQ(prefs().GetInt("Car7"), 1);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 7);
    EXPECT_EQ(CarStore::CountAd({9, 9}), INT_MAX);
}

// A car the price list has no entry for is not given away.
TEST_F(Store, ACarWithoutAPriceIsNotForSale) {
    prefs().SetInt("Coins", 500);
    BuildStore();
    store->prices.resize(8);
    OpenStore();
    store->SelectCars(8);
    store->BuyCar();
    EXPECT_EQ(prefs().GetInt("Car8"), 0);
    EXPECT_EQ(prefs().GetInt("Coins"), 500);
    EXPECT_EQ(prefs().GetInt("CurrentVehicle"), 0);
}

TEST_F(Store, ACarAboveTheTableOffersAdsThatCountForTheAdCarSelectedLast) {
    // An eleventh car: the store shows the ad buttons but sets no requirement of its own.
    BuildStore();
    store->CarModels.push_back(&Make("Model10", shop));
    store->CarBtns.push_back(&ButtonObject("Car10", &*store->CarBtn));
    Make("Selected", &*store->CarBtns.back());
    OpenStore();
    store->SelectCars(3);
    store->SelectCars(10);
    EXPECT_TRUE(Active(store->unlockBtn));
    EXPECT_EQ(store->AdText->text, "0/1");
    store->UnlockCar();
    EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd, "Car_Unlock10");
    FinishRewardedAd(true);
    EXPECT_EQ(prefs().GetInt("onevideo"), 1);
    Seconds(0.2);
    EXPECT_EQ(prefs().GetInt("Car10"), 1);  // the reward goes to the car on show
    EXPECT_EQ(prefs().GetInt("Car3"), 0);
}

TEST_F(Store, TheVipTabChangesNeitherTheSelectionNorTheModel) {
    prefs().SetInt("Car5", 1);
    OpenStore();
    store->SelectCars(5);
    store->ShowVipCars();
    EXPECT_FALSE(Active(store->CarBtn));
    EXPECT_FALSE(Active(store->CarTopBtnSelected));
    EXPECT_TRUE(Active(store->VipcarsBtns));
    EXPECT_TRUE(Active(store->VipcarsTopBtnSelected));
    ExpectShown(*store, 5, true, false, false);
    store->ShowCars();
    EXPECT_TRUE(Active(store->CarBtn));
    EXPECT_FALSE(Active(store->VipcarsBtns));
    ExpectShown(*store, 5, true, false, false);  // the current car, selected again
}

TEST_F(Store, AButtonBindingPassesTheCarIndex) {
    OpenStore();
    auto& button = *store->CarBtns[8]->GetComponent<engine::ui::Button>();
    button.onClick.bindings = {"CarStore.SelectCars(8)"};
    ASSERT_TRUE(engine::ui::Tap(button));
    ExpectShown(*store, 8, false, true, false);
}

TEST_F(Store, TheStatBarsEaseTowardTheSelectedCar) {
    OpenStore();
    store->SelectCars(8);
    const float before = store->raceFillBar->fillAmount();
    Frames(1);
    EXPECT_NEAR(store->raceFillBar->fillAmount(), before + (0.8f - before) * 0.05f, 1e-6f);
    Frames(300);
    EXPECT_NEAR(store->raceFillBar->fillAmount(), 0.8f, 1e-3f);
    EXPECT_NEAR(store->brakeFillBar->fillAmount(), 0.5f, 1e-3f);
    EXPECT_NEAR(store->handlingFillBar->fillAmount(), 0.2f, 1e-3f);
}

TEST_F(Store, OnABossLevelTheRaceSoundStopsWhileTheStoreIsOpen) {
    gm->isBoss = true;
    gm->trainsound->Play();
    OpenStore();
    Seconds(0.15);
    EXPECT_TRUE(gm->trainsound->isPlaying());
    Seconds(0.1);
    EXPECT_FALSE(gm->trainsound->isPlaying());
    shop->SetActive(false);
    EXPECT_TRUE(gm->trainsound->isPlaying());
    EXPECT_TRUE(Active(gm->Shopbutton));
}

TEST_F(Store, TheBackButtonReloadsTheSceneHalfASecondLater) {
    OpenStore();
    const int clicks = Clicks();
    store->BackButton();
    EXPECT_EQ(Clicks(), clicks + 1);
    Seconds(0.45);
    EXPECT_TRUE(loads.empty());
    Seconds(0.1);
    EXPECT_EQ(loads, std::vector<std::string>{"Untitled"});
}

}  // namespace
}  // namespace garage_test
