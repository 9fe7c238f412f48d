// Our raster operations beside pixman's nearest equivalents, on the same
// pixels in the same run, at 256 x 256, 1280 x 720 and 4096 x 2160.
//
// Every iteration runs our operation, pixman's, a memcpy and a saturating
// byte add over the bytes our operation touches (the floors); the iteration
// time reported is ours, and the counters give:
//   ns_px      our nanoseconds per destination pixel
//   GBps       our bytes read and written per second
//   pix_ns_px  pixman's nanoseconds per pixel
//   vs_pixman  our time / pixman's (at most 1 means we are not slower)
//   vs_floor   our time / the read-modify-write floor
//   memcpy_ns_px, rmw_ns_px  the floors
// Reported as the median of 20 repetitions. Pixman's pixels are premultiplied
// and ours straight: the pairs compare cost, not results. The floors run over
// the destination's bytes. Run it a second time
// with PIXMAN_DISABLE="sse2 ssse3 avx2 mmx" (pixman reads it once per process)
// to see pixman's C paths; the label says which run this is.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageMemory.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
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

namespace {

using Clock = std::chrono::steady_clock;

enum class Alpha { Opaque, Transparent, Random, Sprite };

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

// One of our images with pixman views of the same bytes.
struct Surface {
    boost::shared_ptr<Image> image;
    pixman_image_t* view = nullptr;  // r8g8b8 or a8r8g8b8 over image's pixels
    int width = 0, height = 0;

    ~Surface()
    {
        if (view != nullptr)
            pixman_image_unref(view);
    }
};

// A separate 32-bit x8r8g8b8 buffer: pixman's strong case for our 24-bit paths.
struct XrgbSurface {
    std::vector<uint32_t> pixels;
    pixman_image_t* view = nullptr;
    ~XrgbSurface()
    {
        if (view != nullptr)
            pixman_image_unref(view);
    }
};

uint8_t alphaAt(Alpha kind, int x, int y, int w, int h, std::mt19937& rng)
{
    switch (kind) {
    case Alpha::Opaque: return 255;
    case Alpha::Transparent: return 0;
    case Alpha::Random: return static_cast<uint8_t>(rng());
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

// Random colours, the alpha set's alpha.
void fillPixels(Surface& surface, bool argb, Alpha alpha, uint32_t seed)
{
    Surface* s = &surface;
    const int w = s->width, h = s->height;
    std::mt19937 rng(seed);
    const int bpp = argb ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = s->image->getPixelAddress(0, y);
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 3; ++k)
                p[bpp * x + k] = static_cast<uint8_t>(rng());
            if (argb)
                p[4 * x + 3] = alphaAt(alpha, x, y, w, h, rng);
        }
    }
}

std::unique_ptr<Surface> makeSurface(bool argb, int w, int h, Alpha alpha, uint32_t seed)
{
    auto s = std::make_unique<Surface>();
    s->width = w;
    s->height = h;
    if (argb)
        s->image = createImageBARGB(w, h, false);
    else
        s->image = createImageBRGB(w, h);
    fillPixels(*s, argb, alpha, seed);
    s->view = pixman_image_create_bits(argb ? PIXMAN_a8r8g8b8 : PIXMAN_r8g8b8, w, h,
                                       reinterpret_cast<uint32_t*>(s->image->getPixelAddress(0, 0)),
                                       s->image->getPitch());
    return s;
}

std::unique_ptr<XrgbSurface> makeXrgb(int w, int h, uint32_t seed)
{
    auto s = std::make_unique<XrgbSurface>();
    s->pixels.resize(size_t(w) * h);
    std::mt19937 rng(seed);
    for (auto& p : s->pixels)
        p = rng() | 0xFF000000u;
    s->view = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, s->pixels.data(), w * 4);
    return s;
}

