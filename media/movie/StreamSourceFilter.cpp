/*
 * Serves an InputStream to DirectShow as a pull-mode source: a filter with one output pin that
 * implements IAsyncReader. An asynchronous read goes through makeRequest, which turns a sample's
 * times into a byte range, and then into the work_ queue. A lazily started worker thread, or the
 * caller of WaitForNext itself, performs the read and moves it to done_, and WaitForNext hands
 * requests back from there. listLock_ guards both queues, the flush and stop flags and itemsOut_,
 * while readLock_ keeps each seek and read on the shared stream together. The destructor flushes,
 * then stops and joins the worker.
 */
#include "media/movie/StreamSourceFilter.h"

#include <chrono>
#include <new>
#include <system_error>

namespace nuvo::movie {

namespace {
// Sample times carry byte offsets scaled by 10,000,000: a stop time of 40,960,000,000 means byte
// 4096.
constexpr LONGLONG kUnitsPerByte = 10000000;
} // namespace

// ---- Output pin --------------------------------------------------------------------------

StreamSourceOutPin::StreamSourceOutPin(StreamSourceFilter* filter, CCritSec* lock,
                                       boost::shared_ptr<InputStream> stream, const CMediaType& type,
                                       HRESULT* result)
    : CBasePin("StreamSourceOutPin", filter, lock, result, u"Output", PINDIR_OUTPUT), stream_(std::move(stream)),
      type_(type)
{
}

StreamSourceOutPin::~StreamSourceOutPin()
{
    // Flushing first returns every queued request and waits out a read in progress, so the worker
    // has nothing left to do when it is told to stop.
    BeginFlush();
    {
        std::lock_guard<std::mutex> lock(listLock_);
        stopping_ = true;
    }
    workChanged_.notify_all();
    if (worker_.joinable())
        worker_.join();
    work_.clear();
    done_.clear();
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IAsyncReader) {
        // Recorded so CompleteConnect can refuse a peer that never asked for the reader interface.
        askedForReader_ = true;
        return GetInterface(static_cast<IAsyncReader*>(this), object);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType)
{
    // The connection goes through the owning filter when it is a StreamSourceFilter.
    if (auto* filter = dynamic_cast<StreamSourceFilter*>(m_pFilter))
        return filter->Connect(receivePin, mediaType);
    return CBasePin::Connect(receivePin, mediaType);
}

HRESULT StreamSourceOutPin::CheckMediaType(const CMediaType* type)
{
    CAutoLock lock(m_pLock);
    if (type == nullptr)
        return E_POINTER;
    // The major type must match; a subtype of GUID_NULL in the pin's own type accepts any subtype.
    if (type->majortype == type_.majortype && (type->subtype == type_.subtype || type_.subtype == GUID_NULL))
        return S_OK;
    return S_FALSE;
}

HRESULT StreamSourceOutPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    // The pin offers exactly one type, at position 0.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (type == nullptr)
        return E_POINTER;
    *type = type_;
    return S_OK;
}

HRESULT StreamSourceOutPin::CheckConnect(IPin* pin)
{
    // Each connection attempt starts with the flag cleared.
    askedForReader_ = false;
    if (pin == nullptr)
        return E_POINTER;
    PIN_DIRECTION direction;
    // A peer of the same direction is refused; one whose direction cannot be read is let through.
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == m_dir)
        return VFW_E_INVALID_DIRECTION;
    return S_OK;
}

HRESULT StreamSourceOutPin::CompleteConnect(IPin*)
{
    return askedForReader_ ? S_OK : VFW_E_NO_TRANSPORT;
}

HRESULT StreamSourceOutPin::BreakConnect()
{
    askedForReader_ = false;
    return S_OK;
}

// ---- IAsyncReader ----------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::RequestAllocator(IMemAllocator* preferred,
                                                              ALLOCATOR_PROPERTIES* properties,
                                                              IMemAllocator** actual)
{
    if (properties == nullptr || actual == nullptr)
        return E_POINTER;
    *actual = nullptr;
    // An alignment of 0 is replaced by 1 before any allocator sees the properties.
    if (properties->cbAlign == 0)
        properties->cbAlign = 1;
    ALLOCATOR_PROPERTIES got{};
    // A reader without an allocator of its own to offer gets a standard one.
    if (preferred != nullptr && SUCCEEDED(preferred->SetProperties(properties, &got))) {
        // The caller receives its own reference to the preferred allocator.
        preferred->AddRef();
        *actual = preferred;
        return S_OK;
    }
    IMemAllocator* own = nullptr;
    HRESULT hr = CMemAllocator::Create(&own);
    if (FAILED(hr))
        return hr;
    if (own == nullptr)
        return E_NOINTERFACE;
    // The reference from Create goes to the caller on success and is released on failure.
    hr = own->SetProperties(properties, &got);
    if (FAILED(hr)) {
        own->Release();
        return hr;
    }
    *actual = own;
    return S_OK;
}

