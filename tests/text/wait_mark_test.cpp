// Wait marks: where the manager puts them, how they animate by time and by
// progress, and their "TWMS" record.
#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/text_area_rig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using qel::TextWaitMark;
using qel::TextWaitMarkParams;
using testsupport::ScriptAssembler;
using testsupport::TextAreaRig;
using testsupport::TextScriptRig;
using E = testsupport::Expr;

// Fixture that builds a script rig whose script holds only an end instruction. It gives the tests
// the rig's wait-mark manager, the manager's current marks, and extra text-area layers registered
// under chosen ids.
struct Marks {
    Marks()
    {
        ScriptAssembler a;
        a.end();
        rig = std::make_unique<TextScriptRig>(a);
    }
    qel::TextWaitMarkManager& manager() { return *rig->waitMarks; }
    // The reference is the manager's own list, so it reflects later show and hide calls; each show
    // in these tests replaces the list rather than adding to it.
    const std::vector<boost::shared_ptr<TextWaitMark>>& marks() { return rig->waitMarks->getMarks(); }
    boost::shared_ptr<qel::textarealayer::TextAreaLayer> addTextArea(int32_t id)
    {
        auto layer = rig->makeTextArea();
        rig->layers->addLocalLayer(id, layer);
        return layer;
    }
    // Builds params with n frames whose images are consecutive ids from kMark0, each lasting
    // duration; every other field keeps its default.
    static TextWaitMarkParams frames(int n, int32_t duration = 100)
    {
        TextWaitMarkParams p;
        for (int i = 0; i < n; ++i)
            p.frames.emplace_back(TextAreaRig::kMark0 + i, duration);
        return p;
    }

    std::unique_ptr<TextScriptRig> rig;
};

// Progress source whose value the test sets directly; getProgress returns it unchanged.
class FixedProgress : public qel::TextWaitMarkProgress {
public:
    int32_t getProgress() override { return value; }
    int32_t value = 0;
};

TEST(WaitMark, OneFrameShowsOneStillMarkJustAfterTheText)
{
    Marks m;
    auto& layer = m.rig->layer();
    layer.appendString("abc");
    layer.showAll();
    m.manager().show(Marks::frames(1));
    ASSERT_EQ(m.marks().size(), 1u);
    const TextWaitMark& mark = *m.marks()[0];
    EXPECT_TRUE(m.manager().isShown());
    EXPECT_EQ(mark.getParent(), layer.getComponent());
    EXPECT_TRUE(mark.isVisible());
    // A single frame has nothing to animate, so the test expects no stepping for it.
    EXPECT_FALSE(mark.isScheduled());
    // The rect is offset from the mark's position and matches the span the drawing test checks: it
    // starts at (-2, -3) and covers 10 by 12 pixels.
    EXPECT_EQ(mark.getRect(), nuvo::math::Rect(-2, -3, 10, 12));
    // The expected point comes from the layer itself with default placement; the last two
    // arguments equal the rect's width and height.
    const nuvo::math::Point at = layer.getWaitMarkPosition(false, 0, 0, 2, 0, 0, 0, 10, 12);
    EXPECT_EQ(mark.getX(), at.x);
    EXPECT_EQ(mark.getY(), at.y);
    // After the last character: right of the third character's cell.
    const auto& last = *layer.getInlines().back();
    EXPECT_GE(at.x, layer.toLayer(last).x);
    EXPECT_EQ(TextAreaRig::kMark0, 12);
}

