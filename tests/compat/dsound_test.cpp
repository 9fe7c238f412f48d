/*
 * Tests the DirectSound layer through its COM interfaces: object creation and class registration,
 * checks on buffer descriptions, formats and controls, then mixing, notifications, locking and
 * lost buffers. The DirectSoundTest fixture creates an initialised device at priority level,
 * switches to a manual audio clock and turns capture on. Each test then plays buffers, advances
 * the mixer by an exact number of frames with mixAudioFrames and compares the captured interleaved
 * 16-bit stereo output with values worked out from the source data. DirectSoundDeviceTest turns
 * the manual clock off again to check behaviour while the device thread mixes in real time.
 */
#include "compat/dsound/dsound.h"
#include "compat/testing/audio.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Flag sets the tests create buffers with; the stream set adds position notification, and the
// static_assert fixes both numeric values.
constexpr DWORD kStaticFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                               DSBCAPS_LOCSOFTWARE;
constexpr DWORD kStreamFlags = kStaticFlags | DSBCAPS_CTRLPOSITIONNOTIFY;
static_assert(kStaticFlags == 0x80E8 && kStreamFlags == 0x81E8);

// Releases an interface when it goes out of scope.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Moving leaves the source empty, so only one Ref releases a given pointer.
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~Ref() { reset(); }
    void reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // Releases any held interface before handing out the address, so a COM call writing its result
    // through out() never overwrites a live reference.
    T** out()
    {
        reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Fields in WAVEFORMATEX order with cbSize 0. Block align is bytes per frame: 16-bit stereo gives
// 4, and 176,400 bytes per second at 44100 Hz.
WAVEFORMATEX pcm(WORD bits, WORD channels, DWORD rate)
{
    WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Interleaved 16-bit frames as bytes.
std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples)
{
    // Copies the samples' bytes as they lie in memory, two per sample.
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

class DirectSoundTest : public ::testing::Test {
protected:
    // Any forced open failure is cleared before creating the device. The capture taken right after
    // turning it on is thrown away so each test starts empty. period is the mixer's frames per
    // period, bounded here because later tests step the clock by it and compare cursor leads with
    // it.
    void SetUp() override
    {
        compat::testing::setAudioOpenFails(false);
        ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                                   reinterpret_cast<void**>(ds.out())),
                  S_OK);
        ASSERT_EQ(ds->Initialize(nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        compat::testing::setManualAudioClock(true);
        compat::testing::setAudioCapture(true);
        compat::testing::takeAudioCapture();
        period = compat::testing::audioPeriodFrames();
        ASSERT_GT(period, 0u);
        ASSERT_LE(period, 1024u);
    }

    // Turns capture off, drains it and restores the real clock, leaving the state SetUp expects.
    void TearDown() override
    {
        compat::testing::setAudioCapture(false);
        compat::testing::takeAudioCapture();
        compat::testing::setManualAudioClock(false);
    }

    // The format is copied into a local that desc points at; size lets a test pass a short or
    // wrong description size.
    HRESULT create(const WAVEFORMATEX& format, DWORD bytes, DWORD flags, Ref<IDirectSoundBuffer>& out,
                   DWORD size = sizeof(DSBUFFERDESC))
    {
        WAVEFORMATEX f = format;
        DSBUFFERDESC desc{};
        desc.dwSize = size;
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &f;
        return ds->CreateSoundBuffer(&desc, out.out(), nullptr);
    }

    // A buffer holding the bytes.
    Ref<IDirectSoundBuffer> buffer(const WAVEFORMATEX& format, const std::vector<uint8_t>& data,
                                   DWORD flags = kStreamFlags)
    {
        // EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
        // returning void; on failure the empty Ref is returned and callers check it.
        Ref<IDirectSoundBuffer> b;
        EXPECT_EQ(create(format, static_cast<DWORD>(data.size()), flags, b), DS_OK);
        if (b)
            write(b.get(), 0, data);
        return b;
    }

    // Lock may split a range that wraps past the end into two parts, and both are filled from one
    // run of data. From buffer() the range starts at 0 and spans the whole buffer, so everything
    // lands in the first part.
    static void write(IDirectSoundBuffer* b, DWORD offset, const std::vector<uint8_t>& data)
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(offset, static_cast<DWORD>(data.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, data.data(), n1);
        if (n2)
            std::memcpy(p2, data.data() + n1, n2);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }

    static DWORD status(IDirectSoundBuffer* b)
    {
        DWORD s = 0;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }

    static DWORD playCursor(IDirectSoundBuffer* b)
    {
        DWORD play = 0, write = 0;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }

    // Mixes frames on the manual clock and returns what came out.
    static std::vector<int16_t> mix(uint32_t frames)
    {
        compat::testing::takeAudioCapture();
        EXPECT_TRUE(compat::testing::mixAudioFrames(frames));
        return compat::testing::takeAudioCapture();
    }

    Ref<IDirectSound> ds;
    uint32_t period = 0;
};

// --- COM ---------------------------------------------------------------------

TEST(DirectSoundComTest, CreatesByClassAndRefusesWithNullResult)
{
    // Each case calls CoCreateInstance and checks both the result and the out pointer.
    struct Case {
        const char* name;
        CLSID clsid;
        bool outer;
        DWORD context;
        IID iid;
        HRESULT expected;
    };
    const CLSID unknownClass = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const Case cases[] = {
        {"direct sound", CLSID_DirectSound, false, CLSCTX_INPROC_SERVER, IID_IDirectSound, S_OK},
        {"through IUnknown", CLSID_DirectSound, false, CLSCTX_ALL, IID_IUnknown, S_OK},
        {"unknown class", unknownClass, false, CLSCTX_INPROC_SERVER, IID_IDirectSound, REGDB_E_CLASSNOTREG},
        {"out of process only", CLSID_DirectSound, false, CLSCTX_LOCAL_SERVER, IID_IDirectSound, REGDB_E_CLASSNOTREG},
        {"aggregation", CLSID_DirectSound, true, CLSCTX_INPROC_SERVER, IID_IDirectSound, CLASS_E_NOAGGREGATION},
        {"missing interface", CLSID_DirectSound, false, CLSCTX_INPROC_SERVER, IID_IDirectSoundBuffer, E_NOINTERFACE},
    };
    Ref<IDirectSound> outerObject;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound,
                               reinterpret_cast<void**>(outerObject.out())),
              S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts non-null so a failing call can be seen to clear it.
        void* object = reinterpret_cast<void*>(uintptr_t{1});
        HRESULT hr = CoCreateInstance(c.clsid, c.outer ? outerObject.get() : nullptr, c.context, c.iid, &object);
        EXPECT_EQ(hr, c.expected);
        if (SUCCEEDED(hr)) {
            ASSERT_NE(object, nullptr);
            // One reference, held by the caller: the last Release frees it.
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    // A null result pointer is refused with E_POINTER.
    EXPECT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, nullptr), E_POINTER);
}

