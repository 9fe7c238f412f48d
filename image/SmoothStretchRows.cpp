#include "image/SmoothStretchRows.h"

#include "image/StretchPixelOps.h"
#include "image/raster/VectorRows.h"
#include "image/raster/VectorStretch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace nuvo::image {

namespace {

uint32_t loadArgb(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int lerp16(int a, int b, int t) { return a + (((b - a) * t) >> 16); }

// One bilinear RGB sample into out[0..2]; neighbours of weight 0 are not read.
void sampleRgb(const uint8_t* srcBase, ptrdiff_t srcPitch, int64_t ex, int64_t ey, uint8_t* out)
{
    const int64_t x = ex >> 16, y = ey >> 16;
    const int fx = static_cast<int>(ex & 0xFFFF), fy = static_cast<int>(ey & 0xFFFF);
    const uint8_t* p = srcBase + y * srcPitch + x * 3;
    if (fy != 0 && fx != 0) {
        const uint8_t* q = p + srcPitch;
        for (int c = 0; c < 3; ++c) {
            const int t = lerp16(p[c], p[c + 3], fx);
            const int b = lerp16(q[c], q[c + 3], fx);
            out[c] = static_cast<uint8_t>(lerp16(t, b, fy));
        }
    } else if (fy != 0) {
        const uint8_t* q = p + srcPitch;
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>(lerp16(p[c], q[c], fy));
    } else if (fx != 0) {
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>(lerp16(p[c], p[c + 3], fx));
    } else {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
}

// One bilinear ARGB sample (whole pixels through lerpColor16) into out[0..3].
void sampleArgb(const uint8_t* srcBase, ptrdiff_t srcPitch, int64_t ex, int64_t ey, uint8_t* out)
{
    const int64_t x = ex >> 16, y = ey >> 16;
    const uint32_t fx = static_cast<uint32_t>(ex & 0xFFFF), fy = static_cast<uint32_t>(ey & 0xFFFF);
    const uint8_t* p = srcBase + y * srcPitch + x * 4;
    uint32_t v;
    if (fy != 0 && fx != 0) {
        const uint8_t* q = p + srcPitch;
        const uint32_t t = lerpColor16(loadArgb(p), loadArgb(p + 4), fx);
        const uint32_t b = lerpColor16(loadArgb(q), loadArgb(q + 4), fx);
        v = lerpColor16(t, b, fy);
    } else if (fy != 0) {
        v = lerpColor16(loadArgb(p), loadArgb(p + srcPitch), fy);
    } else if (fx != 0) {
        v = lerpColor16(loadArgb(p), loadArgb(p + 4), fx);
    } else {
        v = loadArgb(p);
    }
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

template <class Sample, class Op>
void walk(const PixelFrame& dst, const PixelFrame& src, const StretchCoordTable& xs, const StretchCoordTable& ys,
          Sample sample, Op op)
{
    uint8_t v[4];
    for (int y = ys.getFrom(); y < ys.getTo(); ++y) {
        uint8_t* d = dst.at(xs.getFrom(), y);
        const int64_t ey = ys[y];
        for (int x = xs.getFrom(); x < xs.getTo(); ++x) {
            sample(src.pixels, src.pitch, xs[x], ey, v);
            op(d, v);
            d += dst.bytesPerPixel;
        }
    }
}

// The byte range a frame's rows span.
void frameBytes(const PixelFrame& f, uintptr_t& lo, uintptr_t& hi)
{
    const auto first = reinterpret_cast<uintptr_t>(f.pixels);
    const auto rowBytes = static_cast<uintptr_t>(f.width) * static_cast<uintptr_t>(f.bytesPerPixel);
    const ptrdiff_t last = static_cast<ptrdiff_t>(f.height > 0 ? f.height - 1 : 0) * f.pitch;
    lo = first + static_cast<uintptr_t>(last < 0 ? last : 0);
    hi = first + static_cast<uintptr_t>(last > 0 ? last : 0) + rowBytes;
}

// Whether the destination rows read few enough source rows that sampling
// each source row along x once and mixing pairs of those per destination row
// costs less than sampling both rows for every destination row.
bool sharesSourceRows(const StretchCoordTable& ys)
{
    const int64_t rows = ys.getTo() - ys.getFrom();
    const int64_t span = std::abs((ys[ys.getTo() - 1] >> 16) - (ys[ys.getFrom()] >> 16)) + 2;
    return 2 * span <= 3 * rows;
}

// The destination rows from source rows sampled along x once each: a sample
// is lerp(lerp(t0, t1, fx), lerp(b0, b1, fx), fy) channel by channel, so the
// x lerps of a source row serve every destination row that reads it, and a
// destination row is the byte-wise lerp of two such rows at its fy. Two rows
// are held; emit(y, top, bottom, fy) gets each destination row (bottom null
// at fy 0). rowBase is the address of the table's column 0 in source row 0;
// yShift (16.16) is added to the row entries.
template <class Emit>
void sharedRowSamples(const VectorStretchTable& vs, int bpp, const uint8_t* rowBase, ptrdiff_t pitch,
                      const StretchCoordTable& xs, int width, const StretchCoordTable& ys, int64_t yShift, Emit emit)
{
    const auto n = static_cast<size_t>(xs.getTo() - xs.getFrom());
    // Rows hold whole groups of the shuffle plan.
    const size_t groups = (n * static_cast<size_t>(bpp) + 31) / 32;
    std::unique_ptr<ColumnPlanGroup[]> plan;
    if (vs.columnsByPlan != nullptr) {
        plan.reset(new ColumnPlanGroup[groups]);
        if (!buildColumnPlan(plan.get(), xs.data(), n, bpp, width))
            plan.reset();
    }
    const std::unique_ptr<uint8_t[]> store(new uint8_t[2 * 32 * groups]);
    uint8_t* const rows[2] = {store.get(), store.get() + 32 * groups};
    int64_t held[2] = {INT64_MIN, INT64_MIN};
    auto columns = bpp == 3 ? vs.smoothColumnsRgb : vs.smoothColumnsArgb;
    auto sample = [&](int slot, int64_t r) {
        if (plan)
            vs.columnsByPlan(rows[slot], rowBase + r * pitch, plan.get(), groups, bpp);
        else
            columns(rows[slot], rowBase + r * pitch, xs.data(), n, width);
        held[slot] = r;
    };
    for (int y = ys.getFrom(); y < ys.getTo(); ++y) {
        const int64_t ey = ys[y] + yShift;
        const int64_t r = ey >> 16;
        const int fy = static_cast<int>(ey & 0xFFFF);
        int t = held[0] == r ? 0 : held[1] == r ? 1 : -1;
        if (t < 0) {
            t = fy != 0 && held[0] == r + 1 ? 1 : 0;
            sample(t, r);
        }
        if (fy == 0) {
            emit(y, rows[t], nullptr, 0);
            continue;
        }
        const int b = 1 - t;
        if (held[b] != r + 1)
            sample(b, r + 1);
        emit(y, rows[t], rows[b], fy);
    }
}

// The rows through the vector samplers: each chunk of a row is sampled into a
// buffer (or straight into the destination for the RGB copy), then blended by
// a vector row. False (nothing drawn) when no vector level is active or the
// two images share bytes, where the scalar rows' in-order reads hold.
bool smoothStretchRowsVector(const PixelFrame& dst, int dstFormat, const PixelFrame& src, int srcFormat,
                             const StretchCoordTable& xs, const StretchCoordTable& ys, int opacity, bool mmx)
{
    const VectorStretchTable* vs = vectorStretch();
    const VectorRowTable* rows = vectorRows();
    if (vs == nullptr || rows == nullptr)
        return false;
    if (framesOverlap(dst, src))
        return false;
    const bool opaque = opacity >= 255;
    const int op = opacity;
    const bool argbSrc = srcFormat == 9;
    const int sbpp = argbSrc ? 4 : 3;
    const bool rgbCopy = dstFormat == 8 && srcFormat == 8 && opaque;
    // Blends n samples s onto the destination at d.
    auto blend = [&](uint8_t* d, const uint8_t* s, size_t n) {
        if (dstFormat == 8 && srcFormat == 8) {
            rows->mixBytes(d, s, 3 * n, op);
        } else if (dstFormat == 8) {
            if (opaque && !mmx)
                vs->mixRgbBySourceAlphaTrunc(d, s, n);
            else if (opaque)
                vs->mixRgbBySourceAlpha(d, s, n);
            else if (mmx) {
                // Weight (a * op) >> 8; the row does whole groups.
                for (size_t i = rows->rgbFromArgb[0](d, s, n, op); i < n; ++i)
                    pixelops::blendRgb(d + 3 * i, s + 4 * i, (s[4 * i + 3] * op) >> 8);
            } else
                vs->mixRgbBySourceAlphaScaled(d, s, n, op);
        } else if (srcFormat == 8) {
            if (opaque)
                vs->expandRgb(d, s, n, 255);
            else
                rows->compositeRgb(d, s, n, op, mmx);
        } else {
            rows->compositeArgb(d, s, n, opaque ? 255 : op, mmx);
        }
    };
    constexpr int kChunk = 256;
    alignas(32) uint8_t buf[kChunk * 4];
    if (sharesSourceRows(ys)) {
        const size_t n = static_cast<size_t>(xs.getTo() - xs.getFrom());
        sharedRowSamples(*vs, sbpp, src.pixels, src.pitch, xs, src.width, ys, 0,
                         [&](int y, const uint8_t* top, const uint8_t* bottom, int fy) {
                             uint8_t* d = dst.at(xs.getFrom(), y);
                             if (rgbCopy) {
                                 if (fy == 0)
                                     std::memcpy(d, top, 3 * n);
                                 else
                                     vs->lerpBytes(d, top, bottom, fy, 3 * n);
                                 return;
                             }
                             for (size_t i = 0; i < n; i += kChunk) {
                                 const size_t m = std::min<size_t>(kChunk, n - i);
                                 const size_t off = i * static_cast<size_t>(sbpp);
                                 const uint8_t* s = top + off;
                                 if (fy != 0) {
                                     vs->lerpBytes(buf, s, bottom + off, fy, m * static_cast<size_t>(sbpp));
                                     s = buf;
                                 }
                                 blend(d + i * static_cast<size_t>(dst.bytesPerPixel), s, m);
                             }
                         });
        return true;
    }
    for (int y = ys.getFrom(); y < ys.getTo(); ++y) {
        const int64_t ey = ys[y];
        const uint8_t* top = src.pixels + (ey >> 16) * src.pitch;
        const int fy = static_cast<int>(ey & 0xFFFF);
        const uint8_t* bottom = fy != 0 ? top + src.pitch : top;
        for (int x0 = xs.getFrom(); x0 < xs.getTo(); x0 += kChunk) {
            const auto n = static_cast<size_t>(std::min(kChunk, xs.getTo() - x0));
            const int64_t* e = xs.data() + (x0 - xs.getFrom());
            uint8_t* d = dst.at(x0, y);
            if (rgbCopy) {
                vs->smoothRgb(d, top, bottom, fy, e, n, src.width);
                continue;
            }
            if (argbSrc)
                vs->smoothArgb(buf, top, bottom, fy, e, n, src.width);
            else
                vs->smoothRgb(buf, top, bottom, fy, e, n, src.width);
            blend(d, buf, n);
        }
    }
    return true;
}

} // namespace

bool framesOverlap(const PixelFrame& a, const PixelFrame& b)
{
    uintptr_t aLo, aHi, bLo, bHi;
    frameBytes(a, aLo, aHi);
    frameBytes(b, bLo, bHi);
    return aLo < bHi && bLo < aHi;
}

bool clipSmoothStretchRect(const PixelFrame& dst, const PixelFrame& src, double& dx, double& dy, double dw,
                           double dh, double& sx, double& sy, double sw, double sh, int& left, int& top, int& right,
                           int& bottom)
{
    if (!(dw > 0 && dh > 0) || !(sw > 0 && sh > 0))
        return false;
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dw) || !std::isfinite(dh) ||
        !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh))
        return false;
    dx += dst.originX;
    dy += dst.originY;
    sx += src.originX;
    sy += src.originY;
    const double x0 = dx + (0 - sx) * dw / sw;
    const double x1 = dx + (src.width - sx) * dw / sw;
    const double y0 = dy + (0 - sy) * dh / sh;
    const double y1 = dy + (src.height - sy) * dh / sh;
    const double l = std::max({static_cast<double>(dst.clipX), dx, x0});
    const double r = std::min({static_cast<double>(dst.clipX) + dst.clipW, dx + dw, x1});
    const double t = std::max({static_cast<double>(dst.clipY), dy, y0});
    const double b = std::min({static_cast<double>(dst.clipY) + dst.clipH, dy + dh, y1});
    if (!(r > l) || !(b > t))
        return false;
    // Within the clip rectangle, so every bound fits an int.
    left = static_cast<int>(std::ceil(l - 0.5));
    right = static_cast<int>(std::ceil(r - 0.5));
    top = static_cast<int>(std::ceil(t - 0.5));
    bottom = static_cast<int>(std::ceil(b - 0.5));
    return true;
}

