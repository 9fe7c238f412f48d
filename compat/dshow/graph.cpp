// The filter graph manager: the filters of one graph, their connections and
// rendering, the graph's state and clock, seeking in media time, the event
// queue, and the audio and video properties of its renderers.
#include "compat/dshow/baseclasses.h"
#include "compat/dshow/graph.h"
#include "compat/testing/movie.h"
#include "compat/win32/handle.h"
#include "compat/win32/kernel.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each new graph reads this once, in its constructor. Changing it later does not affect graphs
// that already exist.
std::atomic<bool> g_withoutClock{false};
// Counts GetState calls that gave up on a filter still in transition after a nonzero wait.
std::atomic<int> g_stateTimeouts{0};

// One queued graph event, in the form Notify received it.
struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// A pin of a filter by direction and connection: the first free one, or null.
IPin* findPin(IBaseFilter* filter, PIN_DIRECTION direction, bool wantFree)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    ULONG got = 0;
    // Stops at the first match. The found pin keeps the enumerator's reference and the caller must
    // release it. With wantFree false, the first pin of that direction is returned whether or not
    // it is connected.
    while (found == nullptr && pins->Next(1, &pin, &got) == S_OK) {
        PIN_DIRECTION dir;
        IPin* peer = nullptr;
        bool connected = SUCCEEDED(pin->ConnectedTo(&peer));
        if (peer != nullptr)
            peer->Release();
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction && (!wantFree || !connected))
            found = pin;
        else
            pin->Release();
    }
    pins->Release();
    return found;
}

// Each pin is returned with one reference, which the caller releases.
std::vector<IPin*> allPins(IBaseFilter* filter)
{
    std::vector<IPin*> out;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return out;
    IPin* pin = nullptr;
    ULONG got = 0;
    while (pins->Next(1, &pin, &got) == S_OK)
        out.push_back(pin);
    pins->Release();
    return out;
}

IBaseFilter* filterOf(IPin* pin)
{
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    return info.pFilter; // one reference
}

// The first media type a pin offers.
bool firstMediaType(IPin* pin, CMediaType& type)
{
    IEnumMediaTypes* types = nullptr;
    if (FAILED(pin->EnumMediaTypes(&types)))
        return false;
    AM_MEDIA_TYPE* first = nullptr;
    ULONG got = 0;
    bool ok = types->Next(1, &first, &got) == S_OK && got == 1;
    types->Release();
    if (ok) {
        // Copies the enumerator's type into the CMediaType, then frees the enumerator's copy.
        type = *first;
        DeleteMediaType(first);
    }
    return ok;
}

