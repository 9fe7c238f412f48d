// The renderer base: the input pin that feeds it, the position requests it
// passes upstream, and the presentation of samples on the graph's clock.
#include "compat/dshow/baseclasses.h"

#include <chrono>
#include <new>

// ---- CRendererInputPin ---------------------------------------------------------------------------

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, LPCWSTR pinName)
    : CBaseInputPin("Renderer pin", renderer, renderer->InterfaceLock(), result, pinName), m_pRenderer(renderer)
{
}

// When stopped, the end of stream is refused; while flushing it is dropped with S_FALSE.
HRESULT CRendererInputPin::EndOfStream()
{
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (IsFlushing())
        return S_FALSE;
    return m_pRenderer->EndOfStream();
}

// The base pin enters flushing before the renderer wakes any Receive waiting for its render time,
// so the woken call sees the flush.
HRESULT CRendererInputPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

// The renderer resets its stream state before the base pin ends its flush.
HRESULT CRendererInputPin::EndFlush()
{
    HRESULT hr = m_pRenderer->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CRendererInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return m_pRenderer->NewSegment(start, stop, rate);
}

// The base pin's checks come first, and any result other than S_OK is returned without rendering.
HRESULT CRendererInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    // A sample that carries a type changes the connection's type from it on.
    AM_MEDIA_TYPE* changed = nullptr;
    // The type is copied and the returned block freed before the check. A refused or unsettable
    // type rejects the sample.
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        CMediaType type(*changed);
        DeleteMediaType(changed);
        CAutoLock lock(m_pLock);
        if (CheckMediaType(&type) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        // This goes through the override below, so the renderer must accept the type before the
        // pin records it.
        hr = SetMediaType(&type);
        if (FAILED(hr))
            return hr;
    }
    return m_pRenderer->Receive(sample);
}

// If the renderer fails, the base pin keeps its connection.
HRESULT CRendererInputPin::BreakConnect()
{
    HRESULT hr = m_pRenderer->BreakConnect();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::BreakConnect();
}

// The renderer can refuse the connection before the base pin completes it.
HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_pRenderer->CompleteConnect(receivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

// Any success other than S_OK from the renderer is turned into VFW_E_TYPE_NOT_ACCEPTED, so only
// S_OK stores the type.
HRESULT CRendererInputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = m_pRenderer->SetMediaType(type);
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    return CBaseInputPin::SetMediaType(type);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type) { return m_pRenderer->CheckMediaType(type); }

HRESULT CRendererInputPin::Active() { return m_pRenderer->Active(); }

HRESULT CRendererInputPin::Inactive()
{
    m_bRunTimeError = false;
    return m_pRenderer->Inactive();
}

// ---- CRendererPosPassThru ----------------------------------------------------------------------------

CRendererPosPassThru::CRendererPosPassThru(LPCSTR name, LPUNKNOWN outer, HRESULT*, CBaseFilter* renderer)
    : CUnknown(name, outer), renderer_(renderer)
{
}

// Both IUnknown and IMediaSeeking are answered with the IMediaSeeking pointer.
HRESULT CRendererPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

// Finds the IMediaSeeking of the filter connected upstream of the input pin. A missing pin,
// connection or interface is reported as E_NOTIMPL. On S_OK the caller owns one reference to
// *seeking and must release it.
HRESULT CRendererPosPassThru::upstream(IMediaSeeking** seeking)
{
    *seeking = nullptr;
    IPin* connected = nullptr;
    CBasePin* pin = renderer_->GetPin(0);
    if (pin == nullptr)
        return E_NOTIMPL;
    HRESULT hr = pin->ConnectedTo(&connected);
    if (FAILED(hr))
        return E_NOTIMPL;
    hr = connected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
    connected->Release();
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// The macro declares locals and returns, so it must be the whole body of the method that uses it.
// The upstream reference is released after the call.
#define PASS_THROUGH(call)                  \
    IMediaSeeking* seeking = nullptr;       \
    HRESULT hr = upstream(&seeking);        \
    if (FAILED(hr))                         \
        return hr;                          \
    hr = seeking->call;                     \
    seeking->Release();                     \
    return hr

HRESULT CRendererPosPassThru::GetCapabilities(DWORD* capabilities) { PASS_THROUGH(GetCapabilities(capabilities)); }
HRESULT CRendererPosPassThru::CheckCapabilities(DWORD* capabilities)
{
    PASS_THROUGH(CheckCapabilities(capabilities));
}
HRESULT CRendererPosPassThru::IsFormatSupported(const GUID* format) { PASS_THROUGH(IsFormatSupported(format)); }
HRESULT CRendererPosPassThru::QueryPreferredFormat(GUID* format) { PASS_THROUGH(QueryPreferredFormat(format)); }
HRESULT CRendererPosPassThru::GetTimeFormat(GUID* format) { PASS_THROUGH(GetTimeFormat(format)); }
HRESULT CRendererPosPassThru::IsUsingTimeFormat(const GUID* format) { PASS_THROUGH(IsUsingTimeFormat(format)); }
HRESULT CRendererPosPassThru::SetTimeFormat(const GUID* format) { PASS_THROUGH(SetTimeFormat(format)); }
HRESULT CRendererPosPassThru::GetDuration(LONGLONG* duration) { PASS_THROUGH(GetDuration(duration)); }
HRESULT CRendererPosPassThru::GetStopPosition(LONGLONG* stop) { PASS_THROUGH(GetStopPosition(stop)); }
HRESULT CRendererPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat)
{
    PASS_THROUGH(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
HRESULT CRendererPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    PASS_THROUGH(SetPositions(current, currentFlags, stop, stopFlags));
}
HRESULT CRendererPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    PASS_THROUGH(GetPositions(current, stop));
}
HRESULT CRendererPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    PASS_THROUGH(GetAvailable(earliest, latest));
}
HRESULT CRendererPosPassThru::SetRate(double rate) { PASS_THROUGH(SetRate(rate)); }
HRESULT CRendererPosPassThru::GetRate(double* rate) { PASS_THROUGH(GetRate(rate)); }
HRESULT CRendererPosPassThru::GetPreroll(LONGLONG* preroll) { PASS_THROUGH(GetPreroll(preroll)); }

