/*
 * Implements COM-style base classes for filters, pins, media types, samples, allocators and a
 * clock in portable C++, with the CoTaskMem functions mapped onto malloc and free. Media types are
 * AM_MEDIA_TYPE structs whose format block and pUnk reference are owned and deep-copied by the
 * helpers at the top; CMediaType wraps one. A filter reaches its pins through GetPin and
 * GetPinCount, and each pin forwards its reference count to that filter. Connect negotiates a type
 * through AgreeMediaType, TryMediaTypes and AttemptConnection, after which an output pin chooses
 * an allocator in CompleteConnect. Filter Stop, Pause and Run drive each connected pin's Inactive,
 * Active and Run, while samples cycle between an allocator's free list and callers through
 * GetBuffer and a sample's last Release.
 */
#include "compat/dshow/baseclasses.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// ---- Memory and media types ----------------------------------------------------------------

LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }
// Pairs with CoTaskMemAlloc above, which asks malloc for one byte when zero is requested so that a
// successful call never returns null; blocks from it and from CreateMediaType come back here.
void CoTaskMemFree(LPVOID memory) { std::free(memory); }

// Releases what an AM_MEDIA_TYPE owns, namely the format block and one pUnk reference, and leaves
// the struct empty, so a second call is harmless; the struct's own memory stays with the caller.
void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0 || type.pbFormat != nullptr)
        CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

// Pairs with CreateMediaType: frees the owned contents first, then the CoTaskMemAlloc block
// holding the struct itself; null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

// Overwrites target without freeing what it held, so callers either free it first, as Set does, or
// pass fresh storage. The format block is deep-copied and pUnk gains a reference, so source and
// copy can each be freed on their own.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (target == nullptr || source == nullptr)
        return E_POINTER;
    *target = *source;
    // A format counts as present only when both size and pointer are set; a zero size or a null
    // pointer leaves target with neither.
    if (source->cbFormat != 0 && source->pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (target->pbFormat == nullptr) {
            target->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->pbFormat = nullptr;
        target->cbFormat = 0;
    }
    if (target->pUnk != nullptr)
        target->pUnk->AddRef();
    return S_OK;
}

// Returns a heap copy that the caller must hand to DeleteMediaType; null means one of the two
// allocations failed.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr)
        return nullptr;
    if (FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

CMediaType::CMediaType() { InitMediaType(); }
// majorType must not be null; only the major type is set, and every other field keeps
// InitMediaType's defaults.
CMediaType::CMediaType(const GUID* majorType)
{
    InitMediaType();
    majortype = *majorType;
}
CMediaType::CMediaType(const AM_MEDIA_TYPE& type)
{
    InitMediaType();
    CopyMediaType(this, &type);
}
// The copy is deep, so this object and the source each free their own format block.
CMediaType::CMediaType(const CMediaType& type) : AM_MEDIA_TYPE()
{
    InitMediaType();
    CopyMediaType(this, &type);
}
CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}
CMediaType& CMediaType::operator=(const CMediaType& type)
{
    Set(type);
    return *this;
}
// Frees the format block and the pUnk reference held by this object.
CMediaType::~CMediaType() { FreeMediaType(*this); }