// Factory handed to registerClass: it creates a Plain and queries it for riid.
HRESULT makeUnknown(REFIID riid, void** object);

// Minimal object answering only IUnknown, counting references with compat::com::RefCount.
struct Plain final : IUnknown, compat::com::RefCount {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid != IID_IUnknown) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        addRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
};

HRESULT makeUnknown(REFIID riid, void** object) { return compat::com::createAndQuery<Plain>(riid, object); }

TEST(DirectSoundComTest, ModulesRegisterAndWithdrawClasses)
{
    const CLSID cls = {0xA1B2C3D4, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 9}};
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(cls, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    // Once registered the class creates objects; after unregisterClass it is unknown again and the
    // out pointer is cleared.
    compat::com::registerClass(cls, makeUnknown);
    ASSERT_EQ(CoCreateInstance(cls, nullptr, CLSCTX_ALL, IID_IUnknown, &object), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
    compat::com::unregisterClass(cls);
    EXPECT_EQ(CoCreateInstance(cls, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST(DirectSoundComTest, CallsBeforeInitializeAndTwice)
{
    Ref<IDirectSound> ds;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                               reinterpret_cast<void**>(ds.out())),
              S_OK);
    WAVEFORMATEX f = pcm(16, 2, 44100);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kStaticFlags, 4096, 0, &f, {}};
    // Preset to a non-null value to see that the refused call clears it.
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(uintptr_t{1});
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_UNINITIALIZED);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_UNINITIALIZED);
    ASSERT_EQ(ds->Initialize(nullptr), DS_OK);
    EXPECT_EQ(ds->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    // After Initialize a made-up window handle is accepted.
    EXPECT_EQ(ds->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{0x1234}), DSSCL_PRIORITY), DS_OK);
}

