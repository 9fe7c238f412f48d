// Our raster operations beside pixman's nearest equivalents, on the same
// pixels in the same run, at 256 x 256, 1280 x 720 and 4096 x 2160.
//
// Each run times our operation, pixman's, a memcpy and a saturating byte add
// over the destination's bytes (the floors) in one loop. Every timed call
// starts from the destination's first pixels, put back untimed just before
// it, and ours and pixman's take turns going first. The iteration time
// reported is ours, and the counters give:
//   ns_px      our nanoseconds per destination pixel
//   GBps       our bytes read and written per second
//   pix_ns_px  pixman's nanoseconds per pixel
//   vs_pixman  our time / pixman's (at most 1 means we are not slower)
//   vs_floor   our time / the read-modify-write floor
//   vs_memcpy  our time / the memcpy floor
//   memcpy_ns_px, rmw_ns_px  the floors
// Pixman's pixels are premultiplied and ours straight: the pairs compare
// cost, not results. Our RGB images are wrapped as r8g8b8 (widths are
// multiples of 4 for pixman's pitch); the rows marked peer_x8r8g8b8 give
// pixman 32-bit x8r8g8b8 buffers instead, its strong case for our 24-bit
// paths. Transformed draws use covering transforms: our source rectangle
// maps over the whole destination, and pixman gets the inverse matrix in
// 16.16 with PIXMAN_REPEAT_PAD, so both write every destination pixel.
//
// bench/raster_vs_pixman.sh runs it with 20 repetitions (medians) and a
// second time with PIXMAN_DISABLE="sse2 ssse3 avx2 mmx" (pixman reads it once
// per process) for pixman's C paths, and prints one table. Without
// --benchmark_repetitions every scenario runs once. RVP_ROW_LEVEL=scalar,
// sse2, avx2 or avx512 caps our row level; RVP_BEYOND_CACHE_BYTES=N sets the
// destination size from which our rows work as beyond the caches
// (RowsBeyondCache: 0 all, a huge value none); RVP_CHECK_COVER=1 reports the destination
// pixels our transformed draws leave unwritten (none is the point).
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageMemory.h"
#include "image/raster/VectorRows.h"
#include "platform/math/Matrix3.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace nuvo::image;
using nuvo::math::vecmath::Matrix3;