// The defaults describe fixed one-byte samples with no type chosen, and GUID_NULL fields act as
// wildcards in MatchesPartial. Owned pointers are cleared without being freed, so call this only
// on fresh storage or right after FreeMediaType.
void CMediaType::InitMediaType()
{
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    formattype = GUID_NULL;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

// Replaces the contents with a deep copy. Self-assignment returns early because FreeMediaType
// would otherwise destroy the source before it was copied; on failure the object is reset to
// defaults rather than left half-copied.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type)
{
    if (&type == this)
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

// Equal when the three type GUIDs and the format bytes match; the sample-size fields and pUnk are
// not compared. The memcmp is skipped for empty formats, so null pointers are never read.
bool CMediaType::operator==(const CMediaType& other) const
{
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

// Zero selects variable-size samples through SetVariableSize; any other value fixes the sample
// size.
void CMediaType::SetSampleSize(ULONG size)
{
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

// Gives a zero-filled buffer of length bytes, except that an existing buffer of exactly that
// length is returned as is, old contents and all. On allocation failure the old buffer and size
// stay untouched.
BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (cbFormat == length && pbFormat != nullptr)
        return pbFormat;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

// Resizes while keeping the leading bytes: going from 8 to 12 bytes copies 8 and zero-fills 4, and
// going from 8 to 4 keeps the first 4. It always allocates anew, and on failure leaves the old
// buffer in place.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, length);
    if (pbFormat != nullptr)
        std::memcpy(block, pbFormat, std::min(length, cbFormat));
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// A zero length drops the format entirely; otherwise format must point to at least length readable
// bytes.
BOOL CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    if (AllocFormatBuffer(length) == nullptr)
        return FALSE;
    std::memcpy(pbFormat, format, length);
    return TRUE;
}

// Treats each GUID_NULL in partial as a wildcard, so a partial with only majortype set matches
// every subtype and format of that major type. The format block is compared only when partial
// names a format type, and then size and bytes must both match.
BOOL CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (partial->majortype != GUID_NULL && partial->majortype != majortype)
        return FALSE;
    if (partial->subtype != GUID_NULL && partial->subtype != subtype)
        return FALSE;
    if (partial->formattype != GUID_NULL) {
        if (partial->formattype != formattype || partial->cbFormat != cbFormat)
            return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

namespace compat::dshow {

// Converts UTF-16 to UTF-8. A high surrogate followed by a low one is combined first: D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes F0 9F 98 80. An
// unpaired surrogate is encoded on its own as three bytes, and U+00E9 takes the two-byte branch to
// give C3 A9.
std::string narrow(LPCWSTR text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (; *text != 0; ++text) {
        uint32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[1]) - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Maps each byte to one code unit of the same value, so only 7-bit ASCII round-trips; bytes from
// 0x80 up become U+0080 to U+00FF. A null pointer yields an empty string.
std::u16string widen(const char* ascii)
{
    std::u16string out;
    for (; ascii != nullptr && *ascii != 0; ++ascii)
        out += static_cast<char16_t>(static_cast<unsigned char>(*ascii));
    return out;
}

} // namespace compat::dshow

namespace {

// Copies at most 127 code units and then a terminator, so target needs room for 128; a 200-unit
// name is cut to its first 127.
void copyName(WCHAR* target, const std::u16string& name)
{
    size_t n = std::min<size_t>(name.size(), 127);
    std::memcpy(target, name.data(), n * sizeof(WCHAR));
    target[n] = 0;
}

} // namespace

// ---- CUnknown --------------------------------------------------------------------------------

CUnknown::CUnknown(LPCSTR, LPUNKNOWN outer)
    : m_pUnknown(outer)
{
}

// Base of the QueryInterface chain: derived classes test their own IIDs and fall through to here,
// which nulls the output and reports no interface.
HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
}

// Each AddRef needs a matching Release, because Release deletes the object when the count reaches
// zero.
ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease()
{
    LONG left = --m_cRef;
    if (left == 0) {
        m_cRef = 1; // a Release from inside the destructor must not delete twice
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}

// Hands out unknown with a new reference taken through it, so the caller owns one Release; unknown
// must not be null.
HRESULT GetInterface(LPUNKNOWN unknown, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = unknown;
    unknown->AddRef();
    return S_OK;
}

// ---- CBaseFilter --------------------------------------------------------------------------------

CBaseFilter::CBaseFilter(LPCSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(name, outer), m_clsid(clsid), m_pLock(lock)
{
}

// The trailing HRESULT pointer is ignored and never written.
CBaseFilter::CBaseFilter(LPCSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(name, outer, lock, clsid)
{
}

// Drops the reference taken in SetSyncSource.
CBaseFilter::~CBaseFilter()
{
    if (m_pClock != nullptr)
        m_pClock->Release();
}

// Answers IUnknown, IBaseFilter, IMediaFilter and IPersist with the same IBaseFilter pointer,
// answers IAMovieSetup separately, and leaves every other IID to CUnknown.
HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    if (riid == IID_IAMovieSetup)
        return GetInterface(static_cast<IAMovieSetup*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid)
{
    if (clsid == nullptr)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

// Deactivates every connected pin unless already stopped, remembering only the first failure; the
// filter is marked stopped even when a pin failed.
HRESULT CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

// Pins are activated only on the way out of Stopped; from Running, pausing just changes the state.
// If a pin's Active fails, the error returns at once and the state stays Stopped.
HRESULT CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// Records start for StreamTime and passes through Pause when stopped, so pins are active before
// they run; that nested Pause takes m_pLock again while Run holds it. Then each connected pin gets
// Run.
HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(m_pLock);
    m_tStart = start;
    if (m_State == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// The timeout argument is ignored, and the state is read without taking m_pLock.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (state == nullptr)
        return E_POINTER;
    *state = m_State;
    return S_OK;
}

// AddRef comes before Release, so passing the clock already held cannot free it midway; null
// detaches the clock.
HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CAutoLock lock(m_pLock);
    if (clock != nullptr)
        clock->AddRef();
    if (m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (clock == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock != nullptr)
        m_pClock->AddRef();
    return S_OK;
}

// Returns clock time minus the start passed to Run, in the clock's 100-nanosecond units: with the
// clock at 50,000,000 and a start of 20,000,000, stream time is 30,000,000. Without a clock it
// fails with VFW_E_NO_CLOCK.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time)
{
    if (m_pClock == nullptr)
        return VFW_E_NO_CLOCK;
    HRESULT hr = m_pClock->GetTime(&time);
    if (FAILED(hr))
        return hr;
    time -= m_tStart;
    return S_OK;
}

BOOL CBaseFilter::IsActive()
{
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

// Each call makes a fresh enumerator that starts at the first pin and holds a reference on the
// filter until it is released.
HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (pins == nullptr)
        return E_POINTER;
    *pins = new (std::nothrow) CEnumPins(this, nullptr);
    return *pins == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Finds a pin by exact comparison of id with the pin name; a match gets a reference the caller
// must release, and a miss nulls *pin.
HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (id == nullptr || pin == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate != nullptr && std::u16string_view(candidate->Name()) == std::u16string_view(id)) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

// copyName truncates the name to the fixed array; a non-null graph gains a reference the caller
// must release.
HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    copyName(info->achName, m_pName);
    info->pGraph = m_pGraph;
    if (m_pGraph != nullptr)
        m_pGraph->AddRef();
    return S_OK;
}

// The graph pointer is stored without a reference, and the event sink is looked up again on every
// join; leaving with null clears both. The filter name is copied.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph != nullptr) {
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            m_pSink = sink;
            sink->Release(); // the graph outlives its filters' membership: no reference is kept
        }
    }
    m_pName = name != nullptr ? std::u16string(name) : std::u16string();
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// For completion and abort events the second parameter is replaced by this filter's IBaseFilter
// pointer, whatever the caller passed; other events reach the sink unchanged. Without a graph sink
// nothing is sent.
HRESULT CBaseFilter::NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = m_pSink;
    if (sink == nullptr)
        return E_NOTIMPL;
    if (eventCode == EC_COMPLETE || eventCode == EC_ERRORABORT || eventCode == EC_USERABORT)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(eventCode, param1, param2);
}

// ---- Enumerators -----------------------------------------------------------------------------------

CEnumPins::CEnumPins(CBaseFilter* filter, CEnumPins* copyFrom) : filter_(filter)
{
    // The enumerator keeps the filter alive, and a clone starts from its source's position.
    filter_->AddRef();
    if (copyFrom != nullptr)
        position_ = copyFrom->position_;
}
CEnumPins::~CEnumPins() { filter_->Release(); }

HRESULT CEnumPins::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumPins)
        return GetInterface(static_cast<IEnumPins*>(this), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

// Walks GetPin from the current position, skipping null pins, and gives each returned pin a
// reference. fetched may be null only when asking for one pin. S_FALSE means fewer than count came
// back: asking for 4 with 3 pins left returns 3.
HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    if (pins == nullptr)
        return E_POINTER;
    if (fetched == nullptr && count != 1)
        return E_INVALIDARG;
    ULONG got = 0;
    while (got < count && position_ < filter_->GetPinCount()) {
        CBasePin* pin = filter_->GetPin(position_++);
        if (pin == nullptr)
            continue;
        pin->AddRef();
        pins[got++] = pin;
    }
    if (fetched != nullptr)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

// Moves only when the whole skip fits: with 3 pins at position 1, Skip(2) reaches 3 and succeeds,
// while Skip(3) returns S_FALSE and leaves the position at 1.
HRESULT CEnumPins::Skip(ULONG count)
{
    if (position_ + static_cast<int>(count) > filter_->GetPinCount())
        return S_FALSE;
    position_ += static_cast<int>(count);
    return S_OK;
}
HRESULT CEnumPins::Reset()
{
    position_ = 0;
    return S_OK;
}
// The clone shares the filter and copies the current position; after that the two advance
// independently.
HRESULT CEnumPins::Clone(IEnumPins** copy)
{
    if (copy == nullptr)
        return E_POINTER;
    *copy = new (std::nothrow) CEnumPins(filter_, this);
    return *copy == nullptr ? E_OUTOFMEMORY : S_OK;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, CEnumMediaTypes* copyFrom) : pin_(pin)
{
    // Holds the pin, and through its forwarded reference count the filter, for the enumerator's
    // lifetime.
    pin_->AddRef();
    if (copyFrom != nullptr)
        position_ = copyFrom->position_;
}
CEnumMediaTypes::~CEnumMediaTypes() { pin_->Release(); }

HRESULT CEnumMediaTypes::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

// Fetches types from the pin's GetMediaType by index until it returns anything but S_OK. Each
// returned type is a CreateMediaType copy the caller frees with DeleteMediaType. If making a copy
// fails, the position has still moved past that type.
HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (types == nullptr)
        return E_POINTER;
    if (fetched == nullptr && count != 1)
        return E_INVALIDARG;
    ULONG got = 0;
    while (got < count) {
        CMediaType type;
        if (pin_->GetMediaType(position_, &type) != S_OK)
            break;
        ++position_;
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (copy == nullptr)
            break;
        types[got++] = copy;
    }
    if (fetched != nullptr)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

// Always advances, then reports S_OK only when the last skipped index exists: at position 0,
// Skip(2) moves to 2 and probes index 1.
HRESULT CEnumMediaTypes::Skip(ULONG count)
{
    position_ += static_cast<int>(count);
    CMediaType type;
    return pin_->GetMediaType(position_ - 1, &type) == S_OK ? S_OK : S_FALSE;
}
HRESULT CEnumMediaTypes::Reset()
{
    position_ = 0;
    return S_OK;
}
HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** copy)
{
    if (copy == nullptr)
        return E_POINTER;
    *copy = new (std::nothrow) CEnumMediaTypes(pin_, this);
    return *copy == nullptr ? E_OUTOFMEMORY : S_OK;
}

// ---- CBasePin ------------------------------------------------------------------------------------------

CBasePin::CBasePin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr),
      m_pName(pinName != nullptr ? pinName : u""),
      m_dir(direction),
      m_pLock(lock),
      m_pFilter(filter)
{
}

// Drops the reference on the peer taken when the connection was made.
CBasePin::~CBasePin()
{
    if (m_Connected != nullptr)
        m_Connected->Release();
}

// The pin keeps no count of its own; references go to the owning filter, so a held pin keeps its
// filter alive.
ULONG CBasePin::AddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::Release() { return m_pFilter->Release(); }

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IPin || riid == IID_IUnknown)
        return GetInterface(static_cast<IPin*>(this), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

// Refuses when already connected, when the filter is not stopped, or when the peer reports the
// same direction. A null mediaType becomes an all-GUID_NULL partial type that matches anything.
HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType)
{
    if (receivePin == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION other;
    if (SUCCEEDED(receivePin->QueryDirection(&other)) && other == m_dir)
        return VFW_E_INVALID_DIRECTION;
    CMediaType partial;
    if (mediaType != nullptr)
        partial = *mediaType;
    return AgreeMediaType(receivePin, &partial);
}

// Otherwise tries the receiving pin's enumerated types first, then this pin's own. E_FAIL,
// VFW_E_NO_ACCEPTABLE_TYPES and E_NOTIMPL count as generic, so when both passes fail, a more
// specific error from either pass is what gets returned.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type)
{
    // A complete type is tried alone.
    if (type != nullptr && type->majortype != GUID_NULL && type->subtype != GUID_NULL &&
        type->formattype != GUID_NULL)
        return AttemptConnection(receivePin, type);

    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = pass == 0 ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
        if (FAILED(hr) || types == nullptr)
            continue;
        hr = TryMediaTypes(receivePin, type, types);
        types->Release();
        if (SUCCEEDED(hr))
            return S_OK;
        if (hr != E_FAIL && hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != E_NOTIMPL)
            failure = hr;
    }
    return failure;
}

// Each enumerated type is copied into a CMediaType, and the enumerator's copy is freed before the
// type is tried; types not matching partial are skipped. Rejections through E_FAIL or
// VFW_E_TYPE_NOT_ACCEPTED do not replace the result, so the return is the last other error or
// VFW_E_NO_ACCEPTABLE_TYPES.
HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types)
{
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG got = 0;
        if (types->Next(1, &next, &got) != S_OK || got != 1)
            return failure;
        CMediaType candidate(*next);
        DeleteMediaType(next);
        if (partial != nullptr && !candidate.MatchesPartial(partial))
            continue;
        HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr))
            return S_OK;
        if (hr != E_FAIL && hr != VFW_E_TYPE_NOT_ACCEPTED)
            failure = hr;
    }
}