#undef PASS_THROUGH

// The media time of the last rendered sample is preferred, and upstream is asked only when none is
// recorded. The lock is released before the upstream call.
HRESULT CRendererPosPassThru::GetCurrentPosition(LONGLONG* current)
{
    if (current == nullptr)
        return E_POINTER;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (timeValid_) {
            *current = mediaTime_;
            return S_OK;
        }
    }
    IMediaSeeking* seeking = nullptr;
    HRESULT hr = upstream(&seeking);
    if (FAILED(hr))
        return hr;
    hr = seeking->GetCurrentPosition(current);
    seeking->Release();
    return hr;
}

// For example, a segment start of 10000000 and a sample start of 5000000 record 15000000. A sample
// without times leaves the recorded value as it was.
void CRendererPosPassThru::RegisterMediaTime(IMediaSample* sample, REFERENCE_TIME segmentStart)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    mediaTime_ = segmentStart + start;
    timeValid_ = true;
}

// After a reset, GetCurrentPosition asks upstream again until a sample is rendered.
void CRendererPosPassThru::ResetMediaTime()
{
    std::lock_guard<std::mutex> lock(mutex_);
    timeValid_ = false;
}

// ---- CBaseRenderer ---------------------------------------------------------------------------------------

CBaseRenderer::CBaseRenderer(REFCLSID clsid, LPCSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid, result)
{
    // Made here, before any streaming thread can register times on it.
    HRESULT hr = S_OK;
    // The pass-through delegates to the renderer's outer object, or to the renderer itself, so its
    // references count on the owner.
    m_pPosition = new (std::nothrow) CRendererPosPassThru(
        "Renderer position", outer != nullptr ? outer : static_cast<IBaseFilter*>(this), &hr, this);
    if (m_pPosition == nullptr && result != nullptr)
        *result = E_OUTOFMEMORY;
}

// A running or paused renderer is stopped under the interface lock before its pass-through and pin
// are deleted.
CBaseRenderer::~CBaseRenderer()
{
    {
        CAutoLock lock(&m_InterfaceLock);
        if (m_State != State_Stopped)
            Stop();
    }
    delete m_pPosition;
    delete m_pInputPin;
}

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IMediaSeeking) {
        // The pass-through lives inside the renderer: its references are the renderer's.
        if (m_pPosition == nullptr)
            return E_OUTOFMEMORY;
        return GetInterface(static_cast<IMediaSeeking*>(m_pPosition), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

// The input pin is made on first use.
int CBaseRenderer::GetPinCount() { return GetPin(0) != nullptr ? 1 : 0; }

// Only index 0 exists. A failed allocation returns null here, and the next call tries again.
CBasePin* CBaseRenderer::GetPin(int n)
{
    if (n != 0)
        return nullptr;
    if (m_pInputPin == nullptr) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, u"In");
    }
    return m_pInputPin;
}