namespace {

using Clock = std::chrono::steady_clock;

enum class Alpha { Opaque, Transparent, Random, Sprite };
enum class Fmt { Rgb, Argb, Xrgb };

const char* alphaName(Alpha a)
{
    switch (a) {
    case Alpha::Opaque: return "opaque";
    case Alpha::Transparent: return "transparent";
    case Alpha::Random: return "random";
    case Alpha::Sprite: return "sprite";
    }
    return "?";
}

const char* fmtName(Fmt f)
{
    return f == Fmt::Rgb ? "rgb" : f == Fmt::Argb ? "argb" : "xrgb";
}

int bytesPerPixel(Fmt f)
{
    return f == Fmt::Rgb ? 3 : 4;
}

// Pixels of one of our images, or a plain x8r8g8b8 buffer for pixman, with a
// pixman view of the same bytes. Destinations keep their first pixels to start
// every run from them.
struct Surface {
    Fmt fmt = Fmt::Rgb;
    int width = 0, height = 0;
    boost::shared_ptr<Image> image;  // null for Xrgb
    std::vector<uint8_t> storage;    // Xrgb pixels
    std::vector<uint8_t> pristine;   // a destination's first pixels
    uint8_t* bits = nullptr;
    int pitch = 0;
    pixman_image_t* view = nullptr;

    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface()
    {
        if (view != nullptr)
            pixman_image_unref(view);
    }
    size_t byteCount() const { return size_t(pitch) * height; }
    pixman_format_code_t pixmanFormat() const
    {
        return fmt == Fmt::Rgb ? PIXMAN_r8g8b8 : fmt == Fmt::Argb ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
    }
    // Another pixman image over the same bytes (for transforms and filters).
    pixman_image_t* newView() const
    {
        return pixman_image_create_bits(pixmanFormat(), width, height, reinterpret_cast<uint32_t*>(bits), pitch);
    }
};

uint8_t alphaAt(Alpha kind, int x, int y, int w, int h, uint8_t random)
{
    switch (kind) {
    case Alpha::Opaque: return 255;
    case Alpha::Transparent: return 0;
    case Alpha::Random: return random;
    case Alpha::Sprite: {
        // A disc: opaque inside, transparent outside, a 3-pixel soft edge.
        const double r = 0.45 * std::min(w, h);
        const double dist = std::hypot(x - w / 2.0, y - h / 2.0);
        const double v = std::clamp((r - dist) / 3.0, 0.0, 1.0);
        return static_cast<uint8_t>(std::lround(v * 255));
    }
    }
    return 255;
}

// Random colours; the alpha set's alpha (Xrgb: 255).
void fillPixels(Surface& s, Alpha alpha, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    const int bpp = bytesPerPixel(s.fmt);
    for (int y = 0; y < s.height; ++y) {
        uint8_t* p = s.bits + size_t(s.pitch) * y;
        const size_t n = size_t(s.width) * bpp;
        for (size_t i = 0; i < n; i += 8) {
            const uint64_t r = rng();
            std::memcpy(p + i, &r, std::min<size_t>(8, n - i));
        }
        if (s.fmt == Fmt::Rgb)
            continue;
        for (int x = 0; x < s.width; ++x)
            p[4 * x + 3] = s.fmt == Fmt::Xrgb ? 255 : alphaAt(alpha, x, y, s.width, s.height, p[4 * x]);
    }
}

std::unique_ptr<Surface> makeSurface(Fmt fmt, int w, int h, Alpha alpha, uint32_t seed)
{
    auto s = std::make_unique<Surface>();
    s->fmt = fmt;
    s->width = w;
    s->height = h;
    if (fmt == Fmt::Xrgb) {
        s->storage.resize(size_t(w) * h * 4);
        s->bits = s->storage.data();
        s->pitch = w * 4;
    } else {
        if (fmt == Fmt::Argb)
            s->image = createImageBARGB(w, h, false);
        else
            s->image = createImageBRGB(w, h);
        s->bits = s->image->getPixelAddress(0, 0);
        s->pitch = s->image->getPitch();
    }
    fillPixels(*s, alpha, seed);
    s->view = s->newView();
    return s;
}

// Images are built on first use and kept while the scenarios of one kind
// (blit, fill, ...) and destination size run: the big ones are large.
using SurfaceKey = std::tuple<int, int, int, int, uint32_t>;
std::map<SurfaceKey, std::unique_ptr<Surface>>& surfaceCache()
{
    static std::map<SurfaceKey, std::unique_ptr<Surface>> cache;
    return cache;
}

void beginGroup(const std::string& name, int w, int h)
{
    static std::tuple<std::string, int, int> current;
    const auto group = std::make_tuple(name.substr(0, name.find('/')), w, h);
    if (current != group) {
        surfaceCache().clear();
        current = group;
    }
}

Surface& source(Fmt fmt, int w, int h, Alpha alpha, uint32_t seed)
{
    auto& slot = surfaceCache()[{int(fmt), w, h, int(alpha), seed}];
    if (!slot)
        slot = makeSurface(fmt, w, h, alpha, seed);
    return *slot;
}

// A destination with its first pixels again: every run starts from the same
// destination, whatever the runs before it drew.
Surface& destination(Fmt fmt, int w, int h, uint32_t seed)
{
    Surface& s = source(fmt, w, h, Alpha::Opaque, seed | 0x80000000u);
    if (s.pristine.empty())
        s.pristine.assign(s.bits, s.bits + s.byteCount());
    else
        std::memcpy(s.bits, s.pristine.data(), s.byteCount());
    return s;
}

// The floors: memcpy and a saturating byte add over n bytes.
struct Floors {
    std::vector<uint8_t> a, b;
    void ensure(size_t n)
    {
        if (a.size() < n) {
            a.assign(n, 0x35);
            b.assign(n, 0x47);
        }
    }
};

Floors& floors()
{
    static Floors f;
    return f;
}

// The read-modify-write floor: 16 bytes at a time where SSE2 exists (the
// compiler does not vectorize the plain loop at -O2).
void saturatingAdd(uint8_t* d, const uint8_t* s, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, b));
    }