// Runs CheckConnect, then CheckMediaType, where S_FALSE counts as a rejection. The peer is then
// recorded and referenced, so SetMediaType and CompleteConnect run with m_Connected set, and
// ReceiveConnection lets the peer accept. Any later failure calls Disconnect on the peer if it had
// accepted, then calls BreakConnect and drops the peer.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type)
{
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = receivePin;
    receivePin->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(this, type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr))
                return S_OK;
            // The peer had accepted, so its half of the link is undone before this side is
            // cleared.
            receivePin->Disconnect();
        }
    }
    BreakConnect();
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The receiving side of AttemptConnection, with the same checks in the same order but no call back
// to the connector; on failure the peer reference is dropped before BreakConnect.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType)
{
    if (connector == nullptr || mediaType == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType type(*mediaType);
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = connector;
    connector->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

// Allowed only while the filter is stopped.
HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// S_FALSE means nothing was connected. If BreakConnect fails, the peer stays connected and that
// error is returned.
HRESULT CBasePin::DisconnectInternal()
{
    if (m_Connected == nullptr)
        return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

// When not connected, *pin is left null and VFW_E_NOT_CONNECTED is returned; otherwise the caller
// owns a reference.
HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (pin == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pin = m_Connected;
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

// With no connection the struct is zeroed, so the caller has nothing to free; otherwise it gets a
// deep copy of m_mt.
HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mediaType)
{
    if (mediaType == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr) {
        std::memset(mediaType, 0, sizeof(*mediaType));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mediaType, &m_mt);
}

// The filter pointer is returned with a reference the caller must release.
HRESULT CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    info->pFilter = m_pFilter;
    m_pFilter->AddRef();
    info->dir = m_dir;
    copyName(info->achName, m_pName);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (direction == nullptr)
        return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

// Returns the pin name in CoTaskMemAlloc memory, terminator included, to be freed with
// CoTaskMemFree; a 2-unit name takes 6 bytes.
HRESULT CBasePin::QueryId(LPWSTR* id)
{
    if (id == nullptr)
        return E_POINTER;
    size_t bytes = (m_pName.size() + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*id, m_pName.c_str(), bytes);
    return S_OK;
}

// Maps CheckMediaType failures to S_FALSE so callers see only yes or no; an S_FALSE from
// CheckMediaType passes through unchanged.
HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* mediaType)
{
    if (mediaType == nullptr)
        return E_POINTER;
    CMediaType type(*mediaType);
    HRESULT hr = CheckMediaType(&type);
    return FAILED(hr) ? S_FALSE : hr;
}

// Each call starts a new enumeration at index 0 over GetMediaType.
HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (types == nullptr)
        return E_POINTER;
    *types = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *types == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

// Stores the segment; the base class forwards it nowhere.
HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

// By default no types are offered, so enumerators over this pin are empty and AgreeMediaType can
// only succeed through the peer's list or a complete type.
HRESULT CBasePin::GetMediaType(int position, CMediaType*)
{
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

// Keeps a deep copy in m_mt, which ConnectionMediaType hands out.
HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mt.Set(*type); }

// Rejects peers of the same direction; a failed QueryDirection is returned as is.
HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION other;
    HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr))
        return hr;
    return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

