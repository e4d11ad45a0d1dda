#pragma once
// The touch controls of a car: the shared pedal record, the on-screen pedals that fill it, and
// the brake button.
//
// TouchInput::Shared() is the one record every vehicle that is not under external control reads
// in its physics step. While pedals are on screen they publish it once per frame, in their
// Update: the first pedal to update in a frame clears the record, then each adds its own value,
// so a value written by game code (the stop handbrake) lasts until the next frame's pedals.
// With no pedals (a bot, a test) the record keeps whatever code writes into it.
//
// A pressed BrakeButton holds the car: its input acts on every such vehicle as the handbrake
// does, so it never selects reverse the way a held brake pedal does at a standstill.

#include <cstdint>

#include "platform/core/component.h"
#include "platform/ui/widgets.h"

namespace engine {

struct TouchInput {
    float throttle = 0.0f;   // 0..1
    float brake = 0.0f;      // 0..1; held at a standstill it drives backwards
    float handbrake = 0.0f;  // 0..1

    static TouchInput& Shared();  // the record of the touch controls
    void Clear() { throttle = brake = handbrake = 0.0f; }
};

class BrakeButton : public Component {
    ENGINE_COMPONENT(BrakeButton, Component)
public:
    float input = 0.0f;    // 0..1
    bool pressed = false;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void Press(float value = 1.0f) { input = value; pressed = true; }
    void Release() { input = 0.0f; pressed = false; }
    // The largest input of the enabled brake buttons that are pressed, 0 when none is.
    static float Held();
};

enum class Pedal { Throttle, Brake, Handbrake };

// An on-screen pedal: held while a pointer presses it, it feeds its value into the shared record.
class PedalControl : public ui::PointerHandler {
    ENGINE_COMPONENT(PedalControl, ui::PointerHandler)
public:
    Pedal pedal = Pedal::Throttle;
    float riseTime = 0.0f;  // seconds from 0 to 1 while held (0: at once), the same back down

    void Fields(FieldVisitor& v) override;
    static void Methods(MethodTable& t);  // "Press", "Release" for bindings and scenarios
    void OnDisable() override;
    void Update() override;

    void OnPointerDown(const ui::PointerEvent&) override { Press(); }
    void OnPointerUp(const ui::PointerEvent&) override { Release(); }
    void Press() { held_ = true; }
    void Release() { held_ = false; }
    bool held() const override { return held_; }
    float value() const { return value_; }

private:
    bool held_ = false;
    float value_ = 0.0f;
};

}  // namespace engine
