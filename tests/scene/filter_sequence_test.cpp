// Filter sequences: ordering, channels, the lazy output and its computed
// areas, and the record.
#include "scene/FilterSequence.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/filter_fixture.h"

#include <gtest/gtest.h>

#include <climits>

using namespace qel::imagefilter;
using namespace scenetest;
using nuvo::image::Image;
using nuvo::image::ImagePtr;

namespace {

// Copies its source and records every area it was asked to draw (the target's
// clip, image coordinates); it can grow the extent and can refuse to draw.
class RecordingFilter : public Filter {
public:
    // Two number parameters. grow widens the output by that much on every side, and draws = false
    // makes applyPart refuse to draw.
    explicit RecordingFilter(int grow = 0, bool draws = true)
        : Filter({{0, &qel::kChannelInfoNumber}, {0, &qel::kChannelInfoNumber}}), grow_(grow), draws_(draws)
    {
    }
    const char* getTypeName() const override { return "RECORDING"; }
    Extent getOutputRect(const Extent& e) const override
    {
        // An empty extent stays empty; otherwise it grows by grow_ on each side, so grow 1 on
        // (0,0,100,50) gives (1,1,102,52).
        return e.empty() ? Extent {} : Extent {e.x + grow_, e.y + grow_, e.w + 2 * grow_, e.h + 2 * grow_};
    }
    // Input and output grow alike, so each area a stage must draw needs a source grown by grow_
    // around it.
    Extent getInputRect(const Extent& e) const override { return getOutputRect(e); }
    bool isNoOp() const override { return false; }
    // Records the target's clip, moved into image coordinates by subtracting the origin, along
    // with the source pointer, before deciding anything. It returns false when refusing or when
    // the source is not drawable; otherwise it clears the whole output extent to 0 and copies the
    // source at its own place with full alpha.
    bool applyPart(Image& dst, const Image* src, const Extent& whole) override
    {
        areas.push_back({dst.clipRect.x - dst.originX, dst.clipRect.y - dst.originY, dst.clipRect.width,
                         dst.clipRect.height});
        sources.push_back(src);
        if (!draws_ || !isDrawableSource(src))
            return false;
        const Extent out = getOutputRect(whole);
        dst.fillRectReplace(int(out.left()), int(out.top()), int(out.w), int(out.h), 0);
        dst.copyWithAlpha(src, -src->originX, -src->originY, -src->originX, -src->originY, src->width, src->height,
                          255);
        return true;
    }

