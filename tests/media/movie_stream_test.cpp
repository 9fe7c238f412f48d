/*
 * Tests a reader limited to a byte range of a file, and a stream source filter that serves an
 * in-memory stream to a downstream filter through the asynchronous reader interface of its single
 * output pin. The fixture wraps a 100-byte MemoryStream, whose byte i holds i, in a filter typed
 * as stream/MPEG-1 system. It commits an allocator of 8 buffers of 64 bytes and takes the reader
 * from the pin. Tests queue requests and wait for them, read synchronously, flush, and check media
 * types, connection and allocator negotiation. Sample times carry byte offsets scaled by kByte,
 * and data[0] shows which offset was served.
 */
#include "compat/dshow/baseclasses.h"
#include "media/movie/MovieEvent.h"
#include "media/movie/StreamSourceFilter.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using nuvo::movie::InputStream;
using nuvo::movie::InputStreamFileRanged;
using nuvo::movie::StreamSourceFilter;
using nuvo::movie::StreamSourceOutPin;

// The file holds 300 bytes with byte i equal to i, so each value read names its file offset. The
// range 100..200 has length 100. A read of 500 delivers only those 100 bytes and leaves
// buffer[100] at the 0xEE fill. getLength accepts a null pointer and still succeeds.
TEST(InputStreamFileRanged, ReadsOnlyItsRange)
{
    testsupport::TempDir dir;
    std::string path = (dir / "bytes.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 300; ++i)
            out.put(static_cast<char>(i));
    }
    InputStreamFileRanged stream(path.c_str(), 100, 200);
    ASSERT_TRUE(stream.isOpen());
    uint64_t length = 0;
    EXPECT_TRUE(stream.getLength(&length));
    EXPECT_EQ(length, 100u);
    EXPECT_TRUE(stream.getLength(nullptr));

    std::vector<uint8_t> buffer(500, 0xEE);
    uint32_t got = 1234;
    ASSERT_TRUE(stream.read(buffer.data(), 500, &got));
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(buffer[0], 100);
    EXPECT_EQ(buffer[99], 199);
    EXPECT_EQ(buffer[100], 0xEE);

    // Seeking to exactly the range length is allowed and gives a zero-byte read. One byte past it,
    // or the largest uint64, is refused.
    EXPECT_TRUE(stream.seek(100));
    got = 7;
    EXPECT_TRUE(stream.read(buffer.data(), 10, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(stream.seek(101));
    EXPECT_FALSE(stream.seek(0xFFFFFFFFFFFFFFFFull));

    // Position 95 of the range is file offset 195. Only 5 bytes remain there, and a null count
    // pointer is accepted.
    ASSERT_TRUE(stream.seek(95));
    ASSERT_TRUE(stream.read(buffer.data(), 10, nullptr));
    EXPECT_EQ(buffer[0], 195);
}

// The file cannot be opened, so seek and read both report failure instead of touching data.
TEST(InputStreamFileRanged, MissingFileFailsEveryRead)
{
    InputStreamFileRanged stream("/nonexistent/ro2/movie.mpg", 0, 10);
    EXPECT_FALSE(stream.isOpen());
    uint8_t byte = 0;
    EXPECT_FALSE(stream.seek(0));
    EXPECT_FALSE(stream.read(&byte, 1, nullptr));
}

// A stream over bytes in memory that can be told to fail or to come up short.
class MemoryStream : public InputStream {
public:
    // Byte i holds i modulo 256, so in the 100-byte fixture stream every value equals its own
    // offset.
    explicit MemoryStream(size_t size) : bytes(size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i);
    }
    // Positions up to and including the size are accepted; the end position then yields zero-byte
    // reads.
    bool seek(uint64_t position) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (position > bytes.size())
            return false;
        at = position;
        return true;
    }
    // The delay is taken before the lock, so a slow read holds the lock only while it copies. The
    // flush test uses the delay to keep requests queued.
    bool read(void* buffer, uint32_t size, uint32_t* bytesRead) override
    {
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        std::lock_guard<std::mutex> lock(mutex);
        if (failReads)
            return false;
        uint64_t limit = shortEnd.load();
        // A nonzero shortEnd caps reads below the size. Example: at 20, size 40, shortEnd 50 gives
        // end 50, so 30 bytes instead of 40.
        uint64_t end = std::min<uint64_t>(at + size, limit != 0 ? limit : bytes.size());
        uint32_t n = end > at ? static_cast<uint32_t>(end - at) : 0;
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        if (bytesRead != nullptr)
            *bytesRead = n;
        return true;
    }
    bool getLength(uint64_t* length) override
    {
        if (length != nullptr)
            *length = bytes.size();
        return true;
    }
    std::vector<uint8_t> bytes;
    // The read position is guarded by the mutex. The atomic flags let the test thread change
    // behaviour while the filter's worker is reading.
    uint64_t at = 0;
    std::atomic<uint64_t> shortEnd{0}; // reads stop here when set
    std::atomic<bool> failReads{false};
    std::atomic<int> delayMs{0};
    std::mutex mutex;
};

