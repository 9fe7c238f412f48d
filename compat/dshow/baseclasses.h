// The base classes filters are built on: reference counting with a
// non-delegating inner unknown, locks, media types, filters and pins with the
// connection protocol, media samples and allocators, and the renderer that
// presents samples at their time on the graph's clock.
//
// Connection: an output pin's Connect checks the peer (CheckConnect), agrees
// a type from the given one or either pin's list, hands it to the input pin's
// ReceiveConnection, then completes itself. An output pin on the push model
// (CBaseOutputPin) then decides the allocator: the input pin's first, its own
// otherwise, with the sizes of DecideBufferSize.
#pragma once

#include "compat/dshow/dshow.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---- Locks -------------------------------------------------------------------
class CCritSec {
public:
    CCritSec() = default;
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    std::recursive_mutex& native() { return mutex_; }

private:
    std::recursive_mutex mutex_;
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
    ~CAutoLock() { lock_->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* lock_;
};

// ---- Reference counting ----------------------------------------------------------
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// An object's inner unknown. Without an outer object the object's IUnknown
// methods (DECLARE_IUNKNOWN) come here; with one they go to the owner. Each
// object answers IID_IUnknown with its first interface.
class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(LPCSTR name, LPUNKNOWN outer);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown() = default;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The outer object, or null when the object is not part of another.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

protected:
    std::atomic<LONG> m_cRef{0};

private:
    LPUNKNOWN m_pUnknown;
};

// Gives back an interface with one reference added.
HRESULT GetInterface(LPUNKNOWN unknown, void** object);

#define DECLARE_IUNKNOWN                                                                       \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override             \
    {                                                                                          \
        return GetOwner() != nullptr ? GetOwner()->QueryInterface(riid, object)               \
                                     : NonDelegatingQueryInterface(riid, object);              \
    }                                                                                          \
    ULONG STDMETHODCALLTYPE AddRef() override                                                  \
    {                                                                                          \
        return GetOwner() != nullptr ? GetOwner()->AddRef() : NonDelegatingAddRef();           \
    }                                                                                          \
    ULONG STDMETHODCALLTYPE Release() override                                                 \
    {                                                                                          \
        return GetOwner() != nullptr ? GetOwner()->Release() : NonDelegatingRelease();         \
    }

// ---- Media types ------------------------------------------------------------------
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type);
    CMediaType(const CMediaType& type);
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    ~CMediaType();

    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    HRESULT Set(const AM_MEDIA_TYPE& type);
    BOOL IsValid() const { return majortype != GUID_NULL; }
    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    BOOL SetFormat(const BYTE* format, ULONG length);
    // A zeroed format block of the length (the old one is kept up to the length).
    BYTE* AllocFormatBuffer(ULONG length);
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
    void InitMediaType();
    BOOL MatchesPartial(const CMediaType* partial) const;
};

// ---- Forward ------------------------------------------------------------------------
class CBaseFilter;
class CBasePin;
class CBaseAllocator;

// ---- Filter ------------------------------------------------------------------------
class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CBaseFilter(LPCSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid);
    CBaseFilter(LPCSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT* result);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;
    HRESULT STDMETHODCALLTYPE Register() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Unregister() override { return S_OK; }

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // The stream time: clock time minus the start time given to Run.
    virtual HRESULT StreamTime(REFERENCE_TIME& time);
    BOOL IsActive();
    BOOL IsStopped() { return m_State == State_Stopped; }
    // Posts an event to the graph's event sink; E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2);
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    // The filter's name in its graph, as UTF-16.
    const std::u16string& Name() const { return m_pName; }

protected:
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    IReferenceClock* m_pClock = nullptr; // one reference
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    CCritSec* m_pLock;
    std::u16string m_pName;
    IFilterGraph* m_pGraph = nullptr;    // not held (the graph holds the filter)
    IMediaEventSink* m_pSink = nullptr;  // not held
    LONG m_PinVersion = 1;
};

// ---- Pins ------------------------------------------------------------------------------
class CBasePin : public CUnknown, public IPin {
public:
    CBasePin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    // A pin lives inside its filter: references go to the filter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override { return AddRef(); }
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override { return Release(); }

    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Connection steps a pin overrides.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The type at a position of the pin's preference list: VFW_S_NO_MORE_ITEMS past its end.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
    virtual HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    virtual HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    virtual HRESULT DisconnectInternal();