HRESULT StreamSourceOutPin::makeRequest(IMediaSample* sample, DWORD_PTR user, ReadRequest& request)
{
    if (sample == nullptr)
        return E_POINTER;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr))
        return hr;
    uint64_t total = 0;
    if (!stream_->getLength(&total))
        return E_FAIL;
    // Times are truncated to whole bytes. A range past the stream's end is cut there and the
    // sample's stop time is rewritten to match: with 1000 bytes, start byte 900 and stop byte 1100
    // give a 100-byte read whose stop time becomes 10,000,000,000.
    LONGLONG position = start / kUnitsPerByte;
    LONGLONG end = stop / kUnitsPerByte;
    auto length = static_cast<LONGLONG>(total);
    if (end > length) {
        end = length;
        REFERENCE_TIME cutStop = length * kUnitsPerByte;
        sample->SetTime(&start, &cutStop);
    }
    // A start beyond the clipped end means end of file; an empty range right at the end is
    // allowed.
    if (end - position < 0)
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    // The sample times may ask for more than the buffer holds.
    if (end - position > sample->GetSize())
        return E_INVALIDARG;
    request.position = position;
    request.length = static_cast<LONG>(end - position);
    request.actual = request.length;
    request.buffer = buffer;
    request.sample = sample;
    request.user = user;
    // VFW_E_TIMEOUT stays the result until the read is done, so a request returned unread by a
    // flush reports it.
    request.result = VFW_E_TIMEOUT;
    return S_OK;
}

HRESULT StreamSourceOutPin::queueRequest(const ReadRequest& request)
{
    std::lock_guard<std::mutex> lock(listLock_);
    // No request is accepted during a flush.
    if (flushing_)
        return VFW_E_WRONG_STATE;
    // A lone request is read by the caller's WaitForNext; the worker is woken
    // once requests queue up behind one another.
    const bool queued = !work_.empty();
    try {
        work_.push_back(request);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The worker thread starts with the first queued request and runs until the destructor; if it
    // cannot be started, the request is taken back.
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { workerLoop(); });
        } catch (const std::system_error&) {
            work_.pop_back();
            return E_OUTOFMEMORY;
        }
    }
    if (queued)
        workChanged_.notify_one();
    return S_OK;
}

void StreamSourceOutPin::perform(ReadRequest& request)
{
    // The worker, a waiter and the synchronous reads may all read; the lock keeps each seek paired
    // with its read.
    CAutoLock lock(&readLock_);
    uint32_t got = 0;
    if (stream_->seek(static_cast<uint64_t>(request.position)) &&
        stream_->read(request.buffer, static_cast<uint32_t>(request.length), &got)) {
        request.actual = static_cast<LONG>(got);
        // A short read gives S_FALSE with actual set to the bytes read; a failed seek or read
        // gives E_FAIL.
        request.result = request.actual == request.length ? S_OK : S_FALSE;
    } else {
        request.result = E_FAIL;
    }
}

void StreamSourceOutPin::performFront(std::unique_lock<std::mutex>& lock)
{
    ReadRequest request = work_.front();
    work_.pop_front();
    // itemsOut_ counts the read in progress while listLock_ is released, so flushes and waiters
    // know a result is still coming.
    ++itemsOut_;
    lock.unlock();
    perform(request);
    lock.lock();
    // Results join done_ in the order reads finish, and every waiter is woken.
    done_.push_back(request);
    --itemsOut_;
    doneChanged_.notify_all();
}

