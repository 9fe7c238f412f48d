// The async file source: a file offered to the splitter as IAsyncReader, its
// reads served by a worker thread; and the system filters' registration.
#include "compat/dshow/baseclasses.h"
#include "compat/dshow/stream_format.h"

extern "C" {
#include <libavutil/log.h>
}
#include "compat/win32/file.h"
#include "compat/win32/kernel.h"
#include "compat/win32/handle.h"


#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using compat::dshow::kUnitsPerSecond;

// ---- Async file source ------------------------------------------------------------------------
class AsyncFileSource;

// Output pin that serves one file's bytes through IAsyncReader. Queued requests sit in work_ and
// finished ones in done_. A request is read either by the thread calling WaitForNext or by a
// worker thread that the first Request starts. listMutex_ guards the two lists, itemsOut_ and the
// flags. readMutex_ keeps each seek and its read together on the one shared FILE.
class AsyncFilePin : public CBasePin, public IAsyncReader {
public:
    AsyncFilePin(CBaseFilter* filter, CCritSec* lock) : CBasePin("async out", filter, lock, nullptr, u"Output", PINDIR_OUTPUT) {}
    // The order matters. BeginFlush moves queued requests to done_ and waits out any read in
    // progress. stopping_ then lets the worker leave its wait so join returns. The file is closed
    // only after no thread can still be reading from it.
    ~AsyncFilePin() override
    {
        BeginFlush();
        {
            std::lock_guard<std::mutex> lock(listMutex_);
            stopping_ = true;
        }
        workChanged_.notify_all();
        if (worker_.joinable())
            worker_.join();
        if (file_ != nullptr)
            std::fclose(file_);
    }