// The test puts byte offset N at sample time N * kByte, and the filter turns times back into
// offsets. For example, a stop at offset 100 is 1,000,000,000.
constexpr LONGLONG kByte = 10000000;

class SourceFilter : public ::testing::Test {
protected:
    // AddRef gives the fixture its own reference to the filter, and TearDown releases it.
    void SetUp() override
    {
        stream = boost::make_shared<MemoryStream>(100);
        CMediaType type(&MEDIATYPE_Stream);
        type.SetSubtype(&MEDIASUBTYPE_MPEG1System);
        HRESULT hr = S_OK;
        filter = new StreamSourceFilter(stream, type, &hr);
        filter->AddRef();
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(CMemAllocator::Create(&allocator), S_OK);
        // Eight buffers of 64 bytes with alignment 1. A request spanning 65 bytes therefore
        // exceeds a buffer, and the allocator must be committed before GetBuffer can hand out
        // samples.
        ALLOCATOR_PROPERTIES want{8, 64, 1, 0};
        ALLOCATOR_PROPERTIES got{};
        ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
        ASSERT_EQ(allocator->Commit(), S_OK);
        ASSERT_EQ(filter->outputPin()->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)), S_OK);
    }
    // Samples go back before the allocator is decommitted, and the reader is released before the
    // filter.
    void TearDown() override
    {
        for (IMediaSample* s : samples)
            s->Release();
        if (reader != nullptr)
            reader->Release();
        if (filter != nullptr)
            filter->Release();
        if (allocator != nullptr) {
            allocator->Decommit();
            allocator->Release();
        }
    }
    // Each sample is kept in samples so TearDown releases it even when an assertion ends the test
    // early.
    IMediaSample* sampleFor(LONGLONG from, LONGLONG to)
    {
        IMediaSample* sample = nullptr;
        EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        REFERENCE_TIME start = from * kByte;
        REFERENCE_TIME stop = to * kByte;
        sample->SetTime(&start, &stop);
        samples.push_back(sample);
        return sample;
    }

    boost::shared_ptr<MemoryStream> stream;
    StreamSourceFilter* filter = nullptr;
    IMemAllocator* allocator = nullptr;
    IAsyncReader* reader = nullptr;
    std::vector<IMediaSample*> samples;
};