TEST(WaitMark, AWrappedTextPlacesTheMarkWhereTheLayerSays)
{
    Marks m;
    auto& layer = m.rig->layer();
    layer.setTextRect(0, 0, 48, 200);
    layer.appendString("abcdef");
    layer.update();
    m.manager().show(Marks::frames(1));
    ASSERT_EQ(m.marks().size(), 1u);
    const TextWaitMark& mark = *m.marks()[0];
    const nuvo::math::Point at = layer.getWaitMarkPosition(false, 0, 0, 2, 0, 0, 0, 10, 12);
    EXPECT_EQ(mark.getX(), at.x);
    EXPECT_EQ(mark.getY(), at.y);
    // Explicit places and offsets pass through.
    TextWaitMarkParams p = Marks::frames(1);
    // With absolute set, x and y go to the layer in place of the end of the text, so the expected
    // point is recomputed with true, 7 and 9.
    p.absolute = true;
    p.x = 7;
    p.y = 9;
    m.manager().show(p);
    EXPECT_EQ(m.marks()[0]->getX(), layer.getWaitMarkPosition(true, 7, 9, 2, 0, 0, 0, 10, 12).x);
    EXPECT_EQ(m.marks()[0]->getY(), layer.getWaitMarkPosition(true, 7, 9, 2, 0, 0, 0, 10, 12).y);
}

TEST(WaitMark, FramesChangeByTimeKeepingTheRemainder)
{
    Marks m;
    m.manager().show(Marks::frames(3));
    ASSERT_EQ(m.marks().size(), 1u);
    const TextWaitMark& mark = *m.marks()[0];
    EXPECT_TRUE(mark.isScheduled());
    // The rig steps every 33 ms (90 steps in 2970 ms), so 131 ms gives three steps, 99 ms, which
    // is still short of the first frame's 100 ms.
    m.rig->advance(131);
    EXPECT_EQ(mark.getFrameIndex(), 0u);
    m.rig->advance(1);
    // At the fourth step 132 ms have elapsed. 100 ms go to frame 0, and the 32 ms left carry into
    // frame 1 instead of being dropped.
    EXPECT_EQ(mark.getFrameIndex(), 1u);
    EXPECT_EQ(mark.getElapsed(), 32);
    // Over 3 s (90 steps, 2970 ms) the frame moves 29 times: every 100 ms on average.
    int changes = 1;
    uint32_t frame = mark.getFrameIndex();
    for (int ms = 132; ms < 3000; ++ms) {
        m.rig->advance(1);
        if (mark.getFrameIndex() != frame) {
            ++changes;
            frame = mark.getFrameIndex();
        }
    }
    EXPECT_EQ(changes, 29);
}

// A record's frames may claim no time or less (the lowest number found by
// fuzzing): such a frame passes at each step, and the next frame still waits
// its own time.
TEST(WaitMark, FramesOfNoTimeOrLessPassAtEachStep)
{
    for (int32_t duration : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(duration);
        Marks m;
        TextWaitMarkParams p = Marks::frames(2, 100);
        p.frames[0].second = duration;
        m.manager().show(p);
        ASSERT_EQ(m.marks().size(), 1u);
        const TextWaitMark& mark = *m.marks()[0];
        // The first frame claims no time, so the first 33 ms step passes it, and all 33 ms count
        // toward frame 1.
        m.rig->advance(33);
        EXPECT_EQ(mark.getFrameIndex(), 1u);
        EXPECT_EQ(mark.getElapsed(), 33);
        m.rig->advance(66);
        EXPECT_EQ(mark.getFrameIndex(), 1u);
        // At 132 ms frame 1's 100 ms are used up, and the 32 ms left carry into frame 0.
        m.rig->advance(33);
        EXPECT_EQ(mark.getFrameIndex(), 0u);
        EXPECT_EQ(mark.getElapsed(), 32);
        // Frame 0 is left at the next step with no time of its own, so its 33 ms join the 32
        // carried: 65 ms on frame 1.
        m.rig->advance(33);
        EXPECT_EQ(mark.getFrameIndex(), 1u);
        EXPECT_EQ(mark.getElapsed(), 65);
    }
}