// One object answers every graph interface and shares one reference count. mutex_ is recursive
// because public methods call one another under it: Run calls GetState, and seekLocked calls Run.
// eventMutex_ is kept separate so filters' streaming threads can queue events without taking the
// graph lock.
class FilterGraph : public IGraphBuilder,
                    public IMediaControl,
                    public IMediaSeeking,
                    public IMediaEvent,
                    public IMediaEventSink,
                    public IBasicAudio,
                    public IBasicVideo,
                    public compat::com::RefCount {
public:
    FilterGraph()
    {
        // Manual-reset and unsignalled. Notify sets it, and GetEvent resets it when the queue
        // becomes empty.
        event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        withoutClock_ = g_withoutClock.load();
    }

    ~FilterGraph() override
    {
        Stop();
        // Connections first, while every filter is still alive.
        for (auto& entry : filters_) {
            for (IPin* pin : allPins(entry.filter)) {
                pin->Disconnect();
                pin->Release();
            }
        }
        // Each filter leaves the graph and loses its clock. Then the graph drops the reference
        // that AddFilter took.
        for (auto& entry : filters_) {
            entry.filter->JoinFilterGraph(nullptr, nullptr);
            entry.filter->SetSyncSource(nullptr);
            entry.filter->Release();
        }
        filters_.clear();
        if (clock_ != nullptr)
            clock_->Release();
        if (event_ != nullptr)
            CloseHandle(event_);
    }

    // ---- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IGraphBuilder || riid == IID_IFilterGraph)
            *object = static_cast<IGraphBuilder*>(this);
        else if (riid == IID_IMediaControl)
            *object = static_cast<IMediaControl*>(this);
        else if (riid == IID_IMediaSeeking)
            *object = static_cast<IMediaSeeking*>(this);
        else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
            *object = static_cast<IMediaEvent*>(this);
        else if (riid == IID_IMediaEventSink)
            *object = static_cast<IMediaEventSink*>(this);
        else if (riid == IID_IBasicAudio) {
            // Only while the graph holds a filter that plays sound.
            IBasicAudio* audio = findAudio();
            if (audio == nullptr)
                return E_NOINTERFACE;
            audio->Release();
            *object = static_cast<IBasicAudio*>(this);
        } else if (riid == IID_IBasicVideo)
            *object = static_cast<IBasicVideo*>(this);
        if (*object == nullptr)
            return E_NOINTERFACE;
        addRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // ---- IFilterGraph
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override
    {
        // Refuses the same filter twice. A null or empty name becomes "Filter", and a taken name
        // gets a number. Example: adding a second "Filter" names it "Filter 1", then "Filter 2",
        // and returns VFW_S_DUPLICATE_NAME.
        if (filter == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto& entry : filters_)
            if (entry.filter == filter)
                return VFW_E_DUPLICATE_NAME;
        std::u16string wanted = name != nullptr ? std::u16string(name) : std::u16string();
        if (wanted.empty())
            wanted = u"Filter";
        std::u16string unique = wanted;
        HRESULT result = S_OK;
        for (int n = 1; nameTaken(unique); ++n) {
            unique = wanted;
            unique += u' ';
            for (char digit : std::to_string(n))
                unique += char16_t(digit);
            result = VFW_S_DUPLICATE_NAME;
        }
        // The graph takes its reference only after the filter accepts joining.
        HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
        if (FAILED(hr))
            return hr;
        filter->AddRef();
        filters_.push_back({filter, unique});
        // A filter added while paused or running receives the clock at once. Filters added while
        // stopped receive it when the graph next pauses.
        if (state_ != State_Stopped)
            filter->SetSyncSource(clock_);
        return result;
    }

    // A filter that is not stopped is stopped first. Both ends of each connected pin are
    // disconnected. Then the clock and graph are cleared, and the graph's reference is dropped
    // last.
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == filter; });
        if (it == filters_.end())
            return VFW_E_NOT_FOUND;
        if (state_ != State_Stopped)
            filter->Stop();
        for (IPin* pin : allPins(filter)) {
            IPin* peer = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&peer))) {
                peer->Disconnect();
                peer->Release();
            }
            pin->Disconnect();
            pin->Release();
        }
        filter->SetSyncSource(nullptr);
        filter->JoinFilterGraph(nullptr, nullptr);
        filters_.erase(it);
        filter->Release();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }

    // Compares against the unique name AddFilter assigned, not the one the caller asked for. The
    // returned reference belongs to the caller.
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override
    {
        if (name == nullptr || filter == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto& entry : filters_) {
            if (entry.name == name) {
                *filter = entry.filter;
                entry.filter->AddRef();
                return S_OK;
            }
        }
        *filter = nullptr;
        return VFW_E_NOT_FOUND;
    }

    // Connects the two pins with no intermediate filters, and only while the graph is stopped.
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mediaType) override
    {
        if (out == nullptr || in == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (state_ != State_Stopped)
            return VFW_E_NOT_STOPPED;
        return out->Connect(in, mediaType);
    }

    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }

    // Disconnects only the given pin, without the graph lock or a state check. The peer keeps its
    // side of the connection.
    HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override
    {
        if (pin == nullptr)
            return E_POINTER;
        return pin->Disconnect();
    }

    // Picks the clock again. Filters receive the new clock only when the graph next leaves
    // Stopped.
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        chooseClock();
        return S_OK;
    }

    // ---- IGraphBuilder
    HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) override
    {
        if (out == nullptr || in == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (state_ != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // Tries a direct connection first. If that fails, a decoder chosen by the output's first
        // media type is inserted. When the decoder path also fails, the decoder is removed and the
        // direct attempt's error is returned.
        HRESULT hr = out->Connect(in, nullptr);
        if (SUCCEEDED(hr))
            return hr;
        // Compressed video or audio goes through its decoder.
        CMediaType type;
        if (!firstMediaType(out, type))
            return hr;
        CLSID decoder;
        LPCWSTR name;
        if (type.majortype == MEDIATYPE_Video) {
            decoder = CLSID_CMpegVideoCodec;
            name = u"MPEG Video Decoder";
        } else if (type.majortype == MEDIATYPE_Audio) {
            decoder = CLSID_CMpegAudioCodec;
            name = u"MPEG Audio Decoder";
        } else {
            return hr;
        }
        IBaseFilter* filter = nullptr;
        HRESULT made = addByClsid(decoder, name, &filter);
        if (FAILED(made))
            return hr;
        HRESULT through = connectThrough(out, filter, in);
        if (FAILED(through))
            RemoveFilter(filter);
        filter->Release();
        return SUCCEEDED(through) ? S_OK : hr;
    }

    HRESULT STDMETHODCALLTYPE Render(IPin* out) override
    {
        if (out == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (state_ != State_Stopped)
            return VFW_E_NOT_STOPPED;
        return renderPin(out);
    }

    // Adds the file's source and renders its first free output. On failure, removeDownstream takes
    // out the source and the filters rendering added. The second argument is ignored.
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR) override
    {
        if (file == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        IBaseFilter* source = nullptr;
        HRESULT hr = AddSourceFilter(file, file, &source);
        if (FAILED(hr))
            return hr;
        IPin* out = findPin(source, PINDIR_OUTPUT, true);
        hr = out != nullptr ? renderPin(out) : VFW_E_CANNOT_RENDER;
        if (out != nullptr)
            out->Release();
        if (FAILED(hr))
            removeDownstream(source);
        // Drops AddSourceFilter's reference; the graph keeps its own.
        source->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) override
    {
        if (file == nullptr || filter == nullptr)
            return E_POINTER;
        *filter = nullptr;
        IBaseFilter* source = nullptr;
        // Creates the source through COM by class id, so it reaches whichever factory is
        // registered for CLSID_AsyncReader.
        HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(&source));
        if (FAILED(hr))
            return hr;
        IFileSourceFilter* load = nullptr;
        hr = source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
        if (SUCCEEDED(hr)) {
            hr = load->Load(file, nullptr);
            load->Release();
        }
        if (SUCCEEDED(hr))
            hr = AddFilter(source, filterName != nullptr ? filterName : file);
        if (FAILED(hr)) {
            source->Release();
            return hr;
        }
        *filter = source;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return S_OK; }

    // ---- IMediaControl
    HRESULT STDMETHODCALLTYPE Run() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (state_ == State_Running)
            return S_OK;
        // A stopped graph is paused first. That picks the clock, hands it to the filters, and cues
        // them.
        if (state_ == State_Stopped) {
            HRESULT hr = pauseLocked();
            if (FAILED(hr))
                return hr;
        }
        // The clock starts once the renderers hold their first samples, so
        // that the first frames are not late by the time it takes to cue them.
        // Without a clock no sample is ever late: the graph runs at once.
        OAFilterState cued;
        if (clock_ != nullptr)
            GetState(static_cast<LONG>(kCueWaitMs), &cued);
        REFERENCE_TIME now = clockNow();
        // start_ is the clock time at which stream time 0 fell. Example: paused at stream time 3 s
        // with the clock at 100 s gives start_ = 97 s, so stream time resumes at 3 s.
        start_ = now - static_cast<REFERENCE_TIME>(static_cast<double>(pausedStreamTime_));
        HRESULT result = S_OK;
        // Filters run downstream first. Every filter is still asked to run after a failure, and
        // the first failure is the one returned.
        for (IBaseFilter* filter : order()) {
            HRESULT hr = filter->Run(start_);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        // state_ is set before stopLocked so that stopLocked does not take its early return and
        // does stop every filter.
        state_ = State_Running;
        if (FAILED(result))
            stopLocked();
        return result;
    }

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return pauseLocked();
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return stopLocked();
    }

    // *state is the graph's own state_. The filters are only asked whether they have finished. The
    // deadline is shared: with 2000 ms and a first filter that takes 1500, the next filter gets at
    // most 500. A wait of 0 that finds a transition does not add to the timeout count.
    HRESULT STDMETHODCALLTYPE GetState(LONG timeoutMs, OAFilterState* state) override
    {
        if (state == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        *state = state_;
        // An endless wait ends after 5 s: the main thread never hangs on a stuck filter.
        DWORD wait = timeoutMs < 0 ? 5000u : static_cast<DWORD>(timeoutMs);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
        for (auto& entry : filters_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            FILTER_STATE filterState;
            HRESULT hr = entry.filter->GetState(static_cast<DWORD>(std::max<int64_t>(0, left.count())), &filterState);
            if (hr == VFW_S_STATE_INTERMEDIATE) {
                if (wait > 0)
                    ++g_stateTimeouts;
                return VFW_S_STATE_INTERMEDIATE;
            }
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // Pauses, waits up to 5 s for the filters to cue, ignores the outcome, then stops.
    HRESULT STDMETHODCALLTYPE StopWhenReady() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        HRESULT hr = pauseLocked();
        if (FAILED(hr))
            return hr;
        OAFilterState state;
        GetState(5000, &state);
        return stopLocked();
    }

    // ---- IMediaSeeking (media time only)
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override
    {
        // Delegates to the seeking filter. With none, it reports no capabilities and E_NOTIMPL.
        if (capabilities == nullptr)
            return E_POINTER;
        IMediaSeeking* seeking = findSeeking();
        if (seeking == nullptr) {
            *capabilities = 0;
            return E_NOTIMPL;
        }
        HRESULT hr = seeking->GetCapabilities(capabilities);
        seeking->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override
    {
        if (capabilities == nullptr)
            return E_POINTER;
        DWORD have = 0;
        GetCapabilities(&have);
        // Keeps only the bits the source has. Example: wanted 0b101 against have 0b100 leaves
        // 0b100 and returns S_FALSE. Asking for 0 returns S_OK.
        DWORD wanted = *capabilities;
        *capabilities &= have;
        return *capabilities == wanted ? S_OK : (*capabilities != 0 ? S_FALSE : E_FAIL);
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override
    {
        if (format == nullptr)
            return E_POINTER;
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override
    {
        if (format == nullptr)
            return E_POINTER;
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override { return QueryPreferredFormat(format); }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override
    {
        if (format == nullptr)
            return E_POINTER;
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override
    {
        if (duration == nullptr)
            return E_POINTER;
        IMediaSeeking* seeking = findSeeking();
        if (seeking == nullptr)
            return E_NOTIMPL;
        HRESULT hr = seeking->GetDuration(duration);
        seeking->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override
    {
        if (stop == nullptr)
            return E_POINTER;
        IMediaSeeking* seeking = findSeeking();
        if (seeking == nullptr)
            return E_NOTIMPL;
        HRESULT hr = seeking->GetStopPosition(stop);
        seeking->Release();
        return hr;
    }
    // Computed by the graph from its clock and position base, not asked of any filter.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override
    {
        if (current == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        *current = currentPosition();
        return S_OK;
    }
    // Only media time exists, and a null format means media time, so conversion copies the value
    // unchanged.
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override
    {
        if (target == nullptr)
            return E_POINTER;
        bool targetOk = targetFormat == nullptr || *targetFormat == TIME_FORMAT_MEDIA_TIME;
        bool sourceOk = sourceFormat == nullptr || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
        if (!targetOk || !sourceOk)
            return E_INVALIDARG;
        *target = source;
        return S_OK;
    }

    // Relative positions are taken from the graph's own current position and clamped at 0.
    // Example: at 5 s, a relative −8 s gives −3 s, which becomes 0. The stop arguments pass
    // through unchanged.
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
        DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
        if ((currentMode != AM_SEEKING_NoPositioning && current == nullptr) ||
            (stopMode != AM_SEEKING_NoPositioning && stop == nullptr))
            return E_POINTER;
        LONGLONG target = currentPosition();
        if (currentMode == AM_SEEKING_AbsolutePositioning)
            target = *current;
        else if (currentMode == AM_SEEKING_RelativePositioning)
            target += *current;
        if (target < 0)
            target = 0;
        // With no positioning flag for current, null is passed, so seekLocked leaves the position
        // base alone.
        return seekLocked(currentMode != AM_SEEKING_NoPositioning ? &target : nullptr, currentFlags, stop, stopFlags);
    }

    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override
    {
        // A failure reading the current position is ignored; only the stop position's result is
        // returned.
        if (current != nullptr)
            GetCurrentPosition(current);
        if (stop != nullptr)
            return GetStopPosition(stop);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override
    {
        if (earliest != nullptr)
            *earliest = 0;
        if (latest != nullptr)
            return GetDuration(latest);
        return S_OK;
    }

    // Accepts rates in (0, 8]. The !(rate > 0.0) test also rejects NaN. Any filter that offers
    // IRateLimits may veto the rate.
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override
    {
        if (!(rate > 0.0) || rate > kMaxRate)
            return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto& entry : filters_) {
            compat::dshow::IRateLimits* limits = nullptr;
            if (FAILED(entry.filter->QueryInterface(compat::dshow::IID_IRateLimits, reinterpret_cast<void**>(&limits))))
                continue;
            HRESULT check = limits->CheckRate(rate);
            limits->Release();
            if (FAILED(check))
                return E_INVALIDARG;
        }
        if (rate == rate_)
            return S_OK;
        // Read before rate_ changes, so the position is measured at the old rate. Without the seek
        // below, elapsed stream time would be rescaled: 4 s at rate 1 would suddenly read as 8 s
        // at rate 2.
        LONGLONG position = currentPosition();
        IMediaSeeking* seeking = findSeeking();
        if (seeking == nullptr)
            return E_NOTIMPL;
        HRESULT hr = seeking->SetRate(rate);
        seeking->Release();
        if (FAILED(hr))
            return hr;
        rate_ = rate;
        // The streams start again at the position reached, timed for the new rate.
        return seekLocked(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }

    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override
    {
        if (rate == nullptr)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        *rate = rate_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override
    {
        if (preroll == nullptr)
            return E_POINTER;
        *preroll = 0;
        return S_OK;
    }

    // ---- IMediaEvent
    HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* event) override
    {
        if (event == nullptr)
            return E_POINTER;
        *event = reinterpret_cast<OAEVENT>(event_);
        return S_OK;
    }

    // A timeout of 0 polls, a negative one waits indefinitely, and a positive one waits until the
    // deadline. Each returns E_ABORT when no event is queued. The loop rechecks the queue after
    // every wake.
    HRESULT STDMETHODCALLTYPE GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                                       LONG timeoutMs) override
    {
        if (eventCode == nullptr || param1 == nullptr || param2 == nullptr)
            return E_POINTER;
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        std::unique_lock<std::mutex> lock(eventMutex_);
        for (;;) {
            if (!events_.empty())
                break;
            if (timeoutMs == 0)
                return E_ABORT;
            if (timeoutMs < 0)
                eventArrived_.wait(lock);
            else if (eventArrived_.wait_until(lock, deadline) == std::cv_status::timeout && events_.empty())
                return E_ABORT;
        }
        Event event = events_.front();
        events_.pop_front();
        // The handle stays signalled while events remain queued.
        if (events_.empty())
            ResetEvent(event_);
        *eventCode = event.code;
        *param1 = event.param1;
        *param2 = event.param2;
        return S_OK;
    }

    // Every event that is not a completion type is taken from the queue and discarded. The
    // deadline is shared: with 1000 ms and an unrelated event after 600 ms, the next GetEvent
    // waits at most 400 ms.
    HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG timeoutMs, LONG* eventCode) override
    {
        if (eventCode == nullptr)
            return E_POINTER;
        *eventCode = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            LONG code;
            LONG_PTR p1, p2;
            LONG left = timeoutMs < 0
                            ? -1
                            : static_cast<LONG>(std::max<int64_t>(
                                  0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - std::chrono::steady_clock::now())
                                         .count()));
            if (timeoutMs >= 0 && left == 0)
                return E_ABORT;
            if (FAILED(GetEvent(&code, &p1, &p2, left)))
                return E_ABORT;
            if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT) {
                *eventCode = code;
                return S_OK;
            }
        }
    }

    HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // ---- IMediaEventSink (from the filters' threads)
    HRESULT STDMETHODCALLTYPE Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        // EC_COMPLETE is counted once per distinct filter, taken from param2. One EC_COMPLETE with
        // param2 0 is queued when the count reaches renderersRunning_. Example: with two
        // renderers, the first report is only recorded and the second posts the event. Further
        // reports are swallowed until resetCompletion runs.
        if (eventCode == EC_COMPLETE) {
            // One end of stream for the graph: when every renderer has ended.
            auto* filter = reinterpret_cast<IBaseFilter*>(param2);
            if (std::find(completed_.begin(), completed_.end(), filter) == completed_.end())
                completed_.push_back(filter);
            if (completePosted_ || static_cast<int>(completed_.size()) < renderersRunning_)
                return S_OK;
            completePosted_ = true;
            param2 = 0;
        }
        events_.push_back({eventCode, param1, param2});
        SetEvent(event_);
        eventArrived_.notify_all();
        return S_OK;
    }

    // ---- IBasicAudio
    HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) override
    {
        // Each audio property goes to the first filter in the graph that offers IBasicAudio, and
        // returns E_NOTIMPL when there is none.
        return forwardAudio([&](IBasicAudio* audio) { return audio->put_Volume(volume); });
    }
    HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) override
    {
        return forwardAudio([&](IBasicAudio* audio) { return audio->get_Volume(volume); });
    }
    HRESULT STDMETHODCALLTYPE put_Balance(LONG balance) override
    {
        return forwardAudio([&](IBasicAudio* audio) { return audio->put_Balance(balance); });
    }
    HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) override
    {
        return forwardAudio([&](IBasicAudio* audio) { return audio->get_Balance(balance); });
    }

    // ---- IBasicVideo: from the video renderer's connection type
    HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME* seconds) override
    {
        if (seconds == nullptr)
            return E_POINTER;
        VIDEOINFOHEADER info;
        if (!videoFormat(info))
            return VFW_E_NOT_CONNECTED;
        *seconds = static_cast<double>(info.AvgTimePerFrame) / 10000000.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG* width) override
    {
        if (width == nullptr)
            return E_POINTER;
        VIDEOINFOHEADER info;
        if (!videoFormat(info))
            return VFW_E_NOT_CONNECTED;
        *width = info.bmiHeader.biWidth;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG* height) override
    {
        if (height == nullptr)
            return E_POINTER;
        VIDEOINFOHEADER info;
        if (!videoFormat(info))
            return VFW_E_NOT_CONNECTED;
        *height = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
        return S_OK;
    }

    // Names appear in the order filters were added, narrowed through compat::dshow::narrow.
    std::vector<std::string> filterNames()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        std::vector<std::string> names;
        for (auto& entry : filters_)
            names.push_back(compat::dshow::narrow(entry.name.c_str()));
        return names;
    }

