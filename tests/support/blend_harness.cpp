/*
 * Implements the guarded pixel buffers, their random filling, the per-test seed and the mismatch
 * reports for the raster differential tests. A GuardedBuffer keeps its pixel block between two
 * 64-byte outer guards, and every byte starts as kGuard. Any write outside the pixels therefore
 * shows up when the whole byte vector is compared. indexOf and pixelOf translate between pixel
 * positions and byte indices for either row direction. compareBuffers uses pixelOf to report the
 * first differing byte, either as a pixel with its before, expected and actual bytes or as a
 * changed guard byte.
 */
#include "tests/support/blend_harness.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace testsupport::blendref {

namespace {
constexpr size_t kOuterGuard = 64;
}

GuardedBuffer::GuardedBuffer(int32_t width, int32_t height, int32_t bpp, int32_t padding, bool bottomUp)
    : width_(width), height_(height), bpp_(bpp)
{
    // For example, width 5, bpp 3, padding 2 gives rowBytes 17, and height 4 gives 128 + 68 = 196
    // bytes in all.
    const int32_t rowBytes = width * bpp + padding;
    pitch_ = bottomUp ? -rowBytes : rowBytes;
    bytes_.assign(kOuterGuard * 2 + size_t(rowBytes) * size_t(height), kGuard);
    // A bottom-up buffer puts pixel (0, 0) on the last stored row, so each step in y with the
    // negative pitch moves back toward the start.
    first_ = kOuterGuard + (bottomUp && height > 0 ? size_t(rowBytes) * size_t(height - 1) : 0);
}

bool GuardedBuffer::pixelOf(size_t index, int32_t& x, int32_t& y) const
{
    // Scans the rows one by one. Padding and guard bytes match no row and return false.
    for (int32_t row = 0; row < height_; ++row) {
        const size_t start = indexOf(0, row);
        if (index >= start && index < start + size_t(width_) * bpp_) {
            y = row;
            x = int32_t((index - start) / bpp_);
            return true;
        }
    }
    return false;
}

uint8_t specialValue(std::mt19937_64& rng)
{
    static const uint8_t values[] = {0, 1, 127, 128, 129, 254, 255};
    return values[rng() % 7];
}

void GuardedBuffer::fill(std::mt19937_64& rng, ValueKind values, AlphaKind alpha)
{
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            uint8_t* p = bytes_.data() + indexOf(x, y);
            // Colour bytes are filled for every pixel; only 4-byte pixels also get an alpha byte.
            for (int k = 0; k < 3 && k < bpp_; ++k)
                p[k] = values == ValueKind::Special ? specialValue(rng) : uint8_t(rng());
            if (bpp_ != 4)
                continue;
            uint8_t a = 0;
            switch (alpha) {
            case AlphaKind::Uniform: a = uint8_t(rng()); break;
            case AlphaKind::AllZero: a = 0; break;
            case AlphaKind::AllOpaque: a = 255; break;
            case AlphaKind::Bimodal: {
                // Mostly near the ends, as anti-aliased sprites are.
                const uint8_t ramp = uint8_t(rng() % 8);
                a = (rng() & 1) ? ramp : uint8_t(255 - ramp);
                break;
            }
            // Column 0 gets 0 and the last column 255. A one-pixel-wide buffer divides by 1 and
            // gets 0.
            case AlphaKind::Ramp: a = uint8_t((x * 255) / (width_ > 1 ? width_ - 1 : 1)); break;
            }
            // For Special values, edge alphas replace the Uniform draw, so 0, 128 and 255 come up
            // often. The Uniform draw has still used up one number from rng.
            if (values == ValueKind::Special && alpha == AlphaKind::Uniform)
                a = specialValue(rng);
            p[3] = a;
        }
    }
}

RefSurface GuardedBuffer::surface(int32_t originX, int32_t originY) const
{
    RefSurface s;
    // The surface points into this buffer's bytes, so it is valid only while the buffer lives and
    // its vector is not resized. Its clip covers the whole block.
    s.pixels = const_cast<uint8_t*>(bytes_.data()) + first_;
    s.width = width_;
    s.height = height_;
    s.pitch = pitch_;
    s.bpp = bpp_;
    s.originX = originX;
    s.originY = originY;
    s.clipX = 0;
    s.clipY = 0;
    s.clipW = width_;
    s.clipH = height_;
    return s;
}

uint64_t testSeed(const char* testName)
{
    uint64_t seed;
    // Base 0 also accepts 0x hexadecimal and leading-0 octal seeds.
    if (const char* env = std::getenv("RO2_BLEND_SEED"))
        seed = std::strtoull(env, nullptr, 0);
    else {
        // Fixed per test, so a run is repeatable; RO2_BLEND_SEED explores others.
        seed = 0xcbf29ce484222325ull;
        // Hashes the test name, so each test gets its own fixed seed.
        for (const char* p = testName; *p != '\0'; ++p)
            seed = (seed ^ static_cast<unsigned char>(*p)) * 0x100000001b3ull;
    }
    std::printf("[ seed     ] %s: RO2_BLEND_SEED=%llu\n", testName, static_cast<unsigned long long>(seed));
    return seed;
}

int soakFactor()
{
    if (const char* env = std::getenv("RO2_BLEND_SOAK")) {
        const int v = std::atoi(env);
        // A value that is zero, negative or not a number gives 1.
        return v > 0 ? v : 1;
    }
    return 1;
}

std::string compareBuffers(const GuardedBuffer& layout, const std::vector<uint8_t>& before,
                           const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    if (expected == actual)
        return {};
    size_t i = 0;
    // Compares over expected's length, so both vectors must come from the same layout.
    while (i < expected.size() && expected[i] == actual[i])
        ++i;
    std::ostringstream out;
    int32_t x, y;
    // A byte outside every pixel can only be a guard or padding byte.
    if (layout.pixelOf(i, x, y)) {
        const size_t start = layout.indexOf(x, y);
        out << "first difference at pixel (" << x << ", " << y << ") byte " << (i - start) << ": before {";
        for (int k = 0; k < layout.bpp(); ++k)
            out << (k ? "," : "") << int(before[start + k]);
        out << "} expected {";
        for (int k = 0; k < layout.bpp(); ++k)
            out << (k ? "," : "") << int(expected[start + k]);
        out << "} actual {";
        for (int k = 0; k < layout.bpp(); ++k)
            out << (k ? "," : "") << int(actual[start + k]);
        out << "}";
    } else {
        out << "guard byte " << i << " changed: expected " << int(expected[i]) << " actual " << int(actual[i]);
    }
    return out.str();
}

}  // namespace testsupport::blendref
