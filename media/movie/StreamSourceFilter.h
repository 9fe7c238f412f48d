// A source filter that offers an InputStream to a movie graph as an
// asynchronous file: its output pin answers a parser's byte-range reads
// (IAsyncReader) from a worker thread of its own.
#pragma once

#include "compat/dshow/baseclasses.h"
#include "media/movie/MovieEvent.h"

#include <boost/shared_ptr.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nuvo::movie {

inline constexpr GUID CLSID_StreamSourceFilter = {
    0x3b7c51e2, 0x8d04, 0x4f6a, {0xb1, 0x5e, 0x27, 0x90, 0xc4, 0x6d, 0x0a, 0x13}};

class StreamSourceFilter;

class StreamSourceOutPin : public CBasePin, public IAsyncReader {
public:
    StreamSourceOutPin(StreamSourceFilter* filter, CCritSec* lock, boost::shared_ptr<InputStream> stream,
                       const CMediaType& type, HRESULT* result);
    ~StreamSourceOutPin() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
    // The base pin's connection, for the filter.
    HRESULT baseConnect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType)
    {
        return CBasePin::Connect(receivePin, mediaType);
    }

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;

    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) override;
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) override;
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) override;
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

private:
    struct ReadRequest {
        LONGLONG position = 0;
        LONG length = 0;
        BYTE* buffer = nullptr;
        IMediaSample* sample = nullptr;
        DWORD_PTR user = 0;
        HRESULT result = VFW_E_TIMEOUT;
        LONG actual = 0;
    };

    HRESULT makeRequest(IMediaSample* sample, DWORD_PTR user, ReadRequest& request);
    HRESULT queueRequest(const ReadRequest& request);
    void perform(ReadRequest& request);
    // Reads the front of the work list and files it as done; called with the
    // list lock held, which it drops while reading.
    void performFront(std::unique_lock<std::mutex>& lock);
    void workerLoop();

    boost::shared_ptr<InputStream> stream_;
    CMediaType type_;
    bool askedForReader_ = false;
    CCritSec readLock_;
    // The lists and flags below; the worker and the waiters are woken by the
    // two conditions, never through the process-wide event machinery, so a
    // read wakes no thread but the ones it concerns.
    std::mutex listLock_;
    std::condition_variable workChanged_;
    std::condition_variable doneChanged_;
    std::deque<ReadRequest> work_;
    std::deque<ReadRequest> done_;
    LONG itemsOut_ = 0;
    bool flushing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

class StreamSourceFilter : public CBaseFilter {
public:
    StreamSourceFilter(boost::shared_ptr<InputStream> stream, const CMediaType& type, HRESULT* result);
    ~StreamSourceFilter() override;

    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType);
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? pin_ : nullptr; }
    StreamSourceOutPin* outputPin() const { return pin_; }

private:
    CCritSec filterLock_;
    StreamSourceOutPin* pin_ = nullptr;
};

} // namespace nuvo::movie