TEST(DirectSoundComTest, ForcedOpenFailureGivesNoDriver)
{
    // With the open forced to fail, Initialize gives DSERR_NODRIVER and leaves the object
    // uninitialised; clearing the failure afterwards does not initialise it.
    compat::testing::setAudioOpenFails(true);
    Ref<IDirectSound> ds;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                               reinterpret_cast<void**>(ds.out())),
              S_OK);
    EXPECT_EQ(ds->Initialize(nullptr), DSERR_NODRIVER);
    compat::testing::setAudioOpenFails(false);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_UNINITIALIZED);
    WAVEFORMATEX f = pcm(16, 2, 44100);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kStaticFlags, 4096, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_UNINITIALIZED);
    EXPECT_EQ(b, nullptr);
}

// --- Creation ----------------------------------------------------------------

TEST_F(DirectSoundTest, BufferDescriptionsAndFormats)
{
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        DWORD bytes;
        DWORD size;
        HRESULT expected;
    };
    // badAlign claims 2 bytes per frame for a format whose frames take 4.
    WAVEFORMATEX badAlign = pcm(16, 2, 44100);
    badAlign.nBlockAlign = 2;
    WAVEFORMATEX compressed = pcm(16, 2, 44100);
    compressed.wFormatTag = 2;
    // The 24-bit and 3-channel cases use 4096 × 3 bytes, a whole number of their 6-byte frames, so
    // only the format is refused; 4098 is not a whole number of 4-byte frames. Rates 100 and
    // 200000 are the accepted bounds.
    const Case cases[] = {
        {"16-bit stereo, short description", pcm(16, 2, 44100), 4096, DSBUFFERDESC1_SIZE, DS_OK},
        {"8-bit mono, full description", pcm(8, 1, 22050), 4, sizeof(DSBUFFERDESC), DS_OK},
        {"lowest rate", pcm(16, 1, 100), 100, sizeof(DSBUFFERDESC), DS_OK},
        {"highest rate", pcm(16, 1, 200000), 100, sizeof(DSBUFFERDESC), DS_OK},
        {"24 bits", pcm(24, 2, 44100), 4096 * 3, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"3 channels", pcm(16, 3, 44100), 4096 * 3, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"rate too low", pcm(16, 2, 99), 4096, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"rate too high", pcm(16, 2, 200001), 4096, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"block align", badAlign, 4096, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"not PCM", compressed, 4096, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"no bytes", pcm(8, 1, 44100), 0, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
        {"below minimum", pcm(8, 1, 44100), 3, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
        {"above maximum", pcm(8, 1, 44100), DSBSIZE_MAX + 1, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
        {"part of a frame", pcm(16, 2, 44100), 4098, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
        {"description size", pcm(16, 2, 44100), 4096, 24, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IDirectSoundBuffer> b;
        EXPECT_EQ(create(c.format, c.bytes, kStaticFlags, b, c.size), c.expected);
        // A buffer is handed out exactly when creation succeeds.
        EXPECT_EQ(static_cast<bool>(b), c.expected == DS_OK);
    }
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(nullptr, &b, nullptr), DSERR_INVALIDPARAM);
    WAVEFORMATEX f = pcm(16, 2, 44100);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kStaticFlags, 4096, 0, &f, {}};
    // A non-null outer object is refused for buffers.
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, reinterpret_cast<IUnknown*>(ds.get())), DSERR_NOAGGREGATION);
    EXPECT_EQ(b, nullptr);
}

