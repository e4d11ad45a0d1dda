#pragma once
// Calls on the handles the game's components hold to other objects. An editor field left unset,
// or an object destroyed since, reads null: the call is then passed over, as the scene expects
// of an optional part.

#include <string>
#include <utility>

#include "platform/audio/audio_source.h"
#include "platform/core/game_object.h"
#include "platform/ui/widgets.h"

namespace carsmash {

inline void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

inline void Play(const engine::Ref<engine::AudioSource>& sound) {
    if (sound) sound->Play();
}

inline void SetText(const engine::Ref<engine::ui::Text>& label, std::string text) {
    if (label) label->SetText(std::move(text));
}

}  // namespace carsmash
