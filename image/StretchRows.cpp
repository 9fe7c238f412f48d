#include "image/StretchRows.h"

#include "image/StretchPixelOps.h"
#include "image/raster/VectorRows.h"
#include "image/raster/VectorStretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nuvo::image {

namespace {

// Cuts of one axis; false when nothing is left.
bool clipAxis(int64_t d, int dLen, int64_t s, int sLen, int srcSize, int clipPos, int clipLen, bool wholeBlocks,
              int& cutLow, int& cutHigh)
{
    using Wide = __int128;
    Wide low = 0;
    if (s < 0)
        low = (static_cast<Wide>(sLen) - static_cast<Wide>(s) * dLen - 1) / sLen;
    if (d + low < clipPos)
        low = static_cast<Wide>(clipPos) - d;
    // Destination pixels whose source lies at or beyond the source's end:
    // those with i >= (srcSize - s) * dLen / sLen, that is
    // floor((s + sLen - srcSize) * dLen / sLen) of them. Rounded up instead,
    // every kept pixel's whole block of source pixels (up to the next
    // pixel's start) lies inside the source.
    Wide high = 0;
    if (s + sLen > srcSize)
        high = ((static_cast<Wide>(s) + sLen - srcSize) * dLen + (wholeBlocks ? sLen - 1 : 0)) / sLen;
    const Wide clipEnd = static_cast<Wide>(clipPos) + clipLen;
    if (d + dLen - high > clipEnd)
        high = d + dLen - clipEnd;
    if (dLen - low - high <= 0)
        return false;
    cutLow = static_cast<int>(low);
    cutHigh = static_cast<int>(high);
    return true;
}

// Walks the drawn pixels, calling op(destination pixel, source pixel).
template <class Op>
void walk(const PixelFrame& dst, const PixelFrame& src, const StretchGeometry& g, Op op)
{
    const uint64_t qx = static_cast<uint64_t>(g.cutLeft) * static_cast<uint64_t>(g.sw);
    const int64_t col0 = g.sx + static_cast<int64_t>(qx / static_cast<uint64_t>(g.dw));
    const int64_t rx0 = static_cast<int64_t>(qx % static_cast<uint64_t>(g.dw));
    const uint64_t qy = static_cast<uint64_t>(g.cutTop) * static_cast<uint64_t>(g.sh);
    int64_t row = g.sy + static_cast<int64_t>(qy / static_cast<uint64_t>(g.dh));
    int64_t ry = static_cast<int64_t>(qy % static_cast<uint64_t>(g.dh));
    const int64_t stepX = g.sw / g.dw, remX = g.sw % g.dw;
    const int64_t stepY = g.sh / g.dh, remY = g.sh % g.dh;
    const int dbpp = dst.bytesPerPixel;
    const int sbpp = src.bytesPerPixel;
    const int count = g.dw - g.cutLeft - g.cutRight;
    for (int j = g.cutTop; j < g.dh - g.cutBottom; ++j) {
        uint8_t* d = dst.pixels + (g.dy + j) * dst.pitch + (g.dx + g.cutLeft) * dbpp;
        const uint8_t* srow = src.pixels + row * src.pitch;
        int64_t col = col0;
        int64_t rx = rx0;
        for (int i = 0; i < count; ++i) {
            op(d, srow + col * sbpp);
            d += dbpp;
            col += stepX;
            rx += remX;
            if (rx >= g.dw) {
                rx -= g.dw;
                ++col;
            }
        }
        row += stepY;
        ry += remY;
        if (ry >= g.dh) {
            ry -= g.dh;
            ++row;
        }
    }
}

// The source pixels at the byte offsets cols, packed.
template <int Bpp>
void gatherPixels(uint8_t* out, const uint8_t* row, const ptrdiff_t* cols, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + i * Bpp, row + cols[i], Bpp);
}