TEST_F(DirectSoundTest, PrimaryBufferTakesTheFormatOnlyAtPriority)
{
    // A primary buffer is described with no size and no format.
    DSBUFFERDESC desc{DSBUFFERDESC1_SIZE, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    Ref<IDirectSoundBuffer> primary;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, primary.out(), nullptr), DS_OK);
    WAVEFORMATEX f = pcm(16, 2, 44100);
    // At priority level both format changes succeed, yet GetFormat still reports 16-bit stereo at
    // 44100 Hz, and the primary buffer cannot be locked.
    EXPECT_EQ(primary->SetFormat(&f), DS_OK);
    WAVEFORMATEX other = pcm(8, 1, 22050);
    EXPECT_EQ(primary->SetFormat(&other), DS_OK);
    WAVEFORMATEX device{};
    EXPECT_EQ(primary->GetFormat(&device, sizeof(device), nullptr), DS_OK);
    EXPECT_EQ(device.nSamplesPerSec, 44100u); // the device keeps its format
    EXPECT_EQ(device.nChannels, 2u);
    EXPECT_EQ(device.wBitsPerSample, 16u);
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDCALL);

    // At normal level SetFormat needs priority, and a primary buffer with a size is refused.
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    desc.dwBufferBytes = 4096;
    IDirectSoundBuffer* bad = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &bad, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, ControlsKeepTheirValueOnRefusal)
{
    Ref<IDirectSoundBuffer> b;
    ASSERT_EQ(create(pcm(16, 2, 44100), 4096, kStaticFlags, b), DS_OK);
    // Valid values are set first so each refused call below can be seen to leave them unchanged.
    ASSERT_EQ(b->SetVolume(-602), DS_OK);
    ASSERT_EQ(b->SetPan(-300), DS_OK);
    ASSERT_EQ(b->SetFrequency(32000), DS_OK);
    // Refused: volume above 0 or below -10000, pan beyond ±10000, frequency 50 or 100001.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(50), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    EXPECT_EQ(b->GetVolume(&volume), DS_OK);
    EXPECT_EQ(b->GetPan(&pan), DS_OK);
    EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(volume, -602);
    EXPECT_EQ(pan, -300);
    EXPECT_EQ(frequency, 32000u);
    // DSBFREQUENCY_ORIGINAL returns to the format's rate.
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 44100u);

    Ref<IDirectSoundBuffer> plain;
    // A buffer created with only DSBCAPS_LOCSOFTWARE has no controls and no notification
    // interface.
    ASSERT_EQ(create(pcm(16, 2, 44100), 4096, DSBCAPS_LOCSOFTWARE, plain), DS_OK);
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    IDirectSoundNotify* notify = reinterpret_cast<IDirectSoundNotify*>(uintptr_t{1});
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), E_NOINTERFACE);
    EXPECT_EQ(notify, nullptr);
}

// --- Mixing ------------------------------------------------------------------

struct Source {
    // One buffer to play: its format and bytes, plus the volume, pan and frequency set before
    // Play.
    WAVEFORMATEX format;
    std::vector<uint8_t> data;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0; // 0: the format's rate
};

struct MixCase {
    const char* name;
    std::vector<Source> sources;
    uint32_t frames;
    // The expected sample of output frame i, side 0 (left) or 1 (right).
    std::function<int32_t(uint32_t i, int side)> expected;
    int32_t tolerance;
};

// Left runs start + i × stepLeft and right mirrors it as -start - i × stepRight; with start -30000
// and steps 29 and 23 these match rampLeft and rampRight. Over 2000 frames left ends at 27971 and
// right at -15977, inside int16.
std::vector<int16_t> stereoRamp(uint32_t frames, int32_t start, int32_t stepLeft, int32_t stepRight)
{
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
        s.push_back(static_cast<int16_t>(start + static_cast<int32_t>(i) * stepLeft));
        s.push_back(static_cast<int16_t>(-start - static_cast<int32_t>(i) * stepRight));
    }
    return s;
}

int32_t rampLeft(uint32_t i) { return -30000 + static_cast<int32_t>(i) * 29; }
int32_t rampRight(uint32_t i) { return 30000 - static_cast<int32_t>(i) * 23; }

// Unsigned 8-bit samples where 0x80 is silence, spread over 28 to 227; frame 0 is silence.
std::vector<uint8_t> eightBitMono(uint32_t frames)
{
    std::vector<uint8_t> d(frames);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = static_cast<uint8_t>(0x80 + ((i * 37) % 200) - 100);
    d[0] = 0x80;
    return d;
}