void smoothStretchRows(const PixelFrame& dst, int dstFormat, const PixelFrame& src, int srcFormat,
                       const StretchCoordTable& xs, const StretchCoordTable& ys, int opacity, bool mmx)
{
    using namespace pixelops;
    if (!xs || !ys)
        return;
    if ((dstFormat == 8 || dstFormat == 9) && (srcFormat == 8 || srcFormat == 9) &&
        smoothStretchRowsVector(dst, dstFormat, src, srcFormat, xs, ys, opacity, mmx))
        return;
    const bool opaque = opacity >= 255;
    const int op = opacity;
    if (dstFormat == 8 && srcFormat == 8) {
        if (opaque)
            walk(dst, src, xs, ys, sampleRgb, [](uint8_t* d, const uint8_t* v) { copyRgb(d, v); });
        else
            walk(dst, src, xs, ys, sampleRgb, [op](uint8_t* d, const uint8_t* v) { blendRgb(d, v, op); });
    } else if (dstFormat == 8 && srcFormat == 9) {
        if (opaque && !mmx)
            walk(dst, src, xs, ys, sampleArgb, [](uint8_t* d, const uint8_t* v) {
                if (v[3] == 255)
                    copyRgb(d, v);
                else if (v[3] != 0)
                    blendRgbTrunc(d, v, v[3]);
            });
        else if (opaque)
            walk(dst, src, xs, ys, sampleArgb, [](uint8_t* d, const uint8_t* v) { blendRgb(d, v, v[3]); });
        else if (mmx)
            walk(dst, src, xs, ys, sampleArgb,
                 [op](uint8_t* d, const uint8_t* v) { blendRgb(d, v, (v[3] * op) >> 8); });
        else
            walk(dst, src, xs, ys, sampleArgb,
                 [op](uint8_t* d, const uint8_t* v) { blendRgb(d, v, v[3] * op / 255); });
    } else if (dstFormat == 9 && srcFormat == 8) {
        if (opaque)
            walk(dst, src, xs, ys, sampleRgb, [](uint8_t* d, const uint8_t* v) {
                copyRgb(d, v);
                d[3] = 255;
            });
        else if (mmx)
            walk(dst, src, xs, ys, sampleRgb, [op](uint8_t* d, const uint8_t* v) { compositeFast(d, v, op); });
        else
            walk(dst, src, xs, ys, sampleRgb, [op](uint8_t* d, const uint8_t* v) { compositeExact(d, v, op); });
    } else if (dstFormat == 9 && srcFormat == 9) {
        if (opaque && mmx)
            walk(dst, src, xs, ys, sampleArgb, [](uint8_t* d, const uint8_t* v) {
                if (v[3] != 0)
                    compositeFast(d, v, v[3]);
            });
        else if (opaque)
            walk(dst, src, xs, ys, sampleArgb, [](uint8_t* d, const uint8_t* v) { compositeExact(d, v, v[3]); });
        else if (mmx)
            walk(dst, src, xs, ys, sampleArgb, [op](uint8_t* d, const uint8_t* v) {
                if (v[3] != 0)
                    compositeFast(d, v, (v[3] * op) >> 8);
            });
        else
            walk(dst, src, xs, ys, sampleArgb,
                 [op](uint8_t* d, const uint8_t* v) { compositeExact(d, v, v[3] * op / 255); });
    }
}