// One row's gather as byte shuffles of whole chunks of k pixels (5 of 3
// bytes, 4 of 4 bytes), the same for every row of a draw. Each chunk loads
// 16 or 32 bytes of the sampled range of the source row (the bytes from the
// first sampled pixel to the end of the last) and stores 16 bytes, so that
// only chunks whose store stays inside the row are planned; the pixels after
// them are copied one by one.
class ShuffleGather {
public:
    ShuffleGather(const std::vector<ptrdiff_t>& cols, int bpp, const VectorStretchTable* vs) : cols_(cols), bpp_(bpp)
    {
        if (vs == nullptr || vs->shuffleChunks == nullptr || cols.empty())
            return;
        const size_t k = bpp == 3 ? 5 : 4;
        const size_t count = cols.size();
        size_t chunks = count / k;
        while (chunks > 0 && (chunks - 1) * k * size_t(bpp) + 16 > count * size_t(bpp))
            --chunks;
        if (chunks == 0)
            return;
        ptrdiff_t widest = 0;
        for (size_t c = 0; c < chunks; ++c)
            widest = std::max(widest, cols[c * k + k - 1] + bpp - cols[c * k]);
        const int loads = widest <= 16 ? 1 : widest <= 32 ? 2 : 0;
        const ptrdiff_t span = 16 * loads;
        const ptrdiff_t lo = cols.front(), hi = cols.back() + bpp;
        if (loads == 0 || hi - lo < span)
            return;
        base_.resize(chunks);
        masks_.assign(chunks * size_t(span), 0x80);
        for (size_t c = 0; c < chunks; ++c) {
            // Chunks near the end load the last span bytes of the range.
            const ptrdiff_t b = std::min(cols[c * k], hi - span);
            base_[c] = b;
            uint8_t* m = masks_.data() + c * size_t(span);
            for (size_t p = 0; p < k; ++p)
                for (int byte = 0; byte < bpp; ++byte) {
                    const ptrdiff_t at = cols[c * k + p] + byte - b;
                    const size_t j = p * size_t(bpp) + size_t(byte);
                    if (at < 16)
                        m[j] = static_cast<uint8_t>(at);
                    else
                        m[16 + j] = static_cast<uint8_t>(at - 16);
                }
        }
        chunks_ = chunks;
        chunkBytes_ = k * size_t(bpp);
        fn_ = loads == 1 ? vs->shuffleChunks : vs->shuffleChunks2;
    }

    // The sampled pixels begin .. end - 1 of row, packed into out; begin is
    // a multiple of the segment size (kSegment).
    void operator()(uint8_t* out, const uint8_t* row, size_t begin, size_t end) const
    {
        size_t i = begin;
        if (fn_ != nullptr) {
            const size_t k = chunkBytes_ / size_t(bpp_);
            const size_t first = begin / k, last = std::min(chunks_, end / k);
            if (first < last) {
                fn_(out, chunkBytes_, row, base_.data() + first, masks_.data() + first * (masks_.size() / chunks_),
                    last - first);
                i = last * k;
            }
        }
        if (bpp_ == 4)
            gatherPixels<4>(out + 4 * (i - begin), row, cols_.data() + i, end - i);
        else
            gatherPixels<3>(out + 3 * (i - begin), row, cols_.data() + i, end - i);
    }

    // Pixels per segment of a blended row: a multiple of both chunk sizes,
    // small enough for the gathered pixels to stay in the first-level cache.
    static constexpr size_t kSegment = 320;

private:
    const std::vector<ptrdiff_t>& cols_;
    int bpp_;
    std::vector<ptrdiff_t> base_;
    std::vector<uint8_t> masks_;
    size_t chunks_ = 0;
    size_t chunkBytes_ = 0;
    void (*fn_)(uint8_t*, size_t, const uint8_t*, const ptrdiff_t*, const uint8_t*, size_t) = nullptr;
};

// What a gathered row does with the destination: Blend reads it, Copy writes
// bytes that depend on the gathered pixels alone, Direct is the gathered
// pixels themselves (same pixel size).
enum class RowKind { Blend, Copy, Direct };

