#pragma once
// The building blocks the sound bank makes its sounds from: a seeded noise source, a sine table,
// one-pole filters, damped resonant modes, notes with partials, and the finishing steps (loop
// seams, fades, normalising). Everything works on mono float buffers at the bank's rate and is
// deterministic: the same calls give the same samples on every machine we build for.

#include <cstdint>
#include <span>
#include <vector>

namespace engine::audio::synth {

inline constexpr int kRate = 44100;  // samples per second of every bank sound

using Samples = std::vector<float>;

inline int Frames(double seconds) { return static_cast<int>(seconds * kRate + 0.5); }
Samples Silence(double seconds);

// A small, fast generator (SplitMix64) whose sequence is fixed by its seed; the standard
// library's distributions are not the same across implementations, so we do our own.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    double Unit();                          // [0, 1)
    double Range(double lo, double hi);     // [lo, hi)
    float Bipolar() { return static_cast<float>(Unit() * 2.0 - 1.0); }  // white noise sample
private:
    std::uint64_t state_;
};

// sin(2 pi cycles) from a table with linear interpolation; cycles may be any value.
inline constexpr int kSineTableSize = 4096;
extern const float* const kSineTable;  // kSineTableSize + 1 entries
inline double Sin(double cycles) {
    double frac = cycles - static_cast<double>(static_cast<long long>(cycles));
    if (frac < 0.0) frac += 1.0;
    const double pos = frac * kSineTableSize;
    const int i = static_cast<int>(pos) & (kSineTableSize - 1);
    return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * (pos - static_cast<double>(static_cast<int>(pos)));
}

// One-pole low-pass; High() gives the complementary high-pass of the same input.
class OnePole {
public:
    explicit OnePole(double cutoff_hz) { SetCutoff(cutoff_hz); }
    void SetCutoff(double cutoff_hz);
    float Low(float x) { y_ += a_ * (x - y_); return y_; }
    float High(float x) { return x - Low(x); }
private:
    float a_ = 1.0f;
    float y_ = 0.0f;
};

// A struck resonance: frequency, starting amplitude and the time it takes to die away by 60 dB.
struct Mode {
    double freq;
    double amp;
    double t60;
};

// Adds decaying sines starting at `start` (a sample index) with a 1 ms attack so the strike
// does not click. Modes above the Nyquist limit are skipped.
void AddModes(Samples& out, int start, std::span<const Mode> modes);

// A short burst of filtered noise: attack, then exponential decay with time constant `tau`.
struct NoiseBurst {
    double length;        // seconds
    double amp;
    double tau;           // decay time constant, seconds
    double low_hz = 0;    // high-pass corner (0: none)
    double high_hz = 0;   // low-pass corner (0: none)
    double attack = 0.001;
};
void AddNoise(Samples& out, int start, const NoiseBurst& burst, Rng& rng);

// A sine whose frequency glides exponentially from `from_hz` to `to_hz` over `glide` seconds,
// with an exponential amplitude decay: the body of a thump or a kick drum.
struct Thump {
    double from_hz;
    double to_hz;
    double glide;
    double amp;
    double tau;
    double length;
};
void AddThump(Samples& out, int start, const Thump& thump);

// A partial of a tone: a multiple of the fundamental and its relative amplitude.
struct Partial {
    double ratio;
    double amp;
};
inline constexpr Partial kSine[] = {{1, 1.0}};
inline constexpr Partial kSquareish[] = {{1, 1.0}, {3, 0.33}, {5, 0.2}, {7, 0.14}};
inline constexpr Partial kSawish[] = {{1, 1.0}, {2, 0.5}, {3, 0.33}, {4, 0.25}, {5, 0.2}, {6, 0.16}};
inline constexpr Partial kBell[] = {{1, 1.0}, {2, 0.3}, {3, 0.12}, {4.2, 0.06}};

// A note: partials of a fundamental under an envelope with attack, decay to sustain and
// release after `length`; optional vibrato. Percussive notes use sustain 0.
struct Note {
    double start;         // seconds
    double length;        // seconds held before the release
    double freq;
    double amp;
    std::span<const Partial> partials = kSine;
    double attack = 0.005;
    double decay = 0.08;
    double sustain = 0.7;  // fraction of amp held after the decay
    double release = 0.06;
    double vibrato_hz = 0;
    double vibrato_depth = 0;  // fraction of the frequency
};
void AddNote(Samples& out, const Note& note);

double MidiHz(double midi_note);  // 69 = A4 = 440 Hz

// Finishing steps.
void FoldTail(Samples& out, int loop_frames);      // adds what rings past the loop end onto its start
void CrossfadeLoop(Samples& out, int loop_frames); // blends the part past the loop end over its start
void FadeIn(Samples& out, double seconds);
void FadeOut(Samples& out, double seconds);
void Normalize(Samples& out, float peak);          // scales so the largest magnitude is `peak`

}  // namespace engine::audio::synth
