// Test filters for the movie graph tests: a push source of solid RGB24
// frames that can seek, and a video renderer that records what it is given.
#pragma once

#include "compat/dshow/baseclasses.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dshow_test {

// Class identifiers passed to the filter base classes; each filter in this header takes a
// different value.
inline constexpr GUID kClsidFrameSource = DSHOW_GUID(0x900);
inline constexpr GUID kClsidRecordingRenderer = DSHOW_GUID(0x901);
inline constexpr REFERENCE_TIME kFrameTime = 400000; // 25 frames per second

// Colour of frame n: (40n, 80n, 120n) mod 256 as B, G, R bytes of RGB24.
inline void frameColour(int n, BYTE& r, BYTE& g, BYTE& b)
{
    // Each channel wraps at 256 through the BYTE cast. The red step of 40 repeats only after 32
    // frames (40 × 32 = 1280 = 5 × 256), so frames 0 to 31 have distinct colours and
    // RecordingRenderer::index recovers n modulo 32.
    r = static_cast<BYTE>(40 * n);
    g = static_cast<BYTE>(80 * n);
    b = static_cast<BYTE>(120 * n);
}

// Builds an uncompressed 24-bit VIDEOINFOHEADER type at kFrameTime per frame. CheckMediaType
// compares against a fresh copy, so any field set here must also match what a downstream pin
// proposes.
inline CMediaType rgb24Type(LONG width, LONG height)
{
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_RGB24);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->AvgTimePerFrame = kFrameTime;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = BI_RGB;
    // Rows are rounded up to a multiple of 4 bytes: width 8 gives 24 bytes with no padding, width
    // 5 gives 15 rounded to 16. The image size uses the absolute height, so top-down (negative
    // height) formats get the same size; 8 × 4 gives 96.
    LONG stride = (width * 3 + 3) & ~3;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(stride * (height < 0 ? -height : height));
    type.SetSampleSize(info->bmiHeader.biSizeImage);
    return type;
}

// Output pin that pushes kWidth × kHeight frames from its own thread while the filter is active,
// and answers IMediaSeeking itself; an absolute seek restarts that thread at a new start frame.
class FrameSourcePin : public CBaseOutputPin, public IMediaSeeking {
public:
    FrameSourcePin(CBaseFilter* filter, CCritSec* lock, int frames)
        : CBaseOutputPin("frames", filter, lock, nullptr, u"Out"), frames_(frames)
    {
    }
    ~FrameSourcePin() override { stopThread(); }

