/*
 * Synthesises the bank's sounds from code. A recipe mixes notes, thumps, noise bursts and ringing
 * modes into a silent buffer, and a shared last step fades it, scales it to a peak and wraps it as
 * a clip. One table ties names to recipes; the bank runs a recipe on the first request and keeps
 * the result, while the free function at the end runs it afresh. Recipes that use randomness seed
 * their own generator with a constant, so the order of the draws is part of the sound: one extra
 * draw changes those after it.
 */
#include "platform/audio/sound_bank.h"

#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {
namespace {

using namespace synth;

// Each sound is normalised to its own peak. The impacts sit lower than the interface sounds:
// several of them land at once, over the music and the engine, and the sum should seldom need
// the mixer's limiter.
Clip Finish(Samples samples, float peak, bool loopable = false) {
    // A loop must skip this fade, or the level would dip at every pass through the seam.
    if (!loopable) FadeOut(samples, 0.005);  // whatever still rings ends without a click
    // Scaling comes last so the peak is measured on the samples that remain after the fade. Levels
    // inside a recipe are therefore only relative to each other; doubling all of them changes
    // nothing.
    Normalize(samples, peak);
    return Clip{kRate, std::move(samples), loopable};
}

// ---- engine ------------------------------------------------------------------------------

// Firing rate at pitch 1: a four-stroke four-cylinder fires twice per turn, so 40 Hz is
// 1200 rpm, a brisk idle. Whole-hertz rates repeat exactly in a 1 s loop.
constexpr double kFiringHz = 40.0;

// Engine orders (multiples of the firing rate) and their levels: the firing harmonics with a
// bump around 160 Hz (the exhaust's resonance), plus half orders from uneven cylinders.
// Each order starts at its own phase so the sum is not one sharp spike per firing.
struct Order {
    double order;
    double amp;
    double offset;  // cycles
};
// The running engine and the starting engine both call this. The fixed seed gives them the same
// phases, so the start settles into the same timbre as the loop.
std::vector<Order> EngineOrders() {
    Rng rng(0xE0);
    // Braced lists are evaluated left to right, so the three draws always land on the same orders.
    std::vector<Order> orders = {{0.5, 0.35, rng.Unit()}, {1.5, 0.18, rng.Unit()}, {2.5, 0.08, rng.Unit()}};
    for (int k = 1; k <= 24; ++k) {
        const double hz = k * kFiringHz;
        // The bump is centred on k = 4: 160 Hz gets a factor of 1.8, while 40 Hz gets about 1.14.
        // The highest order, 24, lies at 960 Hz, where the bump has faded out.
        const double bump = 1.0 + 0.8 * std::exp(-std::pow((hz - 160.0) / 90.0, 2.0));
        orders.push_back({static_cast<double>(k), bump / std::pow(k, 0.9), rng.Unit()});
    }
    return orders;
}

// Firing pulse in 0..1, peaking once per firing; `phase` counts firings.
double FiringPulse(double phase) {
    // The quarter cycle turns the sine into a cosine, so the peak falls on whole values of phase.
    // Cubing narrows it: a quarter of a firing away the result is 0.125 instead of 0.5, and
    // halfway between firings it is 0.
    const double c = 0.5 + 0.5 * Sin(phase + 0.25);
    return c * c * c;
}

// At 40 Hz even the half orders complete whole cycles in the 1 s loop (order 0.5 makes 20, order
// 2.5 makes 100), so the tones meet at the seam by themselves. The noise does not, which is what
// the crossfade is for.
Clip Engine() {
    Rng rng(0xE1);
    const auto orders = EngineOrders();
    const int loop = Frames(1.0);
    // The 0.05 s past the loop point is material for the crossfade.
    Samples out = Silence(1.05);
    OnePole body_a(900), body_b(900);
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Phase comes from the sample index rather than a running sum, so no rounding error builds
        // up towards the loop point.
        const double phase = kFiringHz * static_cast<double>(n) / kRate;  // firings so far
        double v = 0.0;
        for (const Order& o : orders) v += o.amp * Sin(o.order * phase + o.offset);
        const float noise = body_b.Low(body_a.Low(rng.Bipolar()));
        // The pulse gates the noise, so it puffs once per firing instead of hissing steadily.
        v += 1.6 * noise * FiringPulse(phase);
        out[n] = static_cast<float>(v);
    }
    CrossfadeLoop(out, loop);
    return Finish(std::move(out), 0.7f, true);
}

