// Differential harness for the raster operations: pixel buffers owned by the
// test with guard bytes around every row, pixel generators, a seeded runner
// and mismatch reports that name the first differing pixel.
#pragma once

#include "tests/support/blend_reference.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testsupport::blendref {

constexpr uint8_t kGuard = 0xA5;

// How the pixels of a buffer are generated.
enum class AlphaKind { Uniform, AllZero, AllOpaque, Bimodal, Ramp };
enum class ValueKind { Uniform, Special };

// A width x height pixel block inside a larger byte buffer: guard bytes
// before the block, after each row's last pixel up to the pitch, and after the
// block. With bottomUp the rows run upwards (negative pitch).
class GuardedBuffer {
public:
    GuardedBuffer(int32_t width, int32_t height, int32_t bpp, int32_t padding, bool bottomUp = false);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bpp() const { return bpp_; }
    int32_t pitch() const { return pitch_; }
    uint8_t* pixels() { return bytes_.data() + first_; }  // raw pixel (0, 0)
    uint8_t* pixelAt(int32_t x, int32_t y) { return bytes_.data() + indexOf(x, y); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

    // The byte index of pixel (x, y) in bytes().
    size_t indexOf(int32_t x, int32_t y) const { return size_t(std::ptrdiff_t(first_) + std::ptrdiff_t(y) * pitch_ + std::ptrdiff_t(x) * bpp_); }
    // Locates a byte index: true when it belongs to a pixel.
    bool pixelOf(size_t index, int32_t& x, int32_t& y) const;

    void fill(std::mt19937_64& rng, ValueKind values, AlphaKind alpha);
    RefSurface surface(int32_t originX = 0, int32_t originY = 0) const;

private:
    int32_t width_, height_, bpp_, pitch_;
    size_t first_ = 0;
    std::vector<uint8_t> bytes_;
};

// Seed of a randomised test: RO2_BLEND_SEED when set, else fixed per test name;
// printed so that a failure can be repeated.
uint64_t testSeed(const char* testName);
// Iteration factor: RO2_BLEND_SOAK (default 1).
int soakFactor();

// Empty when equal; else the first differing byte as "pixel (x, y) byte k",
// the pixel before, the expected and the actual bytes, and a note on guards.
std::string compareBuffers(const GuardedBuffer& layout, const std::vector<uint8_t>& before,
                           const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

// A random value among the edge values 0, 1, 127, 128, 129, 254, 255.
uint8_t specialValue(std::mt19937_64& rng);

}  // namespace testsupport::blendref
