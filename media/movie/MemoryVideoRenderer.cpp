/*
 * Backs a DirectShow video renderer with a growable pool of reference-counted frame buffers. The
 * allocator wraps each pool buffer in a CMediaSample and records the pairing. When a sample
 * reaches the renderer, a buffer still bound to it is taken over as the published frame and the
 * sample is rebound to a fresh pool buffer; samples from other allocators are copied into one
 * instead. A pool buffer counts as free only while the pool's own pointer is its sole reference,
 * so a frame stays untouched while the renderer, a binding or any caller of getCurrentFrame holds
 * it. Publishing a frame, or no frame, bumps the frame counter under frameLock_ and then raises
 * kMovieFrameEvent with that counter outside the lock.
 */
#include "media/movie/MemoryVideoRenderer.h"

#include <cstring>
#include <limits>
#include <new>

namespace nuvo::movie {

// ---- Pool -------------------------------------------------------------------------------------

MemoryVideoSamplePtr MemoryVideoSamplePool::createLocked(int32_t prefix, int32_t size)
{
    auto sample = boost::shared_ptr<MemoryVideoSample>(new MemoryVideoSample);
    auto capacity = static_cast<size_t>(static_cast<uint32_t>(prefix)) + static_cast<uint32_t>(size);
    // A zero-byte request still allocates one byte so bytes is never null, while capacity is
    // recorded as 0.
    sample->bytes.reset(new uint8_t[capacity == 0 ? 1 : capacity]);
    sample->capacity = static_cast<int32_t>(capacity);
    sample->prefix = prefix;
    sample->size = size;
    // The pool keeps its own reference, which is what lets acquire later see the buffer as free.
    samples_.push_back(sample);
    return sample;
}

MemoryVideoSamplePtr MemoryVideoSamplePool::createSample(int32_t prefix, int32_t size)
{
    std::lock_guard<std::mutex> lock(lock_);
    return createLocked(prefix, size);
}

void MemoryVideoSamplePool::reserve(int32_t prefix, int32_t size)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Adds three buffers of the given shape whose only holder is the pool, all under one lock, so
    // later acquire calls can reuse them without allocating.
    for (int i = 0; i < 3; ++i)
        createLocked(prefix, size);
}

MemoryVideoSamplePtr MemoryVideoSamplePool::acquire(int32_t prefix, int32_t size)
{
    std::lock_guard<std::mutex> lock(lock_);
    // The sum is formed in 64 bits from the unsigned views of both values, so it cannot wrap; a
    // buffer fits when its capacity covers prefix plus size.
    uint64_t need = static_cast<uint64_t>(static_cast<uint32_t>(prefix)) + static_cast<uint32_t>(size);
    for (const auto& sample : samples_) {
        // A use_count of 1 means only samples_ holds the buffer. The first fit wins even if it is
        // much larger; its prefix and size are rewritten, so data() moves to the new prefix, and
        // frameNumber returns to -1 to mark it unpublished.
        if (sample.use_count() == 1 && static_cast<uint32_t>(sample->capacity) >= need) {
            sample->prefix = prefix;
            sample->size = size;
            sample->frameNumber = -1;
            return sample;
        }
    }
    // With no free buffer that fits, the pool grows; buffers are never removed.
    return createLocked(prefix, size);
}

size_t MemoryVideoSamplePool::bufferCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return samples_.size();
}

// ---- Allocator -------------------------------------------------------------------------------

CMemoryVideoRendererAllocator::CMemoryVideoRendererAllocator(MemoryVideoSamplePool* pool, HRESULT* result)
    : CBaseAllocator(nullptr, nullptr, result, TRUE, FALSE), pool_(pool)
{
}

CMemoryVideoRendererAllocator::~CMemoryVideoRendererAllocator() { releaseSamples(); }