    std::vector<nuvo::math::Rect> areas;
    std::vector<const Image*> sources;

private:
    int grow_;
    bool draws_;
};

FilterPtr blur(int rx, int ry, int strength = 100)
{
    FilterPtr f = createFilter("BOX_BLUR_FILTER", nullptr);
    f->setParam(0, rx);
    f->setParam(1, ry);
    f->setParam(2, strength);
    return f;
}

// The entry ids in the order the sequence keeps them.
std::vector<int32_t> ids(const FilterSequence& s)
{
    std::vector<int32_t> out;
    for (const auto& e : s.getEntries())
        out.push_back(e.id);
    return out;
}

TEST(FilterSequenceTest, OrderKeysAndIds)
{
    FilterSequence s;
    // An empty sequence's next id is 0.
    EXPECT_EQ(s.nextId(), 0);
    s.add(blur(1, 1), 3, 5, 100);
    s.add(blur(2, 2), 7, 5, 103);
    s.add(FilterPtr(), 9, 0, 0); // ignored
    EXPECT_EQ(ids(s), (std::vector<int32_t> {3, 7}));
    EXPECT_TRUE(s.isChanged());
    s.setChanged(false);
    // Re-adding id 7 with order 0 moves it first and replaces its filter.
    FilterPtr replacement = blur(4, 4);
    s.add(replacement, 7, 0, 110);
    EXPECT_EQ(ids(s), (std::vector<int32_t> {7, 3}));
    EXPECT_EQ(s.getEntries()[0].filter, replacement);
    EXPECT_TRUE(s.isChanged());
    s.add(blur(1, 0), 1, 5, 120);
    s.add(blur(1, 0), 2, 4, 130);
    // Orders 0, 4, 5 and 5 give 7, 2, 3, 1; 3 comes before 1 because equal orders keep the order
    // in which they were added.
    EXPECT_EQ(ids(s), (std::vector<int32_t> {7, 2, 3, 1}));
    // The highest id is 7, so the next id is 8.
    EXPECT_EQ(s.nextId(), 8);
    EXPECT_TRUE(s.hasFilter(2));
    s.setChanged(false);
    // Removing an id that is not there leaves the changed flag false.
    s.remove(42);
    EXPECT_FALSE(s.isChanged());
    s.remove(2);
    EXPECT_TRUE(s.isChanged());
    EXPECT_FALSE(s.hasFilter(2));
    s.add(blur(1, 1), INT_MAX, 0, 0);
    EXPECT_EQ(s.nextId(), INT_MIN); // wraps, never overflows
    s.clear();
    EXPECT_TRUE(s.getEntries().empty());
    EXPECT_EQ(s.nextId(), 0);
}

TEST(FilterSequenceTest, ChannelsMapOntoParameters)
{
    FilterSequence s;
    // With no filters, the first free channel is 100.
    EXPECT_EQ(s.nextFreeChannel(), 100);
    s.add(blur(0, 0), 0, 0, 100);
    // The blur at 100 uses three parameters, so channels 100..102 are taken and the next free one
    // is 103.
    EXPECT_EQ(s.nextFreeChannel(), 103);
    s.add(createFilter("MASK_FILTER", nullptr), 1, 1, 90); // 90..95
    // The mask's channels sit below the blur's, so the next free channel stays 103.
    EXPECT_EQ(s.nextFreeChannel(), 103);
    s.add(createFilter("NOISE_OVERLAY_FILTER", nullptr), 2, 2, 200);
    // The noise filter at 200 takes ten channels, so the next free one is 210.
    EXPECT_EQ(s.nextFreeChannel(), 210);
    s.add(blur(0, 0), 3, 3, INT_MAX);
    // The next free channel stays at INT_MAX rather than running past it; the entry is removed
    // again straight after.
    EXPECT_EQ(s.nextFreeChannel(), INT_MAX);
    s.remove(3);

    s.setChanged(false);
    EXPECT_TRUE(s.setParamByChannel(101, 7));
    EXPECT_TRUE(s.isChanged());
    EXPECT_EQ(s.getEntries()[0].filter->getParam(1), 7);
    EXPECT_EQ(s.getParamByChannel(101), std::make_pair(7, true));
    // Channel 94 is the mask's parameter 4, which still holds its default of 128.
    EXPECT_EQ(s.getParamByChannel(94), std::make_pair(128, true));
    EXPECT_EQ(s.getParamInfoByChannel(90), &qel::kChannelInfoImage);
    EXPECT_EQ(s.getParamInfoByChannel(201), &qel::kChannelInfoDiscrete);
    // 96 is past the mask's last channel and below the blur's first, so it is not found.
    EXPECT_EQ(s.getParamByChannel(96), std::make_pair(0, false));
    EXPECT_EQ(s.getParamInfoByChannel(99), nullptr);
    EXPECT_FALSE(s.setParamByChannel(150, 1));
    s.setChanged(false);
    EXPECT_TRUE(s.setParamByChannel(101, 7)); // same value: found, not changed
    EXPECT_FALSE(s.isChanged());
    // Parameter 4 of filter id 2, the noise filter at 200, is the one read back through channel
    // 204.
    EXPECT_TRUE(s.setParamById(2, 4, 3));
    EXPECT_TRUE(s.isChanged());
    EXPECT_EQ(s.getParamByChannel(204).first, 3);
    // No filter has id 5.
    EXPECT_FALSE(s.setParamById(5, 0, 1));
}

TEST(FilterSequenceTest, NoWorkOutputsTheSourceItself)
{
    auto src = randomArgb(10, 10);
    FilterSequence s;
    // The empty sequence returns the source pointer itself, and so does one made only of a
    // zero-radius blur and a colour overlay at its defaults.
    EXPECT_EQ(s.apply(src), src);
    s.add(blur(0, 0), 0, 0, 100);
    s.add(createFilter("COLOR_OVERLAY_FILTER", nullptr), 1, 0, 103);
    EXPECT_EQ(s.apply(src), src);
    EXPECT_EQ(s.getOutput(), src);
}

TEST(FilterSequenceTest, BlurOutputExtentAndPixels)
{
    auto src = randomArgb(100, 50);
    FilterSequence s;
    s.add(blur(4, 4), 0, 0, 100);
    ImagePtr out = s.apply(src);
    ASSERT_TRUE(out);
    EXPECT_NE(out, src);
    // A radius of 4 on each side gives 100 + 8 = 108 by 50 + 8 = 58, with the origin moved to 4.
    EXPECT_EQ(out->width, 108);
    EXPECT_EQ(out->height, 58);
    EXPECT_EQ(out->originX, 4);
    EXPECT_EQ(out->originY, 4);
    // Output is computed lazily, so the whole of it is rendered before the pixels are compared.
    s.renderArea(-100, -100, 400, 400);
    auto want = marked(108, 58, 4, 4);
    want->drawBoxBlur(src.get(), -4, -4, 108, 58, 0, 0, 100, 50, -4, -4, 4, 4, 81);
    EXPECT_TRUE(samePixels(*out, *want));
}

TEST(FilterSequenceTest, ChainMatchesTheOperationsRunOneAfterAnother)
{
    ImageScenario scenario;
    // The source has origin (5,-3).
    auto src = randomArgb(60, 40, 5, -3);
    FilterSequence s;
    s.add(blur(2, 1), 0, 0, 100);
    FilterPtr wave = createFilter("HOR_WAVE_FILTER", nullptr);
    wave->setParam(0, 6);
    wave->setParam(1, 13);
    s.add(wave, 1, 1, 103);
    FilterPtr tint = createFilter("COLOR_OVERLAY_FILTER", nullptr);
    tint->setParam(2, 255);
    tint->setParam(3, 60);
    s.add(tint, 2, 2, 106);
    ImagePtr out = s.apply(src);
    ASSERT_TRUE(out);
    // Drawn in pieces: a band of rows in the middle first (the wave's rows
    // keep their place in the whole image), then a column, then the rest.
    s.renderArea(-100, 10, 400, 10);
    s.renderArea(-20, -20, 30, 100);
    s.renderArea(-100, -100, 400, 400);

    // The blur with radii 2 and 1 turns 60 x 40 at origin (5,-3) into 64 x 42 at origin (7,-2).
    auto stage1 = marked(64, 42, 7, -2);
    stage1->drawBoxBlur(src.get(), -7, 2, 64, 42, -5, 3, 60, 40, -7, 2, 2, 1, 15);
    // The wave stage is 12 wider with its origin 6 further, going from 64 at 7 to 76 at 13.
    auto stage2 = marked(76, 42, 13, -2);
    stage2->drawWaveHorizontal(stage1.get(), -7, 2, -7, 2, 64, 42, 6, 13, 0, -13, 76);
    auto want = marked(76, 42, 13, -2);
    want->copyWithAlpha(stage2.get(), -13, 2, -13, 2, 76, 42, 255);
    want->tintRect(-13, 2, 76, 42, 0x3C0000FF);
    EXPECT_TRUE(samePixels(*out, *want));
}

TEST(FilterSequenceTest, OnlyTheDrawnAreaIsComputedOnce)
{
    auto src = randomArgb(100, 50);
    FilterSequence s;
    // The FilterSequence owns the filter once it is added; rec is only used while s is alive.
    auto* rec = new RecordingFilter();
    s.add(FilterPtr(rec), 0, 0, 100);
    s.apply(src);
    // apply only sets up the output; nothing is drawn until an area is asked for.
    EXPECT_TRUE(rec->areas.empty());
    s.renderArea(0, 0, 50, 50);
    ASSERT_EQ(rec->areas.size(), 1u);
    EXPECT_EQ(rec->areas[0], (nuvo::math::Rect {0, 0, 50, 50}));
    s.renderArea(10, 10, 20, 20); // already valid
    EXPECT_EQ(rec->areas.size(), 1u);
    s.renderArea(50, 0, 50, 50);
    ASSERT_EQ(rec->areas.size(), 2u);
    EXPECT_EQ(rec->areas[1], (nuvo::math::Rect {50, 0, 50, 50}));
    s.renderArea(0, 0, 100, 50);
    EXPECT_EQ(rec->areas.size(), 2u);
    // The valid extent is the union of the two halves drawn so far.
    EXPECT_EQ(s.getValidExtent(), (Extent {0, 0, 100, 50}));
    EXPECT_TRUE(samePixels(*s.getOutput(), *src));
    // Outside the output: nothing.
    s.apply(src);
    s.renderArea(200, 0, 10, 10);
    EXPECT_EQ(rec->areas.size(), 2u);
    // An L-shaped growth computes the two missing bands only.
    s.renderArea(0, 0, 10, 10);
    s.renderArea(5, 5, 10, 10);
    ASSERT_EQ(rec->areas.size(), 5u);
    // With (0,0,10,10) valid, asking for (5,5,10,10) extends the valid area to (0,0,15,15): first
    // the band of rows 10..14 across x 0..14, then the column x 10..14 over rows 0..9. The corner
    // (0..4, 10..14), which was not asked for, is drawn as part of the first band.
    EXPECT_EQ(rec->areas[3], (nuvo::math::Rect {0, 10, 15, 5}));
    EXPECT_EQ(rec->areas[4], (nuvo::math::Rect {10, 0, 5, 10}));
}

TEST(FilterSequenceTest, EarlierStagesComputeOnlyWhatLaterStagesNeed)
{
    auto src = randomArgb(100, 50);
    FilterSequence s;
    auto* first = new RecordingFilter(1);
    auto* second = new RecordingFilter(2);
    s.add(FilterPtr(first), 0, 0, 100);
    s.add(FilterPtr(second), 1, 1, 102);
    ImagePtr out = s.apply(src);
    // Growths of 1 and then 2 total 3 on each side: 106 x 56 with origin 3.
    EXPECT_EQ(extentOf(out.get()), (Extent {3, 3, 106, 56}));
    s.renderArea(0, 0, 10, 10);
    ASSERT_EQ(first->areas.size(), 1u);
    ASSERT_EQ(second->areas.size(), 1u);
    EXPECT_EQ(second->areas[0], (nuvo::math::Rect {0, 0, 10, 10}));
    // The first stage's output needed: grown by the second's 2 and cut to its output (-1 .. 101).
    EXPECT_EQ(first->areas[0], (nuvo::math::Rect {-1, -1, 13, 13}));
    // The first stage reads the caller's source image directly.
    EXPECT_EQ(first->sources[0], src.get());
}

TEST(FilterSequenceTest, OrdersEqualRunAsAdded)
{
    auto src = randomArgb(4, 4);
    FilterSequence s;
    std::vector<int> runs;
    struct Tagged : RecordingFilter {
        // Writes its tag to the shared log before drawing as RecordingFilter does.
        Tagged(std::vector<int>& log, int tag) : log_(log), tag_(tag) {}
        bool applyPart(Image& d, const Image* src, const Extent& whole) override
        {
            log_.push_back(tag_);
            return RecordingFilter::applyPart(d, src, whole);
        }
        std::vector<int>& log_;
        int tag_;
    };
    s.add(FilterPtr(new Tagged(runs, 1)), 1, 5, 100);
    s.add(FilterPtr(new Tagged(runs, 2)), 2, 5, 102);
    s.apply(src);
    s.renderArea(0, 0, 4, 4);
    EXPECT_EQ(runs, (std::vector<int> {1, 2}));
    runs.clear();
    // Re-adding id 2 with order 0 replaces its filter and moves it ahead of id 1.
    s.add(FilterPtr(new Tagged(runs, 3)), 2, 0, 102);
    s.apply(src);
    s.renderArea(0, 0, 4, 4);
    EXPECT_EQ(runs, (std::vector<int> {3, 1}));
}

TEST(FilterSequenceTest, FullCoverReplacesEverythingBefore)
{
    ImageScenario scenario;
    auto src = randomArgb(20, 20);
    FilterSequence s;
    // This filter grows by 3, but the full-cover blend after it makes its output irrelevant.
    auto* before = new RecordingFilter(3);
    s.add(FilterPtr(before), 0, 0, 100);
    FilterPtr blend = createFilter("IMAGE_BLEND_FILTER", &scenario.rig.zet);
    blend->setParam(0, 1);
    // Parameter 0 = 1 picks the "blend" resource, a 40 x 30 image at origin (-10,5); parameter 1 =
    // 255.
    blend->setParam(1, 255);
    s.add(blend, 1, 1, 102);
    // Followed by nothing: the blend image itself.
    EXPECT_EQ(s.apply(src), blend->getImage());
    // Followed by a blur: the blur runs over the blend image.
    s.add(blur(1, 1), 2, 2, 104);
    ImagePtr out = s.apply(src);
    ASSERT_TRUE(out);
    const Image* b = blend->getImage().get();
    // A blur of 1 on the 40 x 30 blend image at (-10,5) gives 42 x 32 at (-9,6); the source's own
    // extent plays no part.
    EXPECT_EQ(extentOf(out.get()), (Extent {-9, 6, 42, 32}));
    s.renderArea(-100, -100, 400, 400);
    auto want = marked(42, 32, -9, 6);
    want->drawBoxBlur(b, 9, -6, 42, 32, 10, -5, 40, 30, 9, -6, 1, 1, 9);
    EXPECT_TRUE(samePixels(*out, *want));
    // Because the blend covers everything, the stage before it is never asked to draw.
    EXPECT_TRUE(before->areas.empty());
    // A covering filter without an image: empty output.
    blend->setParam(0, -1);
    s.remove(2);
    EXPECT_FALSE(s.apply(src));
}

TEST(FilterSequenceTest, TrailingNoOpsCostNothing)
{
    auto src = randomArgb(8, 8);
    FilterSequence s;
    auto* rec = new RecordingFilter(1);
    s.add(FilterPtr(rec), 0, 0, 100);
    s.add(blur(0, 0), 1, 1, 102);
    ImagePtr out = s.apply(src);
    // 8 + 2 from the grow of 1; the zero-radius blur after it adds nothing.
    EXPECT_EQ(out->width, 10);
    s.renderArea(-1, -1, 10, 10);
    ASSERT_EQ(rec->areas.size(), 1u);
    // The area goes straight to the recording stage, with no copy made for the trailing no-op.
    EXPECT_EQ(rec->areas[0], (nuvo::math::Rect {-1, -1, 10, 10}));
}

// Work images are not cleared when made; whatever a stage does not draw must
// come out transparent.
TEST(FilterSequenceTest, StagesThatDrawNothingLeaveTransparentPixels)
{
    struct Case {
        const char* label;
        std::function<void(FilterSequence&)> build;
        ImagePtr input;
    };
    auto gray = nuvo::image::createImageBS(6, 6);
    // The three cases: a last stage that refuses to draw, a refusing stage feeding one that draws,
    // and an 8-bit gray source that the blur cannot read.
    const Case cases[] = {
        {"refusing last stage", [](FilterSequence& s) { s.add(FilterPtr(new RecordingFilter(2, false)), 0, 0, 100); },
         randomArgb(6, 6)},
        {"refusing first stage",
         [](FilterSequence& s) {
             s.add(FilterPtr(new RecordingFilter(2, false)), 0, 0, 100);
             s.add(FilterPtr(new RecordingFilter(1)), 1, 1, 102);
         },
         randomArgb(6, 6)},
        {"unreadable source", [](FilterSequence& s) { s.add(blur(1, 1), 0, 0, 100); }, gray},
    };
    for (const Case& c : cases) {
        FilterSequence s;
        c.build(s);
        ImagePtr out = s.apply(c.input);
        ASSERT_TRUE(out) << c.label;
        // The output is pre-filled with an opaque marker, so any pixel the sequence leaves
        // unwritten would show non-zero alpha.
        out->fillRectReplace(-out->originX, -out->originY, out->width, out->height, 0xDEADBEEF);
        s.renderArea(-50, -50, 100, 100);
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x)
                ASSERT_EQ(out->getAlpha(x - out->originX, y - out->originY), 0) << c.label << " " << x << "," << y;
    }
}