    // Records the file's size in bytes by seeking to the end. The read position left there does no
    // harm, because perform seeks before every read. The pin's single media type is
    // MEDIATYPE_Stream with the given subtype, and that subtype may be GUID_NULL.
    HRESULT open(const std::string& path, const GUID& subtype)
    {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        std::fseek(file_, 0, SEEK_END);
        length_ = std::ftell(file_);
        type_.InitMediaType();
        type_.SetType(&MEDIATYPE_Stream);
        type_.SetSubtype(&subtype);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
    // Handing out IAsyncReader sets askedForReader_. CompleteConnect relies on this flag to refuse
    // a peer that never took the reader interface during its connection.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IAsyncReader) {
            askedForReader_ = true;
            return GetInterface(static_cast<IAsyncReader*>(this), object);
        }
        return CBasePin::NonDelegatingQueryInterface(riid, object);
    }

    // A mismatch is answered with S_FALSE rather than a failure code. When the file was given
    // GUID_NULL as subtype, any subtype of the stream major type is accepted.
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == type_.majortype && (type->subtype == type_.subtype || type_.subtype == GUID_NULL)
                   ? S_OK
                   : S_FALSE;
    }
    // Offers exactly one type, at position 0; every later position reports no more items.
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }
    HRESULT CheckConnect(IPin* pin) override
    {
        // Cleared at the start of each connection attempt, so a query made during an earlier
        // connection does not count for this one.
        askedForReader_ = false;
        return CBasePin::CheckConnect(pin);
    }
    HRESULT CompleteConnect(IPin*) override { return askedForReader_ ? S_OK : VFW_E_NO_TRANSPORT; }
    // Clearing the flag here stops a later connection from inheriting the old peer's query.
    HRESULT BreakConnect() override
    {
        askedForReader_ = false;
        return S_OK;
    }
    // Queued requests go to done_ unread, still holding their initial result VFW_E_TIMEOUT.
    // WaitForNext therefore hands their samples back with that code. Both condition variables are
    // woken: the worker, and any waiter whose ready test may now hold. The final wait ensures no
    // read is still writing into a buffer when BeginFlush returns.
    HRESULT STDMETHODCALLTYPE BeginFlush() override
    {
        std::unique_lock<std::mutex> lock(listMutex_);
        flushing_ = true;
        while (!work_.empty()) {
            done_.push_back(work_.front());
            work_.pop_front();
        }
        workChanged_.notify_all();
        doneChanged_.notify_all();
        // Wait for a read in progress.
        doneChanged_.wait(lock, [this] { return itemsOut_ == 0; });
        return S_OK;
    }
    // Only lowers the flag. Flushed items still in done_ remain there until WaitForNext collects
    // them.
    HRESULT STDMETHODCALLTYPE EndFlush() override
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        flushing_ = false;
        return S_OK;
    }

    // IAsyncReader
    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) override
    {
        // Tries the caller's preferred allocator with the requested properties, and falls back to
        // a new CMemAllocator if that fails. An alignment of 0 is raised to 1 before either
        // attempt. Whichever allocator is returned carries one reference for the caller.
        if (properties == nullptr || actual == nullptr)
            return E_POINTER;
        *actual = nullptr;
        ALLOCATOR_PROPERTIES request = *properties;
        if (request.cbAlign == 0)
            request.cbAlign = 1;
        ALLOCATOR_PROPERTIES got{};
        if (preferred != nullptr && SUCCEEDED(preferred->SetProperties(&request, &got))) {
            preferred->AddRef();
            *actual = preferred;
            return S_OK;
        }
        IMemAllocator* allocator = nullptr;
        HRESULT hr = CMemAllocator::Create(&allocator);
        if (FAILED(hr))
            return hr;
        hr = allocator->SetProperties(&request, &got);
        if (FAILED(hr)) {
            allocator->Release();
            return hr;
        }
        *actual = allocator;
        return S_OK;
    }

    // Rejected with VFW_E_WRONG_STATE while a flush is in force. Building the item reads the
    // sample's times, so it is done before taking the list lock.
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) override
    {
        Item item{};
        HRESULT hr = makeItem(sample, user, item);
        if (FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(listMutex_);
        if (flushing_)
            return VFW_E_WRONG_STATE;
        // A lone request is read by the caller's WaitForNext; the worker is
        // woken once requests queue up behind one another.
        const bool queued = !work_.empty();
        work_.push_back(item);
        // The worker is created lazily on the first request and runs until the destructor sets
        // stopping_.
        if (!worker_.joinable())
            worker_ = std::thread([this] { workerLoop(); });
        if (queued)
            workChanged_.notify_all();
        return S_OK;
    }

    // Returns items in done_ order. A timeout of 0 only polls the list. If a flush leaves nothing
    // to return, the result is VFW_E_WRONG_STATE. The sample is handed back even when its read
    // failed or was flushed, so the caller can release it.
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) override
    {
        if (sample == nullptr)
            return E_POINTER;
        *sample = nullptr;
        std::unique_lock<std::mutex> lock(listMutex_);
        // A waiter whose request the worker has not begun reads it itself
        // rather than sleep through two thread switches; with no read in
        // progress the requests still complete in their order.
        while (done_.empty() && !flushing_ && itemsOut_ == 0 && !work_.empty())
            performFront(lock);
        // Ready once an item is done, or once a flush has drained everything: nothing in flight
        // and nothing queued.
        auto ready = [this] { return !done_.empty() || (flushing_ && itemsOut_ == 0 && work_.empty()); };
        if (timeoutMs == INFINITE)
            doneChanged_.wait(lock, ready);
        else if (!doneChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            return VFW_E_TIMEOUT;
        if (done_.empty())
            return VFW_E_WRONG_STATE;
        Item item = done_.front();
        done_.pop_front();
        lock.unlock();
        *sample = item.sample;
        if (user != nullptr)
            *user = item.user;
        // A short read counts as success only if it stopped exactly at the end of the file.
        // Example: with length_ 1000, a read at position 900 that got 100 bytes gives S_OK. One
        // that got 60 bytes ends at 960 and gives E_FAIL.
        if (item.result == S_FALSE) {
            item.sample->SetActualDataLength(item.read);
            return item.position + item.read == length_ ? S_OK : E_FAIL;
        }
        if (item.result == S_OK)
            item.sample->SetActualDataLength(item.read);
        return item.result;
    }

    // Reads on the caller's thread and bypasses the queue. readMutex_ still keeps this read from
    // interleaving with a queued read on the shared file position.
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override
    {
        Item item{};
        HRESULT hr = makeItem(sample, 0, item);
        if (FAILED(hr))
            return hr;
        perform(item);
        sample->SetActualDataLength(item.read);
        return item.result;
    }

    // Reads into a raw buffer with no sample. Position and length are used as given, without
    // clamping to the file length, and a short read returns S_FALSE.
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override
    {
        if (buffer == nullptr)
            return E_POINTER;
        Item item{position, length, buffer, nullptr, 0, VFW_E_TIMEOUT, length};
        perform(item);
        return item.result;
    }

    // The whole file counts as available at once, so both outputs receive length_.
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override
    {
        if (total == nullptr)
            return E_POINTER;
        *total = length_;
        if (available != nullptr)
            *available = length_;
        return S_OK;
    }

private:
    // One read request. position and length are in bytes. result holds VFW_E_TIMEOUT until a read
    // sets it. read receives the count of bytes actually read.
    struct Item {
        LONGLONG position;
        LONG length;
        BYTE* buffer;
        IMediaSample* sample;
        DWORD_PTR user;
        HRESULT result;
        LONG read;
    };

    // The sample's times carry byte offsets scaled by kUnitsPerSecond. start marks the first byte
    // and stop marks one past the last. Example: with length_ 1000 and stop =
    // 1200·kUnitsPerSecond, end becomes 1000 and the sample's stop is rewritten to
    // 1000·kUnitsPerSecond. With start = 1100·kUnitsPerSecond as well, end − position is −100 and
    // the request fails with ERROR_HANDLE_EOF.
    HRESULT makeItem(IMediaSample* sample, DWORD_PTR user, Item& item)
    {
        if (sample == nullptr)
            return E_POINTER;
        REFERENCE_TIME start = 0, stop = 0;
        HRESULT hr = sample->GetTime(&start, &stop);
        if (FAILED(hr))
            return hr;
        LONGLONG position = start / kUnitsPerSecond;
        LONGLONG end = stop / kUnitsPerSecond;
        if (end > length_) {
            end = length_;
            REFERENCE_TIME cut = length_ * kUnitsPerSecond;
            sample->SetTime(&start, &cut);
        }
        // An empty span (start equal to end) passes this test and becomes a zero-length read.
        if (end - position < 0)
            return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
        BYTE* buffer = nullptr;
        hr = sample->GetPointer(&buffer);
        if (FAILED(hr))
            return hr;
        // The read is also limited to the sample's buffer. A 8192-byte span in a 4096-byte buffer
        // reads 4096 bytes.
        LONG length = static_cast<LONG>(std::min<LONGLONG>(end - position, sample->GetSize()));
        item = Item{position, length, buffer, sample, user, VFW_E_TIMEOUT, length};
        return S_OK;
    }

    // Seeks and reads under readMutex_, because every caller shares one FILE position. A full read
    // yields S_OK, a short one S_FALSE, and a missing file or failed seek yields E_FAIL.
    void perform(Item& item)
    {
        std::lock_guard<std::mutex> lock(readMutex_);
        if (file_ == nullptr || std::fseek(file_, static_cast<long>(item.position), SEEK_SET) != 0) {
            item.result = E_FAIL;
            return;
        }
        size_t got = std::fread(item.buffer, 1, static_cast<size_t>(item.length), file_);
        item.read = static_cast<LONG>(got);
        item.result = item.read == item.length ? S_OK : S_FALSE;
    }

    // Reads the front of the work list and files it as done; called with the
    // list lock held, which it drops while reading.
    void performFront(std::unique_lock<std::mutex>& lock)
    {
        Item item = work_.front();
        work_.pop_front();
        // itemsOut_ is raised before the lock is dropped. BeginFlush and WaitForNext's ready test
        // can then see that a read is in flight.
        ++itemsOut_;
        lock.unlock();
        perform(item);
        lock.lock();
        done_.push_back(item);
        --itemsOut_;
        // Wakes every WaitForNext caller and any BeginFlush that is waiting for itemsOut_ to reach
        // 0.
        doneChanged_.notify_all();
    }

    // Holds the list lock except while performFront is reading. It returns only when stopping_ is
    // set, which happens in the destructor.
    void workerLoop()
    {
        std::unique_lock<std::mutex> lock(listMutex_);
        for (;;) {
            workChanged_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (stopping_)
                return;
            performFront(lock);
        }
    }

    // The single type that GetMediaType offers and CheckMediaType compares against.
    CMediaType type_;
    std::FILE* file_ = nullptr;
    // File size in bytes, fixed by open. makeItem clamps requests to it, and WaitForNext tests
    // short reads against it.
    LONGLONG length_ = 0;
    // Atomic because it is set from the peer's QueryInterface call, outside any lock of this pin.
    std::atomic<bool> askedForReader_{false};
    std::mutex readMutex_;
    std::mutex listMutex_;
    std::condition_variable workChanged_;
    std::condition_variable doneChanged_;
    std::deque<Item> work_;
    std::deque<Item> done_;
    // Number of reads taken from work_ whose results have not yet reached done_.
    int itemsOut_ = 0;
    bool flushing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

// File source filter. It has no pins until Load succeeds and exactly one afterwards, and it is
// registered under CLSID_AsyncReader.
class AsyncFileSource : public CBaseFilter, public IFileSourceFilter {
public:
    // lock_ is declared before pin_, so the pin is built after the lock it is handed and destroyed
    // before it.
    AsyncFileSource() : CBaseFilter("async source", nullptr, &lock_, CLSID_AsyncReader), pin_(this, &lock_) {}
    // Stops the filter before pin_'s own destructor flushes the pin and joins its worker.
    ~AsyncFileSource() override { Stop(); }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (object != nullptr && riid == IID_IFileSourceFilter)
            return GetInterface(static_cast<IFileSourceFilter*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(riid, object);
    }

    int GetPinCount() override { return loaded_ ? 1 : 0; }
    CBasePin* GetPin(int n) override { return loaded_ && n == 0 ? &pin_ : nullptr; }

    // Loads once only; a second call returns E_UNEXPECTED. The subtype comes from the extension of
    // the lower-cased original name. Example: "CLIP.MPG" ends in ".mpg" and gets
    // MEDIASUBTYPE_MPEG1System. An unknown extension leaves GUID_NULL, which the pin's
    // CheckMediaType treats as any subtype.
    HRESULT STDMETHODCALLTYPE Load(LPCWSTR fileName, const AM_MEDIA_TYPE*) override
    {
        if (fileName == nullptr)
            return E_POINTER;
        if (loaded_)
            return E_UNEXPECTED;
        // The path goes through the same path layer as CreateFileA (separators, case).
        std::string utf8 = compat::dshow::narrow(fileName);
        std::string host;
        if (!compat::hostPathUtf8(utf8, false, host))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        std::string lower = utf8;
        // The cast to unsigned char keeps bytes above 127 valid input for std::tolower.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        GUID subtype = GUID_NULL;
        // Example: for "a.mpeg" (6 characters) and ".mpeg" (5), the comparison starts at index 1
        // and matches.
        auto ends = [&](const char* ext) {
            size_t n = std::strlen(ext);
            return lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0;
        };
        if (ends(".mpg") || ends(".mpeg"))
            subtype = MEDIASUBTYPE_MPEG1System;
        else if (ends(".avi"))
            subtype = MEDIASUBTYPE_Avi;
        else if (ends(".mov"))
            subtype = MEDIASUBTYPE_QTMovie;
        else if (ends(".wav"))
            subtype = MEDIASUBTYPE_WAVE;
        HRESULT hr = pin_.open(host, subtype);
        if (FAILED(hr))
            return hr;
        // Set only after open succeeds, so a failed Load leaves the filter unloaded and able to
        // try again.
        name_ = fileName;
        loaded_ = true;
        return S_OK;
    }

    // The name, including its terminator, is copied into CoTaskMemAlloc memory for the caller to
    // free. The media type is the pin's connection type, so asking for it fails while the pin is
    // unconnected.
    HRESULT STDMETHODCALLTYPE GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* mediaType) override
    {
        if (fileName == nullptr)
            return E_POINTER;
        size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
        *fileName = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (*fileName == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(*fileName, name_.c_str(), bytes);
        if (mediaType != nullptr)
            return pin_.ConnectionMediaType(mediaType);
        return S_OK;
    }

private:
    CCritSec lock_;
    AsyncFilePin pin_;
    bool loaded_ = false;
    std::u16string name_;
};

} // namespace

