// The blend entries of the bitmap classes: routing to the image's own
// operations, the stated cases, and differential runs against the reference.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "image/raster/BlendFill.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"
#include "tests/support/blend_reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace nuvo::image;
using namespace testsupport::blendref;

// One call of a routed operation, with its integer arguments.
struct Call {
    // Name of the routed operation that was called.
    std::string name;
    // The source image that was passed on, compared by address.
    const Image* src = nullptr;
    // The integer arguments in call order, held as 64-bit values so colours like 0xFF4020 and
    // negative sizes share one list.
    std::vector<int64_t> args;
    // Defaulted equality compares the name, the source pointer and the arguments, which EXPECT_EQ
    // on Call relies on.
    bool operator==(const Call&) const = default;
};

// Lets gtest print a failing Call as name(arg, arg, ...); the source pointer is left out of the
// text.
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    os << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i)
        os << (i ? ", " : "") << c.args[i];
    return os << ")";
}

// A destination class that records the operations the entries hand calls to,
// instead of drawing them.
template <class Base>
class Recording : public Base {
public:
    // Builds the image directly over the guarded buffer with its width, height, pitch and bytes
    // per pixel; the buffer must outlive the image.
    Recording(GuardedBuffer& buf, int originX = 0, int originY = 0)
        : Base(nullptr, buf.pixels(), buf.width(), buf.height(), originX, originY, buf.pitch(), buf.bpp())
    {
    }

    // The recorded calls, in the order the entries made them.
    std::vector<Call> calls;
    // When false, blendBlit runs the base entry so that its own routing is recorded; when true,
    // blendBlit itself is recorded, which the stretch routing test needs to see a same-size
    // stretch handed on.
    bool recordBlit = false;

    // Each override stores the arguments the entry passed after its own normalisation, such as
    // opacity cut to its low byte, instead of drawing.
    void drawWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity) override
    {
        calls.push_back({"drawWithOpacity", src, {dx, dy, sx, sy, w, h, opacity}});
    }
    void drawAddWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity) override
    {
        calls.push_back({"drawAddWithOpacity", src, {dx, dy, sx, sy, w, h, opacity}});
    }
    void stretchDraw(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                     int opacity) override
    {
        calls.push_back({"stretchDraw", src, {dx, dy, dw, dh, sx, sy, sw, sh, opacity}});
    }
    void stretchDrawAdd(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                        int opacity) override
    {
        calls.push_back({"stretchDrawAdd", src, {dx, dy, dw, dh, sx, sy, sw, sh, opacity}});
    }
    void fillRect(int x, int y, int w, int h, uint32_t rgb, int opacity) override
    {
        calls.push_back({"fillRect", nullptr, {x, y, w, h, rgb, opacity}});
    }
    void fillRectAddWithAlpha(int x, int y, int w, int h, uint32_t rgb, int alpha) override
    {
        calls.push_back({"fillRectAddWithAlpha", nullptr, {x, y, w, h, rgb, alpha}});
    }
    void blendBlit(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity, int mode) override
    {
        if (recordBlit)
            calls.push_back({"blendBlit", src, {dx, dy, sx, sy, w, h, opacity, mode}});
        else
            Base::blendBlit(src, dx, dy, sx, sy, w, h, opacity, mode);
    }
};

using RecordingRgb = Recording<ImageBRGB>;
using RecordingArgb = Recording<ImageBARGB>;

// An image of the buffer's format over the buffer (not owned).
std::unique_ptr<ImageBitmap> imageOver(GuardedBuffer& buf, int originX = 0, int originY = 0)
{
    // A 3-byte buffer gets an RGB image and any other an ARGB image with 4 bytes per pixel; the
    // image does not own the pixels.
    if (buf.bpp() == 3)
        return std::make_unique<ImageBRGB>(nullptr, buf.pixels(), buf.width(), buf.height(), originX, originY,
                                           buf.pitch(), 3);
    return std::make_unique<ImageBARGB>(nullptr, buf.pixels(), buf.width(), buf.height(), originX, originY,
                                        buf.pitch(), 4);
}

GuardedBuffer randomBuffer(std::mt19937_64& rng, int32_t w, int32_t h, int32_t bpp)
{
    // Every byte gets a uniformly random value, alpha included.
    GuardedBuffer b(w, h, bpp, int32_t(rng() % 14));
    b.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    return b;
}

// ---------------------------------------------------------------------------
// Routing.

TEST(BlendBlitEntry, NormalGoesToDrawWithOpacityWhateverTheSource)
{
    std::mt19937_64 rng(1);
    GuardedBuffer rgbBuf = randomBuffer(rng, 4, 4, 3), argbBuf = randomBuffer(rng, 4, 4, 4);
    GuardedBuffer srcRgb = randomBuffer(rng, 4, 4, 3), srcArgb = randomBuffer(rng, 4, 4, 4);
    // A 1-byte buffer backs the mask image used as a source below.
    GuardedBuffer maskBuf(4, 4, 1, 0);
    ImageBS mask(nullptr, maskBuf.pixels(), 4, 4, 0, 0, maskBuf.pitch(), 1);
    auto sr = imageOver(srcRgb);
    auto sa = imageOver(srcArgb);
    RecordingRgb rgb(rgbBuf);
    RecordingArgb argb(argbBuf);
    // The sources include the 1-byte mask, and mode 0 still routes it to drawWithOpacity.
    for (const Image* src : {static_cast<const Image*>(sr.get()), static_cast<const Image*>(sa.get()),
                             static_cast<const Image*>(&mask)}) {
        rgb.calls.clear();
        argb.calls.clear();
        // Opacity keeps only its low byte: 0x1FF becomes 255 and 300 becomes 300 - 256 = 44, as
        // the expected calls show.
        rgb.blendBlit(src, 1, 2, 3, 4, 5, 6, 0x1FF, 0);
        argb.blendBlit(src, -1, -2, 0, 0, 2, 2, 300, 0);
        ASSERT_EQ(rgb.calls.size(), 1u);
        EXPECT_EQ(rgb.calls[0], (Call{"drawWithOpacity", src, {1, 2, 3, 4, 5, 6, 255}}));
        ASSERT_EQ(argb.calls.size(), 1u);
        EXPECT_EQ(argb.calls[0], (Call{"drawWithOpacity", src, {-1, -2, 0, 0, 2, 2, 44}}));
    }
}