    // State changes, from the filter.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME start) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    CBaseFilter* Filter() const { return m_pFilter; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    LPCWSTR Name() const { return m_pName.c_str(); }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    std::u16string m_pName;
    IPin* m_Connected = nullptr; // one reference
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    CBaseFilter* m_pFilter;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFFll;
    double m_dRate = 1.0;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR pinName);
    ~CBaseInputPin() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // The base checks the pin's state: stopped gives VFW_E_WRONG_STATE,
    // flushing S_FALSE, a run-time error VFW_E_RUNTIME_ERROR.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT CheckStreaming();
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;
    BOOL IsFlushing() const { return m_bFlushing; }
    BOOL IsReadOnly() const { return m_bReadOnly; }
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // one reference
    std::atomic<bool> m_bFlushing{false};
    BOOL m_bReadOnly = FALSE;
    std::atomic<bool> m_bRunTimeError{false};
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR pinName);
    ~CBaseOutputPin() override;

    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** allocator);
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                      DWORD flags);
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // An output pin receives none of these.
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // one reference
    IMemInputPin* m_pInputPin = nullptr;   // one reference
};

// ---- Pin and media type enumerators ------------------------------------------------------
class CEnumPins : public IEnumPins, public compat::com::RefCount {
public:
    CEnumPins(CBaseFilter* filter, CEnumPins* copyFrom);
    ~CEnumPins() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) override;

private:
    CBaseFilter* filter_; // one reference
    int position_ = 0;
};

class CEnumMediaTypes : public IEnumMediaTypes, public compat::com::RefCount {
public:
    CEnumMediaTypes(CBasePin* pin, CEnumMediaTypes* copyFrom);
    ~CEnumMediaTypes() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) override;

private:
    CBasePin* pin_; // one reference
    int position_ = 0;
};

// ---- Samples and allocators ---------------------------------------------------------------
class CMediaSample : public IMediaSample {
public:
    CMediaSample(LPCSTR name, CBaseAllocator* allocator, HRESULT* result, LPBYTE buffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // The last reference hands the sample back to its allocator.
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT SetPointer(BYTE* buffer, LONG length);
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    LONG STDMETHODCALLTYPE GetSize() override { return m_cbBuffer; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return m_lActual; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** mediaType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

protected:
    friend class CBaseAllocator;
    DWORD m_dwFlags = 0;
    LPBYTE m_pBuffer;
    LONG m_lActual = 0;
    LONG m_cbBuffer;
    CBaseAllocator* m_pAllocator;
    CMediaSample* m_pNext = nullptr;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONGLONG m_MediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    std::atomic<LONG> m_cRef{0};
};

// The free list and counts of an allocator; GetBuffer waits on it while it
// is empty, and Decommit wakes every waiter.
class CBaseAllocator : public CUnknown, public IMemAllocator, public CCritSec {
public:
    // A list of samples linked through the samples themselves.
    class CSampleList {
    public:
        CMediaSample* Head() const { return head_; }
        static CMediaSample* Next(CMediaSample* sample) { return sample->m_pNext; }
        int GetCount() const { return count_; }
        void Add(CMediaSample* sample);
        CMediaSample* RemoveHead();
        void Remove(CMediaSample* sample);

    private:
        CMediaSample* head_ = nullptr;
        int count_ = 0;
    };

    CBaseAllocator(LPCSTR name, LPUNKNOWN outer, HRESULT* result, BOOL event = TRUE,
                   BOOL enableReleaseCallback = FALSE);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

    // Makes the samples for the properties: VFW_E_SIZENOTSET without a count
    // and size; S_FALSE when nothing changed since the last Alloc.
    virtual HRESULT Alloc();
    // Frees the samples (called when decommitted and every sample is back).
    virtual void Free() = 0;

    BOOL IsCommitted() const { return m_bCommitted; }

protected:
    CSampleList m_lFree;
    std::condition_variable_any m_freeChanged; // waited on under the allocator lock
    LONG m_lWaiting = 0;
    LONG m_lCount = 0;
    LONG m_lAllocated = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    LONG m_lPrefix = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bCommitted = FALSE;
    BOOL m_bDecommitInProgress = FALSE;
};

// Samples carved out of one block of memory.
class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(LPCSTR name, LPUNKNOWN outer, HRESULT* result);
    ~CMemAllocator() override;
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT Alloc() override;
    void Free() override;
    // A new standard allocator with one reference, as IMemAllocator.
    static HRESULT Create(IMemAllocator** allocator);

private:
    void ReallyFree();
    LPBYTE m_pBuffer = nullptr;
};

// ---- Clock ----------------------------------------------------------------------------------
// The system clock: a monotonic time in 100-ns units. Renderers wait for
// their samples' times by reading it; advise requests are not offered.
class CSystemClock : public CUnknown, public IReferenceClock {
public:
    CSystemClock(LPCSTR name, LPUNKNOWN outer, HRESULT* result);
    ~CSystemClock() override;
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                         DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                             HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) override;