TEST_F(DirectSoundTest, MixesLevelsPansRatesAndSaturates)
{
    const uint32_t n = 2000;
    auto ramp = bytesOf(stereoRamp(n, -30000, 29, 23));
    auto eight = eightBitMono(n);
    // Every frame is full scale in both channels, alternating between the positive and negative
    // limits.
    std::vector<int16_t> fullScale;
    for (uint32_t i = 0; i < n; ++i) {
        int16_t v = (i % 2) ? int16_t{-32768} : int16_t{32767};
        fullScale.push_back(v);
        fullScale.push_back(v);
    }
    auto full = bytesOf(fullScale);
    // Widens an 8-bit sample the way the expected output does: 0xA0 becomes 32 × 256 = 8192.
    auto s8 = [&](uint32_t k) { return (static_cast<int32_t>(eight[k]) - 128) * 256; };
    auto stereo = [](uint32_t i, int side) { return side == 0 ? rampLeft(i) : rampRight(i); };
    // Volume is in hundredths of a decibel, so -602 scales by 10^(-0.301), very nearly one half;
    // the rounding allows a tolerance of 1.
    const double half = std::pow(10.0, -602 / 2000.0);

    const MixCase cases[] = {
        {"16-bit stereo at level 0 and centre is exact", {{pcm(16, 2, 44100), ramp}}, n, stereo, 0},
        {"level -602 halves",
         {{pcm(16, 2, 44100), ramp, -602}},
         n,
         [&](uint32_t i, int side) { return static_cast<int32_t>(std::lround(stereo(i, side) * half)); },
         1},
        {"pan right silences the left",
         {{pcm(16, 2, 44100), ramp, 0, 10000}},
         n,
         [&](uint32_t i, int side) { return side == 0 ? 0 : stereo(i, side); },
         0},
        {"pan left silences the right",
         {{pcm(16, 2, 44100), ramp, 0, -10000}},
         n,
         [&](uint32_t i, int side) { return side == 1 ? 0 : stereo(i, side); },
         0},
        {"8-bit mono at 22050 Hz fills both sides",
         {{pcm(8, 1, 22050), eight}},
         2 * (n - 1),
         [&](uint32_t i, int) {
             // At 22050 Hz on the 44100 Hz output each source frame spans two output frames: even
             // frames are the source sample, odd ones are half-way to the next in Q15 (16384 >> 15
             // is one half). Output frame 5 is s8(2) plus half of s8(3) - s8(2). 2 × (n - 1)
             // frames keep k + 1 inside the data.
             uint32_t k = i / 2;
             return (i % 2) == 0 ? s8(k) : s8(k) + ((s8(k + 1) - s8(k)) * 16384 >> 15);
         },
         0},
        {"two full-scale buffers saturate",
         {{pcm(16, 2, 44100), full}, {pcm(16, 2, 44100), full}},
         n,
         [](uint32_t i, int) { return (i % 2) ? -32768 : 32767; },
         0},
        {"88200 Hz on a 44100 Hz buffer takes every other frame",
         {{pcm(16, 2, 44100), ramp, 0, 0, 88200}},
         n / 2 - 1,
         [&](uint32_t i, int side) { return stereo(2 * i, side); },
         0},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Ref<IDirectSoundBuffer>> buffers;
        for (const Source& s : c.sources) {
            buffers.push_back(buffer(s.format, s.data));
            IDirectSoundBuffer* b = buffers.back().get();
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->SetVolume(s.volume), DS_OK);
            ASSERT_EQ(b->SetPan(s.pan), DS_OK);
            if (s.frequency) {
                ASSERT_EQ(b->SetFrequency(s.frequency), DS_OK);
            }
        }
        // All buffers start after setup so they mix together from the first frame.
        for (auto& b : buffers)
            ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        std::vector<int16_t> out = mix(c.frames);
        ASSERT_EQ(out.size(), 2u * c.frames);
        int mismatches = 0;
        // Stops after five mismatches to keep failure output short.
        for (uint32_t i = 0; i < c.frames && mismatches < 5; ++i) {
            for (int side = 0; side < 2; ++side) {
                int32_t want = c.expected(i, side);
                if (std::abs(out[2 * i + side] - want) > c.tolerance) {
                    ADD_FAILURE() << "frame " << i << " side " << side << ": " << out[2 * i + side] << " != " << want;
                    ++mismatches;
                }
            }
        }
        // 999 output frames at step 2 move 1998 source frames, 7992 bytes, inside the 8000-byte
        // buffer.
        if (std::string(c.name).starts_with("88200")) {
            // The play cursor moved two source frames per output frame.
            EXPECT_EQ(playCursor(buffers[0].get()), 2 * c.frames * 4);
        }
    }
}