TEST(WaitMark, FramesFollowTheProgressWhileTheSourceLives)
{
    Marks m;
    auto progress = boost::make_shared<FixedProgress>();
    TextWaitMarkParams p = Marks::frames(4);
    p.showProgress = true;
    progress->value = 5000;
    // The source goes in with the params; with showProgress set, the frame comes from its value,
    // where 5000 selects frame 2 of four and 10000 selects frame 3.
    m.manager().show(p, progress);
    const TextWaitMark& mark = *m.marks()[0];
    m.rig->advance(33);
    EXPECT_EQ(mark.getFrameIndex(), 2u);
    progress->value = 10000;
    m.rig->advance(33);
    EXPECT_EQ(mark.getFrameIndex(), 3u);
    progress->value = 0;
    // Dropping the test's only reference ends the source. The frame is expected to stay at 3 for
    // 200 ms, so the zeroed value is not read and the frame does not step by time.
    progress.reset();
    m.rig->advance(200);
    EXPECT_EQ(mark.getFrameIndex(), 3u);
    // Without the flag the source is not used.
    auto other = boost::make_shared<FixedProgress>();
    other->value = 10000;
    m.manager().show(Marks::frames(4), other);
    m.rig->advance(33);
    EXPECT_EQ(m.marks()[0]->getFrameIndex(), 0u);
}

TEST(WaitMark, TargetLayers)
{
    Marks m;
    m.addTextArea(5);
    m.addTextArea(7);
    {
        TextWaitMarkParams p = Marks::frames(1);
        p.layerIds = {-2, 5, 5, 99, -1};
        m.manager().show(p);
        EXPECT_EQ(m.marks().size(), 2u); // -2 once, 5 once; 99 missing, -1 no text area
    }
    {
        TextWaitMarkParams p = Marks::frames(1);
        // allTextAreas puts one mark on each text area: the rig's own layer and layers 5 and 7.
        // The unknown id 99 adds none.
        p.allTextAreas = true;
        p.selectedTextArea = false;
        p.layerIds = {99};
        m.manager().show(p);
        EXPECT_EQ(m.marks().size(), 3u);
    }
    {
        TextWaitMarkParams p = Marks::frames(1);
        // With selectedTextArea off and no ids or all-areas flag, no layer is chosen; the manager
        // still counts as shown but holds no marks.
        p.selectedTextArea = false;
        m.manager().show(p);
        EXPECT_TRUE(m.marks().empty());
        EXPECT_TRUE(m.manager().isShown());
    }
    // Params without frames turn the manager off.
    m.manager().show(TextWaitMarkParams());
    EXPECT_FALSE(m.manager().isShown());
}

TEST(WaitMark, AMarkOfMissingImagesStaysInvisible)
{
    Marks m;
    TextWaitMarkParams p;
    p.frames = {{TextAreaRig::kMissing, 100}, {-1, 100}};
    m.manager().show(p);
    ASSERT_EQ(m.marks().size(), 1u);
    EXPECT_FALSE(m.marks()[0]->isVisible());
    EXPECT_TRUE(m.marks()[0]->getRect().isEmpty());
}

TEST(WaitMark, HideAndLayerRemovalTakeTheMarksAway)
{
    Marks m;
    auto five = m.addTextArea(5);
    TextWaitMarkParams p = Marks::frames(2);
    p.layerIds = {5};
    m.manager().show(p);
    ASSERT_EQ(m.marks().size(), 2u);
    const boost::shared_ptr<TextWaitMark> onDefault = m.marks()[0], onFive = m.marks()[1];
    // The test's reference is dropped before the layer is removed.
    five.reset();
    m.rig->layers->removeLayer(5);
    EXPECT_EQ(onFive->getParent(), nullptr);
    m.rig->advance(100); // the detached mark still steps harmlessly
    // hide empties the list, stops each mark's stepping, and takes the marks off their layers.
    m.manager().hide();
    EXPECT_TRUE(m.marks().empty());
    EXPECT_FALSE(m.manager().isShown());
    EXPECT_EQ(onDefault->getParent(), nullptr);
    EXPECT_FALSE(onDefault->isScheduled());
    EXPECT_TRUE(m.rig->layer().getChildren().empty());
}

