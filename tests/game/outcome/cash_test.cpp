// The coin flight of the win screen.

#include <numeric>

#include "tests/game/outcome/game_world.h"

namespace game_test {
namespace {

TEST(CashShares, TheLandingsAddUpToTheRewardExactly) {
    struct Case {
        int total, coins, share, last;
    } cases[] = {
        {1000, 10, 100, 100},
        {740, 15, 49, 54},  // equal truncated shares alone would pay 735
        {5, 10, 0, 5},
        {0, 4, 0, 0},
        {999, 1, 999, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        int sum = 0;
        for (int k = 0; k < c.coins; ++k) {
            const int share = carsmash::CashCollection::ShareOf(c.total, c.coins, k);
            EXPECT_EQ(share, k == c.coins - 1 ? c.last : c.share);
            sum += share;
        }
        EXPECT_EQ(sum, c.total);
    }
}

struct CashFlight : GameWorld {
    std::vector<int> balances;  // the balance after every change, in order

    void Start(int coins, int total) {
        BuildCoins(coins);
        prefs().SetInt("Coins", 0);
        cash->totalCash = static_cast<float>(total);
        cash->gameObject().SetActive(true);
        cash->NextCashFloat();
    }
    void Watch(double seconds) {
        const int frames = static_cast<int>(seconds * 60.0);
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            const int coins = prefs().GetInt("Coins", 0);
            if (balances.empty() ? coins != 0 : coins != balances.back()) balances.push_back(coins);
        }
    }
};

TEST_F(CashFlight, TenCoinsOfAThousandPayAHundredAtEachLanding) {
    Start(10, 1000);
    Watch(4.0);
    ASSERT_EQ(balances.size(), 10u);
    for (std::size_t i = 0; i < balances.size(); ++i) EXPECT_EQ(balances[i], 100 * static_cast<int>(i + 1));
    EXPECT_EQ(TextOf(gm->CoinsTxt), "1000");
}

TEST_F(CashFlight, FifteenCoinsPayTheWholeRewardWithTheRemainderLast) {
    Start(15, 740);
    Watch(4.0);
    ASSERT_EQ(balances.size(), 15u);
    EXPECT_EQ(balances[13], 49 * 14);
    EXPECT_EQ(balances.back(), 740);
}

// Each coin is armed twice (switching on and the start), so the coins leave two at a time, each
// then waiting its own stagger before it flies. Ten coins have all landed before the cash sound
// is due at 2 s: the controller stays on until that sound has played, then switches itself off.
TEST_F(CashFlight, CoinsLeaveTwoAtATimeAndTheCashSoundPlaysBeforeTheControllerGoesOff) {
    Start(10, 1000);
    engine::AudioSource* sound = cash->GetComponent<engine::AudioSource>();
    EXPECT_EQ(cash->index, 10);
    Frames(20);  // 0.333 s
    EXPECT_EQ(cash->index1, 0);
    Frames(2);   // 0.367 s: both holds of coin 0 are over
    EXPECT_EQ(cash->index1, 2);
    Frames(1);   // 0.383 s: and those of coin 1
    EXPECT_EQ(cash->index1, 4);
    Frames(60);
    EXPECT_EQ(cash->index1, 10);

    engine::GameObject* flight = &cash->gameObject();
    Seconds(1.95 - 83.0 / 60.0);
    EXPECT_EQ(cash->index2, 10);  // every coin has landed and paid
    EXPECT_EQ(prefs().GetInt("Coins", 0), 1000);
    EXPECT_TRUE(flight->activeSelf());
    EXPECT_FALSE(sound->isPlaying());
    Seconds(0.1);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(sound->playCount(), 1);
    EXPECT_TRUE(flight->activeSelf());
    Seconds(1.3);
    EXPECT_TRUE(sound->isPlaying());
    Seconds(0.3);  // heard for its length
    EXPECT_FALSE(flight->activeSelf());
    EXPECT_FALSE(sound->isPlaying());
    // Every coin is back where it rested, switched off.
    for (int i = 0; i < 10; ++i) {
        engine::GameObject& coin = flight->transform().GetChild(i)->gameObject();
        EXPECT_FALSE(coin.activeSelf());
        EXPECT_EQ(coin.transform().localPosition(), glm::vec3(40.0f * static_cast<float>(i), 0, 0));
    }
}

TEST_F(CashFlight, TheCashSoundStartsTwoSecondsInAndPausesWhenTheFlightEnds) {
    Start(40, 1000);  // forty coins: the last ones land well after the sound has started
    engine::AudioSource* sound = cash->GetComponent<engine::AudioSource>();
    Seconds(1.95);
    EXPECT_FALSE(sound->isPlaying());
    Seconds(0.1);
    EXPECT_TRUE(sound->isPlaying());
    Seconds(3.0);
    EXPECT_FALSE(cash->gameObject().activeSelf());
    EXPECT_FALSE(sound->isPlaying());
}

TEST_F(CashFlight, NoCoinsFlyNothingAndPayNothing) {
    Start(0, 500);
    Watch(3.0);
    EXPECT_TRUE(balances.empty());
}

}  // namespace
}  // namespace game_test