// ---- CBaseInputPin ----------------------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_INPUT)
{
}

// Releases the allocator held from GetAllocator or NotifyAllocator.
CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
}

// Adds IMemInputPin ahead of CBasePin's IPin and IUnknown.
HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(riid, object);
}

// Creates a CMemAllocator on the first request and keeps it; each caller gets its own reference.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (allocator == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_pAllocator == nullptr) {
        HRESULT hr = CMemAllocator::Create(&m_pAllocator);
        if (FAILED(hr))
            return hr;
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

// Takes the new reference before dropping the old one, so notifying with the allocator already
// held keeps it alive.
HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (allocator == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    allocator->AddRef();
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// Checks in order: being stopped is an error, flushing turns samples away with S_FALSE, and a
// recorded runtime error is reported.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

// The base version only validates the sample and the streaming state.
HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    return CheckStreaming();
}

// Delivers through Receive one sample at a time and stops at the first result other than S_OK, so
// *processed counts the samples accepted: if the third of five returns S_FALSE, *processed is 2.
HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed)
{
    if (samples == nullptr || processed == nullptr)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (count-- > 0) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::BeginFlush()
{
    m_bFlushing = true;
    return S_OK;
}

// Also clears a recorded runtime error, so streaming can resume after the flush.
HRESULT CBaseInputPin::EndFlush()
{
    m_bFlushing = false;
    m_bRunTimeError = false;
    return S_OK;
}

// Decommits before releasing, so the allocator stops handing out samples even if others still hold
// it.
HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// Clears the flushing and error flags; without an allocator it still clears them but reports
// VFW_E_NO_ALLOCATOR.
HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = false;
    m_bFlushing = false;
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return S_OK;
}

