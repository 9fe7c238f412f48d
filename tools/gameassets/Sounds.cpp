// The sound effects, synthesized: tones, sweeps and noise bursts, and for the
// player's voice clips the demo's vowel phrase at other pitches and lengths.
// Each is an Ogg Vorbis entry of the archive; the burning flame, the alarm
// bell and Boss05's beam loop until the game stops them.
#include "tools/demo/Artwork.h"
#include "tools/gameassets/GameAssets.h"
#include "tools/writers/sound_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gameassets {

namespace {

constexpr uint32_t kRate = 22050;
constexpr int kEffectCount = 48;
constexpr double kPi = std::numbers::pi;

struct Effect {
    double seconds;
    double startHz, endHz; // a sweep; 0 for none
    double noise;          // share of noise 0..1
    double tremolo;        // Hz of an on-off pulse; 0 for none
    bool loops;
};

// Effects 200 to 229 in order.
const Effect kEffects[30] = {
    {0.6, 180, 120, 0.3, 0, false},   // 200 door open
    {0.8, 300, 600, 0.1, 0, false},   // 201 exit door open
    {0.7, 140, 90, 0.4, 0, false},    // 202 generator door open
    {0.5, 90, 140, 0.4, 0, false},    // 203 generator door close
    {1.0, 0, 0, 0.9, 7, true},        // 204 burning (loops)
    {0.25, 500, 200, 0.3, 0, false},  // 205 boss damage
    {1.5, 400, 120, 0.2, 9, false},   // 206 boss scream
    {0.15, 800, 400, 0.2, 0, false},  // 207 enemy damage
    {0.45, 600, 100, 0.3, 0, false},  // 208 enemy dead
    {0.9, 500, 250, 0.0, 3, false},   // 209 enemy sleep
    {1.6, 500, 80, 0.1, 0, false},    // 210 player dead
    {0.2, 300, 900, 0.0, 0, false},   // 211 jump
    {0.15, 1200, 700, 0.1, 0, false}, // 212 shoot
    {0.25, 0, 0, 1.0, 0, false},      // 213 throw
    {0.1, 700, 500, 0.0, 0, false},   // 214 switch off
    {0.1, 500, 900, 0.0, 0, false},   // 215 switch on
    {0.3, 0, 0, 0.8, 30, false},      // 216 potato chips
    {0.35, 600, 1200, 0.0, 12, false},// 217 apple
    {1.2, 0, 0, 1.0, 0, false},       // 218 explosion
    {0.08, 1000, 1000, 0.0, 0, false},// 219 ten seconds left tick
    {0.08, 700, 700, 0.0, 0, false},  // 220 thirty seconds left tick
    {0.3, 2000, 1500, 0.2, 40, false},// 221 steel can
    {0.5, 400, 1600, 0.1, 0, false},  // 222 magic use
    {1.0, 0, 0, 0.7, 5, false},       // 223 water
    {0.8, 100, 300, 0.6, 0, false},   // 224 thunder gathers
    {1.4, 0, 0, 1.0, 0, false},       // 225 thunder strikes
    {1.5, 150, 400, 0.7, 4, false},   // 226 tornado
    {1.0, 900, 900, 0.0, 8, true},    // 227 alarm bell (loops)
    {1.0, 300, 300, 0.3, 20, true},   // 228 Boss05's beam (loops)
    {0.9, 200, 800, 0.2, 6, false},   // 229 Boss05's children
};

// A deterministic noise source.
struct Noise {
    uint32_t state = 0x2545F491u;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / 2147483648.0f - 1.0f;
    }
};

std::vector<float> synthesize(const Effect& e, uint32_t seed)
{
    const size_t n = size_t(e.seconds * kRate);
    std::vector<float> out(n);
    Noise noise{seed | 1u};
    double phase = 0;
    float lowpass = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate, u = t / e.seconds;
        const double hz = e.startHz + (e.endHz - e.startHz) * u;
        phase += hz / kRate;
        const double tone = e.startHz > 0 ? std::sin(2 * kPi * phase) : 0.0;
        lowpass += 0.3f * (noise.next() - lowpass);
        double s = (1 - e.noise) * tone + e.noise * lowpass * 2.0;
        if (e.tremolo > 0)
            s *= 0.6 + 0.4 * std::sin(2 * kPi * e.tremolo * t);
        // Loops keep their level to the end so the seam does not click much;
        // the others fade in quickly and out over their length.
        const double attack = std::min(1.0, t / 0.005);
        const double envelope = e.loops ? 1.0 : attack * std::pow(1.0 - u, 1.5);
        out[i] = float(0.7 * s * envelope);
    }
    return out;
}

// Voice clip k: a part of the demo's phrase, resampled to another pitch.
std::vector<float> voiceClip(const demo::Pcm& phrase, int k)
{
    const double speed = 0.85 + 0.035 * k;
    const double seconds = 0.4 + 0.05 * double(k % 12);
    const double start = 0.1 * double(k % 5);
    const size_t n = size_t(seconds * kRate);
    std::vector<float> out(n);
    const size_t frames = phrase.frames();
    for (size_t i = 0; i < n; ++i) {
        const double at = start * phrase.rate + double(i) * speed * phrase.rate / kRate;
        const size_t j = std::min(frames - 2, size_t(at));
        const double f = at - double(j);
        const double s = phrase.samples[j] * (1 - f) + phrase.samples[j + 1] * f;
        const double t = double(i) / kRate;
        const double envelope = std::min(1.0, t / 0.02) * std::min(1.0, (seconds - t) / 0.08);
        out[i] = float(s * envelope);
    }
    return out;
}

} // namespace

std::string soundEffects()
{
    writers::WarSpec war;
    const demo::Pcm phrase = demo::voice();
    for (int i = 0; i < kEffectCount; ++i) {
        const bool voice = i >= 30;
        const std::vector<float> pcm = voice ? voiceClip(phrase, i - 30) : synthesize(kEffects[i], 1000u + uint32_t(i));
        writers::WarSound sound;
        sound.kind = 2;
        if (!voice && kEffects[i].loops) {
            sound.loopStart = 0;
            sound.loopEnd = uint32_t(pcm.size());
            sound.loopCount = -1;
        }
        sound.data = writers::oggVorbis(uint32_t(pcm.size()), 1, kRate, 0.1f,
                                        [&](uint32_t frame, uint16_t) { return pcm[frame]; });
        war.sounds.push_back(std::move(sound));
    }
    return writers::warArchive(war);
}

} // namespace gameassets
