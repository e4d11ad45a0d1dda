/*
 * Builds sounds by mixing voices into a mono float buffer. Silence makes the buffer at its full
 * length first, because the Add functions never grow it and drop whatever falls outside. Each of
 * them adds to what is already there, so voices overlap freely and the sum may pass 1 until
 * Normalize scales it. The loop functions need a buffer rendered longer than the loop, since they
 * use the part past its end and then cut it off. Noise draws from the caller's Rng, so the order
 * of the AddNoise calls sharing one generator decides the samples.
 */
#include "platform/audio/synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::audio::synth {
namespace {

constexpr double kTau = 6.283185307179586;
// Per-sample factor of an exponential decay with time constant `tau` seconds.
double DecayFactor(double tau) { return tau > 0 ? std::exp(-1.0 / (tau * kRate)) : 0.0; }

void AddAt(Samples& out, long index, double value) {
    if (index >= 0 && index < static_cast<long>(out.size())) out[index] += static_cast<float>(value);
}

// One entry more than the table size, so that Sin can interpolate from entry 4095 towards entry
// 4096 without wrapping the index.
const float* MakeSineTable() {
    static std::array<float, kSineTableSize + 1> table;
    for (int i = 0; i <= kSineTableSize; ++i) table[i] = static_cast<float>(std::sin(kTau * i / kSineTableSize));
    return table.data();
}

}  // namespace

// Filled during this file's static initialisation; until then the pointer is null, so Sin must not
// be called from another file's static initialisers.
const float* const kSineTable = MakeSineTable();

Samples Silence(double seconds) { return Samples(static_cast<std::size_t>(Frames(seconds)), 0.0f); }

// The state steps by an odd constant, so it passes through all 2^64 values before repeating and
// any seed will do, zero included. The shifts and multiplications then scatter neighbouring
// states.
std::uint64_t Rng::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53, so the largest
// result is just under 1.
double Rng::Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

// The coefficient is 1 - e^(-2 pi fc / rate): about 0.13 at 1000 Hz. The cutoff is held to 19845
// Hz, where it is about 0.94. The filter's memory is left alone, so the cutoff can change in
// mid-signal.
void OnePole::SetCutoff(double cutoff_hz) {
    a_ = static_cast<float>(1.0 - std::exp(-kTau * std::min(cutoff_hz, kRate * 0.45) / kRate));
}

void AddModes(Samples& out, int start, std::span<const Mode> modes) {
    const int attack = Frames(0.001);
    for (const Mode& m : modes) {
        // Skipping a t60 of zero or less also protects the division below.
        if (m.freq >= kRate * 0.45 || m.t60 <= 0) continue;
        // A rotating phasor shrinking by r each sample: r^n sin(wn) with no trig in the loop.
        const double r = std::pow(10.0, -3.0 / (m.t60 * kRate));
        // After t60 seconds the factor r has been applied t60 * kRate times, which gives 10^-3, or
        // 60 dB down. With a t60 of 0.3 s that is 13230 samples, and the loop runs on to 17640.
        const double w = kTau * m.freq / kRate;
        const double c = r * std::cos(w), s = r * std::sin(w);
        // The output is the imaginary part, so each mode begins at a zero crossing whatever its
        // amplitude.
        double re = m.amp, im = 0.0;
        const long frames = static_cast<long>(m.t60 * kRate * 4.0 / 3.0);  // down 80 dB
        const long end = std::min<long>(start + frames, static_cast<long>(out.size()));
        for (long i = std::max(0, start); i < end; ++i) {
            const long n = i - start;
            const double ramp = n < attack ? static_cast<double>(n) / attack : 1.0;
            out[i] += static_cast<float>(im * ramp);
            const double nre = re * c - im * s;
            im = re * s + im * c;
            re = nre;
        }
    }
}

