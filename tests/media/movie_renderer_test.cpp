/*
 * Tests the memory video renderer on its own, feeding it samples by hand instead of from a running
 * graph. The fixture makes one renderer per test and holds it by one reference until TearDown. It
 * also releases samples and allocators that a test left in its members, decommitting each
 * allocator before releasing it. Tests connect the renderer with an RGB VideoInfo type built by
 * videoType and fill buffers from either the renderer's own allocator or a plain one. They call
 * DoRenderSample directly to check frame geometry, media type and allocator rules, pool growth,
 * copying and the frame counter.
 */
#include "media/movie/MemoryVideoRenderer.h"
#include "media/movie/MovieComponentImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using nuvo::movie::CMemoryVideoRenderer;
using nuvo::movie::MemoryVideoSamplePtr;

// Builds a VideoInfo type with only the bitmap header set. A positive height means rows stored
// bottom-up and a negative one means top-down, as in any BITMAPINFOHEADER.
CMediaType videoType(LONG width, LONG height, WORD bits = 24, const GUID& subtype = MEDIASUBTYPE_RGB24)
{
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bits;
    info->bmiHeader.biCompression = BI_RGB;
    return type;
}

class MemoryRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        // The constructor reports failure through hr. The reference taken here is dropped in
        // TearDown.
        renderer = new CMemoryVideoRenderer(&hr);
        renderer->AddRef();
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override
    {
        for (IMediaSample* s : samples)
            s->Release();
        if (allocator != nullptr) {
            allocator->Decommit();
            allocator->Release();
        }
        if (foreign != nullptr) {
            foreign->Decommit();
            foreign->Release();
        }
        renderer->Release();
    }
    // The renderer's own allocator with `count` buffers of the image size.
    void useOwnAllocator(LONG count, LONG size)
    {
        // Kept in the member, so TearDown decommits and releases it even if a later step fails.
        ASSERT_EQ(renderer->memoryInputPin()->GetAllocator(&allocator), S_OK);
        // Requests count buffers of size bytes, aligned to 1 with no prefix.
        ALLOCATOR_PROPERTIES want{count, size, 1, 0};
        ALLOCATOR_PROPERTIES got{};
        ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
        ASSERT_EQ(allocator->Commit(), S_OK);
    }
    // Sets every byte of a fresh buffer to value. The caller owns the returned sample and must
    // release it.
    IMediaSample* filled(IMemAllocator* from, BYTE value)
    {
        IMediaSample* sample = nullptr;
        EXPECT_EQ(from->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memset(data, value, static_cast<size_t>(sample->GetSize()));
        return sample;
    }

    CMemoryVideoRenderer* renderer = nullptr;
    IMemAllocator* allocator = nullptr;
    IMemAllocator* foreign = nullptr;
    std::vector<IMediaSample*> samples;
};

TEST_F(MemoryRenderer, FrameGeometryFollowsTheConnection)
{
    struct Case {
        LONG width, height;
        int32_t stride, rowStep;
        ptrdiff_t firstRowOffset;
    };
    // Stride is width × 3 rounded up to 4 bytes: 320 gives 960, and 322 gives 966, rounded to 968.
    // A top-down frame (negative height) steps forward one stride, with its first row at offset 0.
    // A bottom-up frame steps back, with its first row last in memory: (240 − 1) × 960 = 229440,
    // and for 2 rows, 968.
    const Case cases[] = {
        {320, -240, 960, 960, 0},
        {320, 240, 960, -960, 229440},
        {322, 2, 968, -968, 968},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 1000 + c.height);
        CMediaType type = videoType(c.width, c.height);
        ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
        EXPECT_EQ(renderer->stride(), c.stride);
        EXPECT_EQ(renderer->rowStep(), c.rowStep);
        // The frame reports the row count as a positive value, whichever way the rows are stored.
        LONG rows = c.height < 0 ? -c.height : c.height;
        IMemAllocator* own = nullptr;
        ASSERT_EQ(CMemAllocator::Create(&own), S_OK);
        ALLOCATOR_PROPERTIES want{1, c.stride * rows, 1, 0};
        ALLOCATOR_PROPERTIES got{};
        ASSERT_EQ(own->SetProperties(&want, &got), S_OK);
        ASSERT_EQ(own->Commit(), S_OK);
        IMediaSample* sample = filled(own, 7);
        ASSERT_EQ(renderer->DoRenderSample(sample), S_OK);
        MemoryVideoSamplePtr frame = renderer->getCurrentFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, rows);
        EXPECT_EQ(frame->rowStep, c.rowStep);
        EXPECT_EQ(frame->firstRow - frame->data(), c.firstRowOffset);
        // Each rendered frame is stamped with the counter value at the moment it was rendered.
        EXPECT_EQ(frame->frameNumber, renderer->getFrameCounter());
        sample->Release();
        own->Decommit();
        own->Release();
    }
}