// ---- CBaseOutputPin --------------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
    if (m_pInputPin != nullptr)
        m_pInputPin->Release();
}

// Besides the direction check, requires the peer to expose IMemInputPin; the reference from
// QueryInterface is kept in m_pInputPin and replaces any earlier one.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    IMemInputPin* input = nullptr;
    if (FAILED(pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))))
        return E_NOINTERFACE;
    if (m_pInputPin != nullptr)
        m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

// Runs only after the peer accepted, by which point CheckConnect has set m_pInputPin.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

// Drops the allocator and IMemInputPin references, so a failed or ended connection holds nothing.
HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) { return CMemAllocator::Create(allocator); }

// Tries the input pin's allocator first and falls back to InitAllocator. Each path sizes buffers
// through DecideBufferSize and then tells the input pin through NotifyAllocator; a failure
// releases the allocator before the next attempt. The result of GetAllocatorRequirements is
// ignored, so properties stays zero-filled when the pin gives none.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    if (pin == nullptr || allocator == nullptr)
        return E_POINTER;
    if (*allocator != nullptr) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    ALLOCATOR_PROPERTIES properties{};
    pin->GetAllocatorRequirements(&properties);
    // A zero alignment is raised to 1 because allocator SetProperties rejects anything but a
    // positive power of two.
    if (properties.cbAlign == 0)
        properties.cbAlign = 1;

    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &properties);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*allocator != nullptr) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    hr = InitAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &properties);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*allocator != nullptr) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    // The error comes from the fallback path; the first path's error is not kept.
    return hr;
}

// Committing lets GetBuffer hand out samples while the filter streams.
HRESULT CBaseOutputPin::Active()
{
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

// Blocks in the allocator when no sample is free, unless flags include AM_GBF_NOWAIT.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

// Goes through IMemInputPin, while the end-of-stream, flush and segment calls below go through the
// IPin peer.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (m_pInputPin == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(start, stop, rate);
}