TEST_F(DirectSoundTest, NonLoopingStopsAtItsEndAndLoopingWraps)
{
    const uint32_t frames = 3000;
    auto ramp = bytesOf(stereoRamp(frames, -30000, 19, 17));
    auto once = buffer(pcm(16, 2, 44100), ramp);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(status(once.get()), DSBSTATUS_PLAYING);
    // 500 frames past the 3000-frame end: the buffer stops by itself and the rest of the output is
    // silence.
    std::vector<int16_t> out = mix(frames + 500);
    EXPECT_EQ(status(once.get()), 0u);
    for (uint32_t i = 0; i < frames; ++i)
        ASSERT_EQ(out[2 * i], static_cast<int16_t>(-30000 + static_cast<int32_t>(i) * 19)) << i;
    for (uint32_t i = frames; i < frames + 500; ++i) {
        ASSERT_EQ(out[2 * i], 0) << i;
        ASSERT_EQ(out[2 * i + 1], 0) << i;
    }
    once.reset();

    auto loop = buffer(pcm(16, 2, 44100), ramp);
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(status(loop.get()), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Two passes plus 123 frames: samples follow i modulo 3000 and the cursor ends 123 frames, 492
    // bytes, into the buffer.
    out = mix(2 * frames + 123);
    EXPECT_EQ(status(loop.get()), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    for (uint32_t i = 0; i < 2 * frames + 123; ++i)
        ASSERT_EQ(out[2 * i], static_cast<int16_t>(-30000 + static_cast<int32_t>(i % frames) * 19)) << i;
    EXPECT_EQ(playCursor(loop.get()), 123u * 4);

    // A stopped buffer keeps its position and sounds no more.
    ASSERT_EQ(loop->Stop(), DS_OK);
    out = mix(600);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    EXPECT_EQ(playCursor(loop.get()), 123u * 4);
    // A position inside a frame is rounded down to its start, 4007 to 4004; the buffer's size,
    // 12000 bytes, is out of range.
    ASSERT_EQ(loop->SetCurrentPosition(1001 * 4 + 3), DS_OK);
    EXPECT_EQ(playCursor(loop.get()), 1001u * 4);
    EXPECT_EQ(loop->SetCurrentPosition(frames * 4), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, NotificationsFireOncePerPassInOrderWhilePlaying)
{
    // Eight equal blocks; the last offset is size - 1 because an offset must lie inside the
    // buffer.
    const DWORD block = 66152;
    const DWORD size = 8 * block;
    ASSERT_EQ(size, 529216u);
    Ref<IDirectSoundBuffer> b;
    ASSERT_EQ(create(pcm(16, 2, 44100), size, kStreamFlags, b), DS_OK);
    Ref<IDirectSoundNotify> notify;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(notify.out())), S_OK);
    std::vector<HANDLE> events;
    std::vector<DSBPOSITIONNOTIFY> positions;
    for (DWORD k = 1; k <= 8; ++k) {
        // Auto-reset events, so a zero-timeout wait consumes the signal and each firing is seen
        // once.
        events.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        positions.push_back({k < 8 ? block * k : size - 1, events.back()});
    }
    // Given out of order: they fire in the order of their offsets.
    std::swap(positions[0], positions[5]);
    ASSERT_EQ(notify->SetNotificationPositions(8, positions.data()), DS_OK);

    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Positions cannot change while the buffer plays.
    DSBPOSITIONNOTIFY late{100, events[0]};
    EXPECT_EQ(notify->SetNotificationPositions(1, &late), DSERR_INVALIDCALL);

    // Two passes in periods; each period passes at most one offset.
    std::vector<int> fired;
    std::vector<DWORD> cursorAt;
    // One pass is size / 4 = 132,304 frames, so two passes are 264,608, plus one period to pass
    // the last offset of the second pass.
    const uint32_t total = 2 * size / 4 + period;
    // A block is 16,538 frames, far more than a period of at most 1024 frames.
    for (uint32_t mixed = 0; mixed < total; mixed += period) {
        ASSERT_TRUE(compat::testing::mixAudioFrames(period));
        for (int k = 0; k < 8; ++k) {
            if (WaitForSingleObject(events[k], 0) == WAIT_OBJECT_0) {
                fired.push_back(k);
                cursorAt.push_back(playCursor(b.get()));
            }
        }
    }
    std::vector<int> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 8; ++k)
            expected.push_back(k);
    EXPECT_EQ(fired, expected);
    // Each event came in the period that passed its offset.
    for (size_t j = 0; j < fired.size() && j < 8; ++j) {
        // How far the cursor had moved past the offset when the event was seen, taken modulo size
        // so a cursor that wrapped after offset size - 1 still counts; it must be under one period
        // in bytes.
        DWORD offset = fired[j] < 7 ? block * static_cast<DWORD>(fired[j] + 1) : size - 1;
        DWORD after = (cursorAt[j] + size - offset) % size;
        EXPECT_LT(after, period * 4) << "event " << fired[j];
    }

    // After Stop a whole pass of mixing fires no event.
    ASSERT_EQ(b->Stop(), DS_OK);
    ASSERT_TRUE(compat::testing::mixAudioFrames(size / 4));
    for (HANDLE e : events)
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // An offset equal to the size lies outside; a null array with a count is refused, while count
    // 0 with null clears the positions.
    DSBPOSITIONNOTIFY outside{size, events[0]};
    EXPECT_EQ(notify->SetNotificationPositions(1, &outside), DSERR_INVALIDPARAM);
    EXPECT_EQ(notify->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DS_OK);
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST_F(DirectSoundTest, StopNotificationAndEndOfNonLoopingBuffer)
{
    // 4000 bytes are 1000 frames, so 1010 frames of mixing pass the end; manual-reset events stay
    // signalled for the checks.
    const DWORD size = 4000;
    Ref<IDirectSoundBuffer> b;
    ASSERT_EQ(create(pcm(16, 2, 44100), size, kStreamFlags, b), DS_OK);
    Ref<IDirectSoundNotify> notify;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(notify.out())), S_OK);
    HANDLE last = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // DSBPN_OFFSETSTOP is signalled when playback stops, both at the end of a non-looping buffer
    // and on Stop.
    DSBPOSITIONNOTIFY positions[] = {{size - 1, last}, {DSBPN_OFFSETSTOP, stopped}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(compat::testing::mixAudioFrames(size / 4 + 10));
    EXPECT_EQ(WaitForSingleObject(last, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
    EXPECT_EQ(status(b.get()), 0u);

    ResetEvent(stopped);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
    CloseHandle(last);
    CloseHandle(stopped);
}

TEST_F(DirectSoundTest, LockWrapsAndWriteCursorLeadsByAPeriod)
{
    // 44100 bytes of 16-bit mono at 22050 Hz: 22050 frames, one second.
    const DWORD size = 44100;
    Ref<IDirectSoundBuffer> b;
    ASSERT_EQ(create(pcm(16, 1, 22050), size, kStaticFlags, b), DS_OK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // A 200-byte lock starting 100 bytes before the end wraps: the second part is the start of the
    // buffer, so p1 + 100 equals p2 + size.
    ASSERT_EQ(b->Lock(size - 100, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(p1) + 100, static_cast<uint8_t*>(p2) + size);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    int16_t outside = 0;
    // Unlock refuses a pointer that is not in the buffer.
    EXPECT_EQ(b->Unlock(&outside, 2, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(size, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, size + 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // DSBLOCK_ENTIREBUFFER ignores offset and size and gives the whole buffer as one part; base is
    // kept to check a later lock.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, size);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    auto* base = static_cast<uint8_t*>(p1);
    b->Unlock(p1, n1, p2, n2);

    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // Before playing, both cursors are at the same place.
    EXPECT_EQ(play, write);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // One output period at 44100 Hz in this buffer's bytes: a 480-frame period is 240 source
    // frames, 480 bytes.
    const DWORD periodBytes = period * 22050 / 44100 * 2; // one period at the buffer's rate
    for (int step = 0; step < 60; ++step) {
        // 777 frames per step lands the checks at varying points in the buffer.
        ASSERT_TRUE(compat::testing::mixAudioFrames(777));
        ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        DWORD lead = (write + size - play) % size;
        EXPECT_GT(lead, 0u);
        EXPECT_LE(lead, periodBytes);
        // The play cursor stays on a 2-byte frame boundary.
        EXPECT_EQ(play % 2, 0u);
    }
    // No mixing happened since the last GetCurrentPosition, so the lock starts at base + write.
    ASSERT_EQ(b->Lock(0, 16, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), DS_OK);
    EXPECT_EQ(static_cast<uint8_t*>(p1), base + write);
    b->Unlock(p1, n1, nullptr, 0);
}

TEST_F(DirectSoundTest, LostBufferAnswersUntilRestored)
{
    Ref<IDirectSoundBuffer> b;
    ASSERT_EQ(create(pcm(16, 2, 44100), 4096, kStreamFlags, b), DS_OK);
    // Only the next Lock is lost; the buffer then stays lost, refusing Lock and Play, until
    // Restore, which also clears the status flag.
    compat::testing::loseNextSoundBufferLock();
    void* p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(b->Lock(0, 64, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(status(b.get()) & DSBSTATUS_BUFFERLOST, DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(b->Lock(0, 64, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    ASSERT_EQ(b->Restore(), DS_OK);
    ASSERT_EQ(b->Lock(0, 64, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 64u);
    b->Unlock(p1, n1, nullptr, 0);
    EXPECT_EQ(status(b.get()), 0u);
}

// --- The device thread -------------------------------------------------------

class DirectSoundDeviceTest : public DirectSoundTest {
protected:
    // Same setup, but the device mixes on its own thread in real time.
    void SetUp() override
    {
        DirectSoundTest::SetUp();
        compat::testing::setManualAudioClock(false);
    }
};

TEST_F(DirectSoundDeviceTest, WaitingThreadWakesForNotificationsAndStop)
{
    // 17640 bytes at 176400 bytes a second; two offsets per pass share one auto-reset event.
    const DWORD size = 44100 * 4 / 10; // 0.1 s
    Ref<IDirectSoundBuffer> b;
    ASSERT_EQ(create(pcm(16, 2, 44100), size, kStreamFlags, b), DS_OK);
    Ref<IDirectSoundNotify> notify;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(notify.out())), S_OK);
    HANDLE notifyEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DSBPOSITIONNOTIFY positions[] = {{size / 2, notifyEvent}, {size - 1, notifyEvent}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);

    std::atomic<int> notifications{0};
    std::atomic<bool> stopped{false};
    std::thread worker([&] {
        HANDLE handles[] = {notifyEvent, stopEvent};
        for (;;) {
            // Waits for either event; only the stop event ends the loop.
            DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (r == WAIT_OBJECT_0) {
                ++notifications;
                continue;
            }
            stopped = (r == WAIT_OBJECT_0 + 1);
            return;
        }
    });
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Six signals need at least three passes, about 0.3 s; the loop gives up after 1000 × 10 ms.
    for (int i = 0; i < 1000 && notifications.load() < 6; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(notifications.load(), 6);
    SetEvent(stopEvent);
    worker.join();
    EXPECT_TRUE(stopped.load());
    b->Stop();
    CloseHandle(notifyEvent);
    CloseHandle(stopEvent);
}

TEST_F(DirectSoundDeviceTest, NonLoopingBufferStopsByItselfInRealTime)
{
    const uint32_t frames = 22050; // 0.5 s
    // The right channel runs 20000 - i and never reaches -20000, so the search lands on the left
    // channel's first sample.
    auto data = bytesOf(stereoRamp(frames, -20000, 1, 1));
    auto b = buffer(pcm(16, 2, 44100), data);
    ASSERT_TRUE(b);
    compat::testing::takeAudioCapture();
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    while (status(b.get()) & DSBSTATUS_PLAYING) {
        // Five seconds bound the wait for the 0.5 s buffer to stop.
        ASSERT_LT(std::chrono::steady_clock::now() - start, 5s);
        std::this_thread::sleep_for(10ms);
    }
    std::vector<int16_t> out = compat::testing::takeAudioCapture();
    // The capture holds the whole ramp, in one run.
    auto first = std::find(out.begin(), out.end(), int16_t{-20000});
    ASSERT_NE(first, out.end());
    size_t at = static_cast<size_t>(first - out.begin());
    // The whole ramp must fit after that point; left samples rise by 1 each frame with no gap or
    // repeat.
    ASSERT_GE(out.size(), at + 2 * frames);
    for (uint32_t i = 0; i < frames; ++i)
        ASSERT_EQ(out[at + 2 * i], static_cast<int16_t>(-20000 + static_cast<int32_t>(i))) << i;
}

TEST_F(DirectSoundDeviceTest, CreatePlayReleaseWhileTheDeviceRuns)
{
    auto data = bytesOf(stereoRamp(2000, 100, 3, 3));
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // 200 buffers at rates from 22050 to 41950 Hz, alternating looping and one-shot, each released
    // at the end of its iteration while the device thread may be mixing it.
    for (int i = 0; i < 200; ++i) {
        auto b = buffer(pcm(16, 2, 22050 + 100 * static_cast<DWORD>(i)), data);
        ASSERT_TRUE(b);
        Ref<IDirectSoundNotify> notify;
        ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(notify.out())), S_OK);
        // Every buffer signals the same event at byte 4.
        DSBPOSITIONNOTIFY position{4, event};
        ASSERT_EQ(notify->SetNotificationPositions(1, &position), DS_OK);
        ASSERT_EQ(b->Play(0, 0, (i % 2) ? DSBPLAY_LOOPING : 0), DS_OK);
        if (i % 10 == 0)
            std::this_thread::sleep_for(1ms);
        // Volumes -(i × 37 mod 10000) stay between -9999 and 0; the result is not checked.
        b->SetVolume(-(i * 37 % 10000));
    }
    CloseHandle(event);
}

} // namespace