TEST(BlendBlitEntry, AddScaledBetweenRgbImagesGoesToDrawAddWithOpacity)
{
    std::mt19937_64 rng(2);
    GuardedBuffer dstBuf = randomBuffer(rng, 4, 4, 3), srcRgb = randomBuffer(rng, 4, 4, 3),
                  srcArgb = randomBuffer(rng, 4, 4, 4);
    auto sr = imageOver(srcRgb);
    auto sa = imageOver(srcArgb);
    RecordingRgb dst(dstBuf);
    // Mode 20 between two RGB images goes to drawAddWithOpacity; opacity -1 has low byte 0xFF, so
    // 255 is passed on.
    dst.blendBlit(sr.get(), 0, 1, 2, 3, 4, 5, -1, 20);
    ASSERT_EQ(dst.calls.size(), 1u);
    EXPECT_EQ(dst.calls[0], (Call{"drawAddWithOpacity", sr.get(), {0, 1, 2, 3, 4, 5, 255}}));
    // From an ARGB source the dispatcher draws it.
    dst.calls.clear();
    // With an ARGB source nothing is recorded, yet the bytes change, so the entry draws through
    // another path.
    const std::vector<uint8_t> before = dstBuf.bytes();
    dst.blendBlit(sa.get(), 0, 0, 0, 0, 4, 4, 255, 20);
    EXPECT_TRUE(dst.calls.empty());
    EXPECT_NE(dstBuf.bytes(), before);
}

TEST(BlendBlitEntry, CallsThatDrawNothing)
{
    std::mt19937_64 rng(3);
    GuardedBuffer dstBuf = randomBuffer(rng, 6, 3, 4), srcBuf = randomBuffer(rng, 6, 3, 3);
    GuardedBuffer maskBuf(6, 3, 1, 2);
    // Row 1 of the mask gets 0, 40, ..., 200, so an unchanged mask shows that nothing was written
    // into it.
    for (int i = 0; i < 6; ++i)
        maskBuf.pixelAt(i, 1)[0] = uint8_t(i * 40);
    auto dst = imageOver(dstBuf);
    auto src = imageOver(srcBuf);
    ImageBS mask(nullptr, maskBuf.pixels(), 6, 3, 0, 0, maskBuf.pitch(), 1);
    const std::vector<uint8_t> before = dstBuf.bytes();
    const std::vector<uint8_t> maskBefore = maskBuf.bytes();
    // Opacity 256 has low byte 0, so nothing is drawn.
    dst->blendBlit(src.get(), 0, 0, 0, 0, 6, 3, 256, 1);
    // Modes outside the handled set draw nothing.
    for (int mode : {13, 21, -1, 19, 99})
        dst->blendBlit(src.get(), 0, 0, 0, 0, 6, 3, 255, mode);
    dst->blendBlit(nullptr, 0, 0, 0, 0, 6, 3, 255, 1);
    // A mask source is not drawn in mode 1, unlike mode 0 in the routing test.
    dst->blendBlit(&mask, 0, 0, 0, 0, 6, 3, 255, 1);
    dst->blendStretch(nullptr, 0, 0, 6, 3, 0, 0, 3, 3, 255, 1);
    // Stretching follows the same rules: no source, opacity 256 and unhandled modes leave the
    // destination alone.
    dst->blendStretch(src.get(), 0, 0, 6, 3, 0, 0, 3, 3, 256, 2);
    for (int mode : {13, 21, -1})
        dst->blendStretch(src.get(), 0, 0, 6, 3, 0, 0, 3, 3, 255, mode);
    EXPECT_EQ(dstBuf.bytes(), before);
    // A destination of another format.
    for (int mode : {0, 1, 20})
        mask.blendBlit(src.get(), 0, 0, 0, 0, 6, 3, 255, mode);
    mask.blendStretch(src.get(), 0, 0, 6, 3, 0, 0, 3, 3, 255, 1);
    EXPECT_EQ(maskBuf.bytes(), maskBefore);
}

TEST(BlendBlitEntry, Opacity511AndMinus1DrawLike255)
{
    std::mt19937_64 rng(4);
    GuardedBuffer a = randomBuffer(rng, 7, 3, 4), src = randomBuffer(rng, 7, 3, 4);
    GuardedBuffer b = a, c = a;
    auto s = imageOver(src);
    // Mode 3 with opacities 255, 511 and -1 must give identical bytes, since all three share the
    // low byte 0xFF.
    imageOver(a)->blendBlit(s.get(), 0, 0, 0, 0, 7, 3, 255, 3);
    imageOver(b)->blendBlit(s.get(), 0, 0, 0, 0, 7, 3, 511, 3);
    imageOver(c)->blendBlit(s.get(), 0, 0, 0, 0, 7, 3, -1, 3);
    EXPECT_EQ(a.bytes(), b.bytes());
    EXPECT_EQ(a.bytes(), c.bytes());
    GuardedBuffer d = randomBuffer(rng, 9, 5, 3), e = d;
    // The stretch from 7 by 3 to 9 by 5 in mode 5 follows the same rule for 511.
    imageOver(d)->blendStretch(s.get(), 0, 0, 9, 5, 0, 0, 7, 3, 255, 5);
    imageOver(e)->blendStretch(s.get(), 0, 0, 9, 5, 0, 0, 7, 3, 511, 5);
    EXPECT_EQ(d.bytes(), e.bytes());
}