// The walk through a vector row: each row's sampled source pixels are
// gathered into a buffer and rowFn(destination row, gathered pixels, count)
// blends them. A row whose destination bytes overlap the source bytes it
// samples runs pixel by pixel in order, as walk does. A Copy or Direct row
// that samples the same source row as the row before it, which ran through
// rowFn, repeats that row's bytes: the source bytes are unchanged, as the
// row before wrote none of them.
template <class Op, class RowFn>
void walkGathered(const PixelFrame& dst, const PixelFrame& src, const StretchGeometry& g, Op op, RowFn rowFn,
                  RowKind kind = RowKind::Blend)
{
    const uint64_t qx = static_cast<uint64_t>(g.cutLeft) * static_cast<uint64_t>(g.sw);
    const int64_t col0 = g.sx + static_cast<int64_t>(qx / static_cast<uint64_t>(g.dw));
    const int64_t rx0 = static_cast<int64_t>(qx % static_cast<uint64_t>(g.dw));
    const uint64_t qy = static_cast<uint64_t>(g.cutTop) * static_cast<uint64_t>(g.sh);
    int64_t row = g.sy + static_cast<int64_t>(qy / static_cast<uint64_t>(g.dh));
    int64_t ry = static_cast<int64_t>(qy % static_cast<uint64_t>(g.dh));
    const int64_t stepX = g.sw / g.dw, remX = g.sw % g.dw;
    const int64_t stepY = g.sh / g.dh, remY = g.sh % g.dh;
    const int dbpp = dst.bytesPerPixel;
    const int sbpp = src.bytesPerPixel;
    const int count = g.dw - g.cutLeft - g.cutRight;
    std::vector<ptrdiff_t> cols(static_cast<size_t>(count));
    {
        int64_t col = col0;
        int64_t rx = rx0;
        for (int i = 0; i < count; ++i) {
            cols[static_cast<size_t>(i)] = static_cast<ptrdiff_t>(col * sbpp);
            col += stepX;
            rx += remX;
            if (rx >= g.dw) {
                rx -= g.dw;
                ++col;
            }
        }
    }
    const ShuffleGather gather(cols, sbpp, vectorStretch());
    // The last chunk of a segment may store up to 16 bytes from its start.
    std::vector<uint8_t> buf(kind == RowKind::Direct ? 0 : (ShuffleGather::kSegment + 4) * static_cast<size_t>(sbpp));
    const auto dBytes = static_cast<uintptr_t>(count) * static_cast<uintptr_t>(dbpp);
    const uint8_t* lastRow = nullptr; // the source row of the row before, when it ran through rowFn
    const uint8_t* lastD = nullptr;
    for (int j = g.cutTop; j < g.dh - g.cutBottom; ++j) {
        uint8_t* d = dst.pixels + (g.dy + j) * dst.pitch + (g.dx + g.cutLeft) * dbpp;
        const uint8_t* srow = src.pixels + row * src.pitch;
        const auto dLo = reinterpret_cast<uintptr_t>(d);
        const auto sLo = reinterpret_cast<uintptr_t>(srow + cols.front());
        const auto sHi = reinterpret_cast<uintptr_t>(srow + cols.back()) + static_cast<uintptr_t>(sbpp);
        if (dLo < sHi && sLo < dLo + dBytes) {
            for (int i = 0; i < count; ++i)
                op(d + static_cast<ptrdiff_t>(i) * dbpp, srow + cols[static_cast<size_t>(i)]);
            lastRow = nullptr;
        } else {
            const auto lastLo = reinterpret_cast<uintptr_t>(lastD);
            if (kind != RowKind::Blend && srow == lastRow && (lastLo + dBytes <= dLo || dLo + dBytes <= lastLo)) {
                std::memcpy(d, lastD, dBytes);
            } else {
                // The next row's source bytes are fetched a segment ahead,
                // as rows that skip source rows leave the hardware streams.
                const int64_t nextRow = row + stepY + (ry + remY >= g.dh ? 1 : 0);
                const bool ahead = nextRow != row && j + 1 < g.dh - g.cutBottom;
                const uint8_t* nextSrow = ahead ? src.pixels + nextRow * src.pitch : nullptr;
                for (size_t b = 0; b < size_t(count); b += ShuffleGather::kSegment) {
                    const size_t e = std::min(size_t(count), b + ShuffleGather::kSegment);
                    if (ahead)
                        for (ptrdiff_t at = cols[b]; at < cols[e - 1] + sbpp; at += 64)
                            __builtin_prefetch(nextSrow + at);
                    if (kind == RowKind::Direct) {
                        // A chunk store may pass the segment's end, never the row's.
                        gather(d + b * size_t(dbpp), srow, b, e);
                    } else {
                        gather(buf.data(), srow, b, e);
                        rowFn(d + b * size_t(dbpp), buf.data(), int(e - b));
                    }
                }
            }
            lastRow = srow;
            lastD = d;
        }
        row += stepY;
        ry += remY;
        if (ry >= g.dh) {
            ry -= g.dh;
            ++row;
        }
    }
}

