// Test images over memory the test owns (padded rows, bottom-up pitches,
// guard bytes around the raster) and a guard for the vector-row switches.
#pragma once

#include "image/CpuFeatures.h"
#include "image/Image.h"
#include "image/raster/VectorRows.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// Turns the vector ("MMX"/"SSE") rows on or off for a scope.
class RowSwitch {
public:
    explicit RowSwitch(bool mmx, bool sse = true);
    ~RowSwitch();
    RowSwitch(const RowSwitch&) = delete;
    RowSwitch& operator=(const RowSwitch&) = delete;

private:
    uint8_t savedMmx_;
    uint8_t savedSse_;
};

// Caps the vector-row level of the whole process for a scope.
class RowLevelCap {
public:
    explicit RowLevelCap(nuvo::image::RowLevel cap);
    ~RowLevelCap();
    RowLevelCap(const RowLevelCap&) = delete;
    RowLevelCap& operator=(const RowLevelCap&) = delete;

private:
    nuvo::image::RowLevel saved_;
};

// Every level this machine runs, scalar first.
std::vector<nuvo::image::RowLevel> rowLevels();
std::string rowLevelName(nuvo::image::RowLevel level);
// Runs fn once per level under a RowLevelCap, with the level in the trace of
// any failure; stops after the first level with a fatal failure.
void forEachRowLevel(const std::function<void(nuvo::image::RowLevel)>& fn);
// The vector row tables of this machine, one per level above scalar.
std::vector<const nuvo::image::VectorRowTable*> vectorRowTables();

// Replaces the program's CpuFeatures for a scope.
class CpuFeaturesOverride {
public:
    explicit CpuFeaturesOverride(const nuvo::image::CpuFeatures& features);
    ~CpuFeaturesOverride();

private:
    nuvo::image::CpuFeatures saved_;
};

// A bitmap image (format 0 as ImageBS, 8, 9, or ImageBI when indexed) over a
// test-owned buffer with `pad` spare bytes per row and guard bytes before and
// after the raster.
struct Raster {
    std::vector<uint8_t> memory;
    boost::shared_ptr<nuvo::image::Image> image;
    int format = 0;
    int bpp = 0;
    int pitch = 0;
    size_t firstRow = 0; // offset of row 0 in memory

    uint8_t* at(int px, int py) { return memory.data() + firstRow + ptrdiff_t(py) * pitch + ptrdiff_t(px) * bpp; }
    const uint8_t* at(int px, int py) const
    {
        return memory.data() + firstRow + ptrdiff_t(py) * pitch + ptrdiff_t(px) * bpp;
    }
};

struct RasterShape {
    int format = 8;
    int width = 1;
    int height = 1;
    int pad = 0;
    bool bottomUp = false;
    int originX = 0;
    int originY = 0;
    bool indexed = false; // format 0: ImageBI in place of ImageBS
};

// Filled with random bytes (the guards too).
Raster makeRaster(const RasterShape& rasterShape, std::mt19937& rng);
// A deep copy whose image has the same fields over the copied memory.
Raster copyRaster(const Raster& r);
// A random rasterShape: odd and even sizes, padded or bottom-up pitches, origins.
RasterShape randomShape(int format, std::mt19937& rng, int maxSize = 23);

inline int randomInt(std::mt19937& rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

} // namespace testsupport