// The id is compared with the pin's name, and a match is returned with a reference added.
HRESULT CBaseRenderer::FindPin(LPCWSTR id, IPin** pin)
{
    if (id == nullptr || pin == nullptr)
        return E_POINTER;
    CBasePin* input = GetPin(0);
    if (input != nullptr && std::u16string_view(id) == std::u16string_view(input->Name())) {
        *pin = input;
        input->AddRef();
        return S_OK;
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseRenderer::BreakConnect()
{
    CAutoLock lock(&m_InterfaceLock);
    if (m_pPosition != nullptr)
        m_pPosition->ResetMediaTime();
    return S_OK;
}

// Each start clears the end-of-stream flags, the first-sample flag and the recorded media time
// before the subclass hook runs.
HRESULT CBaseRenderer::startStreaming()
{
    m_bStreaming = TRUE;
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_bHaveFirstSample = FALSE;
    if (m_pPosition != nullptr)
        m_pPosition->ResetMediaTime();
    return OnStartStreaming();
}

// The subclass hook runs only once per start, however often Stop is called.
HRESULT CBaseRenderer::stopStreaming()
{
    if (!m_bStreaming)
        return S_OK;
    m_bStreaming = FALSE;
    return OnStopStreaming();
}

void CBaseRenderer::wakeStreaming() { m_stateChanged.notify_all(); }

HRESULT CBaseRenderer::Stop()
{
    CAutoLock lock(&m_InterfaceLock);
    // A streaming thread waiting for its sample's time has released the
    // renderer lock; one inside DoRenderSample is waited for here.
    std::unique_lock<std::recursive_mutex> streaming(m_RendererLock.native());
    // Raising the generation makes a Receive waiting in waitForRenderTime give up its sample.
    ++m_generation;
    HRESULT hr = CBaseFilter::Stop();
    stopStreaming();
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_bHaveFirstSample = FALSE;
    wakeStreaming();
    return hr;
}

// From Stopped, streaming starts. From Running, the pause counts as complete only if a sample is
// held. While connected, S_FALSE means the pause waits for a first sample or an end of stream.
HRESULT CBaseRenderer::Pause()
{
    CAutoLock lock(&m_InterfaceLock);
    std::unique_lock<std::recursive_mutex> streaming(m_RendererLock.native());
    FILTER_STATE old = m_State;
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    if (old == State_Stopped)
        startStreaming();
    else if (old == State_Running)
        m_bHaveFirstSample = m_pMediaSample != nullptr;
    wakeStreaming();
    if (m_pInputPin == nullptr || !m_pInputPin->IsConnected())
        return S_OK;
    return (m_bHaveFirstSample || m_bEOS) ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start)
{
    CAutoLock lock(&m_InterfaceLock);
    std::unique_lock<std::recursive_mutex> streaming(m_RendererLock.native());
    FILTER_STATE old = m_State;
    // A stopped renderer passes through Pause first, so streaming starts before the base Run.
    if (old == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr))
        return hr;
    // An end of stream received while paused completes at once.
    if (m_bEOS && m_pMediaSample == nullptr)
        SendEndOfStream();
    wakeStreaming();
    return S_OK;
}

// Waits on the renderer lock until the pause is complete: not paused, a first sample or end of
// stream received, or no connected pin. It returns VFW_S_STATE_INTERMEDIATE if the wait times out
// first.
HRESULT CBaseRenderer::GetState(DWORD timeoutMs, FILTER_STATE* state)
{
    if (state == nullptr)
        return E_POINTER;
    std::unique_lock<std::recursive_mutex> streaming(m_RendererLock.native());
    auto complete = [this] {
        return m_State != State_Paused || m_bHaveFirstSample || m_bEOS || m_pInputPin == nullptr ||
               !m_pInputPin->IsConnected();
    };
    if (!complete()) {
        if (timeoutMs == INFINITE)
            m_stateChanged.wait(streaming, complete);
        else
            m_stateChanged.wait_for(streaming, std::chrono::milliseconds(timeoutMs), complete);
    }
    *state = m_State;
    return complete() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

// Stream times are divided by the rate and offset by the run start. For example, a sample start of
// 20000000 at rate 2.0 with m_tStart 1000000 gives 11000000. S_FALSE, for no times or no clock,
// means render at once.
HRESULT CBaseRenderer::GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    REFERENCE_TIME sampleStart = 0;
    REFERENCE_TIME sampleStop = 0;
    if (FAILED(sample->GetTime(&sampleStart, &sampleStop)) || m_pClock == nullptr)
        return S_FALSE;
    double rate = m_dRate > 0 ? m_dRate : 1.0;
    *start = m_tStart + static_cast<REFERENCE_TIME>(static_cast<double>(sampleStart) / rate);
    *stop = m_tStart + static_cast<REFERENCE_TIME>(static_cast<double>(sampleStop) / rate);
    return S_OK;
}

// Returns false when the sample must not be rendered: a stop, a flush or a generation change since
// the wait began. While paused it waits for any state change, and while running it waits until the
// clock reaches the sample's start.
bool CBaseRenderer::waitForRenderTime(std::unique_lock<std::recursive_mutex>& lock, IMediaSample* sample)
{
    LONG generation = m_generation;
    for (;;) {
        if (m_generation != generation || m_State == State_Stopped || m_pInputPin->IsFlushing())
            return false;
        if (m_State == State_Paused) {
            m_stateChanged.wait(lock);
            continue;
        }
        REFERENCE_TIME due = 0;
        REFERENCE_TIME dueStop = 0;
        if (GetSampleTimes(sample, &due, &dueStop) != S_OK)
            return true;
        REFERENCE_TIME now = 0;
        if (FAILED(m_pClock->GetTime(&now)) || now >= due)
            return true;
        // The clock may be the sound output's: look again at least every 5 ms.
        REFERENCE_TIME wait = std::min<REFERENCE_TIME>(due - now, 50000);
        // The wait is converted from 100 ns units to microseconds, plus one so it is never zero.
        // For example, 12345 units becomes 1235 µs.
        m_stateChanged.wait_for(lock, std::chrono::microseconds(wait / 10 + 1));
    }
}

// The sample is held in m_pMediaSample for the whole wait, so Pause and Run can see a sample
// pending.
HRESULT CBaseRenderer::Receive(IMediaSample* sample)
{
    std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
    if (m_State == State_Stopped)
        return VFW_E_WRONG_STATE;
    if (m_bEOS)
        return VFW_E_SAMPLE_REJECTED_EOS;
    if (m_pInputPin->IsFlushing())
        return S_FALSE;
    sample->AddRef();
    m_pMediaSample = sample;
    HRESULT hr = S_OK;
    // The first sample of a pause completes the pause and wakes GetState.
    if (m_State == State_Paused && !m_bHaveFirstSample) {
        hr = OnReceiveFirstSample(sample);
        m_bHaveFirstSample = TRUE;
        wakeStreaming();
    }
    if (waitForRenderTime(lock, sample)) {
        if (m_pPosition != nullptr)
            m_pPosition->RegisterMediaTime(sample, m_tSegmentStart);
        OnRenderStart(sample);
        hr = DoRenderSample(sample);
        OnRenderEnd(sample);
    }
    m_pMediaSample = nullptr;
    sample->Release();
    // While running, the flag is cleared after each sample. A later pause sets it again from
    // whether a sample is held.
    if (m_State == State_Running)
        m_bHaveFirstSample = FALSE;
    // Success codes other than S_OK are returned as S_OK.
    return SUCCEEDED(hr) ? S_OK : hr;
}

// EC_COMPLETE is sent only while running, and at most once until a start, stop or end of flush
// clears m_bEOSDelivered.
HRESULT CBaseRenderer::SendEndOfStream()
{
    if (m_bEOSDelivered || m_State != State_Running)
        return S_OK;
    m_bEOSDelivered = TRUE;
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

// While paused or while a sample is held, only the flag is set. Run sends the notification later
// once no sample is held.
HRESULT CBaseRenderer::EndOfStream()
{
    std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
    if (m_State == State_Stopped)
        return S_OK;
    m_bEOS = TRUE;
    wakeStreaming();
    if (m_State == State_Running && m_pMediaSample == nullptr)
        SendEndOfStream();
    return S_OK;
}

// Wakes a Receive waiting for its render time, and the raised generation makes it drop its sample.
HRESULT CBaseRenderer::BeginFlush()
{
    std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
    ++m_generation;
    wakeStreaming();
    return S_OK;
}

// The flags and the recorded media time are cleared, so the stream after the flush starts anew.
HRESULT CBaseRenderer::EndFlush()
{
    std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_bHaveFirstSample = FALSE;
    if (m_pPosition != nullptr)
        m_pPosition->ResetMediaTime();
    wakeStreaming();
    return S_OK;
}

// The stop time is not kept, and a rate that is not positive is taken as 1.0.
HRESULT CBaseRenderer::NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double rate)
{
    std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
    m_tSegmentStart = start;
    m_dRate = rate > 0 ? rate : 1.0;
    return S_OK;
}

// ---- CBaseVideoRenderer ----------------------------------------------------------------------------------

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID clsid, LPCSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseRenderer(clsid, name, outer, result)
{
}

CBaseVideoRenderer::~CBaseVideoRenderer() = default;

// Called from startStreaming, so the count restarts each time the renderer leaves Stopped.
HRESULT CBaseVideoRenderer::OnStartStreaming()
{
    m_cFramesDrawn = 0;
    return S_OK;
}

// Each sample that reached DoRenderSample is counted, whatever that call returned.
void CBaseVideoRenderer::OnRenderEnd(IMediaSample*) { ++m_cFramesDrawn; }
