#include "image/ImageMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define RO2_IMAGE_MEMORY_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RO2_IMAGE_MEMORY_POISON 1
#endif
#endif

#if defined(RO2_IMAGE_MEMORY_POISON)
// AddressSanitizer's interface: the bytes of a heap block around the pixels
// are made unaddressable, as the allocator's own red zones would be.
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
#endif

namespace nuvo::image {

namespace {

// Larger blocks are refused as unaddressable rather than asked of the heap.
constexpr int64_t kMaxBlock = int64_t(1) << 36;
constexpr size_t kBlockAlignment = 64;
// Before a block: the address of the heap block it lies in, then a gap that
// a write just before the pixels meets first.
constexpr size_t kHeadBytes = 2 * sizeof(void*);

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
    // that straddle two lines. The line is found inside a plain heap block
    // whose address is kept in front of it: the C library's aligned
    // allocation (glibc's memalign before 2.38) seldom reuses the blocks it
    // freed, so a heap that makes and drops pictures all the time (every
    // load of a game builds its layers anew) would grow without end.
    const size_t bytes = static_cast<size_t>(size) + kBlockAlignment + kHeadBytes;
    void* p = std::malloc(bytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) + kHeadBytes;
    uint8_t* block = reinterpret_cast<uint8_t*>((first + (kBlockAlignment - 1)) & ~uintptr_t(kBlockAlignment - 1));
    std::memcpy(block - kHeadBytes, &p, sizeof(void*));
#if defined(RO2_IMAGE_MEMORY_POISON)
    uint8_t* const start = static_cast<uint8_t*>(p);
    __asan_poison_memory_region(start, static_cast<size_t>(block - kHeadBytes - start));
    __asan_poison_memory_region(block - kHeadBytes + sizeof(void*), kHeadBytes - sizeof(void*));
    __asan_poison_memory_region(block + size, static_cast<size_t>(start + bytes - (block + size)));
#endif
    return block;
}

void freeImageMemory(uint8_t* block)
{
    if (block == nullptr) {
        return;
    }
    void* p = nullptr;
    std::memcpy(&p, block - kHeadBytes, sizeof(void*));
#if defined(RO2_IMAGE_MEMORY_POISON)
    __asan_unpoison_memory_region(p, static_cast<size_t>(block - static_cast<uint8_t*>(p)));
#endif
    std::free(p);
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
