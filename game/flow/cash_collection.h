#pragma once
// The coin flight of the win screen: the coin icons under this object fly one after another to
// the coin counter, the counter pulses at every landing and each landing pays a share of the
// reward, so the balance and its label count up while the coins arrive. `SaveCoinStartingPos`
// on each coin remembers where it rests.
//
// The level flow sets `totalCash`, switches the object on and calls `NextCashFloat`. Switching
// on arms every coin (a short hold, then the send) and starts the cash sound; `NextCashFloat`
// arms them all again, so each coin's two holds end together and the coins leave two at a time.
// The controller switches itself off after the second-to-last landing, once its cash sound
// (due 2 s after the start) has played; the flights already under way go on, so the last coin
// still lands and pays.

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/routine.h"
#include "platform/tween/tween.h"

namespace carsmash {

class CashCollection : public engine::Component {
    ENGINE_COMPONENT_AS(CashCollection, engine::Component, "CashCollectionControll")
public:
    static constexpr float kHold = 0.35f;     // seconds a coin is held before it is sent
    static constexpr float kStagger = 0.025f; // per coin, before its hold and before its flight
    static constexpr float kFlight = 1.0f;    // seconds to the counter
    static constexpr float kPulse = 0.02f;    // seconds the counter takes to shrink back
    static constexpr float kSoundDelay = 2.0f;
    static constexpr float kSoundHeard = 1.5f; // the longest the controller stays on for its sound

    int index = 0;             // next coin to arm
    int index1 = 0;            // next coin to send to the counter
    int index2 = 0;            // next coin to land
    float pricepercash = 0.0f; // share paid per landing: totalCash / coins
    float totalCash = 0.0f;    // reward to pay; set before the object is switched on
    engine::Ref<engine::Transform> TargetPosition;  // the counter icon; its parent pulses
    engine::Sequence mySequence;                    // the sequence built last
    glm::vec3 temppos{0.0f};

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    void OnEnable() override;  // counters reset, coins armed, sound routine, share computed
    void NextCashFloat();      // counters reset, share computed, coins armed again
    void MoveToTarget();       // sends the next unsent coin
    void AnimateCash();       // the counter pulses; then the next coin lands and pays
    void Deactive();           // switched off, sound paused; nothing calls it

    int coinCount() const { return transform().childCount(); }
    // What landing k (0-based) of `coins` pays out of `total`: equal whole shares, the remainder
    // with the last, so the landings add up to the total exactly.
    static int ShareOf(int total, int coins, int k);

private:
    void ArmCoins();
    void Land();
    engine::Routine CashSound();
    void SwitchOffWhenDone();  // after the second-to-last landing, once the sound has played
    engine::GameObject* Coin(int i) const;

    bool soundDone_ = false;
};

class SaveCoinStartingPos : public engine::Component {
    ENGINE_COMPONENT(SaveCoinStartingPos, engine::Component)
public:
    glm::vec3 startingPos{0.0f};  // local position recorded each time the coin is switched on

    void OnEnable() override { startingPos = transform().localPosition(); }
};

}  // namespace carsmash