TEST(FilterSequenceTest, HugeRadiiAndMissingSourcesMakeNoLargeImage)
{
    auto src = randomArgb(100, 50);
    FilterSequence s;
    s.add(blur(1000000000, 1000000000), 0, 0, 100);
    EXPECT_FALSE(s.apply(src)); // 8292 x 8242 is over the limit
    s.renderArea(0, 0, 10, 10);
    // Within the limit, the radius counts as 4096.
    FilterSequence t;
    t.add(blur(1000000000, 0), 0, 0, 100);
    ImagePtr out = t.apply(randomArgb(10, 1));
    ASSERT_TRUE(out);
    // 10 + 2 * 4096 = 8202.
    EXPECT_EQ(out->width, 8202);
    // A blur without a source has nothing to draw.
    EXPECT_FALSE(s.apply(ImagePtr()));
    EXPECT_FALSE(t.apply(ImagePtr()));
    t.renderArea(0, 0, 10, 10);
}

// --- Record ------------------------------------------------------------------

std::string save(const FilterSequence& s, const qel::ZetReader* zet)
{
    nuvo::io::ByteArrayOutputStream out;
    saveFilterSequence(out, s, zet);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

FilterSequencePtr load(const std::string& bytes, qel::ZetReader* zet)
{
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return loadFilterSequence(zet, in);
}

// u32 writes a value as four little-endian bytes, and str writes a u32 length followed by the
// characters.
std::string u32(uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string str(const std::string& s) { return u32(uint32_t(s.size())) + s; }
const std::string nul(1, '\0');

TEST(FilterSequenceRecordTest, LayoutOfAMaskWithoutImage)
{
    FilterSequence s;
    s.add(createFilter("MASK_FILTER", nullptr), 4, -2, 100);
    // The layout: count 1, id 4, order -2 as unsigned, first channel 100, the type name and a
    // parameter count of 6. The first parameter is flag byte 1 with an empty resource name; the
    // other five are flag 0 followed by a 32-bit value.
    std::string expected = u32(1) + u32(4) + u32(uint32_t(-2)) + u32(100) + str("MASK_FILTER") + u32(6);
    expected += std::string(1, '\1') + str("");
    for (int32_t v : {0, 0, 0, 128, 128})
        expected += std::string(1, '\0') + u32(uint32_t(v));
    EXPECT_EQ(save(s, nullptr), expected);
    FilterSequencePtr back = load(expected, nullptr);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getEntries().size(), 1u);
    // A parameter saved with an empty resource name loads back as -1.
    EXPECT_EQ(back->getEntries()[0].filter->getParam(0), -1);
}

TEST(FilterSequenceRecordTest, RoundTripKeepsOrderIdsChannelsParametersAndImages)
{
    ImageScenario scenario;
    qel::ZetReader* zet = &scenario.rig.zet;
    FilterSequence s;
    s.add(blur(3, -2, 70), 9, 1, 100);
    FilterPtr blend = createFilter("IMAGE_BLEND_FILTER", zet);
    blend->setParam(0, 1);
    blend->setParam(1, 40);
    s.add(blend, 2, 1, 103);
    FilterPtr mask = createFilter("MASK_FILTER", zet);
    mask->setParam(0, 0);
    // INT_MIN must survive the round trip unchanged.
    mask->setParam(3, INT_MIN);
    s.add(mask, 5, 0, 120);
    FilterPtr noise = createFilter("NOISE_OVERLAY_FILTER", zet);
    noise->setParam(9, 12);
    s.add(noise, 1, 7, 105);
    const std::string bytes = save(s, zet);
    FilterSequencePtr back = load(bytes, zet);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getEntries().size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const auto& a = s.getEntries()[k];
        const auto& b = back->getEntries()[k];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.order, b.order);
        EXPECT_EQ(a.firstChannel, b.firstChannel);
        EXPECT_STREQ(a.filter->getTypeName(), b.filter->getTypeName());
        for (int i = 0; i < a.filter->getParamCount(); ++i)
            EXPECT_EQ(a.filter->getParam(i), b.filter->getParam(i)) << k << " " << i;
    }
    EXPECT_EQ(back->getEntries()[2].filter->getImage(), blend->getImage()); // from the image cache
    EXPECT_EQ(save(*back, zet), bytes);
    // Every cut throws IOFormatException.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_THROW(load(bytes.substr(0, cut), zet), nuvo::io::IOFormatException) << cut;
}