// Three layers share the buffer: the starter up to just past the catch, the pop at the catch, and
// the engine from there on. They are added with +=, so the overlap mixes.
Clip EngineStart() {
    Rng rng(0xE2);
    constexpr double kCatch = 0.8;  // the moment the engine fires by itself
    Samples out = Silence(1.7);

    // Cranking: the starter's buzz, loudest on each compression stroke, and a chug per stroke.
    constexpr double kStrokeHz = 6.5;
    double starter_phase = 0.0;
    // The starter runs 0.06 s past the catch, so its 0.05 s fade-out (0.81 s to 0.86 s) happens
    // underneath the pop and the rising engine.
    const int crank_end = Frames(kCatch + 0.06);
    for (int n = 0; n < crank_end; ++n) {
        const double t = static_cast<double>(n) / kRate;
        // Taking the absolute value gives two peaks per sine cycle, so the sine runs at half the
        // stroke rate: 3.25 Hz yields 6.5 peaks a second. The load moves between 0.55 and 1.
        const double load = 0.55 + 0.45 * std::fabs(Sin(kStrokeHz * 0.5 * t));
        // The smallest term wins: 20 ms of fade-in, full level, then 50 ms of fade-out ending at
        // crank_end.
        const double fade = std::min({1.0, t / 0.02, (crank_end - n) / (0.05 * kRate)});
        double v = 0.0;
        for (const Partial& p : kSawish) v += p.amp * Sin(p.ratio * starter_phase);
        out[n] += static_cast<float>(0.16 * v * load * fade);
        // The buzz climbs from about 95 Hz to 105 Hz over the cranking, and the load sways it by
        // less than 4 percent. Adding up the phase keeps the wave continuous while its rate
        // changes.
        starter_phase += (95.0 + 12.0 * t) * (0.92 + 0.08 * load) / kRate;
    }
    // Five strokes fit, the last at about 0.65 s; the limit leaves a short gap before the pop.
    for (double t = 0.03; t < kCatch - 0.05; t += 1.0 / kStrokeHz) {
        AddThump(out, Frames(t), {70, 50, 0.05, 0.5, 0.05, 0.14});
        AddNoise(out, Frames(t), {0.09, 0.25, 0.03, 0, 1500}, rng);
    }

    // The catch: one loud pop, then the firing rate flares to a rev and settles to idle.
    AddThump(out, Frames(kCatch), {120, 60, 0.04, 0.7, 0.05, 0.2});
    AddNoise(out, Frames(kCatch), {0.06, 0.5, 0.02, 0, 2500}, rng);
    const auto orders = EngineOrders();
    OnePole body_a(900), body_b(900);
    double phase = 0.0;
    // From here t counts from the catch, not from the start of the clip.
    for (int n = Frames(kCatch); n < static_cast<int>(out.size()); ++n) {
        const double t = static_cast<double>(n) / kRate - kCatch;
        double hz;
        // The rate eases out from 18 Hz to 95 Hz, then falls exponentially towards idle. Halfway
        // up, at 0.15 s, it is already about 76 Hz; by the end of the clip, at 0.9 s, it is about
        // 41 Hz. Both branches give 95 Hz at 0.3 s, so changing one means changing the other.
        if (t < 0.3) {
            const double u = t / 0.3;
            hz = 18.0 + (95.0 - 18.0) * (1.0 - (1.0 - u) * (1.0 - u));
        } else {
            hz = kFiringHz + (95.0 - kFiringHz) * std::exp(-(t - 0.3) / 0.15);
        }
        double v = 0.0;
        for (const Order& o : orders) v += o.amp * Sin(o.order * phase + o.offset);
        v += 1.6 * body_b.Low(body_a.Low(rng.Bipolar())) * FiringPulse(phase);
        out[n] += static_cast<float>(0.45 * v * std::min(1.0, t / 0.05));
        // The rate varies, so phase has to be summed sample by sample; computing it as hz times t
        // would make it jump about and distort the pitch.
        phase += hz / kRate;
    }
    FadeOut(out, 0.15);
    return Finish(std::move(out), 0.6f);
}