TEST(BlendStretchEntry, Routing)
{
    std::mt19937_64 rng(5);
    GuardedBuffer rgbBuf = randomBuffer(rng, 4, 4, 3), argbBuf = randomBuffer(rng, 4, 4, 4),
                  srcRgb = randomBuffer(rng, 4, 4, 3), srcArgb = randomBuffer(rng, 4, 4, 4);
    auto sr = imageOver(srcRgb);
    auto sa = imageOver(srcArgb);
    RecordingRgb rgb(rgbBuf);
    RecordingArgb argb(argbBuf);
    rgb.recordBlit = argb.recordBlit = true;
    // Same size: blendBlit with the opacity unchanged, whatever the mode and sizes.
    rgb.blendStretch(sa.get(), 1, 2, 3, 4, 5, 6, 3, 4, 300, 99);
    rgb.blendStretch(sr.get(), 1, 2, -3, -4, 5, 6, -3, -4, -7, 0);
    ASSERT_EQ(rgb.calls.size(), 2u);
    EXPECT_EQ(rgb.calls[0], (Call{"blendBlit", sa.get(), {1, 2, 5, 6, 3, 4, 300, 99}}));
    EXPECT_EQ(rgb.calls[1], (Call{"blendBlit", sr.get(), {1, 2, 5, 6, -3, -4, -7, 0}}));
    rgb.calls.clear();
    // Normal: stretchDraw with the low byte, whatever the source.
    rgb.blendStretch(sa.get(), 1, 2, 8, 8, 0, 0, 4, 4, 0x180, 0);
    argb.blendStretch(sr.get(), 1, 2, 8, 8, 0, 0, 4, 4, 77, 0);
    // AddScaled between RGB images: stretchDrawAdd.
    rgb.blendStretch(sr.get(), 0, 0, 2, 2, 0, 0, 4, 4, 511, 20);
    ASSERT_EQ(rgb.calls.size(), 2u);
    EXPECT_EQ(rgb.calls[0], (Call{"stretchDraw", sa.get(), {1, 2, 8, 8, 0, 0, 4, 4, 0x80}}));
    EXPECT_EQ(rgb.calls[1], (Call{"stretchDrawAdd", sr.get(), {0, 0, 2, 2, 0, 0, 4, 4, 255}}));
    ASSERT_EQ(argb.calls.size(), 1u);
    EXPECT_EQ(argb.calls[0], (Call{"stretchDraw", sr.get(), {1, 2, 8, 8, 0, 0, 4, 4, 77}}));
    // AddScaled from ARGB into RGB, and RGB into ARGB, go through the dispatchers.
    rgb.calls.clear();
    argb.calls.clear();
    const std::vector<uint8_t> rb = rgbBuf.bytes(), ab = argbBuf.bytes();
    // Mixed formats in mode 20 record nothing but still change both destinations.
    rgb.blendStretch(sa.get(), 0, 0, 4, 4, 0, 0, 2, 2, 255, 20);
    argb.blendStretch(sr.get(), 0, 0, 4, 4, 0, 0, 2, 2, 255, 20);
    EXPECT_TRUE(rgb.calls.empty());
    EXPECT_TRUE(argb.calls.empty());
    EXPECT_NE(rgbBuf.bytes(), rb);
    EXPECT_NE(argbBuf.bytes(), ab);
}

// ---------------------------------------------------------------------------
// Stated blit cases (B values in one row; Add onto black shows the source).

std::vector<int> rowB(GuardedBuffer& b, int y = 0)
{
    // Collects byte 0 of each pixel in row y, the channel the stated cases check.
    std::vector<int> v;
    for (int x = 0; x < b.width(); ++x)
        v.push_back(b.pixelAt(x, y)[0]);
    return v;
}

// Each pixel gets base + x in its three colour bytes, or 0 when base is 0, and ARGB pixels get
// alpha 255.
GuardedBuffer rampRow(int width, int bpp, int base)
{
    GuardedBuffer b(width, 1, bpp, 0);
    for (int x = 0; x < width; ++x) {
        uint8_t* p = b.pixelAt(x, 0);
        p[0] = p[1] = p[2] = uint8_t(base ? base + x : 0);
        if (bpp == 4)
            p[3] = 255;
    }
    return b;
}

TEST(BlendBlitEntry, ClippingCases)
{
    GuardedBuffer src = rampRow(10, 3, 100);
    auto s = imageOver(src);
    {
        GuardedBuffer dst = rampRow(5, 3, 0);
        // Destination columns -3..1 are asked for; only 0 and 1 exist and take source columns 3
        // and 4, so Add onto black leaves 103 and 104.
        imageOver(dst)->blendBlit(s.get(), -3, 0, 0, 0, 5, 1, 255, 1);
        EXPECT_EQ(rowB(dst), (std::vector<int>{103, 104, 0, 0, 0}));
    }
    {
        GuardedBuffer dst = rampRow(5, 3, 0);
        // Source columns -2 and -1 do not exist, so destination columns 0 and 1 are skipped and
        // columns 2..4 take source columns 0..2 in place.
        imageOver(dst)->blendBlit(s.get(), 0, 0, -2, 0, 5, 1, 255, 1);
        EXPECT_EQ(rowB(dst), (std::vector<int>{0, 0, 100, 101, 102}));
    }
    {
        // A narrowed clip rectangle of the source changes nothing.
        GuardedBuffer a = rampRow(5, 3, 0), b = rampRow(5, 3, 0);
        // The source's own clip rectangle is narrowed to one pixel between two equal draws, and
        // the results must match; afterwards the clip is put back.
        imageOver(a)->blendBlit(s.get(), 0, 0, 2, 0, 5, 1, 200, 3);
        s->clipRect = nuvo::math::Rect(4, 0, 1, 1);
        imageOver(b)->blendBlit(s.get(), 0, 0, 2, 0, 5, 1, 200, 3);
        s->clipRect = nuvo::math::Rect(0, 0, 10, 1);
        EXPECT_EQ(a.bytes(), b.bytes());
    }
    {
        // Same image, full Add, columns 0-2 onto 1-3.
        GuardedBuffer row(4, 1, 3, 0);
        const int b[] = {10, 20, 30, 40};
        for (int x = 0; x < 4; ++x)
            row.pixelAt(x, 0)[0] = uint8_t(b[x]), row.pixelAt(x, 0)[1] = 0, row.pixelAt(x, 0)[2] = 0;
        auto img = imageOver(row);
        // The image is drawn onto itself one column to the right; each column adds its already
        // updated left neighbour, giving 20 + 10 = 30, 30 + 30 = 60 and 40 + 60 = 100.
        img->blendBlit(img.get(), 1, 0, 0, 0, 3, 1, 255, 1);
        EXPECT_EQ(rowB(row), (std::vector<int>{10, 30, 60, 100}));
    }
    {
        GuardedBuffer d(1, 1, 3, 0), sb(1, 1, 3, 0);
        const uint8_t dp[] = {10, 200, 128}, sp[] = {30, 100, 128};
        std::copy(dp, dp + 3, d.pixelAt(0, 0));
        std::copy(sp, sp + 3, sb.pixelAt(0, 0));
        auto si = imageOver(sb);
        // In mode 11 each channel becomes the absolute difference of destination and source: |10 -
        // 30| = 20, |200 - 100| = 100, |128 - 128| = 0.
        imageOver(d)->blendBlit(si.get(), 0, 0, 0, 0, 1, 1, 255, 11);
        EXPECT_EQ(std::vector<uint8_t>(d.pixelAt(0, 0), d.pixelAt(0, 0) + 3), (std::vector<uint8_t>{20, 100, 0}));
    }
}

