#include "image/ImageMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace nuvo::image {

namespace {

// Larger blocks are refused as unaddressable rather than asked of the heap.
constexpr int64_t kMaxBlock = int64_t(1) << 36;
constexpr size_t kBlockAlignment = 64;

int checkedPitch(int64_t pitch)
{
    if (pitch < 0 || pitch > INT32_MAX) {
        throw std::bad_alloc();
    }
    return static_cast<int>(pitch);
}

// The block is freed when constructing the image throws.
template <class T, class... Args>
boost::shared_ptr<T> adopt(uint8_t* block, Args&&... args)
{
    T* image = nullptr;
    try {
        image = new T(block, block, std::forward<Args>(args)...);
    } catch (...) {
        freeImageMemory(block);
        throw;
    }
    return boost::shared_ptr<T>(image);
}

} // namespace

uint8_t* allocateImageMemory(int64_t size)
{
    if (size < 0 || size > kMaxBlock) {
        throw std::bad_alloc();
    }
    // Blocks start on a cache line, so that rows whose pitch is a whole
    // number of lines (a 64-pixel RGB row is three) are read without loads
    // that straddle two lines.
    const size_t bytes = (static_cast<size_t>(size) + (kBlockAlignment - 1)) & ~(kBlockAlignment - 1);
    void* p = std::aligned_alloc(kBlockAlignment, bytes == 0 ? kBlockAlignment : bytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<uint8_t*>(p);
}

void freeImageMemory(uint8_t* block)
{
    std::free(block);
}

boost::shared_ptr<ImageBRGB> createImageBRGB(int width, int height, bool clear)
{
    if (width < 0 || height < 0) {
        throw std::bad_alloc();
    }
    const int pitch = checkedPitch(int64_t(width) * 3);
    const int64_t size = int64_t(pitch) * height;
    uint8_t* block = allocateImageMemory(size);
    if (clear) {
        std::memset(block, 0, static_cast<size_t>(size));
    }
    return adopt<ImageBRGB>(block, width, height, 0, 0, pitch, 3);
}

boost::shared_ptr<ImageBARGB> createImageBARGB(int width, int height, bool clear)
{
    if (width < 0 || height < 0) {
        throw std::bad_alloc();
    }
    const int pitch = checkedPitch(int64_t(width) * 4);
    const int64_t size = int64_t(pitch) * height;
    uint8_t* block = allocateImageMemory(size);
    if (clear) {
        std::memset(block, 0, static_cast<size_t>(size));
    }
    return adopt<ImageBARGB>(block, width, height, 0, 0, pitch, 4);
}

boost::shared_ptr<ImageBS> createImageBS(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::bad_alloc();
    }
    const int pitch = checkedPitch((int64_t(width) + 3) & ~int64_t(3));
    const int64_t size = int64_t(pitch) * height;
    uint8_t* block = allocateImageMemory(size);
    std::memset(block, 0, static_cast<size_t>(size));
    return adopt<ImageBS>(block, width, height, 0, 0, pitch, 1);
}

boost::shared_ptr<ImageBI> createImageBI(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::bad_alloc();
    }
    const int pitch = checkedPitch((int64_t(width) + 3) & ~int64_t(3));
    const int64_t size = int64_t(pitch) * height;
    uint8_t* block = allocateImageMemory(size);
    std::memset(block, 0, static_cast<size_t>(size));
    return adopt<ImageBI>(block, width, height, 0, 0, pitch, 1, static_cast<const uint8_t*>(nullptr), 0);
}

} // namespace nuvo::image