void AddNoise(Samples& out, int start, const NoiseBurst& burst, Rng& rng) {
    // A corner of 0 still needs a valid cutoff to construct the filter, but the loop then never
    // runs the signal through it.
    OnePole high_pass(burst.low_hz > 0 ? burst.low_hz : 1.0);
    OnePole low_pass(burst.high_hz > 0 ? burst.high_hz : kRate);
    const int frames = Frames(burst.length);
    const int attack = std::max(1, Frames(burst.attack));
    const int fade = std::min(frames, Frames(0.003));
    const double k = DecayFactor(burst.tau);
    double env = burst.amp;
    for (int n = 0; n < frames; ++n) {
        // Drawn for every frame of the burst, even those AddAt drops, so the generator ends in the
        // same state however long the buffer is.
        float x = rng.Bipolar();
        if (burst.low_hz > 0) x = high_pass.High(x);
        if (burst.high_hz > 0) x = low_pass.Low(x);
        double g = env;
        if (n < attack) g *= static_cast<double>(n) / attack;
        if (n >= frames - fade) g *= static_cast<double>(frames - n) / fade;
        AddAt(out, start + n, x * g);
        // The decay waits for the attack to finish, so the burst reaches its full amp at sample
        // `attack`.
        if (n >= attack) env *= k;
    }
}

void AddThump(Samples& out, int start, const Thump& thump) {
    const int frames = Frames(thump.length);
    const int attack = Frames(0.001);
    const int fade = std::min(frames, Frames(0.005));
    const int glide = Frames(thump.glide);
    const double k = DecayFactor(thump.tau);
    // An equal ratio per sample makes the glide even in pitch: 160 Hz to 40 Hz over 0.05 s
    // multiplies by about 0.99937 for 2205 samples and passes 80 Hz halfway. Both frequencies must
    // be above zero when there is a glide.
    const double bend = glide > 0 ? std::pow(thump.to_hz / thump.from_hz, 1.0 / glide) : 1.0;
    double env = thump.amp, phase = 0.0, f = glide > 0 ? thump.from_hz : thump.to_hz;
    for (int n = 0; n < frames; ++n) {
        double g = env;
        if (n < attack) g *= static_cast<double>(n) / attack;
        if (n >= frames - fade) g *= static_cast<double>(frames - n) / fade;
        AddAt(out, start + n, Sin(phase) * g);
        // Phase is summed in cycles rather than computed as f * n, which would jump as f changes.
        phase += f / kRate;
        if (n < glide) f *= bend;
        env *= k;
    }
}

void AddNote(Samples& out, const Note& note) {
    const long first = Frames(note.start);
    const int held = Frames(note.length);
    const int total = held + Frames(note.release);
    // Cuts the note at the end of the buffer; a note starting beyond it gives a negative count and
    // is dropped below.
    const int frames = static_cast<int>(std::min<long>(total, static_cast<long>(out.size()) - first));
    if (first < 0 || frames <= 0) return;

    std::vector<double> env(static_cast<std::size_t>(frames));
    const int attack = std::max(1, Frames(note.attack));
    const double k = DecayFactor(note.decay);
    double decay = 1.0, level = 0.0, release_from = 0.0;
    for (int n = 0; n < frames; ++n) {
        if (n >= held) {
            // The release falls from the level actually reached, so a note shorter than its attack
            // does not jump. Held for 176 frames with an attack of 441, it releases from 175/441,
            // about 0.4.
            if (n == held) release_from = level;
            level = release_from * (1.0 - static_cast<double>(n - held) / (total - held));
        } else if (n < attack) {
            level = static_cast<double>(n) / attack;
        } else {
            level = note.sustain + (1.0 - note.sustain) * decay;
            decay *= k;
        }
        env[n] = level * note.amp;
    }

    float* dst = out.data() + first;
    // The highest pitch the vibrato reaches. Testing partials against it leaves one out for the
    // whole note instead of letting it come and go with the wobble.
    const double top = note.freq * (1.0 + note.vibrato_depth);
    if (note.vibrato_depth > 0) {
        // Whole-number partials come from powers of the fundamental's phasor: one table
        // look-up pair per sample instead of one per partial.
        const bool whole = std::all_of(note.partials.begin(), note.partials.end(), [](const Partial& p) {
            // kBell fails this because of its 4.2 and takes the path with one look-up per partial.
            return p.ratio == std::floor(p.ratio) && p.ratio >= 1 && p.ratio <= 16;
        });
        double phase = 0.0;
        for (int n = 0; n < frames; ++n) {
            double v = 0.0;
            if (whole) {
                const double zr = Sin(phase + 0.25), zi = Sin(phase);
                double pr = zr, pi = zi;
                int power = 1;
                for (const Partial& p : note.partials) {
                    if (p.ratio * top >= kRate * 0.45) continue;
                    // Multiplies up from the last power reached, so the partials must be listed in
                    // ascending ratio. For 1, 3, 5, 7 it takes two multiplications between
                    // neighbours.
                    for (; power < static_cast<int>(p.ratio); ++power) {
                        const double npr = pr * zr - pi * zi;
                        pi = pr * zi + pi * zr;
                        pr = npr;
                    }
                    v += p.amp * pi;
                }
            } else {
                for (const Partial& p : note.partials) {
                    if (p.ratio * top < kRate * 0.45) v += p.amp * Sin(p.ratio * phase);
                }
            }
            dst[n] += static_cast<float>(v * env[n]);
            // Left unwrapped on purpose: a fractional ratio such as 4.2 times the phase would jump
            // if whole cycles were removed here.
            phase += note.freq * (1.0 + note.vibrato_depth * Sin(note.vibrato_hz * n / kRate)) / kRate;
        }
        return;
    }
    // Steady pitch: each partial is a rotating phasor, no table look-ups; the partials are
    // stepped side by side so their multiply chains overlap.
    constexpr int kMaxPartials = 16;
    double c[kMaxPartials], s[kMaxPartials], re[kMaxPartials], im[kMaxPartials];
    int count = 0;
    for (const Partial& p : note.partials) {
        // Partials past the sixteenth audible one are dropped, which keeps the fixed arrays in
        // bounds.
        if (p.ratio * top >= kRate * 0.45 || count == kMaxPartials) continue;
        const double w = kTau * p.ratio * note.freq / kRate;
        c[count] = std::cos(w);
        s[count] = std::sin(w);
        re[count] = p.amp;
        im[count] = 0.0;
        ++count;
    }
    for (int n = 0; n < frames; ++n) {
        double v = 0.0;
        for (int j = 0; j < count; ++j) {
            v += im[j];
            const double nre = re[j] * c[j] - im[j] * s[j];
            im[j] = re[j] * s[j] + im[j] * c[j];
            re[j] = nre;
        }
        dst[n] += static_cast<float>(v * env[n]);
    }
}

