/*
 * Scoped guards here save a process-wide setting in their constructor and put it back in their
 * destructor, so a test can change the vector-row flags, the row-level cap or the CPU features
 * without affecting later tests. forEachRowLevel and vectorRowTables walk each level from the
 * first one up to the detected one, each under its own RowLevelCap. makeRaster builds a test-owned
 * buffer filled with random bytes, guard regions included, and wraps an image object around it.
 * copyRaster duplicates that buffer and builds a matching image over the copy. randomShape draws
 * shapes for randomised tests.
 */
#include "tests/support/image_kit.h"

#include "image/ImageBARGB.h"
#include "image/ImageBI.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"

#include <gtest/gtest.h>

namespace testsupport {

using namespace nuvo::image;

// The old flag values are read in the initializer list before the body overwrites them, which lets
// the destructor restore them.
RowSwitch::RowSwitch(bool mmx, bool sse) : savedMmx_(useMmxRows), savedSse_(useSseRows)
{
    useMmxRows = mmx ? 1 : 0;
    useSseRows = sse ? 1 : 0;
}

RowSwitch::~RowSwitch()
{
    useMmxRows = savedMmx_;
    useSseRows = savedSse_;
}

RowLevelCap::RowLevelCap(RowLevel cap) : saved_(rowLevelCap())
{
    setRowLevelCap(cap);
}

RowLevelCap::~RowLevelCap()
{
    setRowLevelCap(saved_);
}

std::vector<RowLevel> rowLevels()
{
    std::vector<RowLevel> levels;
    // Levels are made by counting integers from 0 up to detectedRowLevel, so a detected value of 2
    // gives the enum values 0, 1 and 2 in that order.
    for (int l = 0; l <= static_cast<int>(detectedRowLevel()); ++l)
        levels.push_back(static_cast<RowLevel>(l));
    return levels;
}

std::string rowLevelName(RowLevel level)
{
    switch (level) {
    case RowLevel::Scalar: return "scalar rows";
    case RowLevel::Sse2: return "SSE2 rows";
    case RowLevel::Avx2: return "AVX2 rows";
    case RowLevel::Avx512: return "AVX-512 rows";
    }
    // Reached only for a value outside the named cases, for example one produced by a cast.
    return "?";
}

void forEachRowLevel(const std::function<void(RowLevel)>& fn)
{
    for (RowLevel level : rowLevels()) {
        // The cap lives for one iteration only, so each call of fn sees just its own level and the
        // cap is lifted before the next level is set.
        RowLevelCap cap(level);
        SCOPED_TRACE(rowLevelName(level));
        fn(level);
        // A fatal failure ends the walk, so higher levels do not run on top of a broken state.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

std::vector<const VectorRowTable*> vectorRowTables()
{
    std::vector<const VectorRowTable*> out;
    for (RowLevel level : rowLevels()) {
        RowLevelCap cap(level);
        // A level whose table is null is skipped, so the result can hold fewer entries than
        // rowLevels().
        if (const VectorRowTable* t = vectorRows())
            out.push_back(t);
    }
    return out;
}

CpuFeaturesOverride::CpuFeaturesOverride(const CpuFeatures& features) : saved_(cpuFeatures)
{
    cpuFeatures = features;
}

CpuFeaturesOverride::~CpuFeaturesOverride()
{
    cpuFeatures = saved_;
}

namespace {

// Number of bytes kept before and after the raster rows, so writes just outside the rows land in
// memory the test owns.
constexpr size_t kGuard = 64;

boost::shared_ptr<Image> buildImage(const RasterShape& rasterShape, uint8_t* pixels, int pitch, const uint8_t* palette)
{
    // kFormatRgb uses 3 bytes per pixel and kFormatArgb uses 4. Any other format uses 1 byte per
    // pixel, read through a 256-entry palette when indexed and plain otherwise.
    switch (rasterShape.format) {
    case kFormatRgb:
        return boost::shared_ptr<Image>(
            new ImageBRGB(nullptr, pixels, rasterShape.width, rasterShape.height, rasterShape.originX, rasterShape.originY, pitch, 3));
    case kFormatArgb:
        return boost::shared_ptr<Image>(
            new ImageBARGB(nullptr, pixels, rasterShape.width, rasterShape.height, rasterShape.originX, rasterShape.originY, pitch, 4));
    default:
        if (rasterShape.indexed) {
            return boost::shared_ptr<Image>(new ImageBI(nullptr, pixels, rasterShape.width, rasterShape.height, rasterShape.originX,
                                                        rasterShape.originY, pitch, 1, palette, 256));
        }
        return boost::shared_ptr<Image>(
            new ImageBS(nullptr, pixels, rasterShape.width, rasterShape.height, rasterShape.originX, rasterShape.originY, pitch, 1));
    }
}

} // namespace

Raster makeRaster(const RasterShape& rasterShape, std::mt19937& rng)
{
    Raster r;
    r.format = rasterShape.format;
    r.bpp = rasterShape.format == kFormatRgb ? 3 : rasterShape.format == kFormatArgb ? 4 : 1;
    // Example: width 5, RGB (3 bytes) and pad 2 give rowBytes 17; with height 4 the buffer is 64*2
    // + 68 = 196 bytes.
    const int rowBytes = rasterShape.width * r.bpp + rasterShape.pad;
    r.memory.resize(kGuard * 2 + size_t(rowBytes) * rasterShape.height);
    for (auto& b : r.memory) {
        b = static_cast<uint8_t>(rng());
    }
    // For bottom-up rasters row 0 is the last row in memory and the pitch is negative. With
    // rowBytes 17 and height 4, firstRow is 64 + 51 = 115, and row 3 starts back at 64.
    if (rasterShape.bottomUp && rasterShape.height > 0) {
        r.pitch = -rowBytes;
        r.firstRow = kGuard + size_t(rowBytes) * (rasterShape.height - 1);
    } else {
        r.pitch = rowBytes;
        r.firstRow = kGuard;
    }
    // 1024 random bytes are passed as the palette; only ImageBI takes them, as 256 entries.
    uint8_t palette[1024];
    for (auto& b : palette) {
        b = static_cast<uint8_t>(rng());
    }
    // The image points into r.memory, so it stays usable only while that vector's buffer is alive.
    r.image = buildImage(rasterShape, r.memory.data() + r.firstRow, r.pitch, palette);
    return r;
}

Raster copyRaster(const Raster& r)
{
    Raster c;
    // The bytes are copied first, so the new image can be built over c.memory with the same pitch
    // and first-row offset.
    c.memory = r.memory;
    c.format = r.format;
    c.bpp = r.bpp;
    c.pitch = r.pitch;
    c.firstRow = r.firstRow;
    RasterShape rasterShape;
    rasterShape.format = r.format;
    rasterShape.width = r.image->width;
    rasterShape.height = r.image->height;
    rasterShape.originX = r.image->originX;
    rasterShape.originY = r.image->originY;
    const auto* bi = dynamic_cast<const ImageBI*>(r.image.get());
    rasterShape.indexed = bi != nullptr;
    // The image is built with no palette. For an indexed source, the 256 palette entries are
    // copied in afterwards.
    c.image = buildImage(rasterShape, c.memory.data() + c.firstRow, c.pitch, nullptr);
    if (bi != nullptr) {
        std::copy(bi->palette, bi->palette + 256, static_cast<ImageBI*>(c.image.get())->palette);
    }
    // The pixel pointer is rebased by its offset from the start of the source memory, so a source
    // whose pointer was moved, for example by cropping, keeps that offset in the copy.
    c.image->pixels = c.memory.data() + (r.image->pixels - r.memory.data());
    c.image->clipRect = r.image->clipRect;
    return c;
}

RasterShape randomShape(int format, std::mt19937& rng, int maxSize)
{
    RasterShape s;
    s.format = format;
    s.width = randomInt(rng, 1, maxSize);
    s.height = randomInt(rng, 1, maxSize);
    // Half of the shapes get 1 to 9 pad bytes; the bottom-up check is true for one draw in four;
    // origins range from -5 to 5.
    s.pad = randomInt(rng, 0, 1) ? randomInt(rng, 1, 9) : 0;
    s.bottomUp = randomInt(rng, 0, 3) == 0;
    s.originX = randomInt(rng, -5, 5);
    s.originY = randomInt(rng, -5, 5);
    return s;
}

} // namespace testsupport