void bilinearCopyRgb(uint8_t* dstPixels, ptrdiff_t dstPitch, int64_t dstX, int64_t dstY, const uint8_t* srcPixels,
                     ptrdiff_t srcPitch, int64_t srcX, int64_t srcY, const StretchCoordTable& xs,
                     const StretchCoordTable& ys, bool vectorRows)
{
    if (!xs || !ys)
        return;
    if (const VectorStretchTable* vs = vectorRows ? vectorStretch() : nullptr) {
        // The columns the table reads, counted from srcX: the rows hold at
        // least that many pixels.
        int64_t width = 0;
        const auto n = static_cast<size_t>(xs.getTo() - xs.getFrom());
        for (size_t i = 0; i < n; ++i) {
            const int64_t e = xs.data()[i];
            width = std::max(width, (e >> 16) + ((e & 0xFFFF) != 0 ? 2 : 1));
        }
        if (sharesSourceRows(ys)) {
            sharedRowSamples(*vs, 3, srcPixels + srcX * 3, srcPitch, xs, static_cast<int>(width), ys, srcY << 16,
                             [&](int y, const uint8_t* top, const uint8_t* bottom, int fy) {
                                 uint8_t* d = dstPixels + (dstY + y) * dstPitch + (dstX + xs.getFrom()) * 3;
                                 if (fy == 0)
                                     std::memcpy(d, top, 3 * n);
                                 else
                                     vs->lerpBytes(d, top, bottom, fy, 3 * n);
                             });
            return;
        }
        for (int y = ys.getFrom(); y < ys.getTo(); ++y) {
            uint8_t* d = dstPixels + (dstY + y) * dstPitch + (dstX + xs.getFrom()) * 3;
            const int64_t ey = ys[y] + (srcY << 16);
            const uint8_t* top = srcPixels + (ey >> 16) * srcPitch + srcX * 3;
            const int fy = static_cast<int>(ey & 0xFFFF);
            vs->smoothRgb(d, top, fy != 0 ? top + srcPitch : top, fy, xs.data(), n, static_cast<int>(width));
        }
        return;
    }
    for (int y = ys.getFrom(); y < ys.getTo(); ++y) {
        uint8_t* d = dstPixels + (dstY + y) * dstPitch + (dstX + xs.getFrom()) * 3;
        const int64_t ey = ys[y] + (srcY << 16);
        for (int x = xs.getFrom(); x < xs.getTo(); ++x, d += 3)
            sampleRgb(srcPixels, srcPitch, xs[x] + (srcX << 16), ey, d);
    }
}