TEST_F(MemoryRenderer, RefusesAllButRgb24)
{
    CMediaType rgb = videoType(64, 48);
    CMediaType rgb16 = videoType(64, 48, 16);
    CMediaType yuv = videoType(64, 48, 12, MEDIASUBTYPE_YV12);
    CMediaType noFormat(&MEDIATYPE_Video);
    noFormat.SetSubtype(&MEDIASUBTYPE_RGB24);
    // Only 24-bit RGB with a format block is accepted. Other depths, YV12 and a type with no
    // format block give S_FALSE, and SetMediaType refuses YV12 the same way.
    EXPECT_EQ(renderer->CheckMediaType(&rgb), S_OK);
    EXPECT_EQ(renderer->CheckMediaType(&rgb16), S_FALSE);
    EXPECT_EQ(renderer->CheckMediaType(&yuv), S_FALSE);
    EXPECT_EQ(renderer->CheckMediaType(&noFormat), S_FALSE);
    EXPECT_EQ(renderer->SetMediaType(&yuv), S_FALSE);
}

TEST_F(MemoryRenderer, AllocatorAlignment)
{
    IMemAllocator* own = nullptr;
    ASSERT_EQ(renderer->memoryInputPin()->GetAllocator(&own), S_OK);
    ALLOCATOR_PROPERTIES got{};
    // Alignments 8, 0 and 3 are all refused.
    for (LONG align : {8, 0, 3}) {
        ALLOCATOR_PROPERTIES want{2, 100, align, 0};
        EXPECT_EQ(own->SetProperties(&want, &got), VFW_E_BADALIGN) << align;
    }
    ALLOCATOR_PROPERTIES want{2, 101, 4, 2};
    ASSERT_EQ(own->SetProperties(&want, &got), S_OK);
    // 101 bytes plus a 2-byte prefix is 103, rounded up to 104 by the 4-byte alignment.
    EXPECT_EQ(got.cbBuffer + got.cbPrefix, 104); // rounded up to the alignment
    EXPECT_EQ(renderer->memoryInputPin()->GetAllocator(nullptr), E_POINTER);
    own->Release();
}

TEST_F(MemoryRenderer, HeldFramesKeepTheirPixelsWhileThePoolGrows)
{
    CMediaType type = videoType(64, 48);
    ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
    const LONG size = 64 * 3 * 48;
    useOwnAllocator(1, size);
    size_t poolBefore = renderer->pool()->bufferCount();

    IMediaSample* sample = filled(allocator, 11);
    ASSERT_EQ(renderer->DoRenderSample(sample), S_OK);
    // The main thread keeps every frame, as a slow movie component might.
    std::vector<boost::shared_ptr<nuvo::image::Image>> images;
    images.push_back(nuvo::movie::MovieComponentImpl::imageOfFrame(renderer->getCurrentFrame()));
    ASSERT_TRUE(images.back());
    // The one sample is rewritten and rendered again. Because every earlier frame is still held,
    // each render must take a new buffer from the pool and leave the held pixels alone.
    for (BYTE value : {22, 33, 44}) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memset(data, value, size);
        ASSERT_EQ(renderer->DoRenderSample(sample), S_OK);
        EXPECT_EQ(renderer->getCurrentFrame()->data()[0], value);
        images.push_back(nuvo::movie::MovieComponentImpl::imageOfFrame(renderer->getCurrentFrame()));
    }
    // Each fill byte repeated in all three channels: 11 → 0x0B0B0B, 22 → 0x161616, 33 → 0x212121,
    // 44 → 0x2C2C2C.
    const uint32_t expected[] = {0x0B0B0Bu, 0x161616u, 0x212121u, 0x2C2C2Cu};
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(images[i]->getPixel(5, 5) & 0xFFFFFFu, expected[i]) << i;
    // No copies, since the sample came from the renderer's own allocator.
    EXPECT_EQ(renderer->copiedFrames(), 0);
    EXPECT_GT(renderer->pool()->bufferCount(), poolBefore);
    sample->Release();
}