// ---- impacts -----------------------------------------------------------------------------

Clip Crash() {
    Rng rng(0xC1);
    Samples out = Silence(1.4);
    AddThump(out, 0, {90, 38, 0.25, 0.6, 0.14, 0.6});
    AddNoise(out, 0, {0.5, 1.0, 0.12, 80, 5000}, rng);
    AddNoise(out, 0, {0.9, 0.4, 0.3, 0, 1200}, rng);
    // The six modes are drawn at random, but from the fixed seed, so each crash rings alike.
    std::vector<Mode> metal;
    for (int i = 0; i < 6; ++i) metal.push_back({rng.Range(350, 2600), rng.Range(0.08, 0.2), rng.Range(0.25, 0.7)});
    AddModes(out, Frames(0.005), metal);
    // Debris: small grains, denser just after the impact.
    for (int i = 0; i < 28; ++i) {
        // An exponent above 1 crowds the grains towards the start: a draw of 0.5 lands at about
        // 0.34 s, not halfway at 0.49 s. The latest is about 0.91 s, so the level below stays
        // above zero.
        const double t = 0.06 + 0.85 * std::pow(rng.Unit(), 1.6);
        const double amp = 0.3 * (1.0 - t);
        AddNoise(out, Frames(t), {0.006, amp, 0.002, 1500, 9000}, rng);
        const Mode ping[] = {{rng.Range(1500, 5000), amp * 0.25, 0.05}};
        AddModes(out, Frames(t), ping);
    }
    return Finish(std::move(out), 0.7f);
}

Clip Hit() {
    Rng rng(0xC2);
    Samples out = Silence(0.3);
    AddThump(out, 0, {120, 55, 0.08, 1.0, 0.06, 0.28});
    AddNoise(out, 0, {0.04, 0.5, 0.012, 0, 2500}, rng);
    const Mode body[] = {{180, 0.25, 0.15}, {310, 0.12, 0.1}};
    AddModes(out, 0, body);
    return Finish(std::move(out), 0.65f);
}

Clip Wood() {
    Rng rng(0xC3);
    Samples out = Silence(0.45);
    // The modes of a plank: low and hollow, the higher ones dying fast.
    const Mode plank[] = {{185, 1.0, 0.2},   {410, 0.7, 0.14},  {760, 0.5, 0.1},
                          {1230, 0.32, 0.07}, {2050, 0.18, 0.045}, {3100, 0.08, 0.03}};
    // No draw goes into the modes; the generator only feeds the short knock that follows.
    AddModes(out, 0, plank);
    AddNoise(out, 0, {0.004, 1.2, 0.0015, 300, 5000}, rng);
    return Finish(std::move(out), 0.65f);
}

Clip Glass() {
    Rng rng(0xC4);
    Samples out = Silence(1.1);
    AddNoise(out, 0, {0.08, 0.7, 0.02, 2500, 0}, rng);
    const Mode pane[] = {{1850, 0.25, 0.35}, {3900, 0.2, 0.3}, {5650, 0.15, 0.25}};
    AddModes(out, 0, pane);
    // Shards tinkling down, most of them early.
    for (int i = 0; i < 45; ++i) {
        // Squaring places half the shards in the first 0.17 s. The last can start near 0.655 s,
        // where the level factor is still about 0.18, so it never turns negative.
        const double t = 0.005 + 0.65 * std::pow(rng.Unit(), 2.0);
        const double f = rng.Range(2200, 7500);
        const double amp = rng.Range(0.08, 0.25) * (1.0 - t / 0.8);
        const double ring = rng.Range(0.06, 0.22);
        // The second mode reaches about 17.3 kHz for the highest shard (7500 x 2.31). Raising the
        // range or the ratio much further would pass half the sample rate and fold back as a wrong
        // pitch.
        const Mode shard[] = {{f, amp, ring}, {f * 2.31, amp * 0.5, ring * 0.6}};
        AddModes(out, Frames(t), shard);
        AddNoise(out, Frames(t), {0.002, amp, 0.0008, 4000, 0}, rng);
    }
    return Finish(std::move(out), 0.6f);
}