    // Goes through NonDelegatingQueryInterface so IMediaSeeking is found on the pin; AddRef and
    // Release forward to CBasePin, so both interfaces share one reference count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (object != nullptr && riid == IID_IMediaSeeking)
            return GetInterface(static_cast<IMediaSeeking*>(this), object);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
    }

    // Accepts only an exact match with the single type GetMediaType offers; S_FALSE rather than an
    // error marks a refusal.
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return *type == rgb24Type(kWidth, kHeight) ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = rgb24Type(kWidth, kHeight);
        return S_OK;
    }
    // Two buffers of one frame each: 8 × 3 × 4 = 96 bytes, equal to biSizeImage because an 8-pixel
    // row needs no padding.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override
    {
        properties->cBuffers = 2;
        properties->cbBuffer = kWidth * 3 * kHeight;
        ALLOCATOR_PROPERTIES actual;
        return allocator->SetProperties(properties, &actual);
    }

    // The base class activates first so the allocator is ready before the thread's first
    // GetDeliveryBuffer.
    HRESULT Active() override
    {
        HRESULT hr = CBaseOutputPin::Active();
        if (FAILED(hr))
            return hr;
        startThread();
        return S_OK;
    }
    // stop_ is set before the base call so the loop in run exits once its wait for a buffer is
    // broken; the join comes last so the thread is gone before Inactive returns.
    HRESULT Inactive() override
    {
        stop_ = true;
        HRESULT hr = CBaseOutputPin::Inactive(); // wakes a thread waiting for a buffer
        stopThread();
        return hr;
    }

    // IMediaSeeking: frame positions in media time.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* caps) override
    {
        *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetStopPos;
        return S_OK;
    }
    // Every capability check and time-format change is accepted; media time is the only format
    // reported or supported.
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* f) override
    {
        return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* f) override
    {
        *f = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* f) override { return QueryPreferredFormat(f); }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* f) override { return IsFormatSupported(f); }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID*) override { return S_OK; }
    // Duration and stop position both cover the whole stream: 10 frames give 4,000,000 units of
    // 100 ns, 0.4 s. The stop position passed to SetPositions is not used.
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* d) override
    {
        *d = frames_ * kFrameTime;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* s) override { return GetDuration(s); }
    // The start frame of the next run, not the frame being shown.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* c) override
    {
        *c = startFrame_ * kFrameTime;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override
    {
        return E_NOTIMPL;
    }
    // Only absolute seeks act; any other positioning returns S_OK unchanged. While streaming,
    // downstream is flushed so a blocked Deliver returns, the thread is joined, and a new one
    // starts at the new frame after EndFlush. Example: current 2,800,000 is frame 7; with
    // AM_SEEKING_SeekToKeyFrame it becomes 5. A position past the end clamps to frames_, so the
    // restarted run delivers only end of stream.
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD flags, LONGLONG*, DWORD) override
    {
        if ((flags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)
            return S_OK;
        ++seeks;
        // joinable stays true after run returns on its own, so a seek after end of stream also
        // flushes and restarts delivery.
        bool running = thread_.joinable();
        if (running) {
            DeliverBeginFlush();
            stop_ = true;
            stopThread();
            DeliverEndFlush();
        }
        // Key frames every 5 frames: a key-frame seek starts at the one at or before.
        int frame = static_cast<int>(*current / kFrameTime);
        if (flags & AM_SEEKING_SeekToKeyFrame)
            frame -= frame % 5;
        startFrame_ = std::min(frame, frames_);
        if (running)
            startThread();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* c, LONGLONG* s) override
    {
        GetCurrentPosition(c);
        return GetStopPosition(s);
    }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    // The rate is only stored and passed in the next NewSegment; frame times and delivery pace do
    // not change.
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override
    {
        rate_ = rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override
    {
        *rate = rate_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* p) override
    {
        *p = 0;
        return S_OK;
    }

    // Frame size in pixels, shared by the offered type, the buffer size and the fill loop.
    static constexpr LONG kWidth = 8;
    static constexpr LONG kHeight = 4;
    // Counts absolute seeks, for tests to read.
    std::atomic<int> seeks{0};

private:
    // Assigning to a thread_ that is still joinable calls std::terminate, so any earlier thread
    // must have been joined by stopThread before this runs.
    void startThread()
    {
        stop_ = false;
        thread_ = std::thread([this] { run(); });
    }
    void stopThread()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Body of the streaming thread. startFrame_ is read once, so a seek takes effect only through
    // a restart. Timestamps count from the first frame of this run: after a seek to frame 5 that
    // frame is stamped 0 to 400,000, while the new segment starts at 2,000,000.
    void run()
    {
        int first = startFrame_;
        DeliverNewSegment(first * kFrameTime, frames_ * kFrameTime, rate_);
        for (int n = first; n < frames_ && !stop_; ++n) {
            IMediaSample* sample = nullptr;
            // A failed buffer request, as after Inactive, or a Deliver result other than S_OK ends
            // the run without end of stream.
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
                return;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            BYTE r, g, b;
            frameColour(n, r, g, b);
            // Pixels are packed with no row padding, which matches the type because 8 × 3 is
            // already a multiple of 4.
            for (LONG i = 0; i < kWidth * kHeight; ++i) {
                data[i * 3] = b;
                data[i * 3 + 1] = g;
                data[i * 3 + 2] = r;
            }
            sample->SetActualDataLength(kWidth * kHeight * 3);
            REFERENCE_TIME start = (n - first) * kFrameTime;
            REFERENCE_TIME end = start + kFrameTime;
            sample->SetTime(&start, &end);
            // Sync points fall on the same every-fifth frames that a key-frame seek rounds down
            // to.
            sample->SetSyncPoint(n % 5 == 0);
            HRESULT hr = Deliver(sample);
            sample->Release();
            if (hr != S_OK)
                return;
        }
        // End of stream is sent only when the loop ran out of frames, not when Inactive or a seek
        // stopped it.
        if (!stop_)
            DeliverEndOfStream();
    }

    int frames_;
    std::atomic<int> startFrame_{0};
    double rate_ = 1.0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Filter owning one FrameSourcePin. lock_ is declared before pin_, so it is constructed before the
// pin that receives its address and destroyed after it.
class FrameSource : public CBaseFilter {
public:
    explicit FrameSource(int frames)
        : CBaseFilter("frame source", nullptr, &lock_, kClsidFrameSource), pin_(this, &lock_, frames)
    {
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
    FrameSourcePin& pin() { return pin_; }
    // Stopping first deactivates the pin and joins its thread while the filter is still whole.
    ~FrameSource() override { Stop(); }

private:
    CCritSec lock_;
    FrameSourcePin pin_;
};

// One rendered frame as RecordingRenderer saw it, with times in 100 ns units.
struct RenderedFrame {
    int colourIndex; // n with (40n, 80n, 120n) in the first pixel, or -1
    REFERENCE_TIME sampleStart;
    REFERENCE_TIME clockTime; // graph clock minus the run's start when rendered
    // Average of each channel over the picture, leaving out row padding.
    double meanR, meanG, meanB;
    REFERENCE_TIME arrivalTime = 0; // the same when the sample reached the renderer

    // Shown at or after its due time (1 ms of rounding allowed).
    bool notEarly(double due) const { return static_cast<double>(clockTime) >= due - 10000; }
    // Shown within one frame of its due time, or (when it came late, on a
    // busy machine) within one frame of its arrival; never early.
    bool onTime(double due, double frame) const
    {
        double latest = std::max(due, static_cast<double>(arrivalTime)) + frame;
        return notEarly(due) && static_cast<double>(clockTime) <= latest;
    }
};

// Frames shown at their times on the clock (due = sample start / rate):
// none early, and all but a tenth (at least two: tests run side by side on a
// busy machine, and a thread that wakes late shows the next frame late too)
// within one frame. An empty string when so.
inline std::string timingFaults(const std::vector<RenderedFrame>& frames, double rate, size_t from = 0)
{
    // Early frames are listed one by one; late frames are only counted and reported once the count
    // passes the allowance.
    std::string faults;
    size_t late = 0;
    for (size_t i = from; i < frames.size(); ++i) {
        const RenderedFrame& f = frames[i];
        // The rate scales due times: at rate 2 a sample starting at 800,000 is due at 400,000.
        double due = static_cast<double>(f.sampleStart) / rate;
        std::string what = "frame due " + std::to_string(static_cast<long long>(due)) + " shown " +
                           std::to_string(f.clockTime) + " came " + std::to_string(f.arrivalTime) + "; ";
        if (!f.notEarly(due))
            faults += "early: " + what;
        else if (!f.onTime(due, static_cast<double>(kFrameTime)))
            ++late;
    }
    // A tenth of the frames checked, never below 2: 50 frames allow 5 late ones, 12 frames allow
    // 2. Frames before from are left out of both the loop and this count.
    size_t allowed = std::max<size_t>(2, (frames.size() - from) / 10);
    if (late > allowed)
        faults += std::to_string(late) + " frames late";
    return faults;
}

// Video renderer that records index, timing and mean colour of every sample it renders under
// mutex_, and can sleep in the render call to act as a slow renderer; tests read copies through
// the accessors.
class RecordingRenderer : public CBaseVideoRenderer {
public:
    explicit RecordingRenderer(HRESULT* hr) : CBaseVideoRenderer(kClsidRecordingRenderer, "recorder", nullptr, hr)
    {
        // The input pin is created here and kept in the base's m_pInputPin, which header() reads
        // for the connection format.
        m_pInputPin = new CRendererInputPin(this, hr, u"Input");
    }

    // Accepts any RGB24 VIDEOINFOHEADER size, not only the source's; the format length check lets
    // header() copy bmiHeader out of pbFormat.
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB24 ||
            type->formattype != FORMAT_VideoInfo || type->cbFormat < sizeof(VIDEOINFOHEADER))
            return S_FALSE;
        return S_OK;
    }
    HRESULT OnReceiveFirstSample(IMediaSample* sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        firstSamples.push_back(index(sample));
        return S_OK;
    }
    // The arrival time is taken before the base Receive, which may hold the sample until its due
    // time, so DoRenderSample can tell a frame that came late from one that was held. Without a
    // clock arrival_ keeps its last value.
    HRESULT Receive(IMediaSample* sample) override
    {
        REFERENCE_TIME now = 0;
        if (m_pClock != nullptr && SUCCEEDED(m_pClock->GetTime(&now)))
            arrival_ = now - m_tStart;
        return CBaseVideoRenderer::Receive(sample);
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        // Fields not listed start at zero; the means start at 0 as running sums.
        RenderedFrame frame{index(sample), 0, 0, 0, 0, 0};
        frame.arrivalTime = arrival_;
        REFERENCE_TIME now = 0;
        if (m_pClock != nullptr && SUCCEEDED(m_pClock->GetTime(&now)))
            frame.clockTime = now - m_tStart;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Rows are padded to 4 bytes; the padding is not part of the picture.
        BITMAPINFOHEADER h = header();
        LONG width = h.biWidth;
        LONG rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        LONG stride = (width * 3 + 3) & ~3;
        // If the header gives no width or needs more bytes than the sample holds, the data is read
        // as one row of whole pixels so the loops stay inside GetActualDataLength: a 90-byte
        // sample becomes one row of 30 pixels.
        if (width <= 0 || stride * rows > sample->GetActualDataLength()) {
            width = sample->GetActualDataLength() / 3;
            rows = 1;
            stride = width * 3;
        }
        LONG pixels = width * rows;
        for (LONG y = 0; y < rows; ++y) {
            const BYTE* row = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
            for (LONG x = 0; x < width; ++x) {
                frame.meanB += row[x * 3];
                frame.meanG += row[x * 3 + 1];
                frame.meanR += row[x * 3 + 2];
            }
        }
        if (pixels > 0) {
            frame.meanR /= pixels;
            frame.meanG /= pixels;
            frame.meanB /= pixels;
        }
        REFERENCE_TIME stop = 0;
        // The start time is read after the means are taken; the stop time is discarded.
        sample->GetTime(&frame.sampleStart, &stop);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            rendered.push_back(frame);
        }
        // The delay is in milliseconds; sleeping lets a test see that the streaming thread has
        // reached the sleep.
        if (sleepInRender.load() > 0) {
            sleeping = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepInRender.load()));
        }
        return S_OK;
    }
    // Counts streaming stops for tests.
    HRESULT OnStopStreaming() override
    {
        ++stops;
        return S_OK;
    }

    // The bitmap header of the connection.
    BITMAPINFOHEADER header()
    {
        // Zeroed when the connection has no full VIDEOINFOHEADER, so width and height read 0 and
        // DoRenderSample falls back to one row.
        BITMAPINFOHEADER h{};
        const CMediaType& type = m_pInputPin->CurrentMediaType();
        if (type.cbFormat >= sizeof(VIDEOINFOHEADER))
            std::memcpy(&h, type.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof(h));
        return h;
    }

    // Each accessor copies under the lock, so a test can read while the streaming thread appends.
    std::vector<int> renderedIndices()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int> out;
        for (auto& f : rendered)
            out.push_back(f.colourIndex);
        return out;
    }
    std::vector<RenderedFrame> frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return rendered;
    }
    std::vector<int> firsts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return firstSamples;
    }

    std::atomic<int> sleepInRender{0};
    std::atomic<bool> sleeping{false};
    std::atomic<int> stops{0};