// ---- CMediaSample -------------------------------------------------------------------------------------

CMediaSample::CMediaSample(LPCSTR, CBaseAllocator* allocator, HRESULT* result, LPBYTE buffer, LONG length)
    : m_pBuffer(buffer), m_cbBuffer(length), m_pAllocator(allocator)
{
    // A negative length is reported through result, but the sample is still built.
    if (result != nullptr && length < 0)
        *result = VFW_E_BUFFER_OVERFLOW;
}

// Frees any media type still attached.
CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IMediaSample || riid == IID_IUnknown)
        return GetInterface(static_cast<IMediaSample*>(this), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

// At zero the sample is not deleted but goes back to its allocator's free list, and GetBuffer
// later sets the count back to 1. Callers must not touch the sample after their last Release.
ULONG CMediaSample::Release()
{
    LONG left = --m_cRef;
    if (left == 0) {
        // Back to the allocator with the per-use state cleared.
        m_dwFlags = 0;
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(left);
}

// Keeps the actual length within the new size: with 500 bytes valid and a new length of 300, the
// actual length becomes 300.
HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG length)
{
    if (length < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = buffer;
    m_cbBuffer = length;
    m_lActual = std::min(m_lActual, length);
    return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer)
{
    if (buffer == nullptr)
        return E_POINTER;
    *buffer = m_pBuffer;
    return S_OK;
}

// Fails unless a start was set. Without a stop, the stop is reported as start + 1 with
// VFW_S_NO_STOP_TIME, so a start of 1000 gives 1001.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (start == nullptr || stop == nullptr)
        return E_POINTER;
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = m_Start;
    if (m_dwFlags & AM_SAMPLE_STOPVALID) {
        *stop = m_End;
        return S_OK;
    }
    *stop = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
}

// A null start clears both times; a start without a stop clears only the stop flag.
HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (start == nullptr) {
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        return S_OK;
    }
    m_Start = *start;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    if (stop != nullptr) {
        m_End = *stop;
        m_dwFlags |= AM_SAMPLE_STOPVALID;
    } else {
        m_dwFlags &= ~AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

// The sync point is kept as the splice-point flag.
HRESULT CMediaSample::IsSyncPoint() { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetSyncPoint(BOOL syncPoint)
{
    m_dwFlags = syncPoint ? (m_dwFlags | AM_SAMPLE_SPLICEPOINT) : (m_dwFlags & ~AM_SAMPLE_SPLICEPOINT);
    return S_OK;
}
HRESULT CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetPreroll(BOOL preroll)
{
    m_dwFlags = preroll ? (m_dwFlags | AM_SAMPLE_PREROLL) : (m_dwFlags & ~AM_SAMPLE_PREROLL);
    return S_OK;
}
HRESULT CMediaSample::IsDiscontinuity() { return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity)
{
    m_dwFlags = discontinuity ? (m_dwFlags | AM_SAMPLE_DATADISCONTINUITY)
                              : (m_dwFlags & ~AM_SAMPLE_DATADISCONTINUITY);
    return S_OK;
}

// Accepts any length from 0 up to the buffer size inclusive.
HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    if (length < 0 || length > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

// Returns a copy the caller frees with DeleteMediaType; S_FALSE with null means no type is
// attached.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** mediaType)
{
    if (mediaType == nullptr)
        return E_POINTER;
    if (m_pMediaType == nullptr) {
        *mediaType = nullptr;
        return S_FALSE;
    }
    *mediaType = CreateMediaType(m_pMediaType);
    return *mediaType == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Stores its own copy, and null detaches. On allocation failure the old type is already gone.
HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* mediaType)
{
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    if (mediaType == nullptr)
        return S_OK;
    m_pMediaType = CreateMediaType(mediaType);
    return m_pMediaType == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    if (start == nullptr || stop == nullptr)
        return E_POINTER;
    *start = m_MediaStart;
    *stop = m_MediaEnd;
    return S_OK;
}

// Changes nothing unless both times are given.
HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    if (start != nullptr && stop != nullptr) {
        m_MediaStart = *start;
        m_MediaEnd = *stop;
    }
    return S_OK;
}

// ---- CBaseAllocator ------------------------------------------------------------------------------------------

void CBaseAllocator::CSampleList::Add(CMediaSample* sample)
{
    // Pushes at the head through the sample's m_pNext, so the list hands out the most recently
    // freed sample first.
    sample->m_pNext = head_;
    head_ = sample;
    ++count_;
}

CMediaSample* CBaseAllocator::CSampleList::RemoveHead()
{
    CMediaSample* sample = head_;
    if (sample != nullptr) {
        head_ = sample->m_pNext;
        sample->m_pNext = nullptr;
        --count_;
    }
    return sample;
}

// Unlinks sample if present; an absent sample leaves the list and the count unchanged.
void CBaseAllocator::CSampleList::Remove(CMediaSample* sample)
{
    for (CMediaSample** link = &head_; *link != nullptr; link = &(*link)->m_pNext) {
        if (*link == sample) {
            *link = sample->m_pNext;
            sample->m_pNext = nullptr;
            --count_;
            return;
        }
    }
}

// The HRESULT pointer and the two BOOL flags are ignored.
CBaseAllocator::CBaseAllocator(LPCSTR name, LPUNKNOWN outer, HRESULT*, BOOL, BOOL) : CUnknown(name, outer) {}

CBaseAllocator::~CBaseAllocator() = default;

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

// Zeroes actual first, so any failure leaves it empty. Refuses while committed or while samples
// are out, and requires a positive power-of-two alignment (16 passes since 16 & 15 is 0; 12 fails
// since 12 & 11 is 8) and non-negative counts. Success marks the sizes changed, so the next Commit
// reallocates.
HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (request == nullptr || actual == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    std::memset(actual, 0, sizeof(*actual));
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (m_lAllocated != m_lFree.GetCount())
        return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cbAlign <= 0 || (request->cbAlign & (request->cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    m_lCount = request->cBuffers;
    m_lSize = request->cbBuffer;
    m_lAlignment = request->cbAlign;
    m_lPrefix = request->cbPrefix;
    m_bChanged = TRUE;
    *actual = *request;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties)
{
    if (properties == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    properties->cBuffers = m_lCount;
    properties->cbBuffer = m_lSize;
    properties->cbAlign = m_lAlignment;
    properties->cbPrefix = m_lPrefix;
    return S_OK;
}

// Validates the properties; S_FALSE tells derived classes that the current buffers still fit and
// need not be rebuilt.
HRESULT CBaseAllocator::Alloc()
{
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0)
        return VFW_E_SIZENOTSET;
    if (!m_bChanged && m_lAllocated > 0)
        return S_FALSE;
    return S_OK;
}

// Committing again while committed does nothing. Otherwise Alloc runs, and a failure leaves the
// allocator uncommitted.
HRESULT CBaseAllocator::Commit()
{
    CAutoLock lock(this);
    if (m_bCommitted)
        return S_OK;
    m_bDecommitInProgress = FALSE;
    // Samples still out from before the decommit come back to this commit.
    if (m_lAllocated > 0 && m_lFree.GetCount() < m_lAllocated && !m_bChanged) {
        m_bCommitted = TRUE;
        return S_OK;
    }
    HRESULT hr = Alloc();
    if (FAILED(hr))
        return hr;
    m_bCommitted = TRUE;
    return S_OK;
}

// If samples are still out, freeing waits until ReleaseBuffer sees the last one return. Waiting
// GetBuffer callers are woken so they see the uncommitted state and fail.
HRESULT CBaseAllocator::Decommit()
{
    CAutoLock lock(this);
    if (!m_bCommitted)
        return S_OK;
    m_bCommitted = FALSE;
    if (m_lFree.GetCount() < m_lAllocated) {
        m_bDecommitInProgress = TRUE;
    } else {
        Free();
    }
    m_freeChanged.notify_all();
    return S_OK;
}

// Waits on m_freeChanged, which needs a std::unique_lock over the native mutex, until a sample is
// free or the allocator is decommitted. The sample leaves with one reference, no data and no
// flags; times are set only when start is given.
HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags)
{
    if (sample == nullptr)
        return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::recursive_mutex> lock(native());
    for (;;) {
        if (!m_bCommitted)
            return VFW_E_NOT_COMMITTED;
        if (m_lFree.GetCount() > 0)
            break;
        if (flags & AM_GBF_NOWAIT)
            return VFW_E_TIMEOUT;
        ++m_lWaiting;
        m_freeChanged.wait(lock);
        --m_lWaiting;
    }
    CMediaSample* got = m_lFree.RemoveHead();
    got->m_cRef = 1;
    got->m_lActual = 0;
    got->m_dwFlags = 0;
    if (start != nullptr)
        got->SetTime(start, stop);
    *sample = got;
    return S_OK;
}

// Called from a sample's last Release. Returning the sample wakes any waiters, and if a decommit
// was deferred, the last sample to return triggers Free.
HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    bool release = false;
    {
        CAutoLock lock(this);
        m_lFree.Add(static_cast<CMediaSample*>(sample));
        m_freeChanged.notify_all();
        if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
            m_bDecommitInProgress = FALSE;
            Free();
        }
        release = true;
    }
    (void)release;
    return S_OK;
}

// ---- CMemAllocator -----------------------------------------------------------------------------------------

CMemAllocator::CMemAllocator(LPCSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseAllocator(name, outer, result, TRUE, FALSE)
{
}

// Decommits first so no new samples go out, then ReallyFree deletes the free samples and the
// block.
CMemAllocator::~CMemAllocator()
{
    Decommit();
    ReallyFree();
}

// The new allocator is returned through QueryInterface, which adds the caller's reference.
HRESULT CMemAllocator::Create(IMemAllocator** allocator)
{
    if (allocator == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    auto* made = new (std::nothrow) CMemAllocator("CMemAllocator", nullptr, &hr);
    if (made == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete made;
        return hr;
    }
    return made->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

// Grows the buffer so that size plus prefix is a multiple of the alignment: cbBuffer 1001, prefix
// 8 and align 16 give 1009, rounded up to 1024, so the size becomes 1016 and actual->cbBuffer
// reports it. Sizes that would pass LONG's maximum fail.
HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    HRESULT hr = CBaseAllocator::SetProperties(request, actual);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(this);
    // The size grows so that every sample starts aligned.
    LONG align = m_lAlignment;
    int64_t total = static_cast<int64_t>(m_lSize) + m_lPrefix;
    int64_t rounded = (total + align - 1) / align * align;
    if (rounded > std::numeric_limits<LONG>::max())
        return E_OUTOFMEMORY;
    m_lSize = static_cast<LONG>(rounded - m_lPrefix);
    actual->cbBuffer = m_lSize;
    return S_OK;
}

// S_FALSE from the base means the buffers already fit, so nothing is rebuilt. Otherwise every
// sample must be back; the old ones are destroyed, and one block is allocated with room to align
// its start.
HRESULT CMemAllocator::Alloc()
{
    CAutoLock lock(this);
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE)
        return S_OK;
    if (m_lFree.GetCount() != m_lAllocated)
        return VFW_E_BUFFERS_OUTSTANDING;
    ReallyFree();
    int64_t each = static_cast<int64_t>(m_lSize) + m_lPrefix;
    int64_t total = each * m_lCount;
    // Caps the whole block at 2 GiB.
    if (total > (int64_t{1} << 31))
        return E_OUTOFMEMORY;
    m_pBuffer = static_cast<LPBYTE>(std::malloc(static_cast<size_t>(total) + static_cast<size_t>(m_lAlignment)));
    if (m_pBuffer == nullptr)
        return E_OUTOFMEMORY;
    // Rounds the block start up to the alignment: with alignment 16 and a base ending in 0x08, the
    // start moves 8 bytes on. The extra m_lAlignment bytes in the malloc cover this shift.
    uintptr_t base = reinterpret_cast<uintptr_t>(m_pBuffer);
    uintptr_t aligned = (base + static_cast<uintptr_t>(m_lAlignment) - 1) / static_cast<uintptr_t>(m_lAlignment) *
                        static_cast<uintptr_t>(m_lAlignment);
    LPBYTE start = m_pBuffer + (aligned - base);
    // Each sample's data sits prefix bytes into its slot, and since SetProperties made each slot a
    // multiple of the alignment, every slot starts aligned. With each at 1024 and prefix 8, sample
    // 1's data is at start + 1032.
    for (LONG i = 0; i < m_lCount; ++i) {
        auto* sample = new (std::nothrow)
            CMediaSample("sample", this, &hr, start + i * each + m_lPrefix, m_lSize);
        if (sample == nullptr)
            return E_OUTOFMEMORY;
        m_lFree.Add(sample);
        ++m_lAllocated;
    }
    m_bChanged = FALSE;
    return S_OK;
}

// Decommit keeps the block and samples; the next Commit reuses them while the properties are
// unchanged, and only ReallyFree releases them.
void CMemAllocator::Free() {}

// Deletes only the samples on the free list, then frees the block.
void CMemAllocator::ReallyFree()
{
    while (CMediaSample* sample = m_lFree.RemoveHead())
        delete sample;
    m_lAllocated = 0;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
}

// ---- CSystemClock -----------------------------------------------------------------------------------------

namespace {

// Steady-clock nanoseconds divided by 100 give 100-nanosecond ticks: 1.5 s is 1,500,000,000 ns, or
// 15,000,000 ticks.
REFERENCE_TIME steadyNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

} // namespace

// origin_ makes the clock read close to zero at construction.
CSystemClock::CSystemClock(LPCSTR name, LPUNKNOWN outer, HRESULT*) : CUnknown(name, outer), origin_(steadyNow()) {}
CSystemClock::~CSystemClock() = default;

HRESULT CSystemClock::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock)
        return GetInterface(static_cast<IReferenceClock*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

REFERENCE_TIME CSystemClock::currentTime() { return systemTime(); }
REFERENCE_TIME CSystemClock::systemTime() const { return steadyNow() - origin_; }

HRESULT CSystemClock::GetTime(REFERENCE_TIME* time)
{
    if (time == nullptr)
        return E_POINTER;
    *time = currentTime();
    return S_OK;
}

// Advise requests are refused; time is available only through GetTime.
HRESULT CSystemClock::AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) { return E_NOTIMPL; }
HRESULT CSystemClock::AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) { return E_NOTIMPL; }
HRESULT CSystemClock::Unadvise(DWORD_PTR) { return E_NOTIMPL; }