TEST(BlendStretchEntry, ClipAndSourceBoundsDoNotMoveSamples)
{
    GuardedBuffer src = rampRow(4, 3, 100);
    auto s = imageOver(src);
    {
        GuardedBuffer dst = rampRow(2, 3, 0);
        auto d = imageOver(dst);
        // Halving 4 source columns onto 2 maps destination column 1 to source column 3 (103) with
        // or without the clip; the clip only hides column 0.
        d->clipRect = nuvo::math::Rect(1, 0, 1, 1);
        d->blendStretch(s.get(), 0, 0, 2, 1, 0, 0, 4, 1, 255, 1);
        EXPECT_EQ(rowB(dst), (std::vector<int>{0, 103}));
    }
    {
        GuardedBuffer dst = rampRow(8, 4, 0);
        for (int x = 0; x < 8; ++x)
            dst.pixelAt(x, 0)[3] = 255;
        GuardedBuffer srcA = rampRow(4, 4, 100);
        auto sa = imageOver(srcA, 0, 0);
        // The source rectangle starts at -2 and each source column covers two destination columns,
        // so columns 0..3 map to missing source columns and stay 0, columns 4 and 5 take 100, and
        // columns 6 and 7 take 101.
        imageOver(dst)->blendStretch(sa.get(), 0, 0, 8, 1, -2, 0, 4, 1, 255, 1);
        EXPECT_EQ(rowB(dst), (std::vector<int>{0, 0, 0, 0, 100, 100, 101, 101}));
    }
}

// ---------------------------------------------------------------------------
// Differential runs through the entries.

int pickMode(std::mt19937_64& rng, Pair pair)
{
    // RGB from RGB draws modes 1..12; other pairs can also draw 13, which is replaced by mode 20.
    const int n = pair == Pair::RgbFromRgb ? 12 : 13;
    const int m = int(rng() % n) + 1;
    return m == 13 ? 20 : m;
}

int pickOpacity(std::mt19937_64& rng)
{
    // Half the draws use 255 or 511, the rest an opacity from 1 to 254.
    switch (rng() % 4) {
    case 0: return 255;
    case 1: return 511;
    default: return int(rng() % 254) + 1;
    }
}

AlphaKind pickAlpha(std::mt19937_64& rng)
{
    // Five ways of filling the alpha bytes, picked at random.
    static const AlphaKind kinds[] = {AlphaKind::Uniform, AlphaKind::AllZero, AlphaKind::AllOpaque,
                                      AlphaKind::Bimodal, AlphaKind::Ramp};
    return kinds[rng() % 5];
}

void narrowClip(std::mt19937_64& rng, ImageBitmap& img, RefSurface& ref)
{
    // Half the time the clip is left whole; otherwise a random rectangle of at least one pixel
    // inside the image becomes the clip of both the image and the reference surface.
    if (rng() % 2 == 0)
        return;
    ref.clipX = int32_t(rng() % img.width);
    ref.clipW = int32_t(rng() % (img.width - ref.clipX)) + 1;
    ref.clipY = int32_t(rng() % img.height);
    ref.clipH = int32_t(rng() % (img.height - ref.clipY)) + 1;
    img.clipRect = nuvo::math::Rect(ref.clipX, ref.clipY, ref.clipW, ref.clipH);
}