// Each case traced on the 100-byte stream. 90..110 is cut to 10 bytes. A start of 101 is refused
// at Request with end-of-file. 20..60 with shortEnd 50 gets only 30 of 40 bytes, and the wait
// fails. A request of 65 bytes is larger than a 64-byte buffer.
TEST_F(SourceFilter, RequestsAreCutAtTheEndAndReadOnTheWorker)
{
    struct Case {
        const char* name;
        LONGLONG from, to;
        uint64_t shortEnd;
        bool failReads;
        HRESULT request;
        HRESULT wait;
        LONG length; // -1: not checked
    };
    const Case cases[] = {
        {"whole range", 10, 40, 0, false, S_OK, S_OK, 30},
        {"cut at the end", 90, 110, 0, false, S_OK, S_OK, 10},
        {"start beyond the end", 101, 120, 0, false, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), S_OK, -1},
        {"short read before the end", 20, 60, 50, false, S_OK, E_FAIL, -1},
        {"stream failure", 0, 10, 0, true, S_OK, E_FAIL, -1},
        {"longer than the buffer", 0, 65, 0, false, E_INVALIDARG, S_OK, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is shared across cases, so both flags are set on every pass to clear the
        // previous case's settings.
        stream->shortEnd = c.shortEnd;
        stream->failReads = c.failReads;
        IMediaSample* sample = sampleFor(c.from, c.to);
        // The data length is zeroed so any length seen afterwards was written by the filter.
        sample->SetActualDataLength(0);
        ASSERT_EQ(reader->Request(sample, 77), c.request);
        if (c.request != S_OK)
            continue;
        IMediaSample* back = nullptr;
        DWORD_PTR user = 0;
        // A failed read still hands back its sample and the user value 77 given to Request.
        EXPECT_EQ(reader->WaitForNext(5000, &back, &user), c.wait);
        EXPECT_EQ(back, sample);
        EXPECT_EQ(user, 77u);
        if (c.length >= 0) {
            EXPECT_EQ(sample->GetActualDataLength(), c.length);
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            EXPECT_EQ(data[0], static_cast<BYTE>(c.from));
        }
        // The request cut at offset 100 also has its stop time rewritten to 100 * kByte.
        if (c.from == 90) {
            REFERENCE_TIME start = 0, stop = 0;
            sample->GetTime(&start, &stop);
            EXPECT_EQ(stop, 1000000000);
        }
    }
    // The over-long request is refused on the synchronous path too.
    EXPECT_EQ(reader->SyncReadAligned(sampleFor(0, 80)), E_INVALIDARG);
}

// With a 20 ms delay per read, most of the four requests are still queued when BeginFlush arrives.
// During the flush a new Request is refused. Each queued sample still comes back, either read
// (S_OK) or cancelled (VFW_E_TIMEOUT).
TEST_F(SourceFilter, FlushCancelsQueuedRequestsAndRefusesNewOnes)
{
    stream->delayMs = 20;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(reader->Request(sampleFor(i * 10, i * 10 + 10), static_cast<DWORD_PTR>(i)), S_OK);
    ASSERT_EQ(reader->BeginFlush(), S_OK);
    EXPECT_EQ(reader->Request(sampleFor(0, 5), 9), VFW_E_WRONG_STATE);
    int cancelled = 0;
    int read = 0;
    for (int i = 0; i < 4; ++i) {
        IMediaSample* back = nullptr;
        HRESULT hr = reader->WaitForNext(1000, &back, nullptr);
        ASSERT_NE(back, nullptr);
        if (hr == VFW_E_TIMEOUT)
            ++cancelled;
        else if (hr == S_OK)
            ++read;
    }
    EXPECT_EQ(cancelled + read, 4);
    EXPECT_GE(cancelled, 2); // at most one was being read when the flush came
    IMediaSample* none = nullptr;
    auto before = std::chrono::steady_clock::now();
    // With the queue empty during a flush, WaitForNext returns VFW_E_WRONG_STATE at once instead
    // of waiting out the 5 s timeout.
    EXPECT_EQ(reader->WaitForNext(5000, &none, nullptr), VFW_E_WRONG_STATE);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(reader->EndFlush(), S_OK);
    stream->delayMs = 0;
    ASSERT_EQ(reader->Request(sampleFor(0, 5), 3), S_OK);
    IMediaSample* back = nullptr;
    EXPECT_EQ(reader->WaitForNext(5000, &back, nullptr), S_OK);
    // After the one request is collected the queue is empty, so a short wait times out.
    EXPECT_EQ(reader->WaitForNext(10, &back, nullptr), VFW_E_TIMEOUT);
}