private:
    static constexpr double kMaxRate = 8.0;
    // The longest Run waits for the renderers to be cued.
    static constexpr DWORD kCueWaitMs = 2000;

    struct Entry {
        IBaseFilter* filter; // one reference
        std::u16string name;
    };

    bool nameTaken(const std::u16string& name) const
    {
        return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == name; });
    }

    // Creates a filter by class id and adds it under the given name. On failure the new filter is
    // released and *filter is set to null. On success both the caller and the graph hold a
    // reference.
    HRESULT addByClsid(REFCLSID clsid, LPCWSTR name, IBaseFilter** filter)
    {
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(filter));
        if (FAILED(hr))
            return hr;
        hr = AddFilter(*filter, name);
        if (FAILED(hr)) {
            (*filter)->Release();
            *filter = nullptr;
        }
        return hr;
    }

    // out -> filter's input; filter's output -> in.
    HRESULT connectThrough(IPin* out, IBaseFilter* filter, IPin* in)
    {
        IPin* filterIn = findPin(filter, PINDIR_INPUT, true);
        if (filterIn == nullptr)
            return VFW_E_CANNOT_CONNECT;
        HRESULT hr = out->Connect(filterIn, nullptr);
        filterIn->Release();
        if (FAILED(hr))
            return hr;
        IPin* filterOut = findPin(filter, PINDIR_OUTPUT, true);
        if (filterOut == nullptr)
            return VFW_E_CANNOT_CONNECT;
        hr = filterOut->Connect(in, nullptr);
        filterOut->Release();
        return hr;
    }

    // The first free input of a filter already in the graph that takes the pin's output.
    HRESULT connectToExisting(IPin* out)
    {
        IBaseFilter* self = filterOf(out);
        std::vector<IBaseFilter*> candidates;
        for (auto& entry : filters_)
            if (entry.filter != self)
                candidates.push_back(entry.filter);
        if (self != nullptr)
            self->Release();
        for (IBaseFilter* filter : candidates) {
            IPin* in = findPin(filter, PINDIR_INPUT, true);
            if (in == nullptr)
                continue;
            HRESULT hr = out->Connect(in, nullptr);
            in->Release();
            if (SUCCEEDED(hr))
                return S_OK;
        }
        return VFW_E_CANNOT_RENDER;
    }

    // Connects to a filter already in the graph, such as a renderer the caller added. Failing
    // that, it inserts a decoder whose output must in turn reach an existing filter; no video
    // renderer is ever created here.
    HRESULT renderVideo(IPin* out)
    {
        if (SUCCEEDED(connectToExisting(out)))
            return S_OK;
        IBaseFilter* decoder = nullptr;
        HRESULT hr = addByClsid(CLSID_CMpegVideoCodec, u"MPEG Video Decoder", &decoder);
        if (FAILED(hr))
            return VFW_E_CANNOT_RENDER;
        IPin* in = findPin(decoder, PINDIR_INPUT, true);
        hr = in != nullptr ? out->Connect(in, nullptr) : VFW_E_CANNOT_CONNECT;
        if (in != nullptr)
            in->Release();
        if (SUCCEEDED(hr)) {
            IPin* decoded = findPin(decoder, PINDIR_OUTPUT, true);
            hr = decoded != nullptr ? connectToExisting(decoded) : VFW_E_CANNOT_RENDER;
            if (decoded != nullptr)
                decoded->Release();
        }
        if (FAILED(hr))
            RemoveFilter(decoder);
        decoder->Release();
        return FAILED(hr) ? VFW_E_CANNOT_RENDER : S_OK;
    }

    // PCM goes straight to a new sound renderer, and anything else goes through a new audio
    // decoder first. pcm holds one reference at every point and is released once at the end.
    HRESULT renderAudio(IPin* out, const CMediaType& type)
    {
        IBaseFilter* decoder = nullptr;
        IPin* pcm = out;
        pcm->AddRef();
        HRESULT hr = S_OK;
        if (type.subtype != MEDIASUBTYPE_PCM) {
            hr = addByClsid(CLSID_CMpegAudioCodec, u"MPEG Audio Decoder", &decoder);
            if (SUCCEEDED(hr)) {
                IPin* in = findPin(decoder, PINDIR_INPUT, true);
                hr = in != nullptr ? out->Connect(in, nullptr) : VFW_E_CANNOT_CONNECT;
                if (in != nullptr)
                    in->Release();
            }
            pcm->Release();
            pcm = SUCCEEDED(hr) ? findPin(decoder, PINDIR_OUTPUT, true) : nullptr;
            if (pcm == nullptr && SUCCEEDED(hr))
                hr = VFW_E_CANNOT_CONNECT;
        }
        IBaseFilter* sound = nullptr;
        if (SUCCEEDED(hr))
            hr = addByClsid(CLSID_DSoundRender, u"Sound Renderer", &sound);
        if (SUCCEEDED(hr)) {
            IPin* in = findPin(sound, PINDIR_INPUT, true);
            hr = in != nullptr ? pcm->Connect(in, nullptr) : VFW_E_CANNOT_CONNECT;
            if (in != nullptr)
                in->Release();
        }
        if (pcm != nullptr)
            pcm->Release();
        // A failed audio branch is dropped: the movie plays without sound.
        if (FAILED(hr)) {
            if (sound != nullptr)
                RemoveFilter(sound);
            if (decoder != nullptr)
                RemoveFilter(decoder);
        }
        if (sound != nullptr)
            sound->Release();
        if (decoder != nullptr)
            decoder->Release();
        return hr;
    }

    // Chooses by the output's first media type. A stream gets a splitter with all its outputs
    // rendered, video goes to renderVideo, audio to renderAudio, and anything else to an existing
    // filter.
    HRESULT renderPin(IPin* out)
    {
        CMediaType type;
        if (!firstMediaType(out, type))
            return VFW_E_CANNOT_RENDER;
        if (type.majortype == MEDIATYPE_Stream) {
            IBaseFilter* splitter = nullptr;
            HRESULT hr = addByClsid(CLSID_MPEG1Splitter, u"MPEG-I Stream Splitter", &splitter);
            if (FAILED(hr))
                return VFW_E_CANNOT_RENDER;
            IPin* in = findPin(splitter, PINDIR_INPUT, true);
            hr = in != nullptr ? out->Connect(in, nullptr) : VFW_E_CANNOT_CONNECT;
            if (in != nullptr)
                in->Release();
            if (SUCCEEDED(hr))
                hr = renderOutputs(splitter);
            if (FAILED(hr))
                RemoveFilter(splitter);
            splitter->Release();
            // A success code from renderOutputs, such as VFW_S_PARTIAL_RENDER, is passed on
            // unchanged.
            return FAILED(hr) ? VFW_E_CANNOT_RENDER : hr;
        }
        if (type.majortype == MEDIATYPE_Video)
            return renderVideo(out);
        if (type.majortype == MEDIATYPE_Audio) {
            HRESULT hr = renderAudio(out, type);
            // An audio failure is softened to the success code VFW_S_AUDIO_NOT_RENDERED.
            return FAILED(hr) ? VFW_S_AUDIO_NOT_RENDERED : hr;
        }
        return connectToExisting(out);
    }

    // Every output of a splitter: video must reach a renderer; audio may fail.
    HRESULT renderOutputs(IBaseFilter* splitter)
    {
        HRESULT result = S_OK;
        bool anyRendered = false;
        for (IPin* pin : allPins(splitter)) {
            PIN_DIRECTION dir;
            IPin* peer = nullptr;
            bool connected = SUCCEEDED(pin->ConnectedTo(&peer));
            if (peer != nullptr)
                peer->Release();
            if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && !connected) {
                CMediaType type;
                firstMediaType(pin, type);
                HRESULT hr = renderPin(pin);
                // A failed video output fails the whole render. Any other result that is not S_OK
                // marks the render partial. Example: video S_OK with failed audio gives
                // VFW_S_PARTIAL_RENDER. A splitter whose only output is failed audio renders
                // nothing and gets VFW_E_CANNOT_RENDER.
                if (type.majortype == MEDIATYPE_Video && FAILED(hr))
                    result = hr;
                else if (hr == S_OK)
                    anyRendered = true;
                else if (SUCCEEDED(result))
                    result = VFW_S_PARTIAL_RENDER;
            }
            pin->Release();
        }
        if (SUCCEEDED(result) && !anyRendered)
            return VFW_E_CANNOT_RENDER;
        return result;
    }

    // Removes every filter downstream of a source, then the source.
    void removeDownstream(IBaseFilter* filter)
    {
        for (IPin* pin : allPins(filter)) {
            PIN_DIRECTION dir;
            IPin* peer = nullptr;
            if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&peer))) {
                IBaseFilter* next = filterOf(peer);
                peer->Release();
                if (next != nullptr) {
                    // Renderers the caller added stay; the filters rendering added go.
                    removeDownstreamOwned(next);
                    next->Release();
                }
            }
            pin->Release();
        }
        RemoveFilter(filter);
    }

    // Filters of the four classes that rendering inserts are removed together with everything
    // downstream of them. Any other filter is only cut off at its inputs and stays in the graph.
    void removeDownstreamOwned(IBaseFilter* filter)
    {
        CLSID clsid{};
        filter->GetClassID(&clsid);
        bool ours = clsid == CLSID_MPEG1Splitter || clsid == CLSID_CMpegVideoCodec ||
                    clsid == CLSID_CMpegAudioCodec || clsid == CLSID_DSoundRender;
        if (!ours) {
            for (IPin* pin : allPins(filter)) {
                IPin* peer = nullptr;
                PIN_DIRECTION dir;
                if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT &&
                    SUCCEEDED(pin->ConnectedTo(&peer))) {
                    peer->Disconnect();
                    peer->Release();
                    pin->Disconnect();
                }
                pin->Release();
            }
            return;
        }
        removeDownstream(filter);
    }

    // Filters downstream first, so that renderers stop before their sources.
    std::vector<IBaseFilter*> order()
    {
        std::vector<IBaseFilter*> done;
        std::vector<IBaseFilter*> left;
        for (auto& entry : filters_)
            left.push_back(entry.filter);
        // Each pass takes every filter whose connected outputs lead only to filters already taken
        // or not in the graph. Example: source→splitter→renderer yields renderer, then splitter,
        // then source. Filters left when a pass makes no progress are appended in graph order.
        while (!left.empty()) {
            bool progressed = false;
            for (auto it = left.begin(); it != left.end();) {
                bool ready = true;
                for (IPin* pin : allPins(*it)) {
                    PIN_DIRECTION dir;
                    IPin* peer = nullptr;
                    if (ready && SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT &&
                        SUCCEEDED(pin->ConnectedTo(&peer))) {
                        IBaseFilter* next = filterOf(peer);
                        if (next != nullptr && std::find(done.begin(), done.end(), next) == done.end() &&
                            std::find(left.begin(), left.end(), next) != left.end())
                            ready = false;
                        if (next != nullptr)
                            next->Release();
                    }
                    if (peer != nullptr)
                        peer->Release();
                    pin->Release();
                }
                if (ready) {
                    done.push_back(*it);
                    it = left.erase(it);
                    progressed = true;
                } else {
                    ++it;
                }
            }
            if (!progressed) {
                done.insert(done.end(), left.begin(), left.end());
                break;
            }
        }
        return done;
    }

    // Counts filters that have a connected input and no connected output. Unconnected filters are
    // not counted.
    int countRenderers()
    {
        int count = 0;
        for (auto& entry : filters_) {
            bool input = false;
            bool output = false;
            for (IPin* pin : allPins(entry.filter)) {
                PIN_DIRECTION dir;
                IPin* peer = nullptr;
                if (SUCCEEDED(pin->ConnectedTo(&peer)) && SUCCEEDED(pin->QueryDirection(&dir)))
                    (dir == PINDIR_INPUT ? input : output) = true;
                if (peer != nullptr)
                    peer->Release();
                pin->Release();
            }
            if (input && !output)
                ++count;
        }
        return count;
    }

    // The previous clock reference is dropped first. The new clock is the first filter in the
    // graph that exposes IReferenceClock, or a new CSystemClock if none does. With withoutClock_
    // set, there is no clock at all.
    void chooseClock()
    {
        if (clock_ != nullptr) {
            clock_->Release();
            clock_ = nullptr;
        }
        if (withoutClock_)
            return;
        for (auto& entry : filters_) {
            if (SUCCEEDED(entry.filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock_))))
                return;
        }
        HRESULT hr = S_OK;
        auto* clock = new (std::nothrow) CSystemClock("clock", nullptr, &hr);
        if (clock != nullptr)
            clock->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock_));
    }

    // Returns 0 with no clock. Run then sets start_ so that stream time stays at its paused value,
    // and the position never advances.
    REFERENCE_TIME clockNow()
    {
        REFERENCE_TIME now = 0;
        if (clock_ != nullptr)
            clock_->GetTime(&now);
        return now;
    }

    void resetCompletion(bool running)
    {
        // Pins are asked before the event lock: streaming threads take the
        // event lock while holding their filters' locks.
        int renderers = running ? countRenderers() : 0;
        std::lock_guard<std::mutex> lock(eventMutex_);
        completed_.clear();
        completePosted_ = false;
        renderersRunning_ = renderers;
    }

    HRESULT pauseLocked()
    {
        if (state_ == State_Paused)
            return S_OK;
        // From Stopped, every filter receives the clock, stream time restarts at 0, and completion
        // counting is reset. From Running, stream time is frozen. Example: start_ 97 s with the
        // clock at 100 s freezes it at 3 s.
        if (state_ == State_Stopped) {
            chooseClock();
            for (auto& entry : filters_)
                entry.filter->SetSyncSource(clock_);
            pausedStreamTime_ = 0;
            resetCompletion(true);
        } else {
            pausedStreamTime_ = clockNow() - start_;
        }
        HRESULT result = S_OK;
        for (IBaseFilter* filter : order()) {
            HRESULT hr = filter->Pause();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        state_ = State_Paused;
        if (FAILED(result))
            stopLocked();
        return result;
    }

    HRESULT stopLocked()
    {
        if (state_ == State_Stopped)
            return S_OK;
        // Captured before the filters stop and stream time is reset. Example: a base of 2 s plus 3
        // s played at rate 1 gives 5 s. After Stop, positionBase_ is 5 s and the position still
        // reads 5 s.
        LONGLONG position = currentPosition();
        HRESULT result = S_OK;
        for (IBaseFilter* filter : order()) {
            HRESULT hr = filter->Stop();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        state_ = State_Stopped;
        pausedStreamTime_ = 0;
        // The next run starts where this one stopped.
        IMediaSeeking* seeking = findSeeking();
        if (seeking != nullptr) {
            seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
            seeking->Release();
        }
        positionBase_ = position;
        return result;
    }

    // The position in media time: where the streams started plus the stream
    // time run since, scaled by the rate; the stop position bounds it.
    LONGLONG currentPosition()
    {
        REFERENCE_TIME streamTime = 0;
        if (state_ == State_Running)
            streamTime = clockNow() - start_;
        else if (state_ == State_Paused)
            streamTime = pausedStreamTime_;
        // Example: a base of 10 s, stream time of 2 s and rate 1.5 give 13 s, which a stop
        // position of 12 s bounds to 12 s. A stop of 0, or an unreadable one, imposes no bound.
        LONGLONG position = positionBase_ + static_cast<LONGLONG>(static_cast<double>(streamTime) * rate_);
        LONGLONG stop = 0;
        IMediaSeeking* seeking = findSeeking();
        if (seeking != nullptr) {
            if (SUCCEEDED(seeking->GetStopPosition(&stop)) && stop > 0 && position > stop)
                position = stop;
            seeking->Release();
        }
        return std::max<LONGLONG>(0, position);
    }

    // A running graph is paused for the seek and run again afterwards, including when the seek
    // fails. AM_SEEKING_ReturnTime is removed from the flags passed to the source, and the graph
    // writes back the position it reached itself.
    HRESULT seekLocked(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
    {
        IMediaSeeking* seeking = findSeeking();
        if (seeking == nullptr)
            return E_NOTIMPL;
        FILTER_STATE old = state_;
        if (old == State_Running)
            pauseLocked();
        HRESULT hr = seeking->SetPositions(current, currentFlags & ~AM_SEEKING_ReturnTime, stop,
                                           stopFlags & ~AM_SEEKING_ReturnTime);
        // Without a key-frame flag, the reached position is the requested target, not what the
        // source reports.
        LONGLONG reached = current != nullptr ? *current : positionBase_;
        // A key-frame seek starts where the source really starts.
        if (SUCCEEDED(hr) && current != nullptr && (currentFlags & AM_SEEKING_SeekToKeyFrame)) {
            LONGLONG actual = 0;
            LONGLONG actualStop = 0;
            if (SUCCEEDED(seeking->GetPositions(&actual, &actualStop)))
                reached = actual;
        }
        seeking->Release();
        if (FAILED(hr)) {
            if (old == State_Running)
                Run();
            return hr;
        }
        // With a new current position, stream time restarts at 0 from the reached point. The
        // following Run sets start_ to the current clock time.
        if (current != nullptr) {
            positionBase_ = reached;
            pausedStreamTime_ = 0;
            if ((currentFlags & AM_SEEKING_ReturnTime) != 0)
                *current = reached;
        }
        // Clears completion counting so EC_COMPLETE can be posted again after the seek.
        resetCompletion(old != State_Stopped);
        if (old == State_Running)
            return Run();
        return hr;
    }

    // Looks only at filters without output pins, that is renderers. Returns the first one that
    // offers IMediaSeeking and answers GetCapabilities, with a reference the caller releases.
    IMediaSeeking* findSeeking()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        IMediaSeeking* found = nullptr;
        // A renderer's pass-through reaches the filter that can seek.
        for (auto& entry : filters_) {
            IPin* output = findPin(entry.filter, PINDIR_OUTPUT, false);
            if (output != nullptr) {
                output->Release();
                continue;
            }
            IMediaSeeking* seeking = nullptr;
            if (FAILED(entry.filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))))
                continue;
            DWORD caps = 0;
            if (SUCCEEDED(seeking->GetCapabilities(&caps))) {
                found = seeking;
                break;
            }
            seeking->Release();
        }
        return found;
    }

    // Returns the first filter in the order added that offers IBasicAudio, with one reference for
    // the caller.
    IBasicAudio* findAudio()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto& entry : filters_) {
            IBasicAudio* audio = nullptr;
            if (SUCCEEDED(entry.filter->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio))))
                return audio;
        }
        return nullptr;
    }

    template <class Call>
    HRESULT forwardAudio(Call call)
    {
        IBasicAudio* audio = findAudio();
        if (audio == nullptr)
            return E_NOTIMPL;
        HRESULT hr = call(audio);
        audio->Release();
        return hr;
    }

    // Looks only at filters without output pins. Copies the VIDEOINFOHEADER from the first
    // connected pin whose video type uses FORMAT_VideoInfo and whose format block is large enough.
    // Each connection type copy is freed after use.
    bool videoFormat(VIDEOINFOHEADER& info)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto& entry : filters_) {
            IPin* out = findPin(entry.filter, PINDIR_OUTPUT, false);
            if (out != nullptr) {
                out->Release();
                continue;
            }
            for (IPin* pin : allPins(entry.filter)) {
                AM_MEDIA_TYPE type{};
                bool found = false;
                if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
                    if (type.majortype == MEDIATYPE_Video && type.formattype == FORMAT_VideoInfo &&
                        type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
                        std::memcpy(&info, type.pbFormat, sizeof(info));
                        found = true;
                    }
                    FreeMediaType(type);
                }
                pin->Release();
                if (found)
                    return true;
            }
        }
        return false;
    }

    std::recursive_mutex mutex_; // the graph: filters, connections, state
    std::vector<Entry> filters_;
    IReferenceClock* clock_ = nullptr;
    bool withoutClock_ = false;
    FILTER_STATE state_ = State_Stopped;
    // Clock time at which stream time 0 fell for the current run.
    REFERENCE_TIME start_ = 0;
    // Stream time frozen while paused; 0 after a stop or a seek.
    REFERENCE_TIME pausedStreamTime_ = 0;
    // Media position at which the current stream time 0 falls.
    LONGLONG positionBase_ = 0;
    double rate_ = 1.0;

    std::mutex eventMutex_; // the event queue and completion counting
    std::condition_variable eventArrived_;
    std::deque<Event> events_;
    HANDLE event_ = nullptr;
    // Renderers that have reported EC_COMPLETE since the last resetCompletion.
    std::vector<IBaseFilter*> completed_;
    int renderersRunning_ = 0;
    // Set once the graph's single EC_COMPLETE has been queued. Later reports are swallowed until
    // resetCompletion runs.
    bool completePosted_ = false;
};

} // namespace

namespace compat::dshow {

HRESULT createFilterGraph(REFIID riid, void** object) { return compat::com::createAndQuery<FilterGraph>(riid, object); }

std::vector<std::string> graphFilterNames(IGraphBuilder* graph)
{
    // The cast holds only for graphs made by createFilterGraph.
    return graph != nullptr ? static_cast<FilterGraph*>(graph)->filterNames() : std::vector<std::string>();
}

} // namespace compat::dshow

namespace compat::testing {

// Only graphs created after the call are affected, because each graph reads the flag in its
// constructor.
void setMovieGraphWithoutClock(bool on) { g_withoutClock = on; }
bool movieGraphWithoutClock() { return g_withoutClock; }
int movieGraphStateTimeouts() { return g_stateTimeouts; }
std::vector<std::string> movieGraphFilterNames(IGraphBuilder* graph) { return compat::dshow::graphFilterNames(graph); }

} // namespace compat::testing
