/*
 * Flies a reward's coins to a counter and pays the reward out in shares as they land. Enabling the
 * object arms the coins and starts the sound; tween callbacks then carry control from ArmCoins
 * through MoveToTarget and AnimateCash to Land. Each stage has its own cursor (index, index1,
 * index2), so a callback takes the next coin in line and is not told which one. The object
 * switches itself off once both the landings and the sound allow it.
 */
#include "game/flow/cash_collection.h"

#include "game/flow/game_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/time.h"
#include "platform/tween/transform_tweens.h"

namespace carsmash {

void CashCollection::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("TargetPosition", TargetPosition);
}

void CashCollection::Methods(engine::MethodTable& t) {
    t.Add("NextCashFloat", &CashCollection::NextCashFloat);
    t.Add("MoveToTarget", &CashCollection::MoveToTarget);
    // The registered string need not match the C++ name: AnimateCashs reaches AnimateCash.
    t.Add("AnimateCashs", &CashCollection::AnimateCash);
    t.Add("Deactive", &CashCollection::Deactive);
}

// Integer division, with the rest going to the last coin: 103 over 10 coins gives 10 for k 0 to 8
// and 103 - 90 = 13 for k 9. A total of 7 over 10 gives 0 until the last coin, which brings all 7.
int CashCollection::ShareOf(int total, int coins, int k) {
    if (coins <= 0) return 0;
    const int share = total / coins;
    return k == coins - 1 ? total - share * (coins - 1) : share;
}

engine::GameObject* CashCollection::Coin(int i) const {
    if (i < 0 || i >= coinCount()) return nullptr;
    return &transform().GetChild(i)->gameObject();
}

void CashCollection::OnEnable() {
    index = index1 = index2 = 0;
    soundDone_ = false;
    ArmCoins();
    StartCoroutine(CashSound());
    const int n = coinCount();
    pricepercash = n > 0 ? totalCash / static_cast<float>(n) : 0.0f;
}

// Arms the coins again without restarting the sound; soundDone_ keeps its value.
void CashCollection::NextCashFloat() {
    index = index1 = index2 = 0;
    const int n = coinCount();
    pricepercash = n > 0 ? totalCash / static_cast<float>(n) : 0.0f;
    ArmCoins();
}

// Each coin is held where it rests (a move onto its own position) and then sent; the holds are
// staggered by coin.
void CashCollection::ArmCoins() {
    const int n = coinCount();
    for (int i = 0; i < n; ++i) {
        // Both callers reset index to 0 first; beyond the last child Coin returns null, which is
        // dereferenced below.
        engine::GameObject* coin = Coin(index);
        mySequence = engine::tween::NewSequence();
        temppos = coin->transform().position();
        coin->SetActive(true);
        mySequence.Append(engine::tween::Move(coin->transform(), temppos, kHold).SetEase(engine::Ease::InSine))
            .AppendCallback([self = engine::Ref<CashCollection>(this)] {
                if (self) self->MoveToTarget();
            })
            .SetDelay(static_cast<float>(i) * kStagger);
        ++index;
    }
}

// The delay here comes on top of the one in ArmCoins, so coin 3 waits three staggers before its
// hold and three more before its flight.
void CashCollection::MoveToTarget() {
    if (index1 >= coinCount() || !TargetPosition) return;
    engine::GameObject* coin = Coin(index1);
    mySequence = engine::tween::NewSequence();
    mySequence
        .Append(engine::tween::Move(coin->transform(), TargetPosition->position(), kFlight)
                    .SetEase(engine::Ease::InSine))
        .AppendCallback([self = engine::Ref<CashCollection>(this)] {
            if (self) self->AnimateCash();
        })
        .Append(engine::tween::Scale(coin->transform(), glm::vec3(1.0f), kFlight).SetEase(engine::Ease::InSine))
        .SetDelay(static_cast<float>(index1) * kStagger);
    ++index1;
}

void CashCollection::AnimateCash() {
    engine::Transform* counter = TargetPosition ? TargetPosition->parent() : nullptr;
    if (!counter) {
        Land();
        return;
    }
    // The counter jumps to 1.1 and shrinks back; the coin is paid only when that pulse completes.
    counter->SetLocalScale(glm::vec3(1.1f));
    engine::tween::Scale(*counter, glm::vec3(1.0f), kPulse).OnComplete([self = engine::Ref<CashCollection>(this)] {
        if (self) self->Land();
    });
}

void CashCollection::Land() {
    const int n = coinCount();
    if (index2 >= n) return;
    const int landing = index2;
    if (engine::GameObject* coin = Coin(landing)) {
        coin->SetActive(false);
        // ArmCoins holds a coin wherever it finds it, so the resting place must be restored before
        // the next round.
        if (auto* rest = coin->GetComponent<SaveCoinStartingPos>()) coin->transform().SetLocalPosition(rest->startingPos);
    }
    ++index2;
    if (index2 >= n - 1) SwitchOffWhenDone();
    // The shares add up to the reward exactly: whole shares, the remainder with the last coin.
    if (GameManager* gm = GameManager::instance.Get())
        gm->TotalCoins(ShareOf(static_cast<int>(totalCash), n, landing));
}

void CashCollection::Deactive() {
    gameObject().SetActive(false);
    if (auto* sound = GetComponent<engine::AudioSource>()) sound->Pause();
}

// The flight of ten coins is over before the sound is due, so the controller waits for the sound
// to play out before it switches itself off (switching off would end this routine unheard).
engine::Routine CashCollection::CashSound() {
    co_await engine::WaitForSeconds(kSoundDelay);
    engine::AudioSource* sound = GetComponent<engine::AudioSource>();
    if (sound && !sound->isPlaying()) sound->Play();
    // Stops listening after kSoundHeard seconds even if the sound is still playing.
    for (float heard = 0.0f; sound && sound->isPlaying() && heard < kSoundHeard; heard += engine::Time().deltaTime)
        co_await engine::NextFrame();
    soundDone_ = true;
    SwitchOffWhenDone();
}

// Called from both Land and CashSound, since either may finish last.
void CashCollection::SwitchOffWhenDone() {
    if (soundDone_ && index2 >= coinCount() - 1) Deactive();
}

}  // namespace carsmash