namespace {

// The blocks of a shrink along one axis: destination pixel i covers source
// pixels floor(i * sLen / dLen) .. floor((i + 1) * sLen / dLen) - 1 after s,
// walked from pixel cut on.
struct BlockWalk {
    int64_t first;  // first source pixel of the next block
    int64_t rem;
    int sLen, dLen;

    BlockWalk(int64_t s, int sLen_, int dLen_, int cut) : sLen(sLen_), dLen(dLen_)
    {
        const uint64_t q = static_cast<uint64_t>(cut) * static_cast<uint64_t>(sLen);
        first = s + static_cast<int64_t>(q / static_cast<uint64_t>(dLen));
        rem = static_cast<int64_t>(q % static_cast<uint64_t>(dLen));
    }
    // The next block's length; first moves past it.
    int64_t next()
    {
        rem += sLen;
        const int64_t n = rem / dLen;
        rem %= dLen;
        first += n;
        return n;
    }
};

// Areas below which a block's mean is exact as a double division: the
// quotient is at most 255 and the sum below 2^53, so the rounded quotient has
// the integer quotient's floor.
constexpr uint64_t kExactArea = uint64_t(1) << 44;

void storeMeans(uint8_t* d, const uint64_t sum[3], uint64_t area)
{
    if (area < kExactArea) {
        const double a = static_cast<double>(area);
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<uint8_t>(static_cast<double>(sum[c]) / a);
    } else {
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<uint8_t>(sum[c] / area);
    }
}

// The box average through column sums: for each destination row its source
// rows are added column by column (one pass along each row, which the
// compiler does in lanes), then each destination pixel adds its columns of
// those sums. The sums and so the means are the block-by-block ones. Acc
// holds a column's sum over the rows of one destination row.
template <class Acc>
void shrinkBoxAverageRgbByColumns(const PixelFrame& dst, const PixelFrame& src, const StretchGeometry& g)
{
    BlockWalk cols(g.sx, g.sw, g.dw, g.cutLeft);
    const int64_t col0 = cols.first;
    // Columns per destination pixel: the same on every row.
    std::vector<uint32_t> widths;
    widths.reserve(static_cast<size_t>(g.dw - g.cutRight - g.cutLeft));
    for (int i = g.cutLeft; i < g.dw - g.cutRight; ++i)
        widths.push_back(static_cast<uint32_t>(cols.next()));
    std::vector<Acc> sums(3 * static_cast<size_t>(cols.first - col0));
    BlockWalk rows(g.sy, g.sh, g.dh, g.cutTop);
    for (int j = g.cutTop; j < g.dh - g.cutBottom; ++j) {
        const int64_t row = rows.first;
        const int64_t n = rows.next();
        std::fill(sums.begin(), sums.end(), Acc(0));
        Acc* const acc = sums.data();
        const size_t count = sums.size();
        for (int64_t y = 0; y < n; ++y) {
            const uint8_t* s = src.pixels + (row + y) * src.pitch + col0 * 3;
            for (size_t k = 0; k < count; ++k)
                acc[k] = static_cast<Acc>(acc[k] + s[k]);
        }
        uint8_t* d = dst.pixels + (g.dy + j) * dst.pitch + (g.dx + g.cutLeft) * 3;
        const Acc* a = acc;
        for (const uint32_t m : widths) {
            uint64_t sum[3] = {0, 0, 0};
            for (uint32_t x = 0; x < m; ++x, a += 3) {
                sum[0] += a[0];
                sum[1] += a[1];
                sum[2] += a[2];
            }
            storeMeans(d, sum, static_cast<uint64_t>(n) * m);
            d += 3;
        }
    }
}

} // namespace