TEST_F(MemoryRenderer, FirstSampleAfterAPauseIsShownOnce)
{
    CMediaType type = videoType(64, 48);
    ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
    useOwnAllocator(2, 64 * 3 * 48);
    IMediaSample* first = filled(allocator, 1);
    IMediaSample* second = filled(allocator, 2);
    // The first sample after a pause counts as a frame when it arrives. Rendering that same sample
    // again does not count it twice, while a new sample does.
    ASSERT_EQ(renderer->OnReceiveFirstSample(first), S_OK);
    EXPECT_EQ(renderer->getFrameCounter(), 1);
    ASSERT_EQ(renderer->DoRenderSample(first), S_OK);
    EXPECT_EQ(renderer->getFrameCounter(), 1);
    ASSERT_EQ(renderer->DoRenderSample(second), S_OK);
    EXPECT_EQ(renderer->getFrameCounter(), 2);
    EXPECT_EQ(renderer->getCurrentFrame()->data()[0], 2);
    // Clearing the frame also advances the counter, from 2 to 3, and leaves no current frame.
    renderer->clearFrame();
    EXPECT_EQ(renderer->getFrameCounter(), 3);
    EXPECT_FALSE(renderer->getCurrentFrame());
    first->Release();
    second->Release();
}

TEST_F(MemoryRenderer, ForeignBuffersAreCopiedAndShortOnesIgnored)
{
    CMediaType type = videoType(64, 48);
    ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
    ASSERT_EQ(CMemAllocator::Create(&foreign), S_OK);
    ALLOCATOR_PROPERTIES want{2, 64 * 3 * 48, 1, 0};
    ALLOCATOR_PROPERTIES got{};
    ASSERT_EQ(foreign->SetProperties(&want, &got), S_OK);
    ASSERT_EQ(foreign->Commit(), S_OK);
    IMediaSample* sample = filled(foreign, 9);
    // A buffer from an allocator that is not the renderer's is copied into the renderer's own
    // memory, so one copy is counted.
    ASSERT_EQ(renderer->DoRenderSample(sample), S_OK);
    EXPECT_EQ(renderer->copiedFrames(), 1);
    EXPECT_EQ(renderer->getCurrentFrame()->data()[100], 9);
    sample->Release();

    IMemAllocator* small = nullptr;
    ASSERT_EQ(CMemAllocator::Create(&small), S_OK);
    // One byte short of a 64 × 48 RGB frame (9216 bytes).
    ALLOCATOR_PROPERTIES tiny{1, 64 * 3 * 48 - 1, 1, 0};
    ASSERT_EQ(small->SetProperties(&tiny, &got), S_OK);
    ASSERT_EQ(small->Commit(), S_OK);
    IMediaSample* shortSample = filled(small, 5);
    int32_t counter = renderer->getFrameCounter();
    // A short buffer still returns S_OK, but it is not counted, and the previous frame stays
    // current.
    EXPECT_EQ(renderer->DoRenderSample(shortSample), S_OK);
    EXPECT_EQ(renderer->getFrameCounter(), counter);
    EXPECT_EQ(renderer->getCurrentFrame()->data()[100], 9);
    shortSample->Release();
    small->Decommit();
    small->Release();
}

} // namespace