HRESULT STDMETHODCALLTYPE CMemoryVideoRendererAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                                       ALLOCATOR_PROPERTIES* actual)
{
    if (request == nullptr || actual == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    // actual is zeroed first, so every failure below reports all-zero properties.
    std::memset(actual, 0, sizeof(*actual));
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // Fewer free samples than allocated ones means some are still held downstream.
    if (m_lFree.GetCount() < m_lAllocated)
        return VFW_E_BUFFERS_OUTSTANDING;
    LONG align = request->cbAlign;
    if (align != 1 && align != 2 && align != 4)
        return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    // Prefix plus buffer is rounded up to the alignment and the buffer takes the slack: cbBuffer
    // 1000, cbPrefix 3 and cbAlign 4 give 1003, rounded to 1004, so cbBuffer becomes 1001. The sum
    // is taken in 64 bits so a large request fails the LONG check instead of wrapping.
    int64_t rounded = static_cast<int64_t>(request->cbBuffer) + request->cbPrefix;
    rounded = (rounded + align - 1) / align * align;
    int64_t size = rounded - request->cbPrefix;
    if (size > std::numeric_limits<LONG>::max())
        return E_OUTOFMEMORY;
    m_lPrefix = request->cbPrefix;
    m_lSize = static_cast<LONG>(size);
    m_lCount = request->cBuffers;
    m_lAlignment = align;
    // m_bChanged tells Alloc that the buffers must be rebuilt.
    m_bChanged = TRUE;
    actual->cbPrefix = m_lPrefix;
    actual->cbBuffer = m_lSize;
    actual->cBuffers = m_lCount;
    actual->cbAlign = m_lAlignment;
    return S_OK;
}

HRESULT CMemoryVideoRendererAllocator::Alloc()
{
    CAutoLock lock(this);
    // S_FALSE from the base means the buffers already match the properties, so nothing is rebuilt;
    // a base failure is passed on.
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE)
        return S_OK;
    if (m_lSize < 0 || m_lPrefix < 0 || m_lCount < 0)
        return E_OUTOFMEMORY;
    // This repeats the rounding from SetProperties, so for values set there it leaves total
    // unchanged.
    int64_t total = static_cast<int64_t>(m_lSize) + m_lPrefix;
    if (m_lAlignment > 1)
        total = (total + m_lAlignment - 1) / m_lAlignment * m_lAlignment;
    if (total > std::numeric_limits<LONG>::max())
        return E_OUTOFMEMORY;
    auto dataSize = static_cast<int32_t>(total - m_lPrefix);
    try {
        // Earlier samples and their bindings go first, which also releases their pool buffers for
        // reuse.
        releaseSamples();
        pool_->reserve(m_lPrefix, dataSize);
        // Each new CMediaSample points at its pool buffer's data() with dataSize bytes and is
        // bound to that buffer; because bindings_ then holds the buffer, the next acquire cannot
        // hand it out again.
        while (m_lAllocated < m_lCount) {
            MemoryVideoSamplePtr buffer = pool_->acquire(m_lPrefix, dataSize);
            HRESULT made = S_OK;
            auto* sample = new CMediaSample(nullptr, this, &made, buffer->data(), dataSize);
            m_lFree.Add(sample);
            bindings_.emplace_back(sample, buffer);
            ++m_lAllocated;
        }
    } catch (const std::bad_alloc&) {
        // A throw leaves the samples made so far in place, with m_bChanged still set.
        return E_OUTOFMEMORY;
    }
    m_bChanged = FALSE;
    return S_OK;
}

void CMemoryVideoRendererAllocator::releaseSamples()
{
    CAutoLock lock(this);
    // Clearing bindings_ drops the allocator's hold on each pool buffer; only samples in the free
    // list are deleted, and the count restarts at zero.
    bindings_.clear();
    while (CMediaSample* sample = m_lFree.RemoveHead())
        delete sample;
    m_lAllocated = 0;
}

MemoryVideoSamplePtr CMemoryVideoRendererAllocator::findBinding(IMediaSample* sample)
{
    CAutoLock lock(this);
    // Linear search; a sample this allocator did not make yields an empty pointer.
    for (const auto& binding : bindings_)
        if (binding.first == sample)
            return binding.second;
    return {};
}

void CMemoryVideoRendererAllocator::rebind(IMediaSample* sample, const MemoryVideoSamplePtr& buffer)
{
    CAutoLock lock(this);
    // The binding and the sample's memory switch together, so findBinding keeps matching the
    // sample's pointer; the size given is the buffer's size without its prefix. A sample with no
    // binding is left unchanged.
    for (auto& binding : bindings_) {
        if (binding.first == sample) {
            binding.second = buffer;
            static_cast<CMediaSample*>(sample)->SetPointer(buffer->data(), buffer->size);
            return;
        }
    }
}