void shrinkBoxAverageRgb(const PixelFrame& dst, const PixelFrame& src, const StretchGeometry& g)
{
    if (!framesOverlap(dst, src)) {
        // A column's sum over the most rows one destination row reads
        // (ceil(sh / dh)) must fit the accumulator.
        const int64_t rows = (static_cast<int64_t>(g.sh) + g.dh - 1) / g.dh;
        if (rows <= int64_t(UINT16_MAX / 255))
            shrinkBoxAverageRgbByColumns<uint16_t>(dst, src, g);
        else if (rows <= int64_t(UINT32_MAX / 255))
            shrinkBoxAverageRgbByColumns<uint32_t>(dst, src, g);
        else
            shrinkBoxAverageRgbByColumns<uint64_t>(dst, src, g);
        return;
    }
    // The same pixels: block by block, each destination pixel written before
    // the next block is read.
    BlockWalk rows(g.sy, g.sh, g.dh, g.cutTop);
    for (int j = g.cutTop; j < g.dh - g.cutBottom; ++j) {
        const int64_t row = rows.first;
        const int64_t n = rows.next();
        uint8_t* d = dst.pixels + (g.dy + j) * dst.pitch + (g.dx + g.cutLeft) * 3;
        BlockWalk cols(g.sx, g.sw, g.dw, g.cutLeft);
        for (int i = g.cutLeft; i < g.dw - g.cutRight; ++i, d += 3) {
            const int64_t col = cols.first;
            const int64_t m = cols.next();
            uint64_t sum[3] = {0, 0, 0};
            for (int64_t y = 0; y < n; ++y) {
                const uint8_t* s = src.pixels + (row + y) * src.pitch + col * 3;
                for (int64_t x = 0; x < m; ++x, s += 3) {
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                }
            }
            storeMeans(d, sum, static_cast<uint64_t>(n) * static_cast<uint64_t>(m));
        }
    }
}

} // namespace nuvo::image