private:
    // Looks only at the first pixel's B, G, R bytes and returns the first n in 0 to 255 with that
    // colour, so indices start over every 32 frames; -1 when no frame colour matches.
    static int index(IMediaSample* sample)
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        for (int n = 0; n < 256; ++n) {
            BYTE r, g, b;
            frameColour(n, r, g, b);
            if (data[0] == b && data[1] == g && data[2] == r)
                return n;
        }
        return -1;
    }

    std::mutex mutex_;
    REFERENCE_TIME arrival_ = 0; // streaming thread only
    std::vector<RenderedFrame> rendered;
    std::vector<int> firstSamples;
};

inline constexpr GUID kClsidNullAudioRenderer = DSHOW_GUID(0x903);

// A renderer of PCM sound that keeps nothing but the count of bytes.
class NullAudioRenderer : public CBaseRenderer {
public:
    // The input pin is made as in RecordingRenderer; CheckMediaType accepts PCM audio with any
    // format block.
    explicit NullAudioRenderer(HRESULT* hr) : CBaseRenderer(kClsidNullAudioRenderer, "null audio", nullptr, hr)
    {
        m_pInputPin = new CRendererInputPin(this, hr, u"Input");
    }
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_PCM ? S_OK : S_FALSE;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        // Only the byte count is kept; it is atomic so another thread can read it.
        bytes += sample->GetActualDataLength();
        return S_OK;
    }
    std::atomic<long long> bytes{0};
};