// The vector forms of stretchRows; false where none exists.
bool stretchRowsVector(const PixelFrame& dst, int dstFormat, const PixelFrame& src, int srcFormat,
                       const StretchGeometry& g, int opacity, bool mmx)
{
    using namespace pixelops;
    const VectorRowTable* rows = vectorRows();
    if (rows == nullptr)
        return false;
    const bool opaque = opacity >= 255;
    const int op = opacity;
    if (dstFormat == 8 && srcFormat == 8) {
        if (opaque)
            walkGathered(dst, src, g, [](uint8_t* d, const uint8_t* s) { copyRgb(d, s); },
                         [](uint8_t* d, const uint8_t* s, int n) { std::memcpy(d, s, size_t(n) * 3); },
                         RowKind::Direct);
        else
            walkGathered(dst, src, g, [op](uint8_t* d, const uint8_t* s) { blendRgb(d, s, op); },
                         [rows, op](uint8_t* d, const uint8_t* s, int n) { rows->mixBytes(d, s, size_t(n) * 3, op); });
        return true;
    }
    const VectorStretchTable* vs = vectorStretch();
    if (dstFormat == 8 && srcFormat == 9 && opaque && mmx && vs != nullptr) {
        walkGathered(dst, src, g, [](uint8_t* d, const uint8_t* s) { blendRgb(d, s, s[3]); },
                     [vs](uint8_t* d, const uint8_t* s, int n) { vs->mixRgbBySourceAlpha(d, s, size_t(n)); });
        return true;
    }
    if (dstFormat == 9 && srcFormat == 8 && vs != nullptr) {
        if (opaque)
            walkGathered(
                dst, src, g,
                [](uint8_t* d, const uint8_t* s) {
                    copyRgb(d, s);
                    d[3] = 255;
                },
                [vs](uint8_t* d, const uint8_t* s, int n) { vs->expandRgb(d, s, size_t(n), 255); }, RowKind::Copy);
        else if (mmx)
            walkGathered(dst, src, g, [op](uint8_t* d, const uint8_t* s) { compositeFast(d, s, op); },
                         [rows, op](uint8_t* d, const uint8_t* s, int n) { rows->compositeRgb(d, s, size_t(n), op, true); });
        else
            walkGathered(dst, src, g, [op](uint8_t* d, const uint8_t* s) { compositeExact(d, s, op); },
                         [rows, op](uint8_t* d, const uint8_t* s, int n) { rows->compositeRgb(d, s, size_t(n), op, false); });
        return true;
    }
    if (dstFormat == 8 && srcFormat == 9 && !(opaque && mmx)) {
        // The same per-pixel rule as the RGB image's draw and drawWithOpacity.
        auto pixel = [op, opaque](uint8_t* d, const uint8_t* s) {
            if (opaque) {
                if (s[3] == 255)
                    copyRgb(d, s);
                else if (s[3] != 0)
                    blendRgb(d, s, s[3]);
            } else if (s[3] != 0) {
                blendRgb(d, s, (s[3] * op) >> 8);
            }
        };
        const int rowOpacity = opaque ? 255 : op;
        walkGathered(dst, src, g, pixel, [rows, rowOpacity, pixel](uint8_t* d, const uint8_t* s, int n) {
            const auto done = static_cast<int>(rows->rgbFromArgb[0](d, s, size_t(n), rowOpacity));
            for (int i = done; i < n; ++i)
                pixel(d + 3 * i, s + 4 * i);
        });
        return true;
    }
    if (dstFormat == 9 && srcFormat == 9) {
        auto pixel = [op, opaque, mmx](uint8_t* d, const uint8_t* s) {
            if (mmx) {
                if (s[3] != 0)
                    compositeFast(d, s, opaque ? s[3] : (s[3] * op) >> 8);
            } else {
                compositeExact(d, s, opaque ? s[3] : s[3] * op / 255);
            }
        };
        const int rowOpacity = opaque ? 255 : op;
        walkGathered(dst, src, g, pixel, [rows, rowOpacity, mmx](uint8_t* d, const uint8_t* s, int n) {
            rows->compositeArgb(d, s, size_t(n), rowOpacity, mmx);
        });
        return true;
    }
    return false;
}

} // namespace