Clip Gate() {
    Rng rng(0xC5);
    Samples out = Silence(1.6);
    // A struck metal bar: inharmonic partials, each doubled slightly sharp so it beats.
    constexpr double kBase = 210.0;
    // The first field here is a ratio to kBase, not a frequency; the loop below turns it into
    // hertz.
    constexpr Mode kBar[] = {{1.0, 1.0, 1.4}, {2.76, 0.7, 1.0}, {5.40, 0.5, 0.7}, {8.93, 0.3, 0.45}, {13.34, 0.2, 0.3}};
    std::vector<Mode> modes;
    for (const Mode& m : kBar) {
        modes.push_back({kBase * m.freq, m.amp, m.t60});
        // The beat speeds up with the partial: the 210 Hz pair differs by about 0.9 Hz, the top
        // pair, near 2800 Hz, by about 12.6 Hz.
        modes.push_back({kBase * m.freq * 1.0045, m.amp * 0.6, m.t60});
    }
    AddModes(out, 0, modes);
    AddNoise(out, 0, {0.006, 0.6, 0.002, 1000, 0}, rng);
    AddThump(out, 0, {95, 60, 0.05, 0.5, 0.05, 0.2});
    FadeOut(out, 0.1);
    return Finish(std::move(out), 0.65f);
}

Clip Bottles() {
    Rng rng(0xC6);
    Samples out = Silence(1.0);
    constexpr double kTimes[] = {0.0, 0.075, 0.15, 0.24, 0.33, 0.47, 0.62};
    for (int i = 0; i < 7; ++i) {
        // The first clink falls exactly at 0 so the sound answers at once. The others come up to
        // 20 ms late, less than the smallest gap of 75 ms, so their order holds.
        const int at = Frames(kTimes[i] + (i > 0 ? rng.Range(0, 0.02) : 0.0));
        const double f = rng.Range(1900, 3300);
        const double amp = 1.0 - 0.1 * i;
        const Mode clink[] = {{f, amp, rng.Range(0.12, 0.25)}, {f * 2.08, amp * 0.45, 0.1}, {f * 3.87, amp * 0.2, 0.06}};
        AddModes(out, at, clink);
        AddNoise(out, at, {0.0015, amp * 0.6, 0.0006, 3000, 0}, rng);
        // Only the first three clinks, the loudest, get a low hollow tone.
        if (i < 3) {
            const Mode hollow[] = {{rng.Range(650, 900), amp * 0.3, 0.08}};
            AddModes(out, at, hollow);
        }
    }
    return Finish(std::move(out), 0.6f);
}

// ---- the rival's train -------------------------------------------------------------------

constexpr Partial kHorn[] = {{1, 1.0}, {2, 0.7}, {3, 0.5}, {4, 0.35}, {5, 0.25}, {6, 0.18}, {7, 0.12}, {8, 0.08}};

Clip Train() {
    Rng rng(0xD1);
    Samples out = Silence(3.0);
    // Rumble: deep filtered noise swelling slowly.
    OnePole a(150), b(150);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        // Two low-pass stages at 150 Hz remove most of the noise's energy, hence the factor of 3.
        // The swell moves between 0.6 and 1.0 at 0.7 Hz.
        out[n] += static_cast<float>(3.0 * b.Low(a.Low(rng.Bipolar())) * (0.8 + 0.2 * Sin(0.7 * t)));
    }
    // Wheels over rail joints: pairs of knocks.
    for (double t = 0.1; t < 2.8; t += 0.42) {
        // The second knock of a pair follows after 0.11 s, and pairs repeat every 0.42 s. The
        // loop's limit puts the last knock at about 2.73 s, inside the closing fade.
        for (double dt : {0.0, 0.11}) {
            AddThump(out, Frames(t + dt), {75, 55, 0.03, 0.35, 0.04, 0.12});
            AddNoise(out, Frames(t + dt), {0.02, 0.2, 0.008, 200, 2500}, rng);
        }
    }
    // The horn: a three-note chord, each voice a touch off true.
    for (double hz : {311.13 * 0.998, 369.99 * 1.002, 440.0 * 0.999}) {
        AddNote(out, {.start = 0.15, .length = 1.5, .freq = hz, .amp = 0.3, .partials = kHorn, .attack = 0.06,
                      .decay = 0.3, .sustain = 0.85, .release = 0.3, .vibrato_hz = 4.5, .vibrato_depth = 0.002});
    }
    // The fades cover the whole mix, so they come after the horn is added; its attack at 0.15 s
    // falls inside the fade-in.
    FadeIn(out, 0.3);
    FadeOut(out, 0.6);
    return Finish(std::move(out), 0.6f);
}

