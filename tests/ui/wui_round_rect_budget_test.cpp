// Round rectangles of any size and radius painted into small targets: the
// sheets the fuzzer found (a negative border width once grew the shape until
// its corner table asked for gigabytes) and huge rectangles and radii. The
// work is bounded by the memory each paint may allocate, counted by this
// executable's operator new.
#include "image/ImageMemory.h"
#include "image/RoundRect.h"
#include "ui/wui/Shape.h"
#include "ui/wui/StyleSheetObjectFactory.h"
#include "wui_test_kit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// While armed on a thread, allocations there add up their sizes, and one that
// takes the sum past the limit throws std::bad_alloc instead of allocating.
thread_local bool tArmed = false;
thread_local size_t tSpent = 0;
thread_local size_t tLimit = 0;

void* allocate(size_t n)
{
    if (tArmed) {
        tSpent += n;
        if (tSpent > tLimit)
            throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

class AllocationBudget {
public:
    explicit AllocationBudget(size_t limit)
    {
        tSpent = 0;
        tLimit = limit;
        tArmed = true;
    }
    ~AllocationBudget() { tArmed = false; }
    AllocationBudget(const AllocationBudget&) = delete;
    AllocationBudget& operator=(const AllocationBudget&) = delete;
    size_t spent() const { return tSpent; }
};

constexpr size_t kBudget = 1 << 20;

} // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace wuitest;
using nuvo::image::ImagePtr;
using nuvo::wui::RoundRectShape;
using nuvo::wui::Shape;

namespace {

// The fuzzer's three findings, byte for byte (also in fuzz/corpus/wssl_parser).
const char* const kFindings[] = {
    // wssl_parser-oom-be23f046-original.wssl
    "W {\n"
    "  arrow: TriangleInFilledRectShape { triYnble-height: 2000000000; triangle-: 2000000000; border-whdth: "
    "2000000000; };\n"
    "  up: TriangleInFilledRectShape { triangle-heiglt: 2147483647; triangle-width: 1; triangle-dir: 3; };\n"
    "  cund: RoundRectShape { border-width:-2147483647; border-radius: -5; };\n"
    "}\n",
    // wssl_parser-oom-min.wssl
    "W {\n"
    "  s: RoundRectShape { border-width: -2147483647; border-radius: -5; };\n"
    "}\n",
    // wssl_parser-slow-min.wssl
    ("W{ow: RoundRectShape { border-width:-21474836;};\n"
     "}\n"),
};

} // namespace

TEST(RoundRectBudget, FuzzFindingsPaintIntoASmallTarget)
{
    for (const char* text : kFindings) {
        nuvo::wui::StyleSheet sheet;
        nuvo::wui::StyleSheetObjectFactory factory;
        const ParseOutcome out = parseInto(sheet, text, factory);
        ASSERT_TRUE(out.ok) << out.error.message;
        int painted = 0;
        for (const auto& rule : sheet.getRules()) {
            for (const auto& [name, value] : rule.properties) {
                auto shape = styleValueOr<boost::shared_ptr<Shape>>(value, {});
                if (!shape)
                    continue;
                ImagePtr target = nuvo::image::createImageBARGB(32, 32, true);
                AllocationBudget budget(kBudget);
                // As the fuzz target paints: a rectangle a little larger than the target.
                EXPECT_NO_THROW(shape->paint(*target, Rect(-3, -3, 40, 30), 200)) << name << " of\n" << text;
                EXPECT_NO_THROW(shape->paint(*target, Rect(5, 5, 20, 20), 255)) << name << " of\n" << text;
                ++painted;
            }
        }
        EXPECT_GT(painted, 0) << text;
    }
}

// Rectangles and radii up to the int range, whatever part of them the
// target shows: each paint allocates next to nothing.
TEST(RoundRectBudget, HugeRectanglesAndRadiiPaintIntoASmallTarget)
{
    const Rect rects[] = {
        Rect(-1000000000, -1000000000, 2000000000, 2000000000),
        Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
        Rect(0, 0, INT_MAX, INT_MAX),
        Rect(-5, -5, INT_MAX, INT_MAX),
        Rect(INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX),
        Rect(-2000000000 + 16, 0, 2000000000, 2000000000),
        Rect(10, -1000000000, 12, 2000000000),
    };
    const int32_t radii[] = {INT_MAX, 1000000000, 65536, 3};
    const int32_t borders[] = {0, 1, 7, 1000000, INT_MAX};
    const uint32_t colours[8] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
    for (const Rect& r : rects) {
        for (int32_t radius : radii) {
            for (int32_t border : borders) {
                RoundRectShape s;
                s.bodyColor = nuvo::image::Color(0xFF336699);
                s.leftColor = s.topColor = s.rightColor = s.bottomColor = nuvo::image::Color(0xFFCC0000);
                s.radius = radius;
                s.borderWidth = border;
                ImagePtr target = nuvo::image::createImageBARGB(32, 32, true);
                target->originX = 3; // coordinates -3 .. 28 are the pixels
                AllocationBudget budget(kBudget);
                EXPECT_NO_THROW(s.paint(*target, r, 255))
                    << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ", radius " << radius
                    << ", border " << border;
                EXPECT_NO_THROW(nuvo::image::fillRoundRect(*target, r.x, r.y, r.width, r.height, radius, 0x80FFFFFF));
                EXPECT_NO_THROW(nuvo::image::drawRoundRectFrame(*target, r.x, r.y, r.width, r.height, radius, border,
                                                                colours));
            }
        }
    }
    // A tall rounded body whose middle band covers the target paints it whole.
    RoundRectShape tall;
    tall.bodyColor = nuvo::image::Color(0xFF336699);
    tall.borderWidth = 0;
    tall.radius = INT_MAX;
    ImagePtr target = nuvo::image::createImageBARGB(8, 8, true);
    {
        AllocationBudget budget(kBudget);
        tall.paint(*target, Rect(-20, -1000000000, 48, 2000000000), 255);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(static_cast<uint32_t>(target->getAlpha(x, y)) << 24 | target->getPixel(x, y), 0xFF336699u)
                << x << ", " << y;
}