// Twelve semitones double the frequency, so note 60 gives about 261.6 Hz; fractional notes work
// too.
double MidiHz(double midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69.0) / 12.0); }

void FoldTail(Samples& out, int loop_frames) {
    for (std::size_t i = static_cast<std::size_t>(loop_frames); i < out.size(); ++i) {
        // The remainder lets a tail longer than the loop wrap more than once: with a loop of 100
        // and 250 samples, 200 to 249 land on 0 to 49. loop_frames must be above zero.
        out[i % static_cast<std::size_t>(loop_frames)] += out[i];
    }
    out.resize(static_cast<std::size_t>(loop_frames));
}

void CrossfadeLoop(Samples& out, int loop_frames) {
    const int overlap = std::min(static_cast<int>(out.size()) - loop_frames, loop_frames);
    for (int i = 0; i < overlap; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(overlap);
        // At i = 0 the weight is 0, so the first sample becomes the one that followed the loop's
        // last sample, and the seam continues the waveform. With nothing past the loop end the
        // overlap is not positive and no blending happens.
        out[i] = out[i] * w + out[loop_frames + i] * (1.0f - w);
    }
    out.resize(static_cast<std::size_t>(loop_frames));
}

void FadeIn(Samples& out, double seconds) {
    const int n = std::min(Frames(seconds), static_cast<int>(out.size()));
    for (int i = 0; i < n; ++i) out[i] *= static_cast<float>(i) / static_cast<float>(n);
}

void FadeOut(Samples& out, double seconds) {
    const int size = static_cast<int>(out.size());
    const int n = std::min(Frames(seconds), size);
    // Counts back from the end, so the very last sample becomes exactly 0.
    for (int i = 0; i < n; ++i) out[size - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

void Normalize(Samples& out, float peak) {
    float top = 0.0f;
    for (float v : out) top = std::max(top, std::fabs(v));
    // A silent buffer stays as it is; scaling it would divide by zero.
    if (top <= 0.0f) return;
    const float scale = peak / top;
    for (float& v : out) v *= scale;
}

}  // namespace engine::audio::synth