namespace compat::dshow {

// The AddRef/Release pair keeps the new object alive across the query. If the query fails, that
// Release drops the last reference. If it succeeds, the caller holds the only reference left.
HRESULT createAsyncFileSource(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    auto* source = new (std::nothrow) AsyncFileSource();
    if (source == nullptr)
        return E_OUTOFMEMORY;
    source->NonDelegatingAddRef();
    HRESULT hr = source->NonDelegatingQueryInterface(riid, object);
    source->NonDelegatingRelease();
    return hr;
}

HRESULT createStreamSplitter(REFIID riid, void** object);
HRESULT createVideoDecoder(REFIID riid, void** object);
HRESULT createAudioDecoder(REFIID riid, void** object);
HRESULT createSoundRenderer(REFIID riid, void** object);

// Maps each system filter's class id to its factory in compat::com, so creating one by class id
// reaches these factories.
void registerFilterClasses()
{
    // Damaged input is answered by the filters' own codes, not by log lines.
    av_log_set_level(AV_LOG_FATAL);
    compat::com::registerClass(CLSID_AsyncReader, createAsyncFileSource);
    compat::com::registerClass(CLSID_MPEG1Splitter, createStreamSplitter);
    compat::com::registerClass(CLSID_CMpegVideoCodec, createVideoDecoder);
    compat::com::registerClass(CLSID_CMpegAudioCodec, createAudioDecoder);
    compat::com::registerClass(CLSID_DSoundRender, createSoundRenderer);
}

} // namespace compat::dshow