// ---- interface and rewards ---------------------------------------------------------------

Clip Coin() {
    Samples out = Silence(0.42);
    AddNote(out, {.start = 0, .length = 0.07, .freq = MidiHz(83), .amp = 0.8, .partials = kSquareish,
                  .attack = 0.002, .decay = 0.05, .sustain = 0.6, .release = 0.01});
    // Starts just as the first note's length ends, five semitones higher. With no sustain it dies
    // away by its decay alone.
    AddNote(out, {.start = 0.07, .length = 0.3, .freq = MidiHz(88), .amp = 0.8, .partials = kSquareish,
                  .attack = 0.002, .decay = 0.08, .sustain = 0.0, .release = 0.02});
    // A quiet octave above the second note adds sparkle.
    AddNote(out, {.start = 0.07, .length = 0.2, .freq = MidiHz(100), .amp = 0.15, .attack = 0.002, .decay = 0.05,
                  .sustain = 0.0, .release = 0.02});
    return Finish(std::move(out), 0.6f);
}

// Eleven small two-note coins, 0.11 s apart with up to 20 ms of jitter, each a little quieter than
// the one before (0.6 down to 0.4).
Clip Cash() {
    Rng rng(0xA1);
    Samples out = Silence(1.5);
    constexpr int kSteps[] = {0, 2, 4, 5, 7};
    for (int i = 0; i < 11; ++i) {
        const double t = 0.11 * i + rng.Range(0, 0.02);
        // The pitch is picked from five steps of a scale, so neighbouring coins differ yet stay in
        // one key.
        const double low = MidiHz(81 + kSteps[rng.Next() % 5]);
        const double amp = 0.6 - 0.02 * i;
        AddNote(out, {.start = t, .length = 0.04, .freq = low, .amp = amp, .partials = kSquareish,
                      .attack = 0.002, .decay = 0.04, .sustain = 0.5, .release = 0.01});
        // A ratio of 4/3 is a pure fourth, practically the same leap as in the single coin.
        AddNote(out, {.start = t + 0.04, .length = 0.12, .freq = low * 4.0 / 3.0, .amp = amp,
                      .partials = kSquareish, .attack = 0.002, .decay = 0.05, .sustain = 0.0, .release = 0.02});
    }
    return Finish(std::move(out), 0.6f);
}

Clip Click() {
    Rng rng(0xA2);
    Samples out = Silence(0.06);
    // With no sustain the tone is over within a few decays of 8 ms, well before the closing fade
    // takes the last 5 ms.
    AddNote(out, {.start = 0, .length = 0.03, .freq = 1600, .amp = 0.6, .attack = 0.0005, .decay = 0.008,
                  .sustain = 0.0, .release = 0.01});
    AddNoise(out, 0, {0.003, 0.5, 0.001, 2500, 0}, rng);
    return Finish(std::move(out), 0.5f);
}