    // The system's time since the clock was made, whatever the clock follows.
    REFERENCE_TIME systemTime() const;

protected:
    // The clock's own time; a derived clock (the sound renderer's) overrides it.
    virtual REFERENCE_TIME currentTime();

private:
    REFERENCE_TIME origin_;
};

// ---- Renderers ---------------------------------------------------------------------------------
class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, LPCWSTR pinName);

    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    CBaseRenderer* m_pRenderer;
};

// The position and rate requests a renderer passes upstream, to the output
// pin it is connected to; the renderer answers the current position itself
// from the last sample it rendered.
class CRendererPosPassThru : public CUnknown, public IMediaSeeking {
public:
    // The renderer's input pin is looked up at each request.
    CRendererPosPassThru(LPCSTR name, LPUNKNOWN outer, HRESULT* result, CBaseFilter* renderer);
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

    // The media time of the sample being rendered (start of the segment plus its stream time).
    void RegisterMediaTime(IMediaSample* sample, REFERENCE_TIME segmentStart);
    void ResetMediaTime();

private:
    HRESULT upstream(IMediaSeeking** seeking);
    CBaseFilter* renderer_;
    std::mutex mutex_;
    bool timeValid_ = false;
    LONGLONG mediaTime_ = 0;
};

// Presents each sample at its start time on the graph's clock. Pausing with
// a new sample calls OnReceiveFirstSample once and completes the pause; the
// same sample reaches DoRenderSample when the graph runs. Stop and flushes
// wake a streaming thread waiting in Receive. EC_COMPLETE goes to the graph
// once the end of stream was received and the last sample was rendered.
class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(REFCLSID clsid, LPCSTR name, LPUNKNOWN outer, HRESULT* result);
    ~CBaseRenderer() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType* type) { return S_OK; }
    virtual HRESULT OnReceiveFirstSample(IMediaSample* sample) { return S_OK; }
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    virtual void OnRenderStart(IMediaSample* sample) {}
    virtual void OnRenderEnd(IMediaSample* sample) {}
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    // The streaming path, from the input pin.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // The time the sample is due at on the clock (its stream start time
    // plus the run's start time); S_OK to wait for it, S_FALSE to render now.
    virtual HRESULT GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop);
    BOOL IsEndOfStream() const { return m_bEOS; }
    BOOL IsStreaming() const { return m_bStreaming; }
    CRendererInputPin* InputPin() const { return m_pInputPin; }
    CCritSec* InterfaceLock() { return &m_InterfaceLock; }
    FILTER_STATE State() const { return m_State; }
    // The renderer's clock and rate: the graph sets its rate here.

protected:
    HRESULT SendEndOfStream();
    HRESULT startStreaming();
    HRESULT stopStreaming();
    // Waits until the sample is due, the state changes or a flush comes; true to render.
    bool waitForRenderTime(std::unique_lock<std::recursive_mutex>& lock, IMediaSample* sample);
    void wakeStreaming();

    CRendererInputPin* m_pInputPin = nullptr; // owned
    CRendererPosPassThru* m_pPosition = nullptr;
    CCritSec m_InterfaceLock;  // the filter lock: state changes and connections
    CCritSec m_RendererLock;   // the streaming state below
    std::condition_variable_any m_stateChanged; // waited on under m_RendererLock
    IMediaSample* m_pMediaSample = nullptr;     // the sample held while waiting, one reference
    BOOL m_bEOS = FALSE;
    BOOL m_bEOSDelivered = FALSE;
    BOOL m_bStreaming = FALSE;
    BOOL m_bHaveFirstSample = FALSE; // paused with a sample: the pause is complete
    REFERENCE_TIME m_tSegmentStart = 0;
    double m_dRate = 1.0;
    LONG m_generation = 0; // bumped by every stop and flush: a waiting sample gives up
};

class CBaseVideoRenderer : public CBaseRenderer {
public:
    CBaseVideoRenderer(REFCLSID clsid, LPCSTR name, LPUNKNOWN outer, HRESULT* result);
    ~CBaseVideoRenderer() override;
    // Frames rendered and dropped since the last start of streaming.
    LONG FramesDrawn() const { return m_cFramesDrawn; }
    HRESULT OnStartStreaming() override;
    void OnRenderEnd(IMediaSample* sample) override;

protected:
    std::atomic<LONG> m_cFramesDrawn{0};
};

namespace compat::dshow {

// UTF-16 to UTF-8 (for names in logs and file paths).
std::string narrow(LPCWSTR text);
std::u16string widen(const char* ascii);

} // namespace compat::dshow
