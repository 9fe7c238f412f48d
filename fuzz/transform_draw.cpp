// Drives blendProjective, blendAffine, blendBlit and blendStretch with hostile
// integers and matrices (NaN, infinities, huge and tiny elements) on small
// images whose pixels sit in allocations of exactly their size.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "platform/math/Matrix3.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// A read cursor over the input; reads past the end yield zero, so every draw parameter is defined
// even for short input.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
    int32_t int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // A selector byte: below 0x80 a value of the table, else four raw bytes.
    float element()
    {
        // The table has 24 entries, indexed by sel % 24; for example, sel 20 gives NaN and sel 45
        // (45 % 24 = 21) gives infinity.
        static const float kTable[] = {0.0f,  1.0f,   -1.0f,  0.5f,     2.0f,      1e-4f, 1e4f,
                                       0.01f, -0.01f, 3e9f,   -3e9f,    1e-30f,    0.25f, 10.5f,
                                       -3.5f, 0.7071f, 1e-2f, 65536.0f, 32767.5f,  -0.3f,
                                       std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(), 1e38f};
        const uint8_t sel = byte();
        if (sel < 0x80)
            return kTable[sel % (sizeof(kTable) / sizeof(kTable[0]))];
        // memcpy reinterprets the raw bits, so any float, including denormals and NaN payloads,
        // can reach the matrix.
        const uint32_t bits = static_cast<uint32_t>(int32());
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A small value (selector below 0x80) or a raw 32-bit one.
    int32_t coordinate()
    {
        const uint8_t sel = byte();
        if (sel < 0x80)
            return int32_t(sel % 24) - 8;
        return int32();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The image points into memory that it does not own. memory is declared first, so it outlives
// image on destruction. Each row stride is exactly w times bpp, so the block is exactly the
// pixels' size.
struct TestImage {
    std::unique_ptr<uint8_t[]> memory;
    std::unique_ptr<nuvo::image::ImageBitmap> image;

    TestImage(Input& in)
    {
        const bool argb = in.byte() & 1;
        // Width and height each fall in the range 1 to 9.
        const int32_t w = 1 + in.byte() % 9;
        const int32_t h = 1 + in.byte() % 9;
        const int32_t originX = in.coordinate();
        const int32_t originY = in.coordinate();
        const int32_t bpp = argb ? 4 : 3;
        // For example, a 9 by 9 ARGB image needs 9 * 9 * 4, which is 324 bytes.
        const size_t size = size_t(w) * h * bpp;
        memory.reset(new uint8_t[size]);
        // A fixed, position-dependent byte pattern (i * 37 + 11, truncated to 8 bits) makes the
        // source pixels vary.
        for (size_t i = 0; i < size; ++i)
            memory[i] = uint8_t(i * 37 + 11);
        if (argb)
            image = std::make_unique<nuvo::image::ImageBARGB>(nullptr, memory.get(), w, h, originX, originY, w * 4,
                                                              4);
        else
            image = std::make_unique<nuvo::image::ImageBRGB>(nullptr, memory.get(), w, h, originX, originY, w * 3,
                                                             3);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    // dst reads its bytes before src, so swapping these lines would change which bytes shape each
    // image.
    TestImage dst(in);
    TestImage src(in);
    if (in.byte() & 1)
        dst.image->clipRect = nuvo::math::Rect(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
    nuvo::math::vecmath::Matrix3 m;
    for (int i = 0; i < 9; ++i)
        m.m[i / 3][i % 3] = in.element();
    const int32_t sx = in.coordinate(), sy = in.coordinate(), sw = in.coordinate(), sh = in.coordinate();
    const int32_t dx = in.coordinate(), dy = in.coordinate(), dw = in.coordinate(), dh = in.coordinate();
    const uint8_t modeSel = in.byte();
    // Gives a mode from 0 to 23, or any raw 32-bit value.
    const int32_t mode = modeSel < 0x80 ? modeSel % 24 : in.int32();
    const uint8_t opacitySel = in.byte();
    // An odd selector gives 255 and an even one gives twice its value, so 10 gives 20. A selector
    // of 0x80 or more takes four raw bytes.
    const int32_t opacity = opacitySel < 0x80 ? (opacitySel & 1 ? 255 : opacitySel * 2) : in.int32();
    const bool smooth = in.byte() & 1;
    const uint8_t calls = in.byte();
    // calls is a bit mask, and 0 runs all four draws. For example, 0x05 runs the projective and
    // blit draws, while 0x10 runs none.
    if (calls == 0 || (calls & 1))
        dst.image->blendProjective(src.image.get(), m, sx, sy, sw, sh, opacity, mode, smooth);
    if (calls == 0 || (calls & 2))
        dst.image->blendAffine(src.image.get(), m, sx, sy, sw, sh, opacity, mode, smooth);
    if (calls == 0 || (calls & 4))
        dst.image->blendBlit(src.image.get(), dx, dy, sx, sy, sw, sh, opacity, mode);
    if (calls == 0 || (calls & 8))
        dst.image->blendStretch(src.image.get(), dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
    return 0;
}