// Images are built on first use and kept: the big ones are large.
Surface& surface(bool argb, int w, int h, Alpha alpha, uint32_t seed)
{
    static std::map<std::tuple<bool, int, int, int, uint32_t>, std::unique_ptr<Surface>> cache;
    auto& slot = cache[{argb, w, h, int(alpha), seed}];
    if (!slot)
        slot = makeSurface(argb, w, h, alpha, seed);
    return *slot;
}

// A shared destination with its first pixels again: every scenario starts
// from the same destination, whatever the ones before it drew.
Surface& freshDestination(bool argb, int w, int h, uint32_t seed)
{
    Surface& s = surface(argb, w, h, Alpha::Opaque, seed);
    fillPixels(s, argb, Alpha::Opaque, seed);
    return s;
}

XrgbSurface& xrgb(int w, int h)
{
    static std::map<std::pair<int, int>, std::unique_ptr<XrgbSurface>> cache;
    auto& slot = cache[{w, h}];
    if (!slot)
        slot = makeXrgb(w, h, 99);
    return *slot;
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

struct Scenario {
    std::string name;
    int width, height;
    size_t bytes;                  // bytes our operation reads and writes
    size_t dstBytes;               // bytes of the destination rectangle (the floors' count)
    std::function<void()> setup;   // builds the images (untimed)
    std::function<void()> ours;
    std::function<void()> peer;    // pixman
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void runScenario(benchmark::State& state, const Scenario& sc)
{
    sc.setup();
    Floors& fl = floors();
    fl.ensure(sc.dstBytes);
    // Warm-up.
    sc.ours();
    sc.peer();
    double ours = 0, peer = 0, copy = 0, rmw = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sc.ours();
        const auto t1 = Clock::now();
        sc.peer();
        const auto t2 = Clock::now();
        std::memcpy(fl.a.data(), fl.b.data(), sc.dstBytes);
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        saturatingAdd(fl.a.data(), fl.b.data(), sc.dstBytes);
        benchmark::ClobberMemory();
        const auto t4 = Clock::now();
        ours += seconds(t1 - t0);
        peer += seconds(t2 - t1);
        copy += seconds(t3 - t2);
        rmw += seconds(t4 - t3);
        state.SetIterationTime(seconds(t1 - t0));
    }
    const double px = double(sc.width) * sc.height * double(state.iterations());
    state.counters["ns_px"] = 1e9 * ours / px;
    state.counters["GBps"] = double(sc.bytes) * double(state.iterations()) / ours / 1e9;
    state.counters["pix_ns_px"] = 1e9 * peer / px;
    state.counters["vs_pixman"] = ours / peer;
    state.counters["vs_floor"] = ours / rmw;
    state.counters["memcpy_ns_px"] = 1e9 * copy / px;
    state.counters["rmw_ns_px"] = 1e9 * rmw / px;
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

// Blits: destination format, source format, mode, opacity; the source alpha set.
void addBlit(int w, int h, bool dstArgb, bool srcArgb, int mode, int opacity, Alpha alpha, bool xrgbPeer)
{
    Scenario sc;
    sc.name = std::string("blit/mode") + std::to_string(mode) + "/" + (dstArgb ? "argb" : "rgb") + "<-" +
              (srcArgb ? "argb" : "rgb") + "/op" + std::to_string(opacity) + (srcArgb ? std::string("/") + alphaName(alpha) : "") +
              (xrgbPeer ? "/peer_x8r8g8b8" : "") + "/" + sizeName(w, h);
    sc.width = w;
    sc.height = h;
    const int db = dstArgb ? 4 : 3, sb = srcArgb ? 4 : 3;
    sc.bytes = size_t(w) * h * (2 * db + sb);
    sc.dstBytes = size_t(w) * h * db;
    auto state = std::make_shared<std::tuple<Surface*, Surface*>>(nullptr, nullptr);
    sc.setup = [=] {
        std::get<0>(*state) = &freshDestination(dstArgb, w, h, 1);
        std::get<1>(*state) = &surface(srcArgb, w, h, alpha, 2);
        if (xrgbPeer)
            xrgb(w, h);
    };
    sc.ours = [=] {
        Surface* d = std::get<0>(*state);
        d->image->blendBlit(std::get<1>(*state)->image.get(), 0, 0, 0, 0, w, h, opacity, mode);
    };
    sc.peer = [=] {
        pixman_image_t* dst = xrgbPeer ? xrgb(w, h).view : std::get<0>(*state)->view;
        pixman_image_composite32(blendOp(mode), std::get<1>(*state)->view, opacityMask(opacity), dst, 0, 0, 0, 0, 0,
                                 0, w, h);
    };
    scenarios().push_back(std::move(sc));
}

void addFill(int w, int h, bool argb, int mode, uint32_t alpha)
{
    Scenario sc;
    sc.name = std::string("fill/mode") + std::to_string(mode) + "/" + (argb ? "argb" : "rgb") + "/a" +
              std::to_string(alpha) + "/" + sizeName(w, h);
    sc.width = w;
    sc.height = h;
    const int db = argb ? 4 : 3;
    sc.bytes = size_t(w) * h * (mode == 0 && alpha == 255 ? db : 2 * db);
    sc.dstBytes = size_t(w) * h * db;
    const uint32_t colour = alpha << 24 | 0x3C7FA0u;
    auto dst = std::make_shared<Surface*>(nullptr);
    sc.setup = [=] {
        *dst = &freshDestination(argb, w, h, 3);
        if (!argb)
            xrgb(w, h);
    };
    sc.ours = [=] { (*dst)->image->blendFill(0, 0, w, h, colour, mode); };
    sc.peer = [=] {
        // pixman_fill has no 24-bit form: the RGB pairs use the x8r8g8b8 buffer.
        if (mode == 0 && alpha == 255) {
            if (argb)
                pixman_fill(reinterpret_cast<uint32_t*>((*dst)->image->getPixelAddress(0, 0)),
                            (*dst)->image->getPitch() / 4, 32, 0, 0, w, h, colour);
            else
                pixman_fill(xrgb(w, h).pixels.data(), w, 32, 0, 0, w, h, colour);
            return;
        }
        pixman_image_t* d = argb ? (*dst)->view : xrgb(w, h).view;
        pixman_image_composite32(blendOp(mode), solid(colour), nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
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

void addNoise(int w, int h, bool argb)
{
    Scenario sc;
    sc.name = std::string("noise2/") + (argb ? "argb" : "rgb") + "/" + sizeName(w, h);
    sc.width = w;
    sc.height = h;
    sc.bytes = size_t(w) * h * 2 * (argb ? 4 : 3);
    sc.dstBytes = size_t(w) * h * (argb ? 4 : 3);
    auto dst = std::make_shared<Surface*>(nullptr);
    sc.setup = [=] {
        *dst = &freshDestination(argb, w, h, 4);
        xrgb(w, h);
    };
    sc.ours = [=] { (*dst)->image->blendNoise2(0, 0, w, h, 0xFF808080u, 0, 8, 16, 56, 1234, 0); };
    // No peer draws noise: a fill of the area plus the hash alone.
    sc.peer = [=] {
        pixman_fill(xrgb(w, h).pixels.data(), w, 32, 0, 0, w, h, 0xFF808080u);
        uint32_t acc = 0;
        for (uint32_t i = 0; i < uint32_t(w) * uint32_t(h); ++i)
            acc += hashOnly(i);
        benchmark::DoNotOptimize(acc);
    };
    scenarios().push_back(std::move(sc));
}

void addStretch(int w, int h, bool dstArgb, bool srcArgb, int mode, double scale)
{
    // The destination is the whole image; the source is w / scale by h / scale.
    const int sw = std::max(1, int(std::lround(w / scale)));
    const int sh = std::max(1, int(std::lround(h / scale)));
    Scenario sc;
    char sbuf[16];
    std::snprintf(sbuf, sizeof sbuf, "x%.2g", scale);
    sc.name = std::string("stretch/") + sbuf + "/mode" + std::to_string(mode) + "/" + (dstArgb ? "argb" : "rgb") +
              "<-" + (srcArgb ? "argb" : "rgb") + "/" + sizeName(w, h);
    sc.width = w;
    sc.height = h;
    sc.bytes = size_t(w) * h * (2 * (dstArgb ? 4 : 3) + (srcArgb ? 4 : 3));
    sc.dstBytes = size_t(w) * h * (dstArgb ? 4 : 3);
    auto st = std::make_shared<std::tuple<Surface*, Surface*>>(nullptr, nullptr);
    sc.setup = [=] {
        std::get<0>(*st) = &freshDestination(dstArgb, w, h, 5);
        if (std::get<1>(*st) != nullptr)
            return;
        std::get<1>(*st) = &surface(srcArgb, sw, sh, Alpha::Sprite, 6);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / w), pixman_double_to_fixed(double(sh) / h));
        pixman_image_set_transform(std::get<1>(*st)->view, &t);
        pixman_image_set_filter(std::get<1>(*st)->view, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(std::get<1>(*st)->view, PIXMAN_REPEAT_PAD);
    };
    sc.ours = [=] {
        std::get<0>(*st)->image->blendStretch(std::get<1>(*st)->image.get(), 0, 0, w, h, 0, 0, sw, sh, 255, mode);
    };
    sc.peer = [=] {
        pixman_image_composite32(blendOp(mode), std::get<1>(*st)->view, nullptr, std::get<0>(*st)->view, 0, 0, 0, 0,
                                 0, 0, w, h);
    };
    scenarios().push_back(std::move(sc));
}

int registerAll()
{
    const std::pair<int, int> sizes[] = {{256, 256}, {1280, 720}, {4096, 2160}};
    for (const auto& [w, h] : sizes) {
        for (int op : {255, 128}) {
            for (Alpha a : {Alpha::Opaque, Alpha::Transparent, Alpha::Random, Alpha::Sprite}) {
                addBlit(w, h, true, true, 0, op, a, false);
                addBlit(w, h, false, true, 0, op, a, false);
            }
            addBlit(w, h, false, true, 0, op, Alpha::Sprite, true);
            addBlit(w, h, false, false, 1, op, Alpha::Opaque, false);
            addBlit(w, h, false, false, 1, op, Alpha::Opaque, true);
            addBlit(w, h, false, true, 20, op, Alpha::Sprite, false);
            addBlit(w, h, false, true, 20, op, Alpha::Sprite, true);
            for (int mode = 2; mode <= 12; ++mode) {
                addBlit(w, h, false, false, mode, op, Alpha::Opaque, false);
                addBlit(w, h, true, true, mode, op, Alpha::Sprite, false);
            }
        }
        for (int mode : {0, 1, 2, 20}) {
            for (uint32_t alpha : {255u, 128u}) {
                addFill(w, h, true, mode, alpha);
                if (mode != 20)
                    addFill(w, h, false, mode, alpha);
            }
        }
        addNoise(w, h, false);
        addNoise(w, h, true);
        for (double scale : {0.5, 0.75, 1.5, 2.0, 3.7}) {
            for (int mode : {0, 1, 2, 20}) {
                addStretch(w, h, true, true, mode, scale);
                addStretch(w, h, false, mode == 20 ? true : false, mode, scale);
            }
        }
    }
    for (const Scenario& sc : scenarios()) {
        benchmark::RegisterBenchmark(sc.name.c_str(), [&sc](benchmark::State& state) { runScenario(state, sc); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.02)
            ->Repetitions(20)
            ->ReportAggregatesOnly(true);
    }
    return 0;
}

[[maybe_unused]] const int registered = registerAll();

}  // namespace