bool clipStretchRects(const PixelFrame& dst, const PixelFrame& src, int dx, int dy, int dw, int dh, int sx, int sy,
                      int sw, int sh, StretchGeometry& out, bool wholeBlocks)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return false;
    StretchGeometry g;
    g.dx = static_cast<int64_t>(dx) + dst.originX;
    g.dy = static_cast<int64_t>(dy) + dst.originY;
    g.sx = static_cast<int64_t>(sx) + src.originX;
    g.sy = static_cast<int64_t>(sy) + src.originY;
    g.dw = dw;
    g.dh = dh;
    g.sw = sw;
    g.sh = sh;
    if (!clipAxis(g.dx, dw, g.sx, sw, src.width, dst.clipX, dst.clipW, wholeBlocks, g.cutLeft, g.cutRight))
        return false;
    if (!clipAxis(g.dy, dh, g.sy, sh, src.height, dst.clipY, dst.clipH, wholeBlocks, g.cutTop, g.cutBottom))
        return false;
    out = g;
    return true;
}

void stretchRows(const PixelFrame& dst, int dstFormat, const PixelFrame& src, int srcFormat,
                 const StretchGeometry& g, int opacity, bool mmx)
{
    if (stretchRowsVector(dst, dstFormat, src, srcFormat, g, opacity, mmx))
        return;
    using namespace pixelops;
    const bool opaque = opacity >= 255;
    const int op = opacity;
    if (dstFormat == 8 && srcFormat == 8) {
        if (opaque)
            walk(dst, src, g, [](uint8_t* d, const uint8_t* s) { copyRgb(d, s); });
        else
            walk(dst, src, g, [op](uint8_t* d, const uint8_t* s) { blendRgb(d, s, op); });
    } else if (dstFormat == 8 && srcFormat == 9) {
        if (opaque && !mmx) {
            walk(dst, src, g, [](uint8_t* d, const uint8_t* s) {
                if (s[3] == 255)
                    copyRgb(d, s);
                else if (s[3] != 0)
                    blendRgb(d, s, s[3]);
            });
        } else if (opaque) {
            walk(dst, src, g, [](uint8_t* d, const uint8_t* s) { blendRgb(d, s, s[3]); });
        } else {
            walk(dst, src, g, [op](uint8_t* d, const uint8_t* s) {
                if (s[3] != 0)
                    blendRgb(d, s, (s[3] * op) >> 8);
            });
        }
    } else if (dstFormat == 9 && srcFormat == 8) {
        if (opaque)
            walk(dst, src, g, [](uint8_t* d, const uint8_t* s) {
                copyRgb(d, s);
                d[3] = 255;
            });
        else if (mmx)
            walk(dst, src, g, [op](uint8_t* d, const uint8_t* s) { compositeFast(d, s, op); });
        else
            walk(dst, src, g, [op](uint8_t* d, const uint8_t* s) { compositeExact(d, s, op); });
    } else if (dstFormat == 9 && srcFormat == 9) {
        if (opaque && mmx)
            walk(dst, src, g, [](uint8_t* d, const uint8_t* s) {
                if (s[3] != 0)
                    compositeFast(d, s, s[3]);
            });
        else if (opaque)
            walk(dst, src, g, [](uint8_t* d, const uint8_t* s) { compositeExact(d, s, s[3]); });
        else if (mmx)
            walk(dst, src, g, [op](uint8_t* d, const uint8_t* s) {
                if (s[3] != 0)
                    compositeFast(d, s, (s[3] * op) >> 8);
            });
        else
            walk(dst, src, g, [op](uint8_t* d, const uint8_t* s) { compositeExact(d, s, s[3] * op / 255); });
    }
}

void stretchAddRows(const PixelFrame& dst, const PixelFrame& src, const StretchGeometry& g, int opacity)
{
    const int op = opacity;
    if (const VectorRowTable* rows = vectorRows()) {
        walkGathered(dst, src, g, [op](uint8_t* d, const uint8_t* s) { pixelops::addRgb256(d, s, op); },
                     [rows, op](uint8_t* d, const uint8_t* s, int n) { rows->addScaledBytes(d, s, size_t(n) * 3, op); });
        return;
    }
    walk(dst, src, g, [op](uint8_t* d, const uint8_t* s) { pixelops::addRgb256(d, s, op); });
}

} // namespace nuvo::image