TEST(BlendEntriesDifferential, BlitAndStretchEqualTheReference)
{
    // The seed is derived from the test's name.
    const uint64_t seed = testSeed("BlendEntriesDifferential.BlitAndStretchEqualTheReference");
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        // Reseeded for each row level, so every level replays the same cases.
        std::mt19937_64 rng(seed);
        const int cases = 2000 * soakFactor();
        for (int n = 0; n < cases; ++n) {
            const Pair pair = Pair(rng() % 4);
            const int mode = pickMode(rng, pair);
            const int opacity = pickOpacity(rng);
            const bool stretch = rng() % 2;
            // Drawing an image onto itself is only tried for pairs of one format, in about one
            // case in five.
            const bool same = (pair == Pair::RgbFromRgb || pair == Pair::ArgbFromArgb) && rng() % 5 == 0;
            GuardedBuffer dbuf(int32_t(rng() % 67) + 1, int32_t(rng() % 16) + 1, dstBytes(pair), int32_t(rng() % 14),
                               rng() % 8 == 0);
            GuardedBuffer sbufOwn(int32_t(rng() % 67) + 1, int32_t(rng() % 16) + 1, srcBytes(pair), int32_t(rng() % 14));
            const ValueKind vk = rng() % 3 == 0 ? ValueKind::Special : ValueKind::Uniform;
            dbuf.fill(rng, vk, pickAlpha(rng));
            sbufOwn.fill(rng, vk, pickAlpha(rng));
            // In the same-image case the source buffer, origin and image all alias the
            // destination.
            GuardedBuffer& sbuf = same ? dbuf : sbufOwn;
            const int32_t dox = int32_t(rng() % 11) - 5, doy = int32_t(rng() % 11) - 5;
            const int32_t sox = same ? dox : int32_t(rng() % 11) - 5, soy = same ? doy : int32_t(rng() % 11) - 5;
            auto dImg = imageOver(dbuf, dox, doy);
            auto sImgOwn = imageOver(sbufOwn, sox, soy);
            ImageBitmap* sImg = same ? dImg.get() : sImgOwn.get();
            RefSurface dRef = dbuf.surface(dox, doy);
            narrowClip(rng, *dImg, dRef);
            // A one-pixel source clip must change nothing, as the comparison below checks.
            if (!same && rng() % 3 == 0)
                sImgOwn->clipRect = nuvo::math::Rect(0, 0, 1, 1);  // plays no part

            const int32_t sw = int32_t(rng() % 67) + 1, sh = int32_t(rng() % 16) + 1;
            // A stretched size is the source size multiplied by 1..16, divided by 1..16, or an
            // independent 1..67, and never below 1.
            auto scaled = [&](int32_t base) {
                const int r = int(rng() % 3);
                int32_t v = r == 0 ? base * int32_t(rng() % 16 + 1)
                            : r == 1 ? base / int32_t(rng() % 16 + 1)
                                     : int32_t(rng() % 67 + 1);
                return v < 1 ? 1 : v;
            };
            int32_t dw = stretch ? scaled(sw) : sw, dh = stretch ? scaled(sh) : sh;
            // Equal sizes are routed to blendBlit, so a stretch case is widened by one to stay a
            // stretch.
            if (stretch && dw == sw && dh == sh)
                dw += 1;
            // Positions reach 10 pixels past each side horizontally and 5 vertically, minus the
            // origin so that they fall around the buffer.
            const int32_t dx = int32_t(rng() % (dbuf.width() + 20)) - 10 - dox;
            const int32_t dy = int32_t(rng() % (dbuf.height() + 10)) - 5 - doy;
            const int32_t sx = int32_t(rng() % (sbuf.width() + 20)) - 10 - sox;
            const int32_t sy = int32_t(rng() % (sbuf.height() + 10)) - 5 - soy;

            const std::vector<uint8_t> before = dbuf.bytes();
            GuardedBuffer expectBuf = dbuf;
            // A copy of the separate source buffer, so the check below can show that drawing
            // leaves the source alone.
            GuardedBuffer expectSrc = sbufOwn;
            RefSurface eD = expectBuf.surface(dox, doy);
            eD.clipX = dRef.clipX, eD.clipY = dRef.clipY, eD.clipW = dRef.clipW, eD.clipH = dRef.clipH;
            // In the same-image case the reference reads its source from expectBuf, so it sees its
            // own writes just as the entry does.
            RefSurface eS = same ? expectBuf.surface(sox, soy) : expectSrc.surface(sox, soy);
            if (stretch) {
                refStretch(pair, eD, eS, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
                dImg->blendStretch(sImg, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
            } else {
                refBlit(pair, eD, eS, dx, dy, sx, sy, sw, sh, opacity, mode);
                dImg->blendBlit(sImg, dx, dy, sx, sy, sw, sh, opacity, mode);
            }
            // An empty string means the two results match byte for byte.
            const std::string diff = compareBuffers(dbuf, before, expectBuf.bytes(), dbuf.bytes());
            ASSERT_TRUE(diff.empty()) << "case " << n << ": " << (stretch ? "stretch " : "blit ") << pairName(pair)
                                      << " mode " << mode << " opacity " << opacity << (same ? " same image" : "")
                                      << " dst " << dx << "," << dy << " " << dw << "x" << dh << " origin " << dox << ","
                                      << doy << " clip " << dRef.clipX << "," << dRef.clipY << " " << dRef.clipW << "x"
                                      << dRef.clipH << " src " << sx << "," << sy << " " << sw << "x" << sh << ": "
                                      << diff;
            // The separate source buffer must be unchanged; in the same-image case it is never
            // drawn on.
            ASSERT_EQ(sbufOwn.bytes(), expectSrc.bytes()) << "source changed in case " << n;
        }
    });
}

