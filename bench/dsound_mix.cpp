// The sound mixer's cost: 32 looping 16-bit stereo buffers at distinct
// frequencies, levels and pans, mixing 10 ms of output (441 frames) per
// iteration on the manual audio clock. Budget: 0.5 ms per iteration (5 % of
// one core).
#include "compat/dsound/dsound.h"
#include "compat/testing/audio.h"
#include "compat/testing/headless.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void BM_Mix10ms(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    compat::testing::enableHeadless();
    IDirectSound* ds = nullptr;
    // If creation or initialisation fails, the benchmark is skipped, and a created but
    // uninitialised object is still released.
    if (CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                         reinterpret_cast<void**>(&ds)) != S_OK ||
        ds->Initialize(nullptr) != DS_OK) {
        state.SkipWithError("no audio device");
        if (ds)
            ds->Release();
        return;
    }
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    compat::testing::setManualAudioClock(true);
    compat::testing::setAudioCapture(false);

    std::vector<IDirectSoundBuffer*> buffers;
    const DWORD frames = 44100; // one second each
    for (int v = 0; v < voices; ++v) {
        // The format is 44100 Hz, 2 channels, 16 bits, so a block is 4 bytes and one second is
        // 44100 * 4 = 176400 bytes.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x80E8, frames * 4, 0, &f, {}};
        IDirectSoundBuffer* b = nullptr;
        if (ds->CreateSoundBuffer(&desc, &b, nullptr) != DS_OK) {
            state.SkipWithError("buffer creation failed");
            break;
        }
        void* p = nullptr;
        DWORD n = 0;
        // DSBLOCK_ENTIREBUFFER locks the whole buffer, so the zero offset and size are not used.
        b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        auto* s = static_cast<int16_t*>(p);
        for (DWORD i = 0; i < frames; ++i) {
            double t = static_cast<double>(i) / 44100.0;
            // The left channel is a sine at 220 + 10v Hz and the right a cosine at 330 + 10v Hz,
            // both at amplitude 8000.
            s[2 * i] = static_cast<int16_t>(8000 * std::sin(t * 2 * 3.14159265 * (220 + 10 * v)));
            s[2 * i + 1] = static_cast<int16_t>(8000 * std::cos(t * 2 * 3.14159265 * (330 + 10 * v)));
        }
        b->Unlock(p, n, nullptr, 0);
        // Playback rates differ per voice: voice 0 plays at 22050 and voice 31 at 22050 + 1717 *
        // 31 = 75277.
        b->SetFrequency(static_cast<DWORD>(22050 + 1717 * v));
        // The remainder keeps the sign of the negative product: v = 3 gives -291, and v = 31 gives
        // -3007 % 3000 = -7.
        b->SetVolume(-(v * 97) % 3000);
        // The pan stays within -10000 to 10000: v = 1 gives 1231 - 10000 = -8769.
        b->SetPan((v * 1231) % 20001 - 10000);
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    for (auto _ : state)
        compat::testing::mixAudioFrames(441);
    // Items are mixed frames times voices: 441 * 32 = 14112 per iteration for the 32-voice case.
    state.SetItemsProcessed(state.iterations() * 441 * voices);
    for (IDirectSoundBuffer* b : buffers)
        b->Release();
    // The manual audio clock is switched back off before the device goes, so later benchmarks in
    // the process do not inherit it.
    compat::testing::setManualAudioClock(false);
    ds->Release();
}
BENCHMARK(BM_Mix10ms)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