TEST_F(SourceFilter, SyncReadsAndLength)
{
    BYTE buffer[16] = {};
    EXPECT_EQ(reader->SyncRead(5, 4, buffer), S_OK);
    EXPECT_EQ(buffer[0], 5);
    // Only 2 of the 4 bytes exist from offset 98, so a partial read gives S_FALSE.
    EXPECT_EQ(reader->SyncRead(98, 4, buffer), S_FALSE);
    EXPECT_EQ(reader->SyncRead(0, 4, nullptr), E_POINTER);
    LONGLONG total = 0, available = 0;
    EXPECT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(available, 100);
    EXPECT_EQ(reader->Length(nullptr, nullptr), E_POINTER);
}

// The pin offers exactly one media type, at index 0. A different subtype of the same major type is
// rejected with S_FALSE.
TEST_F(SourceFilter, MediaTypesAndConnection)
{
    StreamSourceOutPin* pin = filter->outputPin();
    CMediaType type;
    EXPECT_EQ(pin->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_MPEG1System);
    EXPECT_EQ(pin->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(-1, &type), E_INVALIDARG);

    CMediaType other(&MEDIATYPE_Stream);
    other.SetSubtype(&MEDIASUBTYPE_Avi);
    EXPECT_EQ(pin->CheckMediaType(&other), S_FALSE);
    CMediaType same(&MEDIATYPE_Stream);
    same.SetSubtype(&MEDIASUBTYPE_MPEG1System);
    EXPECT_EQ(pin->CheckMediaType(&same), S_OK);

    // A pin whose own subtype is open accepts any subtype of its major type.
    CMediaType open(&MEDIATYPE_Stream);
    HRESULT hr = S_OK;
    auto* wildcard = new StreamSourceFilter(stream, open, &hr);
    wildcard->AddRef();
    EXPECT_EQ(wildcard->outputPin()->CheckMediaType(&other), S_OK);
    CMediaType video(&MEDIATYPE_Video);
    EXPECT_EQ(wildcard->outputPin()->CheckMediaType(&video), S_FALSE);
    wildcard->Release();

    // The filter exposes a single pin, so index 1 yields null.
    EXPECT_EQ(filter->GetPinCount(), 1);
    EXPECT_EQ(filter->GetPin(1), nullptr);
    // A peer that never asked for the reader interface gets no transport.
    EXPECT_EQ(pin->CheckConnect(pin), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(pin->CompleteConnect(nullptr), VFW_E_NO_TRANSPORT);
    IAsyncReader* again = nullptr;
    ASSERT_EQ(pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&again)), S_OK);
    again->Release();
    EXPECT_EQ(pin->CompleteConnect(nullptr), S_OK);
}

// The allocator passed in is committed, so the filter hands back a different one, and the
// alignment in props becomes 1. A null allocator also gets one. A null properties pointer is
// refused with E_POINTER.
TEST_F(SourceFilter, RequestAllocatorFallsBackToItsOwn)
{
    IMemAllocator* actual = nullptr;
    ALLOCATOR_PROPERTIES props{2, 32, 0, 0};
    // The committed allocator refuses new properties: a standard one is made.
    ASSERT_EQ(reader->RequestAllocator(allocator, &props, &actual), S_OK);
    ASSERT_NE(actual, nullptr);
    EXPECT_NE(actual, allocator);
    EXPECT_EQ(props.cbAlign, 1);
    actual->Release();
    ASSERT_EQ(reader->RequestAllocator(nullptr, &props, &actual), S_OK);
    ASSERT_NE(actual, nullptr);
    actual->Release();
    EXPECT_EQ(reader->RequestAllocator(allocator, nullptr, &actual), E_POINTER);
}

} // namespace