TEST(BlendEntriesDifferential, ExtremeCoordinatesWriteNothingOutsideTheClip)
{
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(11);
        struct Case { int32_t dx, dw, dh, sx, sw, sh; };
        // Each case puts a position or size near the int32 limits or 2^24, where sums of position
        // and size could wrap.
        const Case cases[] = {
            {INT32_MAX - 5, 4, 4, 0, 3, 3},         {INT32_MAX - 5, 3, 3, 0, 3, 3},
            {INT32_MIN + 3, INT32_MAX, 2, 0, 3, 3}, {-2, INT32_MAX, INT32_MAX, 0, INT32_MAX - 1, 3},
            {0, 1 << 24, 1 << 24, 0, 3, 3},         {-(1 << 23), 1 << 24, 5, 0, 3, 3},
            {1, 3, 3, INT32_MAX - 2, 3, 3},         {1, 5, 5, INT32_MIN, INT32_MAX, INT32_MAX},
        };
        for (const Case& c : cases) {
            for (int mode : {1, 20}) {
                GuardedBuffer d = randomBuffer(rng, 9, 6, 4), s = randomBuffer(rng, 3, 3, 4);
                // The destination has origin (10, 0) and a clip of 6 by 4 at (1, 1).
                auto di = imageOver(d, 10, 0);
                auto si = imageOver(s);
                di->clipRect = nuvo::math::Rect(1, 1, 6, 4);
                RefSurface eD;
                GuardedBuffer expect = d;
                eD = expect.surface(10, 0);
                eD.clipX = 1, eD.clipY = 1, eD.clipW = 6, eD.clipH = 4;
                const std::vector<uint8_t> before = d.bytes();
                // Both entries draw on the same buffer; the blit takes dw and dh as its size.
                di->blendStretch(si.get(), c.dx, 0, c.dw, c.dh, c.sx, 0, c.sw, c.sh, 255, mode);
                di->blendBlit(si.get(), c.dx, 0, c.sx, 0, c.dw, c.dh, 255, mode);
                GuardedBuffer sCopy = s;
                // The stretch reference follows the entry's routing: equal sizes go through the
                // blit reference.
                if (!(c.dw == c.sw && c.dh == c.sh))
                    refStretch(Pair::ArgbFromArgb, eD, sCopy.surface(), c.dx, 0, c.dw, c.dh, c.sx, 0, c.sw, c.sh, 255, mode);
                else
                    refBlit(Pair::ArgbFromArgb, eD, sCopy.surface(), c.dx, 0, c.sx, 0, c.dw, c.dh, 255, mode);
                // Then the blit entry's own reference runs on the same expected buffer.
                refBlit(Pair::ArgbFromArgb, eD, sCopy.surface(), c.dx, 0, c.sx, 0, c.dw, c.dh, 255, mode);
                EXPECT_EQ(compareBuffers(d, before, expect.bytes(), d.bytes()), "") << c.dx << " " << c.dw;
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Colour fill.

TEST(BlendFillEntry, Routing)
{
    std::mt19937_64 rng(21);
    GuardedBuffer rgbBuf = randomBuffer(rng, 12, 4, 3), argbBuf = randomBuffer(rng, 12, 4, 4);
    RecordingRgb rgb(rgbBuf);
    RecordingArgb argb(argbBuf);
    const std::vector<uint8_t> rb = rgbBuf.bytes(), ab = argbBuf.bytes();
    // A colour with alpha 0 draws nothing in any mode, handled or not.
    for (int mode : {0, 1, 2, 12, 20, 13, 21, -1}) {
        rgb.blendFill(0, 0, 5, 5, 0x00FFFFFF, mode);
        argb.blendFill(0, 0, 5, 5, 0x00123456, mode);
    }
    // Unhandled modes draw nothing even with a non-zero alpha.
    for (int mode : {13, 21, -1, 19}) {
        rgb.blendFill(0, 0, 5, 5, 0xFF123456, mode);
        argb.blendFill(0, 0, 5, 5, 0x80123456, mode);
    }
    EXPECT_TRUE(rgb.calls.empty());
    EXPECT_TRUE(argb.calls.empty());
    EXPECT_EQ(rgbBuf.bytes(), rb);
    EXPECT_EQ(argbBuf.bytes(), ab);

    // The colour is split: its low 24 bits go on as the RGB value and its top byte as the opacity,
    // so 0x80FF4020 gives 0xFF4020 and 0x80.
    rgb.blendFill(1, 2, 3, 4, 0x80FF4020, 0);
    // Negative sizes reach fillRect unchanged; 0xFF000001 gives RGB 1 at opacity 255.
    argb.blendFill(-1, -2, -3, -4, 0xFF000001, 0);
    // Mode 20 on an RGB image goes to fillRectAddWithAlpha with the same split.
    rgb.blendFill(5, 6, 7, 8, 0x80FF4020, 20);
    ASSERT_EQ(rgb.calls.size(), 2u);
    EXPECT_EQ(rgb.calls[0], (Call{"fillRect", nullptr, {1, 2, 3, 4, 0xFF4020, 0x80}}));
    EXPECT_EQ(rgb.calls[1], (Call{"fillRectAddWithAlpha", nullptr, {5, 6, 7, 8, 0xFF4020, 0x80}}));
    ASSERT_EQ(argb.calls.size(), 1u);
    EXPECT_EQ(argb.calls[0], (Call{"fillRect", nullptr, {-1, -2, -3, -4, 1, 255}}));
    // AddScaled on an ARGB image goes through the dispatcher.
    argb.calls.clear();
    // On ARGB, mode 20 records nothing but still changes the bytes.
    argb.blendFill(0, 0, 2, 2, 0x80FF4020, 20);
    EXPECT_TRUE(argb.calls.empty());
    EXPECT_NE(argbBuf.bytes(), ab);
}

TEST(BlendFillEntry, NegativeWidthFillsLeftOfX)
{
    GuardedBuffer b(12, 1, 3, 0);
    for (int x = 0; x < 12; ++x)
        b.pixelAt(x, 0)[0] = b.pixelAt(x, 0)[1] = b.pixelAt(x, 0)[2] = 0;
    // x = 10 with width -3 covers columns 7..9; Add of 1 onto black leaves 1 there.
    imageOver(b)->blendFill(10, 0, -3, 1, 0xFF010101, 1);
    std::vector<int> want(12, 0);
    want[7] = want[8] = want[9] = 1;
    EXPECT_EQ(rowB(b), want);
}

TEST(BlendFillEntry, StatedPixelsThroughTheEntry)
{
    GuardedBuffer argb(2, 1, 4, 0);
    const uint8_t p0[] = {250, 10, 200, 128}, p1[] = {100, 200, 50, 7};
    std::copy(p0, p0 + 4, argb.pixelAt(0, 0));
    std::copy(p1, p1 + 4, argb.pixelAt(1, 0));
    auto img = imageOver(argb);
    // Mode 20 with alpha 0x80 is applied to pixel 0 and mode 2 with an opaque grey to pixel 1;
    // both pixels come out with alpha 255.
    img->blendFill(0, 0, 1, 1, 0x80FF4020, 20);
    img->blendFill(1, 0, 1, 1, 0xFF808080, 2);
    EXPECT_EQ(std::vector<uint8_t>(argb.pixelAt(0, 0), argb.pixelAt(0, 0) + 4),
              (std::vector<uint8_t>{141, 37, 228, 255}));
    EXPECT_EQ(std::vector<uint8_t>(argb.pixelAt(1, 0), argb.pixelAt(1, 0) + 4),
              (std::vector<uint8_t>{125, 127, 125, 255}));
}

TEST(BlendEntriesDifferential, FillEqualsTheReference)
{
    const uint64_t seed = testSeed("BlendEntriesDifferential.FillEqualsTheReference");
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(seed);
        for (int n = 0; n < 1500 * soakFactor(); ++n) {
            // Modes 1..12 and 20, with 20 swapped for 1 on RGB images.
            const int bpp = rng() % 2 ? 3 : 4;
            int mode = int(rng() % 13) + 1;
            if (mode == 13)
                mode = 20;
            if (bpp == 3 && mode == 20)
                mode = 1;
            static const uint32_t alphas[] = {255, 1, 128, 254, 0};
            // Two draws in three take alpha from the listed edge values, 0 included; the third
            // takes any byte.
            const uint32_t alpha = rng() % 3 ? alphas[rng() % 5] : uint32_t(rng() & 0xFF);
            const uint32_t colour = alpha << 24 | uint32_t(rng() & 0xFFFFFF);
            GuardedBuffer buf(int32_t(rng() % 40) + 1, int32_t(rng() % 12) + 1, bpp, int32_t(rng() % 14), rng() % 6 == 0);
            buf.fill(rng, ValueKind::Uniform, pickAlpha(rng));
            const int32_t ox = int32_t(rng() % 11) - 5, oy = int32_t(rng() % 11) - 5;
            auto img = imageOver(buf, ox, oy);
            RefSurface ref = buf.surface(ox, oy);
            narrowClip(rng, *img, ref);
            const int32_t x = int32_t(rng() % (buf.width() + 20)) - 10, y = int32_t(rng() % (buf.height() + 10)) - 5;
            // Width runs from -20 to 39 and height from -10 to 19, so negative and empty
            // rectangles are covered.
            const int32_t w = int32_t(rng() % 60) - 20, h = int32_t(rng() % 30) - 10;
            GuardedBuffer expect = buf;
            RefSurface e = expect.surface(ox, oy);
            e.clipX = ref.clipX, e.clipY = ref.clipY, e.clipW = ref.clipW, e.clipH = ref.clipH;
            const std::vector<uint8_t> before = buf.bytes();
            refFill(e, x, y, w, h, colour, mode);
            img->blendFill(x, y, w, h, colour, mode);
            const std::string diff = compareBuffers(buf, before, expect.bytes(), buf.bytes());
            ASSERT_TRUE(diff.empty()) << "case " << n << " bpp " << bpp << " mode " << mode << " colour " << std::hex
                                      << colour << std::dec << " rect " << x << "," << y << " " << w << "x" << h << ": "
                                      << diff;
        }
    });
}

TEST(BlendFillEntry, EqualsBlitFromSolidImage)
{
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(23);
        for (int bpp : {3, 4}) {
            for (int mode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
                if (bpp == 3 && mode == 20)
                    continue;
                for (uint32_t alpha : {255u, 1u, 100u, 254u}) {
                    const uint32_t colour = alpha << 24 | uint32_t(rng() & 0xFFFFFF);
                    GuardedBuffer a = randomBuffer(rng, 11, 4, bpp);
                    GuardedBuffer b = a;
                    // Fills 7 by 2 at (-1, 0) on an image with origin (2, 1).
                    imageOver(a, 2, 1)->blendFill(-1, 0, 7, 2, colour, mode);
                    // The solid source is RGB when the alpha is 255 and otherwise ARGB carrying
                    // that alpha, so a blit at opacity 255 must match the fill in each mode.
                    GuardedBuffer solid(7, 2, alpha == 255 ? 3 : 4, 0);
                    for (int y = 0; y < 2; ++y)
                        for (int x = 0; x < 7; ++x) {
                            uint8_t* p = solid.pixelAt(x, y);
                            p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16);
                            if (alpha != 255)
                                p[3] = uint8_t(alpha);
                        }
                    auto s = imageOver(solid);
                    imageOver(b, 2, 1)->blendBlit(s.get(), -1, 0, 0, 0, 7, 2, 255, mode);
                    ASSERT_EQ(a.bytes(), b.bytes()) << "bpp " << bpp << " mode " << mode << " alpha " << alpha;
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Noise fill.

TEST(BlendNoiseEntry, SelectorsThatDrawNothingAndTheOpaquePath)
{
    std::mt19937_64 rng(31);
    GuardedBuffer b = randomBuffer(rng, 8, 3, 3);
    auto img = imageOver(b);
    const std::vector<uint8_t> before = b.bytes();
    // Each of these calls must leave the pixels alone: alpha selector 32 with a blue byte of 0,
    // alpha selectors 33 and 96, and modes 13, 19, 21 and -1.
    img->blendNoise(0, 0, 8, 3, 0xFFFFFF00, 0, 8, 16, 32, 7, 0);  // blue byte 0
    img->blendNoise(0, 0, 8, 3, 0xFFFFFFFF, 0, 8, 16, 33, 7, 0);
    img->blendNoise(0, 0, 8, 3, 0xFFFFFFFF, 0, 8, 16, 96, 7, 0);
    for (int mode : {13, 19, 21, -1})
        img->blendNoise(0, 0, 8, 3, 0xFFFFFFFF, 0, 8, 16, 56, 7, mode);
    EXPECT_EQ(b.bytes(), before);

    // Selector 32 with blue 255: the opaque path even with colour alpha 0; a
    // channel with selector 56 then gets 255.
    img->blendNoise(0, 0, 8, 3, 0x001020FF, 56, 40, 32, 32, 7, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(std::vector<uint8_t>(b.pixelAt(x, y), b.pixelAt(x, y) + 3), (std::vector<uint8_t>{255, 0x20, 255}));
}

TEST(BlendNoiseEntry, ColourChannelsInNormal)
{
    std::mt19937_64 rng(32);
    GuardedBuffer rgb = randomBuffer(rng, 5, 3, 3), argb = randomBuffer(rng, 5, 3, 4);
    const uint32_t colour = 0xFF102030;
    // With selectors 48, 40 and 32 for the colour channels and 56 for alpha, mode 0 writes the
    // colour 0x102030 as bytes 48, 32, 16, plus alpha 255 on ARGB; the seeds differ, yet the bytes
    // match.
    imageOver(rgb)->blendNoise(0, 0, 5, 3, colour, 48, 40, 32, 56, 1234, 0);
    imageOver(argb)->blendNoise(0, 0, 5, 3, colour, 48, 40, 32, 56, 99, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(std::vector<uint8_t>(rgb.pixelAt(x, y), rgb.pixelAt(x, y) + 3), (std::vector<uint8_t>{48, 32, 16}));
            EXPECT_EQ(std::vector<uint8_t>(argb.pixelAt(x, y), argb.pixelAt(x, y) + 4),
                      (std::vector<uint8_t>{48, 32, 16, 255}));
        }
    GuardedBuffer fresh = randomBuffer(rng, 5, 3, 4), kept = fresh;
    // blendNoise2 writes the same colour bytes but keeps each destination alpha.
    imageOver(kept)->blendNoise2(0, 0, 5, 3, colour, 48, 40, 32, 56, 99, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(kept.pixelAt(x, y)[3], fresh.pixelAt(x, y)[3]);
            EXPECT_EQ(std::vector<uint8_t>(kept.pixelAt(x, y), kept.pixelAt(x, y) + 3), (std::vector<uint8_t>{48, 32, 16}));
        }
}

uint32_t pickSelector(std::mt19937_64& rng)
{
    // 56 and 32 appear twice, so they come up more often.
    static const uint32_t sels[] = {0, 8, 16, 24, 25, 27, 31, 32, 40, 48, 56, 33, 64, 96, 3, 56, 32};
    return sels[rng() % (sizeof sels / sizeof sels[0])];
}

TEST(BlendEntriesDifferential, NoiseEqualsTheClosedFormReference)
{
    const uint64_t seed = testSeed("BlendEntriesDifferential.NoiseEqualsTheClosedFormReference");
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(seed);
        static const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};
        for (int n = 0; n < 2000 * soakFactor(); ++n) {
            const int bpp = rng() % 2 ? 3 : 4;
            const bool noise2 = rng() % 2;
            // Modes cycle with the case number, so each of the 14 is drawn equally often.
            const int mode = modes[n % 14];
            static const uint32_t alphas[] = {255, 0, 128, 1, 254};
            // Colour alpha comes from the listed values or is random; in a quarter of cases the
            // low byte is forced to 0xFF, the blue value that takes the opaque path with selector
            // 32.
            const uint32_t colour = (rng() % 2 ? alphas[rng() % 5] : uint32_t(rng() & 0xFF)) << 24 |
                                    uint32_t(rng() & 0xFFFFFF) | (rng() % 4 == 0 ? 0xFFu : 0u);
            const uint32_t selR = pickSelector(rng), selG = pickSelector(rng), selB = pickSelector(rng);
            // A third of the alpha selectors are any value from 0 to 31.
            const uint32_t selA = rng() % 3 == 0 ? uint32_t(rng() % 32) : pickSelector(rng);
            const uint32_t seed = uint32_t(rng());
            GuardedBuffer buf(int32_t(rng() % 40) + 1, int32_t(rng() % 12) + 1, bpp, int32_t(rng() % 14), rng() % 6 == 0);
            buf.fill(rng, rng() % 3 == 0 ? ValueKind::Special : ValueKind::Uniform, pickAlpha(rng));
            const int32_t ox = int32_t(rng() % 11) - 5, oy = int32_t(rng() % 11) - 5;
            auto img = imageOver(buf, ox, oy);
            RefSurface ref = buf.surface(ox, oy);
            narrowClip(rng, *img, ref);
            const int32_t x = int32_t(rng() % (buf.width() + 20)) - 10, y = int32_t(rng() % (buf.height() + 10)) - 5;
            const int32_t w = int32_t(rng() % 60) - 20, h = int32_t(rng() % 30) - 10;
            GuardedBuffer expect = buf;
            RefSurface e = expect.surface(ox, oy);
            e.clipX = ref.clipX, e.clipY = ref.clipY, e.clipW = ref.clipW, e.clipH = ref.clipH;
            const std::vector<uint8_t> before = buf.bytes();
            refNoise(e, noise2, x, y, w, h, colour, selR, selG, selB, selA, seed, mode);
            if (noise2)
                img->blendNoise2(x, y, w, h, colour, selR, selG, selB, selA, seed, mode);
            else
                img->blendNoise(x, y, w, h, colour, selR, selG, selB, selA, seed, mode);
            const std::string diff = compareBuffers(buf, before, expect.bytes(), buf.bytes());
            ASSERT_TRUE(diff.empty()) << "case " << n << " bpp " << bpp << (noise2 ? " noise2" : " noise") << " mode "
                                      << mode << " colour " << std::hex << colour << std::dec << " sel " << selR << ","
                                      << selG << "," << selB << "," << selA << " rect " << x << "," << y << " " << w << "x"
                                      << h << ": " << diff;
        }
    });
}

TEST(BlendNoiseEntry, Noise2KeepsAlphaAndMatchesRgbArithmetic)
{
    std::mt19937_64 rng(33);
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
        for (uint32_t selA : {56u, 24u}) {
            GuardedBuffer argb = randomBuffer(rng, 9, 4, 4);
            // The RGB buffer copies the three colour bytes of each ARGB pixel.
            GuardedBuffer rgb(9, 4, 3, 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 9; ++x)
                    std::copy(argb.pixelAt(x, y), argb.pixelAt(x, y) + 3, rgb.pixelAt(x, y));
            GuardedBuffer rgb2 = rgb;
            const GuardedBuffer orig = argb;
            // blendNoise2 runs on ARGB, and both noise entries run on RGB, with the same
            // arguments; the two RGB results must agree, the ARGB colour bytes must equal them,
            // and the ARGB alpha must stay.
            imageOver(argb)->blendNoise2(1, 1, 7, 3, 0x80FFFFFF, 0, 8, 16, selA, 5, mode);
            imageOver(rgb)->blendNoise(1, 1, 7, 3, 0x80FFFFFF, 0, 8, 16, selA, 5, mode);
            imageOver(rgb2)->blendNoise2(1, 1, 7, 3, 0x80FFFFFF, 0, 8, 16, selA, 5, mode);
            EXPECT_EQ(rgb.bytes(), rgb2.bytes());
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 9; ++x) {
                    // indexOf gives the byte offset of pixel (x, y), so +3 reads its alpha.
                    EXPECT_EQ(argb.bytes()[argb.indexOf(x, y) + 3], orig.bytes()[orig.indexOf(x, y) + 3]);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(argb.pixelAt(x, y)[k], rgb.pixelAt(x, y)[k]) << "mode " << mode;
                }
        }
    }
}