// A pull source over bytes in memory. Requests are answered in order by
// WaitForNext on the caller's thread; the calls are counted.
class MemoryPullPin : public CBasePin, public IAsyncReader {
public:
    // The pin offers one MEDIATYPE_Stream type with the given subtype and accepts any stream type.
    MemoryPullPin(CBaseFilter* filter, CCritSec* lock, std::vector<BYTE> bytes, const GUID& subtype)
        : CBasePin("memory out", filter, lock, nullptr, u"Output", PINDIR_OUTPUT), bytes_(std::move(bytes))
    {
        type_.SetType(&MEDIATYPE_Stream);
        type_.SetSubtype(&subtype);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (object != nullptr && riid == IID_IAsyncReader)
            return GetInterface(static_cast<IAsyncReader*>(this), object);
        return CBasePin::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }
    // Pending requests move to cancelled_ so WaitForNext can hand each one back; Request fails
    // with VFW_E_WRONG_STATE until EndFlush.
    HRESULT STDMETHODCALLTYPE BeginFlush() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++beginFlushes;
        flushing_ = true;
        cancelled_.insert(cancelled_.end(), queue_.begin(), queue_.end());
        queue_.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndFlush() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++endFlushes;
        flushing_ = false;
        return S_OK;
    }

    // A zero alignment is raised to 1 before SetProperties. The preferred allocator is used, with
    // a reference added for the caller, when it accepts the properties; otherwise a new
    // CMemAllocator is created and its SetProperties result returned.
    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) override
    {
        if (properties == nullptr || actual == nullptr)
            return E_POINTER;
        ALLOCATOR_PROPERTIES request = *properties;
        if (request.cbAlign == 0)
            request.cbAlign = 1;
        ALLOCATOR_PROPERTIES got{};
        if (preferred != nullptr && SUCCEEDED(preferred->SetProperties(&request, &got))) {
            preferred->AddRef();
            *actual = preferred;
            return S_OK;
        }
        HRESULT hr = CMemAllocator::Create(actual);
        if (FAILED(hr))
            return hr;
        return (*actual)->SetProperties(&request, &got);
    }
    // Only queues the sample; no data is copied until WaitForNext. requests also counts refused
    // calls.
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests;
        if (flushing_)
            return VFW_E_WRONG_STATE;
        queue_.push_back({sample, user});
        return S_OK;
    }
    // Answers one request per call without waiting, so the timeout argument is unused. Cancelled
    // samples come back first, each with VFW_E_TIMEOUT; with nothing queued the result is
    // VFW_E_TIMEOUT, or VFW_E_WRONG_STATE while flushing.
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) override
    {
        if (sample == nullptr)
            return E_POINTER;
        *sample = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        ++waits;
        if (!cancelled_.empty()) {
            *sample = cancelled_.front().first;
            if (user != nullptr)
                *user = cancelled_.front().second;
            cancelled_.erase(cancelled_.begin());
            return VFW_E_TIMEOUT;
        }
        if (queue_.empty())
            return flushing_ ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
        auto [s, u] = queue_.front();
        queue_.erase(queue_.begin());
        *sample = s;
        if (user != nullptr)
            *user = u;
        REFERENCE_TIME start = 0, stop = 0;
        s->GetTime(&start, &stop);
        // Sample times are byte offsets scaled by 10,000,000, as IAsyncReader uses them. Example:
        // start 40,960,000,000 and stop 81,920,000,000 ask for bytes 4096 to 8192; with 5000 bytes
        // in memory end clips to 5000 and 904 bytes are copied, or fewer if the sample is smaller.
        LONGLONG position = start / 10000000;
        LONGLONG end = std::min<LONGLONG>(stop / 10000000, static_cast<LONGLONG>(bytes_.size()));
        // A start beyond the data fails; a start exactly at the end copies 0 bytes.
        if (position > end)
            return E_FAIL;
        BYTE* data = nullptr;
        s->GetPointer(&data);
        LONG length = static_cast<LONG>(std::min<LONGLONG>(end - position, s->GetSize()));
        std::memcpy(data, bytes_.data() + position, static_cast<size_t>(length));
        s->SetActualDataLength(length);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
    // Counted only when a buffer is given; a range that does not fit in the bytes returns S_FALSE
    // and copies nothing.
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override
    {
        if (buffer == nullptr)
            return E_POINTER;
        ++syncReads;
        if (position < 0 || length < 0 || position + length > static_cast<LONGLONG>(bytes_.size()))
            return S_FALSE;
        std::memcpy(buffer, bytes_.data() + position, static_cast<size_t>(length));
        return S_OK;
    }
    // All bytes are in memory, so available equals total.
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override
    {
        if (total == nullptr)
            return E_POINTER;
        *total = static_cast<LONGLONG>(bytes_.size());
        if (available != nullptr)
            *available = *total;
        return S_OK;
    }

    std::atomic<int> requests{0};
    std::atomic<int> waits{0};
    std::atomic<int> syncReads{0};
    std::atomic<int> beginFlushes{0};
    std::atomic<int> endFlushes{0};

private:
    std::vector<BYTE> bytes_;
    CMediaType type_;
    std::mutex mutex_;
    std::vector<std::pair<IMediaSample*, DWORD_PTR>> queue_;
    std::vector<std::pair<IMediaSample*, DWORD_PTR>> cancelled_;
    bool flushing_ = false;
};

inline constexpr GUID kClsidMemorySource = DSHOW_GUID(0x902);

// Filter owning one MemoryPullPin, with lock_ declared before pin_ as in FrameSource.
class MemorySource : public CBaseFilter {
public:
    MemorySource(std::vector<BYTE> bytes, const GUID& subtype)
        : CBaseFilter("memory source", nullptr, &lock_, kClsidMemorySource), pin_(this, &lock_, std::move(bytes), subtype)
    {
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
    MemoryPullPin& pin() { return pin_; }

private:
    CCritSec lock_;
    MemoryPullPin pin_;
};

} // namespace dshow_test