#endif
    for (; i < n; ++i) {
        const int v = d[i] + s[i];
        d[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

// The images of one run of a scenario.
struct Run {
    Surface* dst = nullptr;
    Surface* src = nullptr;
    Surface* peerDst = nullptr;       // pixman's destination (dst, or an x8r8g8b8 buffer)
    pixman_image_t* peerSrc = nullptr;
    std::vector<pixman_image_t*> owned;  // views made for this run

    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run()
    {
        for (pixman_image_t* p : owned)
            pixman_image_unref(p);
    }
    pixman_image_t* own(pixman_image_t* p)
    {
        owned.push_back(p);
        return p;
    }
};

struct Scenario {
    std::string name;
    int width, height;
    size_t bytes;     // bytes our operation reads and writes
    size_t dstBytes;  // bytes of the destination rectangle (the floors' count)
    std::function<void(Run&)> setup;  // builds the images (untimed)
    std::function<void(Run&)> ours;
    std::function<void(Run&)> peer;  // pixman
    mutable bool warm = false;       // warmed up (once, before the first run)
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Puts a destination's first pixels back (untimed) and times op on them:
// every timed call starts from the same pixels, just written, so repeated
// calls neither saturate the destination nor find it colder than the others.
template <class Op>
double timedOnFreshPixels(Surface* dst, Op&& op)
{
    if (dst != nullptr && !dst->pristine.empty())
        std::memcpy(dst->bits, dst->pristine.data(), dst->byteCount());
    benchmark::ClobberMemory();
    const auto t0 = Clock::now();
    op();
    benchmark::ClobberMemory();
    return seconds(Clock::now() - t0);
}

// Our operation runs every iteration (its time is the iteration's); pixman's
// and the floors run in the same loop while their total time is below ours,
// at least once, so that a slow peer does not stretch the run.
void runScenario(benchmark::State& state, const Scenario& sc)
{
    beginGroup(sc.name, sc.width, sc.height);
    Run run;
    sc.setup(run);
    Floors& fl = floors();
    fl.ensure(sc.dstBytes);
    if (!sc.warm) {
        sc.ours(run);
        sc.peer(run);
        sc.warm = true;
    }
    double ours = 0, peer = 0, copy = 0, rmw = 0;
    int64_t peerRuns = 0, copyRuns = 0, rmwRuns = 0;
    bool peerFirst = false;
    for (auto _ : state) {
        // Ours and pixman's take turns going first, so neither always meets
        // the other's dirty cache lines.
        const bool runPeer = peerRuns == 0 || peer < ours;
        if (runPeer && peerFirst) {
            peer += timedOnFreshPixels(run.peerDst, [&] { sc.peer(run); });
            ++peerRuns;
        }
        const double t = timedOnFreshPixels(run.dst, [&] { sc.ours(run); });
        ours += t;
        state.SetIterationTime(t);
        if (runPeer && !peerFirst) {
            peer += timedOnFreshPixels(run.peerDst, [&] { sc.peer(run); });
            ++peerRuns;
        }
        if (runPeer)
            peerFirst = !peerFirst;
        if (copyRuns == 0 || copy < ours) {
            std::memset(fl.a.data(), 0x35, sc.dstBytes);
            const auto t2 = Clock::now();
            std::memcpy(fl.a.data(), fl.b.data(), sc.dstBytes);
            benchmark::ClobberMemory();
            copy += seconds(Clock::now() - t2);
            ++copyRuns;
        }
        if (rmwRuns == 0 || rmw < ours) {
            std::memset(fl.a.data(), 0x35, sc.dstBytes);
            const auto t3 = Clock::now();
            saturatingAdd(fl.a.data(), fl.b.data(), sc.dstBytes);
            benchmark::ClobberMemory();
            rmw += seconds(Clock::now() - t3);
            ++rmwRuns;
        }
    }
    // Seconds per call.
    const double px = double(sc.width) * sc.height;
    const double oursEach = ours / double(state.iterations());
    const double peerEach = peer / double(peerRuns);
    const double copyEach = copy / double(copyRuns);
    const double rmwEach = rmw / double(rmwRuns);
    state.counters["ns_px"] = 1e9 * oursEach / px;
    state.counters["GBps"] = double(sc.bytes) / oursEach / 1e9;
    state.counters["pix_ns_px"] = 1e9 * peerEach / px;
    state.counters["vs_pixman"] = oursEach / peerEach;
    state.counters["vs_floor"] = oursEach / rmwEach;
    state.counters["vs_memcpy"] = oursEach / copyEach;
    state.counters["memcpy_ns_px"] = 1e9 * copyEach / px;
    state.counters["rmw_ns_px"] = 1e9 * rmwEach / px;
    state.SetLabel(std::getenv("PIXMAN_DISABLE") != nullptr ? "pixman C paths" : "pixman SIMD");
}

pixman_op_t blendOp(int mode)
{
    switch (mode) {
    case 0: return PIXMAN_OP_OVER;
    case 1: return PIXMAN_OP_ADD;
    case 2: return PIXMAN_OP_MULTIPLY;
    case 3: return PIXMAN_OP_SCREEN;
    case 4: return PIXMAN_OP_OVERLAY;
    case 5: return PIXMAN_OP_SOFT_LIGHT;
    case 6: return PIXMAN_OP_HARD_LIGHT;
    case 7: return PIXMAN_OP_COLOR_DODGE;
    case 8: return PIXMAN_OP_COLOR_BURN;
    case 9: return PIXMAN_OP_DARKEN;
    case 10: return PIXMAN_OP_LIGHTEN;
    case 11: return PIXMAN_OP_DIFFERENCE;
    case 12: return PIXMAN_OP_EXCLUSION;
    default: return PIXMAN_OP_ADD;
    }
}

// A solid mask of the opacity, or none at 255.
pixman_image_t* opacityMask(int opacity)
{
    static std::map<int, pixman_image_t*> masks;
    if (opacity >= 255)
        return nullptr;
    auto& m = masks[opacity];
    if (m == nullptr) {
        const uint16_t a = static_cast<uint16_t>(opacity * 257);
        const pixman_color_t c = {a, a, a, a};
        m = pixman_image_create_solid_fill(&c);
    }
    return m;
}

pixman_image_t* solid(uint32_t argb)
{
    static std::map<uint32_t, pixman_image_t*> fills;
    auto& f = fills[argb];
    if (f == nullptr) {
        const uint32_t a = argb >> 24;
        auto ch = [&](int shift) { return static_cast<uint16_t>(((argb >> shift) & 0xFF) * a / 255 * 257); };
        const pixman_color_t c = {ch(16), ch(8), ch(0), static_cast<uint16_t>(a * 257)};
        f = pixman_image_create_solid_fill(&c);
    }
    return f;
}

std::vector<Scenario>& scenarios()
{
    static std::vector<Scenario> list;
    return list;
}

std::string sizeName(int w, int h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string pairName(Fmt dst, Fmt src)
{
    return std::string(fmtName(dst)) + "<-" + fmtName(src);
}

const char* peerSuffix(bool xrgbPeer)
{
    return xrgbPeer ? "/peer_x8r8g8b8" : "";
}

// pixman's images for a peer on x8r8g8b8 buffers: the destination always, the
// source where ours is RGB.
void xrgbPeerImages(Run& run, int dw, int dh, Fmt srcFmt, int sw, int sh, uint32_t seed)
{
    run.peerDst = &destination(Fmt::Xrgb, dw, dh, 99);
    if (srcFmt == Fmt::Rgb)
        run.peerSrc = run.own(source(Fmt::Xrgb, sw, sh, Alpha::Opaque, seed).newView());
    else
        run.peerSrc = run.own(run.src->newView());
}

// Blits: destination format, source format, mode, opacity; the source alpha set.
void addBlit(int w, int h, Fmt dstFmt, Fmt srcFmt, int mode, int opacity, Alpha alpha, bool xrgbPeer)
{
    Scenario sc;
    sc.name = "blit/mode" + std::to_string(mode) + "/" + pairName(dstFmt, srcFmt) + "/op" + std::to_string(opacity) +
              (srcFmt == Fmt::Argb ? std::string("/") + alphaName(alpha) : "") + peerSuffix(xrgbPeer) + "/" +
              sizeName(w, h);
    sc.width = w;
    sc.height = h;
    const int db = bytesPerPixel(dstFmt), sb = bytesPerPixel(srcFmt);
    sc.bytes = size_t(w) * h * (2 * db + sb);
    sc.dstBytes = size_t(w) * h * db;
    sc.setup = [=](Run& run) {
        run.dst = &destination(dstFmt, w, h, 1);
        run.src = &source(srcFmt, w, h, alpha, 2);
        if (xrgbPeer) {
            xrgbPeerImages(run, w, h, srcFmt, w, h, 2);
        } else {
            run.peerDst = run.dst;
            run.peerSrc = run.src->view;
        }
    };
    sc.ours = [=](Run& run) { run.dst->image->blendBlit(run.src->image.get(), 0, 0, 0, 0, w, h, opacity, mode); };
    sc.peer = [=](Run& run) {
        pixman_image_composite32(blendOp(mode), run.peerSrc, opacityMask(opacity), run.peerDst->view, 0, 0, 0, 0, 0,
                                 0, w, h);
    };
    scenarios().push_back(std::move(sc));
}

void addFill(int w, int h, Fmt fmt, int mode, uint32_t alpha)
{
    Scenario sc;
    sc.name = "fill/mode" + std::to_string(mode) + "/" + fmtName(fmt) + "/a" + std::to_string(alpha) + "/" +
              sizeName(w, h);
    sc.width = w;
    sc.height = h;
    const int db = bytesPerPixel(fmt);
    sc.bytes = size_t(w) * h * (mode == 0 && alpha == 255 ? db : 2 * db);
    sc.dstBytes = size_t(w) * h * db;
    const uint32_t colour = alpha << 24 | 0x3C7FA0u;
    sc.setup = [=](Run& run) {
        run.dst = &destination(fmt, w, h, 3);
        // pixman_fill has no 24-bit form: the RGB pairs use an x8r8g8b8 buffer.
        run.peerDst = fmt == Fmt::Argb ? run.dst : &destination(Fmt::Xrgb, w, h, 99);
    };
    sc.ours = [=](Run& run) { run.dst->image->blendFill(0, 0, w, h, colour, mode); };
    sc.peer = [=](Run& run) {
        Surface* d = run.peerDst;
        if (mode == 0 && alpha == 255)
            pixman_fill(reinterpret_cast<uint32_t*>(d->bits), d->pitch / 4, 32, 0, 0, w, h, colour);
        else
            pixman_image_composite32(blendOp(mode), solid(colour), nullptr, d->view, 0, 0, 0, 0, 0, 0, w, h);
    };
    scenarios().push_back(std::move(sc));
}

uint32_t hashOnly(uint32_t v)
{
    v = v ^ 61u ^ (v >> 16);
    v = v * 9u;
    v = v ^ (v >> 4);
    v = v * 0x27D4EB2Du;
    return v ^ (v >> 15);
}

void addNoise(int w, int h, Fmt fmt)
{
    Scenario sc;
    sc.name = std::string("noise2/") + fmtName(fmt) + "/" + sizeName(w, h);
    sc.width = w;
    sc.height = h;
    sc.bytes = size_t(w) * h * 2 * bytesPerPixel(fmt);
    sc.dstBytes = size_t(w) * h * bytesPerPixel(fmt);
    sc.setup = [=](Run& run) {
        run.dst = &destination(fmt, w, h, 4);
        run.peerDst = &destination(Fmt::Xrgb, w, h, 99);
    };
    sc.ours = [=](Run& run) { run.dst->image->blendNoise2(0, 0, w, h, 0xFF808080u, 0, 8, 16, 56, 1234, 0); };
    // No peer draws noise: a fill of the area plus the hash alone.
    sc.peer = [=](Run& run) {
        pixman_fill(reinterpret_cast<uint32_t*>(run.peerDst->bits), w, 32, 0, 0, w, h, 0xFF808080u);
        uint32_t acc = 0;
        for (uint32_t i = 0; i < uint32_t(w) * uint32_t(h); ++i)
            acc += hashOnly(i);
        benchmark::DoNotOptimize(acc);
    };
    scenarios().push_back(std::move(sc));
}

// ---------------------------------------------------------------------------
// Transforms.

// 3x3 in double, column vectors: p' = M p.
struct Mat {
    std::array<std::array<double, 3>, 3> m{};
};

Mat matrix(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    Mat r;
    r.m = {{{a, b, c}, {d, e, f}, {g, h, i}}};
    return r;
}

Mat operator*(const Mat& a, const Mat& b)
{
    Mat r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Mat inverse(const Mat& a)
{
    const auto& m = a.m;
    Mat c;
    c.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    c.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    c.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    c.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    c.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    c.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    c.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    c.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    c.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double det = m[0][0] * c.m[0][0] + m[0][1] * c.m[1][0] + m[0][2] * c.m[2][0];
    for (auto& row : c.m)
        for (double& v : row)
            v /= det;
    return c;
}

std::array<double, 3> apply(const Mat& a, double x, double y)
{
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[i] = a.m[i][0] * x + a.m[i][1] * y + a.m[i][2];
    return r;
}

// A transform whose source rectangle (0, 0, sw, sh) covers a w x h destination.
struct Cover {
    int sw = 0, sh = 0;
    Matrix3 forward;               // ours: source to destination, row vectors
    pixman_transform_t inverse{};  // pixman's: destination to source, 16.16
};

// From a destination-to-source map: the source is the bounding box of the
// destination's image plus 2 pixels each side (width a multiple of 4).
Cover covering(const Mat& destToSource, int w, int h)
{
    const bool projective = destToSource.m[2][0] != 0 || destToSource.m[2][1] != 0;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& [x, y] : {std::pair<double, double>{0, 0}, {double(w), 0}, {0, double(h)}, {double(w), double(h)}}) {
        const auto p = apply(destToSource, x, y);
        x0 = std::min(x0, p[0] / p[2]);
        x1 = std::max(x1, p[0] / p[2]);
        y0 = std::min(y0, p[1] / p[2]);
        y1 = std::max(y1, p[1] / p[2]);
    }
    Cover c;
    c.sw = (int(std::ceil(x1 - x0)) + 4 + 3) & ~3;
    c.sh = int(std::ceil(y1 - y0)) + 4;
    const Mat g = matrix(1, 0, 2 - x0, 0, 1, 2 - y0, 0, 0, 1) * destToSource;
    Mat f = inverse(g);
    for (auto& row : f.m)
        for (double& v : row)
            v /= f.m[2][2];
    if (!projective)
        f.m[2] = {0, 0, 1};
    // The whole source rectangle stays in front (w > 0), so its image is a
    // convex quad around the destination.
    for (const auto& [x, y] : {std::pair<double, double>{0, 0}, {double(c.sw), 0}, {0, double(c.sh)},
                                {double(c.sw), double(c.sh)}}) {
        if (apply(f, x, y)[2] <= 0) {
            std::fprintf(stderr, "raster_vs_pixman: a covering transform reaches behind the eye\n");
            std::abort();
        }
    }
    auto clean = [](double v) { return std::fabs(v) < 1e-12 ? 0.0f : static_cast<float>(v); };
    c.forward = Matrix3(clean(f.m[0][0]), clean(f.m[1][0]), clean(f.m[2][0]), clean(f.m[0][1]), clean(f.m[1][1]),
                        clean(f.m[2][1]), clean(f.m[0][2]), clean(f.m[1][2]), clean(f.m[2][2]));
    // A projective matrix is scaled to use 16.16's range, which its third row
    // needs; pixman drops the draw when a homogeneous coordinate leaves it.
    double scale = 1;
    if (projective) {
        double largest = 0;
        for (const auto& [x, y] : {std::pair<double, double>{0, 0}, {double(w), 0}, {0, double(h)},
                                    {double(w), double(h)}})
            for (double v : apply(g, x, y))
                largest = std::max(largest, std::fabs(v));
        scale = 16000 / largest;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c.inverse.matrix[i][j] = pixman_double_to_fixed(g.m[i][j] * scale);
    if (!projective) {
        c.inverse.matrix[2][0] = c.inverse.matrix[2][1] = 0;
        c.inverse.matrix[2][2] = pixman_fixed_1;
    }
    return c;
}

enum class Shape { Scale, Rotate30, Shear, Tilt };

const char* shapeName(Shape s)
{
    switch (s) {
    case Shape::Scale: return "scale1.5";
    case Shape::Rotate30: return "rot30";
    case Shape::Shear: return "shear0.5";
    case Shape::Tilt: return "tilt";
    }
    return "?";
}

// Destination to source, before the covering box moves it.
Mat shapeMatrix(Shape s, int w, int h)
{
    switch (s) {
    case Shape::Scale: return matrix(1 / 1.5, 0, 0, 0, 1 / 1.5, 0, 0, 0, 1);
    case Shape::Rotate30: {
        const double a = -std::acos(-1.0) / 6, c = std::cos(a), si = std::sin(a);
        return matrix(c, -si, 0, si, c, 0, 0, 0, 1);
    }
    case Shape::Shear: return matrix(1, -0.5, 0, 0, 1, 0, 0, 0, 1);
    case Shape::Tilt:
        // A camera looking down at a floor: the top row sees the farthest and
        // widest strip (5/3 of the width), the bottom row the nearest.
        return matrix(1, 0.2 * w / h, -0.2 * w, 0, 1, 0, 0, 0.4 / h, 0.6);
    }
    return matrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

// Covering transforms are the same for every run of a size: built once.
const Cover& cover(Shape s, int w, int h)
{
    static std::map<std::tuple<int, int, int>, Cover> covers;
    auto it = covers.find({int(s), w, h});
    if (it == covers.end())
        it = covers.emplace(std::make_tuple(int(s), w, h), covering(shapeMatrix(s, w, h), w, h)).first;
    return it->second;
}

// With RVP_CHECK_COVER set: the pixels a covering transform leaves unwritten
// by our draw and by pixman's (an opaque source onto a clear ARGB image), to
// stderr.
void checkCover(Shape shape, bool smooth, int w, int h)
{
    if (std::getenv("RVP_CHECK_COVER") == nullptr)
        return;
    const Cover& c = cover(shape, w, h);
    auto dst = createImageBARGB(w, h, true);
    Surface& src = source(Fmt::Argb, c.sw, c.sh, Alpha::Opaque, 12345);
    dst->blendProjective(src.image.get(), c.forward, 0, 0, c.sw, c.sh, 255, 0, smooth);
    long missed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            missed += dst->getPixelAddress(x, y)[3] != 255;
    auto peerDst = createImageBARGB(w, h, true);
    pixman_image_t* peerSrc = src.newView();
    pixman_image_t* peerView = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h,
                                                        reinterpret_cast<uint32_t*>(peerDst->getPixelAddress(0, 0)),
                                                        peerDst->getPitch());
    pixman_image_set_transform(peerSrc, &c.inverse);
    pixman_image_set_filter(peerSrc, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(peerSrc, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_OVER, peerSrc, nullptr, peerView, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(peerSrc);
    pixman_image_unref(peerView);
    long peerMissed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            peerMissed += peerDst->getPixelAddress(x, y)[3] != 255;
    std::fprintf(stderr, "cover %s %s %dx%d: %ld pixels unwritten by ours, %ld by pixman\n", shapeName(shape),
                 smooth ? "bilinear" : "nearest", w, h, missed, peerMissed);
}

// Nearest and bilinear transformed draws (affine and projective): ours through
// blendProjective (which takes the affine paths for affine matrices), pixman's
// with the inverse, PAD and the filter.
void addTransform(int w, int h, Shape shape, bool smooth, Fmt dstFmt, Fmt srcFmt, int mode, bool xrgbPeer)
{
    Scenario sc;
    const char* group = shape == Shape::Tilt ? "projective" : "affine";
    sc.name = std::string(group) + "/" + (smooth ? "bilinear" : "nearest") + "/" + shapeName(shape) + "/mode" +
              std::to_string(mode) + "/" + pairName(dstFmt, srcFmt) + peerSuffix(xrgbPeer) + "/" + sizeName(w, h);
    sc.width = w;
    sc.height = h;
    const int db = bytesPerPixel(dstFmt), sb = bytesPerPixel(srcFmt);
    sc.bytes = size_t(w) * h * (2 * db + sb);
    sc.dstBytes = size_t(w) * h * db;
    sc.setup = [=](Run& run) {
        const Cover& c = cover(shape, w, h);
        checkCover(shape, smooth, w, h);
        run.dst = &destination(dstFmt, w, h, 7);
        run.src = &source(srcFmt, c.sw, c.sh, Alpha::Sprite, 8);
        if (xrgbPeer) {
            xrgbPeerImages(run, w, h, srcFmt, c.sw, c.sh, 8);
        } else {
            run.peerDst = run.dst;
            run.peerSrc = run.own(run.src->newView());
        }
        pixman_image_set_transform(run.peerSrc, &c.inverse);
        pixman_image_set_filter(run.peerSrc, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(run.peerSrc, PIXMAN_REPEAT_PAD);
    };
    sc.ours = [=](Run& run) {
        const Cover& c = cover(shape, w, h);
        run.dst->image->blendProjective(run.src->image.get(), c.forward, 0, 0, c.sw, c.sh, 255, mode, smooth);
    };
    sc.peer = [=](Run& run) {
        pixman_image_composite32(blendOp(mode), run.peerSrc, nullptr, run.peerDst->view, 0, 0, 0, 0, 0, 0, w, h);
    };
    scenarios().push_back(std::move(sc));
}

void addStretch(int w, int h, Fmt dstFmt, Fmt srcFmt, int mode, double scale, bool xrgbPeer)
{
    // The destination is the whole image; the source is w / scale by h / scale.
    const int sw = std::max(4, int(std::lround(w / scale / 4)) * 4);
    const int sh = std::max(1, int(std::lround(h / scale)));
    Scenario sc;
    char sbuf[16];
    std::snprintf(sbuf, sizeof sbuf, "x%.2g", scale);
    sc.name = std::string("stretch/") + sbuf + "/mode" + std::to_string(mode) + "/" + pairName(dstFmt, srcFmt) +
              peerSuffix(xrgbPeer) + "/" + sizeName(w, h);
    sc.width = w;
    sc.height = h;
    const int db = bytesPerPixel(dstFmt), sb = bytesPerPixel(srcFmt);
    sc.bytes = size_t(w) * h * (2 * db + sb);
    sc.dstBytes = size_t(w) * h * db;
    sc.setup = [=](Run& run) {
        run.dst = &destination(dstFmt, w, h, 5);
        run.src = &source(srcFmt, sw, sh, Alpha::Sprite, 6);
        if (xrgbPeer) {
            xrgbPeerImages(run, w, h, srcFmt, sw, sh, 6);
        } else {
            run.peerDst = run.dst;
            run.peerSrc = run.own(run.src->newView());
        }
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / w), pixman_double_to_fixed(double(sh) / h));
        pixman_image_set_transform(run.peerSrc, &t);
        pixman_image_set_filter(run.peerSrc, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(run.peerSrc, PIXMAN_REPEAT_PAD);
    };
    sc.ours = [=](Run& run) {
        run.dst->image->blendStretch(run.src->image.get(), 0, 0, w, h, 0, 0, sw, sh, 255, mode);
    };
    sc.peer = [=](Run& run) {
        pixman_image_composite32(blendOp(mode), run.peerSrc, nullptr, run.peerDst->view, 0, 0, 0, 0, 0, 0, w, h);
    };
    scenarios().push_back(std::move(sc));
}

void capRowLevel()
{
    const char* level = std::getenv("RVP_ROW_LEVEL");
    if (level == nullptr)
        return;
    if (std::strcmp(level, "scalar") == 0)
        setRowLevelCap(RowLevel::Scalar);
    else if (std::strcmp(level, "sse2") == 0)
        setRowLevelCap(RowLevel::Sse2);
    else if (std::strcmp(level, "avx2") == 0)
        setRowLevelCap(RowLevel::Avx2);
    else if (std::strcmp(level, "avx512") == 0)
        setRowLevelCap(RowLevel::Avx512);
    if (const char* bytes = std::getenv("RVP_BEYOND_CACHE_BYTES"))
        setRowsBeyondCacheBytes(static_cast<size_t>(std::strtoull(bytes, nullptr, 10)));
}

const char* levelName(RowLevel l)
{
    return l == RowLevel::Avx512 ? "avx512" : l == RowLevel::Avx2 ? "avx2" : l == RowLevel::Sse2 ? "sse2" : "scalar";
}

int registerAll()
{
    capRowLevel();
    benchmark::AddCustomContext("row_level", levelName(rowLevel()));
    benchmark::AddCustomContext("beyond_cache_bytes", std::to_string(rowsBeyondCacheBytes()));
#if defined(__clang__)
    benchmark::AddCustomContext("compiler", std::string("clang ") + __clang_version__);
#elif defined(__GNUC__)
    benchmark::AddCustomContext("compiler", std::string("gcc ") + __VERSION__);
#endif
    benchmark::AddCustomContext("pixman", pixman_version_string());
    benchmark::AddCustomContext("pixman_disable",
                                std::getenv("PIXMAN_DISABLE") != nullptr ? std::getenv("PIXMAN_DISABLE") : "");

    const Fmt rgb = Fmt::Rgb, argb = Fmt::Argb;
    const std::pair<int, int> sizes[] = {{256, 256}, {1280, 720}, {4096, 2160}};
    for (const auto& [w, h] : sizes) {
        for (int op : {255, 128}) {
            for (Alpha a : {Alpha::Opaque, Alpha::Transparent, Alpha::Random, Alpha::Sprite}) {
                addBlit(w, h, argb, argb, 0, op, a, false);
                addBlit(w, h, rgb, argb, 0, op, a, false);
            }
            addBlit(w, h, rgb, argb, 0, op, Alpha::Sprite, true);
            addBlit(w, h, rgb, rgb, 1, op, Alpha::Opaque, false);
            addBlit(w, h, rgb, rgb, 1, op, Alpha::Opaque, true);
            addBlit(w, h, rgb, argb, 20, op, Alpha::Sprite, false);
            addBlit(w, h, rgb, argb, 20, op, Alpha::Sprite, true);
            for (int mode = 2; mode <= 12; ++mode) {
                addBlit(w, h, rgb, rgb, mode, op, Alpha::Opaque, false);
                addBlit(w, h, rgb, argb, mode, op, Alpha::Sprite, false);
                addBlit(w, h, argb, argb, mode, op, Alpha::Sprite, false);
            }
        }
        for (int mode : {0, 1, 2, 20}) {
            for (uint32_t alpha : {255u, 128u}) {
                addFill(w, h, argb, mode, alpha);
                if (mode != 20)  // AddScaled fills ARGB images only
                    addFill(w, h, rgb, mode, alpha);
            }
        }
        addNoise(w, h, rgb);
        addNoise(w, h, argb);
        for (double scale : {0.5, 0.75, 1.5, 2.0, 3.7}) {
            for (int mode : {0, 1, 2, 20}) {
                addStretch(w, h, argb, argb, mode, scale, false);
                addStretch(w, h, rgb, mode == 20 ? argb : rgb, mode, scale, false);
            }
            addStretch(w, h, rgb, rgb, 0, scale, true);
        }
        for (Shape shape : {Shape::Rotate30, Shape::Shear}) {
            for (int mode : {0, 1, 2}) {
                addTransform(w, h, shape, false, rgb, rgb, mode, false);
                addTransform(w, h, shape, false, argb, argb, mode, false);
            }
            addTransform(w, h, shape, false, rgb, rgb, 0, true);
        }
        for (Shape shape : {Shape::Scale, Shape::Rotate30}) {
            addTransform(w, h, shape, true, rgb, rgb, 0, false);
            addTransform(w, h, shape, true, rgb, rgb, 0, true);
            addTransform(w, h, shape, true, argb, argb, 0, false);
            addTransform(w, h, shape, true, argb, argb, 2, false);
        }
        for (bool smooth : {true, false}) {
            addTransform(w, h, Shape::Tilt, smooth, rgb, rgb, 0, false);
            addTransform(w, h, Shape::Tilt, smooth, rgb, rgb, 0, true);
            addTransform(w, h, Shape::Tilt, smooth, argb, argb, 0, false);
        }
    }
    for (const Scenario& sc : scenarios()) {
        // Repetitions come from --benchmark_repetitions (the script asks 20).
        benchmark::RegisterBenchmark(sc.name.c_str(), [&sc](benchmark::State& state) { runScenario(state, sc); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.005);
    }
    return 0;
}

[[maybe_unused]] const int registered = registerAll();

}  // namespace