Clip Bonus() {
    Samples out = Silence(0.95);
    constexpr int kArpeggio[] = {72, 76, 79, 84, 88};
    for (int i = 0; i < 5; ++i) {
        // The top note of the arpeggio is held longer and decays more slowly, so the figure comes
        // to rest on it.
        const bool last = i == 4;
        AddNote(out, {.start = 0.07 * i, .length = last ? 0.5 : 0.25, .freq = MidiHz(kArpeggio[i]), .amp = 0.6,
                      .partials = kBell, .attack = 0.003, .decay = last ? 0.3 : 0.15, .sustain = 0.0, .release = 0.1});
    }
    // Three faint high notes, a fifth of the arpeggio's level, join while its last note rings.
    for (int i = 0; i < 3; ++i) {
        AddNote(out, {.start = 0.3 + 0.06 * i, .length = 0.2, .freq = MidiHz(96 + 4 * i), .amp = 0.12,
                      .partials = kBell, .attack = 0.002, .decay = 0.08, .sustain = 0.0, .release = 0.05});
    }
    return Finish(std::move(out), 0.7f);
}

// The unit of start and length is up to the table: seconds in the fanfares, beats in the melody.
struct Tone {
    double start;
    double length;
    int midi;
};

Clip Win() {
    Samples out = Silence(1.9);
    // The last three entries share the start 1.0, so they sound together as the closing chord. The
    // clip's 1.9 s has to cover the latest start plus length plus release, here 1.85 s.
    constexpr Tone kFanfare[] = {{0.0, 0.13, 67}, {0.15, 0.13, 72}, {0.30, 0.13, 76}, {0.45, 0.35, 79},
                                 {0.85, 0.12, 76}, {1.0, 0.7, 79},  {1.0, 0.7, 76},   {1.0, 0.7, 72}};
    for (const Tone& tone : kFanfare) {
        // Only notes longer than 0.3 s get vibrato; on the short ones it would have no time to
        // complete two cycles.
        const bool held = tone.length > 0.3;
        AddNote(out, {.start = tone.start, .length = tone.length, .freq = MidiHz(tone.midi), .amp = 0.35,
                      .partials = kHorn, .attack = 0.012, .decay = 0.15, .sustain = 0.75, .release = 0.15,
                      .vibrato_hz = held ? 5.5 : 0.0, .vibrato_depth = held ? 0.004 : 0.0});
    }
    AddThump(out, 0, {110, 90, 0.05, 0.4, 0.25, 0.6});
    AddThump(out, Frames(1.0), {110, 90, 0.05, 0.5, 0.3, 0.8});
    return Finish(std::move(out), 0.75f);
}

Clip Fail() {
    Samples out = Silence(1.9);
    constexpr Partial kMuted[] = {{1, 1.0}, {2, 0.45}, {3, 0.25}, {4, 0.12}};
    // Each note is one semitone below the last, and the final one is held with a wide wobble.
    constexpr Tone kFalling[] = {{0.0, 0.28, 67}, {0.32, 0.28, 66}, {0.64, 0.28, 65}, {0.96, 0.75, 64}};
    for (const Tone& tone : kFalling) {
        const bool held = tone.length > 0.3;
        AddNote(out, {.start = tone.start, .length = tone.length, .freq = MidiHz(tone.midi), .amp = 0.5,
                      .partials = kMuted, .attack = 0.02, .decay = 0.2, .sustain = 0.8, .release = 0.12,
                      .vibrato_hz = held ? 6.0 : 0.0, .vibrato_depth = held ? 0.012 : 0.0});
    }
    return Finish(std::move(out), 0.7f);
}

Clip Countdown() {
    Samples out = Silence(2.1);
    constexpr Partial kBeep[] = {{1, 1.0}, {3, 0.15}};
    // Beeps fall at 0, 0.5 and 1.0 s; the last, at 1.5 s, is an octave higher and longer. Game
    // timing that should match the final beep has to follow this spacing.
    for (int i = 0; i < 4; ++i) {
        const bool go = i == 3;
        AddNote(out, {.start = 0.5 * i, .length = go ? 0.45 : 0.12, .freq = go ? 1760.0 : 880.0, .amp = 0.6,
                      .partials = kBeep, .attack = 0.003, .decay = 0.1, .sustain = 0.8, .release = 0.02});
    }
    return Finish(std::move(out), 0.6f);
}

// ---- background music --------------------------------------------------------------------

// 8 bars of 4/4 at 140 bpm: one beat is exactly 18900 samples, so the loop is sample exact.
constexpr double kBeat = 60.0 / 140.0;
// The progression and the melody are written for this length: 8 bars are 32 beats, or 604800
// samples.
constexpr int kBars = 8;