TEST(WaitMark, TheMarkDrawsItsCurrentFrameAtItsHotSpot)
{
    Marks m;
    m.manager().show(Marks::frames(2));
    TextWaitMark& mark = *m.marks()[0];
    auto target = nuvo::image::createImageBARGB(20, 20, true);
    target->fillRectValue(0, 0, 20, 20, 0);
    // The origin makes getPixel coordinates relative to (5, 5), so the mark's negative offsets
    // land inside the 20 by 20 image.
    target->originX = 5;
    target->originY = 5;
    mark.drawSelf(*target);
    // Pixels by position relative to the mark's origin: the frame spans (-2, -3) to (7, 8).
    EXPECT_EQ(target->getPixel(-2, -3) & 0xFFFFFF, 0x800000u);
    EXPECT_EQ(target->getPixel(7, 8) & 0xFFFFFF, 0x800000u);
    // One pixel past each edge of the span keeps the cleared value.
    EXPECT_EQ(target->getPixel(-3, -3), 0u);
    EXPECT_EQ(target->getPixel(8, 8), 0u);
    EXPECT_EQ(target->getPixel(7, 9), 0u);
}

// --- The record -----------------------------------------------------------------------

std::string write(const TextWaitMarkParams& p, const qel::ZetReader& zet)
{
    // zet is passed through to writeParams; the unknown-name test below shows that frames are
    // stored by resource name.
    nuvo::io::ByteArrayOutputStream out;
    TextWaitMark::writeParams(out, p, zet);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TextWaitMarkParams read(const std::string& bytes, const qel::ZetReader& zet)
{
    // Parses the bytes back; a damaged record is expected to throw IOFormatException.
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return TextWaitMark::readParams(in, zet);
}

TEST(WaitMarkRecord, RoundTrips)
{
    Marks m;
    const qel::ZetReader& zet = m.rig->decoder->zet;
    TextWaitMarkParams p;
    p.absolute = true;
    p.x = -3;
    // 70000 does not fit in 16 bits, and the negative x, offset and frame time check that signed
    // values survive the round trip.
    p.y = 70000;
    p.anchor = 4;
    p.align = 3;
    p.offsetY = 5;
    p.offsetX = -6;
    p.frames = {{TextAreaRig::kMark0, 50}, {TextAreaRig::kMark0 + 3, -1}};
    p.allTextAreas = true;
    p.selectedTextArea = false;
    p.layerIds = {1, -2, 9};
    p.showProgress = true;
    const std::string bytes = write(p, zet);
    EXPECT_EQ(bytes.substr(0, 4), "TWMS");
    EXPECT_EQ(read(bytes, zet), p);
    EXPECT_EQ(read(write(TextWaitMarkParams(), zet), zet), TextWaitMarkParams());
    // Any non-zero flag byte reads as set.
    std::string flagged = write(TextWaitMarkParams(), zet);
    // Byte 4 follows the 4-byte tag and holds the absolute flag.
    flagged[4] = char(7);
    EXPECT_TRUE(read(flagged, zet).absolute);
}

TEST(WaitMarkRecord, DamagedRecordsThrowFormatErrors)
{
    Marks m;
    const qel::ZetReader& zet = m.rig->decoder->zet;
    TextWaitMarkParams p = Marks::frames(2);
    p.layerIds = {4};
    const std::string good = write(p, zet);
    for (size_t i = 0; i < 4; ++i) {
        std::string bad = good;
        // XOR with 0x20 flips the case of an ASCII letter, so each bad tag differs from the
        // expected one only in letter case.
        bad[i] = char(bad[i] ^ 0x20);
        EXPECT_THROW(read(bad, zet), nuvo::io::IOFormatException) << "tag byte " << i;
    }
    // Every prefix, from the empty string to one byte short, must fail rather than read defaults.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(read(good.substr(0, n), zet), nuvo::io::IOFormatException) << "cut at " << n;
    // Huge counts read element by element into the end of the data.
    std::string huge = good;
    huge[29] = huge[30] = huge[31] = huge[32] = char(0xFF);
    EXPECT_THROW(read(huge, zet), nuvo::io::IOFormatException);
    // A resource name the scenario does not hold.
    std::string unknown = good;
    const size_t at = unknown.find("mark0");
    ASSERT_NE(at, std::string::npos);
    // Changing the first letter keeps the length, so only the name lookup can fail.
    unknown[at] = 'n';
    EXPECT_THROW(read(unknown, zet), nuvo::io::IOFormatException);
}

} // namespace