TEST(BlendEntriesDifferential, ExtremeFillRectanglesStayInsideTheClip)
{
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(41);
        struct Case { int32_t x, w; };
        // Each w also serves as the height, pairing extreme positions with extreme or negative
        // sizes.
        const Case cases[] = {{INT32_MAX - 5, 4}, {INT32_MAX - 5, INT32_MIN}, {0, INT32_MIN}, {INT32_MIN, INT32_MAX},
                              {INT32_MIN + 1, -5}, {3, INT32_MAX}};
        for (const Case& c : cases) {
            for (int bpp : {3, 4}) {
                GuardedBuffer b = randomBuffer(rng, 9, 6, bpp);
                auto img = imageOver(b, 10, 0);
                img->clipRect = nuvo::math::Rect(1, 1, 6, 4);
                GuardedBuffer expect = b;
                RefSurface e = expect.surface(10, 0);
                e.clipX = 1, e.clipY = 1, e.clipW = 6, e.clipH = 4;
                const std::vector<uint8_t> before = b.bytes();
                // Each entry is followed by its reference on the expected buffer, so both sides
                // see the same sequence of three draws.
                img->blendFill(c.x, 0, c.w, c.w, 0x80FF00FF, 3);
                refFill(e, c.x, 0, c.w, c.w, 0x80FF00FF, 3);
                img->blendNoise(c.x, 0, c.w, c.w, 0xFF0000FF, 0, 8, 16, 24, 3, 1);
                refNoise(e, false, c.x, 0, c.w, c.w, 0xFF0000FF, 0, 8, 16, 24, 3, 1);
                img->blendNoise2(c.x, 0, c.w, c.w, 0xFF0000FF, 0, 8, 16, 56, 3, 2);
                refNoise(e, true, c.x, 0, c.w, c.w, 0xFF0000FF, 0, 8, 16, 56, 3, 2);
                EXPECT_EQ(compareBuffers(b, before, expect.bytes(), b.bytes()), "") << c.x << " " << c.w;
            }
        }
    });
}

}  // namespace