// The bass is kept apart from the triad, so the chord can be inverted to stay near its neighbours
// while the bass moves freely.
struct Bar {
    int bass;      // root, as a MIDI note
    int chord[3];  // the stab's triad
};
// One entry per bar. A shorter list would still compile, and the bars left out would be filled
// with note 0.
constexpr Bar kProgression[kBars] = {
    {48, {60, 64, 67}}, {43, {59, 62, 67}}, {45, {57, 60, 64}}, {41, {57, 60, 65}},
    {48, {60, 64, 67}}, {43, {59, 62, 67}}, {41, {57, 60, 65}}, {43, {59, 62, 67}},
};

// The tune: start and length in beats, MIDI note.
constexpr Tone kMelody[] = {
    {0, 1, 76},    {1, 0.5, 79},  {1.5, 0.5, 76}, {2, 0.5, 74},  {2.5, 0.5, 72},  {3, 1, 74},
    {4, 1.5, 74},  {5.5, 0.5, 71}, {6, 0.5, 74},  {6.5, 1.5, 79},
    {8, 1, 81},    {9, 0.5, 79},  {9.5, 0.5, 76}, {10, 1, 72},   {11, 1, 76},
    {12, 1, 77},   {13, 0.5, 76}, {13.5, 0.5, 74}, {14, 2, 72},
    {16, 0.5, 76}, {16.5, 0.5, 76}, {17, 1, 79},  {18, 1, 84},   {19, 1, 79},
    {20, 1, 83},   {21, 0.5, 81}, {21.5, 0.5, 79}, {22, 2, 74},
    {24, 1, 81},   {25, 0.5, 79}, {25.5, 0.5, 77}, {26, 0.5, 76}, {26.5, 0.5, 77}, {27, 1, 81},
    {28, 1, 79},   {29, 0.5, 77}, {29.5, 0.5, 74}, {30, 1, 71},  {31, 1, 74},
};

// Melody, bass, stabs and drums are all placed by absolute beat on one buffer, so the layers
// cannot drift apart.
Clip Music() {
    Rng rng(0xB1);
    const int loop = Frames(kBars * 4 * kBeat);
    Samples out = Silence(kBars * 4 * kBeat + 1.0);  // room for what rings past the end
    constexpr Partial kLead[] = {{1, 1.0}, {2, 0.25}, {3, 0.3}, {5, 0.1}};
    constexpr Partial kBass[] = {{1, 1.0}, {2, 0.5}, {3, 0.25}, {4, 0.12}};
    constexpr Partial kStab[] = {{1, 1.0}, {2, 0.2}, {3, 0.15}};

    for (const Tone& tone : kMelody) {
        // Notes of a beat or more get vibrato. Each note sounds for 0.9 of its length, which keeps
        // repeated notes, such as the two at beats 16 and 16.5, distinct.
        const bool long_note = tone.length >= 1;
        AddNote(out, {.start = tone.start * kBeat, .length = tone.length * kBeat * 0.9, .freq = MidiHz(tone.midi),
                      .amp = 0.35, .partials = kLead, .attack = 0.006, .decay = 0.15, .sustain = 0.6,
                      .release = 0.08, .vibrato_hz = long_note ? 5.0 : 0.0, .vibrato_depth = long_note ? 0.003 : 0.0});
    }
    for (int bar = 0; bar < kBars; ++bar) {
        const Bar& chords = kProgression[bar];
        // Eighths are half beats: bar 2, eighth 3 is beat 9.5, about 4.07 s in.
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double t = (bar * 4 + eighth * 0.5) * kBeat;
            // Bass bouncing between the root and its octave on every eighth.
            AddNote(out, {.start = t, .length = kBeat * 0.38, .freq = MidiHz(chords.bass + (eighth % 2) * 12),
                          .amp = 0.45, .partials = kBass, .attack = 0.004, .decay = 0.1, .sustain = 0.5,
                          .release = 0.04});
            // Off-beat chord stabs.
            if (eighth % 2 == 1) {
                // The three notes add up, so each is kept far below the melody's level.
                for (int note : chords.chord) {
                    AddNote(out, {.start = t, .length = 0.09, .freq = MidiHz(note), .amp = 0.09, .partials = kStab,
                                  .attack = 0.003, .decay = 0.06, .sustain = 0.3, .release = 0.05});
                }
            }
            // Closed hi-hat on every eighth, the off-beats a little louder.
            AddNoise(out, Frames(t), {0.04, eighth % 2 ? 0.16 : 0.1, 0.012, 6000, 0}, rng);
        }
        for (int beat = 0; beat < 4; ++beat) {
            // Converting the absolute position, rather than adding up rounded steps, keeps each
            // drum hit on its exact sample.
            const int at = Frames((bar * 4 + beat) * kBeat);
            if (beat % 2 == 0) {  // kick on 1 and 3
                AddThump(out, at, {130, 48, 0.06, 0.9, 0.12, 0.35});
                AddNoise(out, at, {0.004, 0.3, 0.001, 1000, 0}, rng);
            } else {  // snare on 2 and 4
                AddNoise(out, at, {0.18, 0.45, 0.05, 900, 8000}, rng);
                AddThump(out, at, {200, 170, 0.02, 0.3, 0.05, 0.12});
            }
        }
        // An extra kick half a beat before the end of the fourth and eighth bars leads into the
        // next section, or back into the loop.
        if (bar % 4 == 3) AddThump(out, Frames((bar * 4 + 3.5) * kBeat), {130, 48, 0.06, 0.7, 0.12, 0.35});
    }
    // Folding has to precede the scaling, since tails laid over the opening can raise the peak
    // there.
    FoldTail(out, loop);
    return Finish(std::move(out), 0.7f, true);
}