// ---- Input pin -------------------------------------------------------------------------------

CMemoryVideoRendererInputPin::CMemoryVideoRendererInputPin(CMemoryVideoRenderer* renderer,
                                                           MemoryVideoSamplePool* pool, HRESULT* result)
    : CRendererInputPin(renderer, result, u"Input")
{
    // The pin owns one reference to its allocator, taken non-delegating and given back in the
    // destructor.
    allocator_ = new CMemoryVideoRendererAllocator(pool, result);
    allocator_->NonDelegatingAddRef();
}

CMemoryVideoRendererInputPin::~CMemoryVideoRendererInputPin()
{
    if (allocator_ != nullptr)
        allocator_->NonDelegatingRelease();
}

HRESULT STDMETHODCALLTYPE CMemoryVideoRendererInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (allocator == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The pin's own allocator is offered on the first call; m_pAllocator then keeps one reference
    // and the caller gets another.
    if (m_pAllocator == nullptr) {
        m_pAllocator = allocator_;
        m_pAllocator->AddRef();
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

// ---- Renderer --------------------------------------------------------------------------------

CMemoryVideoRenderer::CMemoryVideoRenderer(HRESULT* result)
    : CBaseVideoRenderer(CLSID_MemoryVideoRenderer, "CMemoryVideoRenderer", nullptr, result),
      pool_(new MemoryVideoSamplePool)
{
    // The pin gets a raw pointer to the pool, which pool_ keeps alive as long as the renderer;
    // setting m_pInputPin makes the base class use this pin.
    pin_ = new CMemoryVideoRendererInputPin(this, pool_.get(), result);
    m_pInputPin = pin_;
}

CMemoryVideoRenderer::~CMemoryVideoRenderer()
{
    std::lock_guard<std::mutex> lock(frameLock_);
    // current_ is dropped under frameLock_, the lock that guards it everywhere else.
    current_.reset();
}

HRESULT STDMETHODCALLTYPE CMemoryVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    return CBaseVideoRenderer::NonDelegatingQueryInterface(riid, object);
}

HRESULT CMemoryVideoRenderer::CheckMediaType(const CMediaType* type)
{
    // Only uncompressed 24-bit RGB with a full VIDEOINFOHEADER is accepted; every other or
    // malformed type gets S_FALSE.
    if (type == nullptr || type->formattype != FORMAT_VideoInfo || type->majortype != MEDIATYPE_Video ||
        type->subtype != MEDIASUBTYPE_RGB24 || type->cbFormat < sizeof(VIDEOINFOHEADER) || type->pbFormat == nullptr)
        return S_FALSE;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    if (info->bmiHeader.biBitCount != 24 || info->bmiHeader.biCompression != BI_RGB)
        return S_FALSE;
    return S_OK;
}

HRESULT CMemoryVideoRenderer::SetMediaType(const CMediaType* type)
{
    if (CheckMediaType(type) != S_OK)
        return S_FALSE;
    const auto& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    int64_t width = header.biWidth;
    // A negative biHeight marks a top-down picture; the height kept is its magnitude.
    int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    // Rows are padded to four bytes: a width of 641 gives 1923 bytes, rounded to 1924.
    int64_t stride = (width * header.biBitCount / 8 + 3) & ~int64_t{3};
    // Checked in 64 bits so the image size is known to fit an int32 before the narrowing casts;
    // 1924 by 480 gives 923520.
    if (width <= 0 || height <= 0 || stride * height > std::numeric_limits<int32_t>::max())
        return S_FALSE;
    std::lock_guard<std::mutex> lock(frameLock_);
    header_ = header;
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    stride_ = static_cast<int32_t>(stride);
    imageSize_ = static_cast<int32_t>(stride * height);
    // rowStep_ is +stride for top-down and -stride for bottom-up frames, and publishLocked uses it
    // to find the top row.
    rowStep_ = header.biHeight < 0 ? stride_ : -stride_;
    formatKnown_ = true;
    return S_OK;
}

HRESULT CMemoryVideoRenderer::OnReceiveFirstSample(IMediaSample* sample)
{
    // The first sample is rendered when the graph pauses, so a paused movie already shows a
    // picture.
    HRESULT hr = renderSample(sample);
    if (SUCCEEDED(hr))
        firstSampleShown_ = true;
    return hr;
}

HRESULT CMemoryVideoRenderer::DoRenderSample(IMediaSample* sample)
{
    // The sample was shown when the graph paused with it.
    if (firstSampleShown_.exchange(false))
        return S_OK;
    // exchange clears the flag, so only the one sample already shown at pause is skipped.
    return renderSample(sample);
}

HRESULT CMemoryVideoRenderer::OnStopStreaming()
{
    // Clearing the flag keeps the next run from skipping a sample that was never shown.
    firstSampleShown_ = false;
    return CBaseVideoRenderer::OnStopStreaming();
}

HRESULT CMemoryVideoRenderer::renderSample(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    int32_t counter = 0;
    {
        // Reading the sample, the checks and publication all happen under frameLock_, so
        // getCurrentFrame never sees a half-published frame.
        std::lock_guard<std::mutex> lock(frameLock_);
        BYTE* data = nullptr;
        HRESULT hr = sample->GetPointer(&data);
        if (FAILED(hr))
            return hr;
        LONG size = sample->GetSize();
        // A buffer that cannot hold the whole picture is not shown.
        if (!formatKnown_ || data == nullptr || size < imageSize_)
            return S_OK;
        // Dropping the renderer's reference first lets the previous frame's buffer count as free
        // in the acquire below, if nobody else holds it.
        current_.reset();
        MemoryVideoSamplePtr frame;
        try {
            MemoryVideoSamplePtr bound = pin_->ownAllocator()->findBinding(sample);
            // Zero copy: the sample is one of this allocator's and still points into its bound
            // buffer, so that buffer becomes the frame and the sample gets a fresh buffer of the
            // same prefix and size for the next decode.
            if (bound && bound->data() == data) {
                MemoryVideoSamplePtr fresh = pool_->acquire(bound->prefix, bound->size);
                pin_->ownAllocator()->rebind(sample, fresh);
                frame = bound;
            } else {
                // Otherwise all size bytes of the sample are copied into a pool buffer with no
                // prefix.
                frame = pool_->acquire(0, size);
                std::memcpy(frame->data(), data, static_cast<size_t>(size));
                ++copiedFrames_;
            }
        } catch (const std::bad_alloc&) {
            // On running out of memory nothing new is published and the counter stays put.
            return E_OUTOFMEMORY;
        }
        publishLocked(frame);
        counter = frameCounter_;
    }
    // The event is raised after frameLock_ is released and carries the counter read under it.
    if (m_pSink != nullptr)
        NotifyEvent(kMovieFrameEvent, counter, 0);
    return S_OK;
}

void CMemoryVideoRenderer::publishLocked(MemoryVideoSamplePtr frame)
{
    // The counter rises for an empty frame too, so listeners see a clear as a change.
    ++frameCounter_;
    if (frame) {
        frame->frameNumber = frameCounter_;
        frame->width = width_;
        frame->height = height_;
        frame->rowStep = rowStep_;
        frame->firstRow = frame->data();
        // A bottom-up frame stores its top row last: with height 480 and stride 1924, firstRow
        // sits 479 × 1924 = 921596 bytes into the data, and rowStep -1924 walks back through
        // memory.
        if (rowStep_ < 0)
            frame->firstRow += static_cast<ptrdiff_t>(height_ - 1) * -rowStep_;
    }
    current_ = std::move(frame);
}

void CMemoryVideoRenderer::clearFrame()
{
    int32_t counter = 0;
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        // An empty frame clears current_ and still takes a new counter value.
        publishLocked({});
        counter = frameCounter_;
    }
    if (m_pSink != nullptr)
        NotifyEvent(kMovieFrameEvent, counter, 0);
}

MemoryVideoSamplePtr CMemoryVideoRenderer::getCurrentFrame()
{
    std::lock_guard<std::mutex> lock(frameLock_);
    // The caller's copy keeps the buffer out of pool reuse for as long as it is held.
    return current_;
}

int32_t CMemoryVideoRenderer::getFrameCounter()
{
    std::lock_guard<std::mutex> lock(frameLock_);
    return frameCounter_;
}

} // namespace nuvo::movie
