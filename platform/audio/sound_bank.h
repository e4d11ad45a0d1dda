#pragma once
// The game's sounds, synthesised by our own code so the repository holds no recorded audio.
// Each sound is made on first use from a recipe and then kept (most take a few milliseconds,
// the music a few tens: load clips at scene load, not mid-level); the same name always gives
// the same samples, because every noise source is seeded.
//
// Sounds:
//   "engine"       loop, 1 s: firing pulses of an idling four-cylinder; play it with a pitch
//                  that follows the car's speed (pitch 2 = twice the revs)
//   "engine_start" starter crank, the engine catching, a short rev settling to idle
//   "crash"        heavy impact: low thump, noise burst, bent metal, falling debris
//   "hit"          short dull thud
//   "wood"         woody knock (damped resonances of a plank)
//   "glass"        glass shattering
//   "gate"         metallic clang of a struck gate
//   "bottles"      a run of glassy clinks
//   "train"        horn chord over a rolling rumble and rail clacks, about 3 s
//   "coin"         bright two-tone blip
//   "cash"         a quick shower of coin blips (coins flying to the counter, a purchase)
//   "click"        UI button click
//   "bonus"        rising arpeggio
//   "win"          short fanfare
//   "fail"         falling "wah-wah"
//   "countdown"    three beeps half a second apart and a higher "go" at 1.5 s
//   "music"        loop, 8 bars at 140 bpm (13.7 s): melody, bass, chord stabs and drums

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::audio {

// Mono PCM in -1..1.
struct Clip {
    int sample_rate = 44100;
    std::vector<float> samples;
    bool loopable = false;  // made to be played looping: its end runs seamlessly into its start

    double Duration() const { return sample_rate > 0 ? static_cast<double>(samples.size()) / sample_rate : 0.0; }
};

class SoundBank {
public:
    static std::span<const std::string_view> Names();  // every sound the bank can make
    static bool Has(std::string_view name);

    // The named sound, made on first use and cached; null for a name the bank does not know.
    // Main thread only.
    std::shared_ptr<const Clip> Get(std::string_view name);

private:
    std::map<std::string, std::shared_ptr<const Clip>, std::less<>> made_;
};

// Makes a sound afresh, bypassing any cache; an empty clip for an unknown name.
Clip MakeSound(std::string_view name);

}  // namespace engine::audio