// ---- the table ---------------------------------------------------------------------------

struct Recipe {
    std::string_view name;
    // A plain function pointer keeps the table constexpr; the recipe runs only when called through
    // it.
    Clip (*make)();
};
// A new sound needs an entry here to be found at all. Names are matched exactly, case included,
// and their order here is the order in which they are listed.
constexpr Recipe kRecipes[] = {
    {"engine", Engine}, {"engine_start", EngineStart}, {"crash", Crash},         {"hit", Hit},
    {"wood", Wood},     {"glass", Glass},              {"gate", Gate},           {"bottles", Bottles},
    {"train", Train},   {"coin", Coin},                {"cash", Cash},           {"click", Click},
    {"bonus", Bonus},   {"win", Win},                  {"fail", Fail},           {"countdown", Countdown},
    {"music", Music},
};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// name is unknown.
const Recipe* FindRecipe(std::string_view name) {
    for (const Recipe& r : kRecipes) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

}  // namespace

std::span<const std::string_view> SoundBank::Names() {
    // Built once, on the first call. The span returned points into this static vector, and the
    // names are literals, so callers may keep both.
    static const auto names = [] {
        std::vector<std::string_view> v;
        for (const Recipe& r : kRecipes) v.push_back(r.name);
        return v;
    }();
    return names;
}

bool SoundBank::Has(std::string_view name) { return FindRecipe(name) != nullptr; }

// The first request for a name pays for the synthesis; later ones share the same clip. Nothing
// here locks, so calls must not overlap. An unknown name returns null and is not remembered.
std::shared_ptr<const Clip> SoundBank::Get(std::string_view name) {
    if (auto it = made_.find(name); it != made_.end()) return it->second;
    const Recipe* recipe = FindRecipe(name);
    if (!recipe) return nullptr;
    auto clip = std::make_shared<const Clip>(recipe->make());
    // The key is copied into a string because the caller's view may not outlive the call. The map
    // keeps its own reference, so the clip survives when callers drop theirs.
    made_.emplace(std::string(name), clip);
    return clip;
}

// Bypasses the cache: the caller owns a fresh copy, at the full cost of synthesis each time. An
// unknown name gives a default-constructed clip here, not null.
Clip MakeSound(std::string_view name) {
    const Recipe* recipe = FindRecipe(name);
    return recipe ? recipe->make() : Clip{};
}

}  // namespace engine::audio