void StreamSourceOutPin::workerLoop()
{
    std::unique_lock<std::mutex> lock(listLock_);
    for (;;) {
        workChanged_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        // Stopping wins over remaining work, which the destructor has already flushed.
        if (stopping_)
            return;
        performFront(lock);
    }
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::Request(IMediaSample* sample, DWORD_PTR user)
{
    ReadRequest request;
    HRESULT hr = makeRequest(sample, user, request);
    if (FAILED(hr))
        return hr;
    return queueRequest(request);
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user)
{
    if (sample == nullptr)
        return E_POINTER;
    *sample = nullptr;
    ReadRequest request;
    {
        // The deadline is fixed once, so wakeups that bring no result do not extend the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock<std::mutex> lock(listLock_);
        for (;;) {
            if (!done_.empty()) {
                request = done_.front();
                done_.pop_front();
                break;
            }
            // A flush with no read in flight means no more results will come.
            if (flushing_ && itemsOut_ == 0)
                return VFW_E_WRONG_STATE;
            // A waiter whose request the worker has not begun reads it itself
            // rather than sleep through two thread switches; with no read in
            // progress the requests still complete in their order.
            if (!flushing_ && itemsOut_ == 0 && !work_.empty()) {
                performFront(lock);
                continue;
            }
            // An INFINITE timeout waits only on doneChanged_. A timed wait that expires with done_
            // empty gives VFW_E_TIMEOUT, or VFW_E_WRONG_STATE once a flush has drained everything.
            if (timeoutMs == INFINITE) {
                doneChanged_.wait(lock);
            } else if (doneChanged_.wait_until(lock, deadline) == std::cv_status::timeout && done_.empty()) {
                if (flushing_ && itemsOut_ == 0)
                    return VFW_E_WRONG_STATE;
                return VFW_E_TIMEOUT;
            }
        }
    }
    // Results are examined outside listLock_; failed and flushed requests still return their
    // sample and user value.
    HRESULT hr = request.result;
    // A short read that ends exactly at the stream's end counts as success: position 900, 100
    // bytes read, length 1000. A short read anywhere else becomes E_FAIL, and with the length
    // unknown it stays S_FALSE with the data length set.
    if (hr == S_FALSE) {
        uint64_t total = 0;
        if (stream_->getLength(&total)) {
            if (request.position + request.actual == static_cast<LONGLONG>(total)) {
                hr = S_OK;
                request.sample->SetActualDataLength(request.actual);
            } else {
                hr = E_FAIL;
            }
        } else {
            request.sample->SetActualDataLength(request.actual);
        }
    } else if (hr == S_OK) {
        request.sample->SetActualDataLength(request.actual);
    }
    *sample = request.sample;
    if (user != nullptr)
        *user = request.user;
    return hr;
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::SyncReadAligned(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    ReadRequest request;
    HRESULT hr = makeRequest(sample, 0, request);
    if (FAILED(hr))
        return hr;
    // Reads on the caller's thread, outside the queue, but under the same readLock_.
    perform(request);
    sample->SetActualDataLength(request.actual);
    return request.result;
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer)
{
    if (buffer == nullptr)
        return E_POINTER;
    if (length < 0 || position < 0)
        return E_INVALIDARG;
    ReadRequest request;
    // There is no clipping to the stream's length here: a read past the end comes back S_FALSE
    // with the bytes that existed.
    request.position = position;
    request.length = length;
    request.actual = length;
    request.buffer = buffer;
    perform(request);
    return request.result;
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::Length(LONGLONG* total, LONGLONG* available)
{
    if (total == nullptr)
        return E_POINTER;
    uint64_t length = 0;
    if (!stream_->getLength(&length))
        return E_FAIL;
    *total = static_cast<LONGLONG>(length);
    // The whole stream counts as available.
    if (available != nullptr)
        *available = static_cast<LONGLONG>(length);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::BeginFlush()
{
    std::unique_lock<std::mutex> lock(listLock_);
    flushing_ = true;
    // Queued requests come back at once, unread (their result stays VFW_E_TIMEOUT).
    while (!work_.empty()) {
        done_.push_back(work_.front());
        work_.pop_front();
    }
    doneChanged_.notify_all();
    // A read in progress completes first.
    doneChanged_.wait(lock, [this] { return itemsOut_ == 0; });
    // Waiters are woken again once nothing is in flight, so they can return VFW_E_WRONG_STATE.
    doneChanged_.notify_all();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE StreamSourceOutPin::EndFlush()
{
    std::lock_guard<std::mutex> lock(listLock_);
    // Requests left in done_ by the flush stay there for WaitForNext to return.
    flushing_ = false;
    return S_OK;
}

// ---- Filter ---------------------------------------------------------------------------------

StreamSourceFilter::StreamSourceFilter(boost::shared_ptr<InputStream> stream, const CMediaType& type,
                                       HRESULT* result)
    : CBaseFilter("Stream Source Filter", nullptr, &filterLock_, CLSID_StreamSourceFilter)
{
    // The pin shares the filter's lock and is owned by the filter, which deletes it.
    pin_ = new StreamSourceOutPin(this, &filterLock_, std::move(stream), type, result);
}

StreamSourceFilter::~StreamSourceFilter() { delete pin_; }

HRESULT StreamSourceFilter::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType)
{
    return pin_->baseConnect(receivePin, mediaType);
}

} // namespace nuvo::movie