TEST(FilterSequenceRecordTest, RefusedRecords)
{
    ImageScenario scenario;
    qel::ZetReader* zet = &scenario.rig.zet;
    // An unknown type name: null.
    EXPECT_FALSE(load(u32(1) + u32(0) + u32(0) + u32(100) + str("SHARPEN_FILTER") + u32(0), zet));
    // An unknown resource name throws.
    const std::string unknown = u32(1) + u32(0) + u32(0) + u32(100) + str("MASK_FILTER") + u32(1) + "\1" + str("nope");
    EXPECT_THROW(load(unknown, zet), nuvo::io::IOFormatException);
    EXPECT_THROW(load(unknown, nullptr), nuvo::io::IOFormatException);
    // A huge count or parameter count reserves nothing: the short record throws.
    EXPECT_THROW(load(u32(0xFFFFFFFF), zet), nuvo::io::IOFormatException);
    EXPECT_THROW(load(u32(1) + u32(0) + u32(0) + u32(100) + str("BOX_BLUR_FILTER") + u32(0xFFFFFFFF), zet),
                 nuvo::io::IOFormatException);
    // An over-long type name.
    EXPECT_THROW(load(u32(1) + u32(0) + u32(0) + u32(100) + u32(1048577), zet), nuvo::io::IOFormatException);
    // Parameters beyond the filter's list are read and dropped.
    FilterSequencePtr extra =
        load(u32(1) + u32(0) + u32(0) + u32(100) + str("BOX_BLUR_FILTER") + u32(4) + nul + u32(2) + nul + u32(3) +
                 nul + u32(50) + nul + u32(9),
             zet);
    ASSERT_TRUE(extra);
    // The blur keeps the first three values, so parameter 2 is 50 and the fourth value, 9, is read
    // and then dropped.
    EXPECT_EQ(extra->getEntries()[0].filter->getParam(2), 50);
    // A count of 0 loads as an empty sequence, not null.
    EXPECT_EQ(load(u32(0), zet)->getEntries().size(), 0u);
}

} // namespace
