// The video renderer at the end of every movie graph: it takes RGB24 frames,
// keeps the newest in memory and tells the graph about each one (event
// EC_USER + 1). Its allocator backs media samples with pooled buffers so a
// decoded frame is handed over without copying: the filled buffer becomes the
// frame and the media sample gets a fresh one.
#pragma once

#include "compat/dshow/baseclasses.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace nuvo::movie {

inline constexpr GUID CLSID_MemoryVideoRenderer = {
    0x9e4d2a71, 0x36b8, 0x4c05, {0x8f, 0x12, 0x6a, 0xd3, 0x57, 0xe0, 0x4b, 0x96}};
inline constexpr LONG kMovieFrameEvent = EC_USER + 1;

// One frame buffer.
struct MemoryVideoSample {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t capacity = 0;
    int32_t prefix = 0;
    int32_t size = 0;
    int32_t frameNumber = -1;
    int32_t width = 0;
    int32_t height = 0;
    // Bytes from one displayed row to the next; negative for bottom-up frames.
    int32_t rowStep = 0;
    uint8_t* firstRow = nullptr;

    uint8_t* data() const { return bytes.get() + prefix; }
};
using MemoryVideoSamplePtr = boost::shared_ptr<MemoryVideoSample>;

// Frame buffers, reused once only the pool holds them. It only grows.
class MemoryVideoSamplePool {
public:
    MemoryVideoSamplePtr createSample(int32_t prefix, int32_t size);
    void reserve(int32_t prefix, int32_t size);
    MemoryVideoSamplePtr acquire(int32_t prefix, int32_t size);
    size_t bufferCount();

private:
    MemoryVideoSamplePtr createLocked(int32_t prefix, int32_t size);
    std::vector<MemoryVideoSamplePtr> samples_;
    std::mutex lock_;
};

class CMemoryVideoRendererAllocator : public CBaseAllocator {
public:
    CMemoryVideoRendererAllocator(MemoryVideoSamplePool* pool, HRESULT* result);
    ~CMemoryVideoRendererAllocator() override;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT Alloc() override;
    void Free() override {}

    MemoryVideoSamplePtr findBinding(IMediaSample* sample);
    void rebind(IMediaSample* sample, const MemoryVideoSamplePtr& buffer);

private:
    void releaseSamples();
    MemoryVideoSamplePool* pool_;
    std::vector<std::pair<IMediaSample*, MemoryVideoSamplePtr>> bindings_;
};

class CMemoryVideoRenderer;

class CMemoryVideoRendererInputPin : public CRendererInputPin {
public:
    CMemoryVideoRendererInputPin(CMemoryVideoRenderer* renderer, MemoryVideoSamplePool* pool, HRESULT* result);
    ~CMemoryVideoRendererInputPin() override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    CMemoryVideoRendererAllocator* ownAllocator() const { return allocator_; }

private:
    CMemoryVideoRendererAllocator* allocator_ = nullptr; // one reference
};

class CMemoryVideoRenderer : public CBaseVideoRenderer {
public:
    explicit CMemoryVideoRenderer(HRESULT* result);
    ~CMemoryVideoRenderer() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT OnReceiveFirstSample(IMediaSample* sample) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT OnStopStreaming() override;

    // Publishes "no frame" (stop, end, close).
    void clearFrame();
    MemoryVideoSamplePtr getCurrentFrame();
    int32_t getFrameCounter();

    CMemoryVideoRendererInputPin* memoryInputPin() const { return pin_; }
    const boost::shared_ptr<MemoryVideoSamplePool>& pool() const { return pool_; }
    int32_t stride() const { return stride_; }
    int32_t rowStep() const { return rowStep_; }
    // Frames that arrived in a buffer of another allocator and were copied.
    int32_t copiedFrames() const { return copiedFrames_; }

private:
    HRESULT renderSample(IMediaSample* sample);
    void publishLocked(MemoryVideoSamplePtr frame);

    CMemoryVideoRendererInputPin* pin_ = nullptr;
    int32_t frameCounter_ = 0;
    boost::shared_ptr<MemoryVideoSamplePool> pool_;
    BITMAPINFOHEADER header_{};
    bool formatKnown_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    int32_t imageSize_ = 0;
    int32_t rowStep_ = 0;
    std::mutex frameLock_;
    MemoryVideoSamplePtr current_;
    std::atomic<bool> firstSampleShown_{false};
    std::atomic<int32_t> copiedFrames_{0};
};

} // namespace nuvo::movie
