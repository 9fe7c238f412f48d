// The thumbnail summarizer over a component: the painted tree resampled to the
// thumbnail size, its payload, and thumbnails that read as no picture.
#include "player/ContextSummarizerThumbnail.h"
#include "player/MessageBoxWui.h"
#include "player/SaveWindow.h"

#include "image/ImageMemory.h"
#include "platform/io/OutputStream.h"
#include "tests/player/player_screen_kit.h"
#include "tests/support/ContextRig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using nuvo::math::Rect;

// Fills its area with vertical bands of a colour ramp.
class Bands : public nuvo::imagecompo::Component {
public:
    explicit Bands(uint32_t base) : base_(base) {}
    // Fills 10-pixel bands from x = 0 across the component's own width, each with base + x *
    // 0x010203. For example, the band at x = 10 gets base + 0x0A141E.
    void drawSelf(nuvo::image::Image& image) override
    {
        for (int32_t x = 0; x < rect.width; x += 10)
            image.fillRectOpaque(x, 0, 10, rect.height, base_ + uint32_t(x) * 0x010203u);
    }

private:
    uint32_t base_;
};

// Collects everything written to it, so the payload can be checked byte by byte.
class MemoryOut : public nuvo::io::OutputStream {
public:
    void write(const void* data, uint32_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void writeByte(int b) override { bytes.push_back(static_cast<uint8_t>(b)); }
    std::vector<uint8_t> bytes;
};

// The same picture drawn straight into an image of the tree's size.
nuvo::image::ImagePtr referencePicture()
{
    auto full = nuvo::image::createImageBRGB(800, 600);
    for (int32_t x = 0; x < 800; x += 10)
        full->fillRectOpaque(x, 0, 10, 600, 0x00102030u + uint32_t(x) * 0x010203u);
    // The child's bands are painted over the parent at offset (100, 50), using the child's own x
    // from 0.
    for (int32_t x = 0; x < 200; x += 10)
        full->fillRectOpaque(100 + x, 50, 10, 100, 0x00800000u + uint32_t(x) * 0x010203u);
    return full;
}

// A 104x78 thumbnail of an 800x600 tree has 104 * 3 = 312 bytes per row. The payload is an 8-byte
// header plus 312 * 78 = 24336 pixel bytes, 24344 in all.
TEST(ThumbnailSummarizer, PaintsTheTreeAndResamplesIt)
{
    Bands area(0x00102030u);
    area.setRect(Rect(0, 0, 800, 600));
    area.setVisible(true);
    auto* inner = new Bands(0x00800000u);
    inner->setRect(Rect(0, 0, 200, 100));
    inner->setPosition(100, 50);
    inner->setVisible(true);
    area.addChild(inner);
    inner->release();
    area.commitPendingChanges();

    qel::ContextSummarizerThumbnail thumbnail(&area, 104, 78);
    EXPECT_EQ(thumbnail.getPayloadSize(), 24344u);
    MemoryOut out;
    thumbnail.writePayload(out);
    ASSERT_EQ(out.bytes.size(), 24344u);
    uint32_t rowBytes = 0, height = 0;
    // The header is row bytes then height, read as 4-byte values in host byte order.
    std::memcpy(&rowBytes, out.bytes.data(), 4);
    std::memcpy(&height, out.bytes.data() + 4, 4);
    EXPECT_EQ(rowBytes, 312u);
    EXPECT_EQ(height, 78u);

    auto full = referencePicture();
    auto expected = nuvo::image::createImageBRGB(104, 78);
    expected->stretchCopyFiltered(full.get(), 0, 0, 104, 78, 0, 0, 800, 600);
    // Each row has to match the reference picture shrunk with the same filtered stretch.
    for (int y = 0; y < 78; ++y)
        ASSERT_EQ(std::memcmp(out.bytes.data() + 8 + y * 312, expected->getPixelAddress(0, y), 312), 0) << "row " << y;

    // The summarizer also keeps the picture as an image item of the thumbnail size.
    auto item = std::dynamic_pointer_cast<qel::ContextSummaryImage>(thumbnail.getCurrentItem());
    ASSERT_TRUE(item && item->image);
    EXPECT_EQ(item->image->width, 104);
    EXPECT_EQ(item->image->height, 78);
}

// Without a component, or with width or height 0, the payload is only the header, with row bytes
// and height both 0.
TEST(ThumbnailSummarizer, WithoutAComponentOrWithAZeroSideThePayloadIsTwoZeros)
{
    Bands area(0);
    area.setRect(Rect(0, 0, 64, 48));
    area.commitPendingChanges();
    struct Case {
        nuvo::imagecompo::Component* component;
        int width, height;
    };
    for (const Case& c : {Case {nullptr, 104, 78}, Case {&area, 104, 0}, Case {&area, 0, 78}}) {
        qel::ContextSummarizerThumbnail thumbnail(c.component, c.width, c.height);
        EXPECT_EQ(thumbnail.getPayloadSize(), 8u);
        MemoryOut out;
        thumbnail.writePayload(out);
        EXPECT_EQ(out.bytes, std::vector<uint8_t>(8, 0));
    }
}

// Gives each test a temporary folder, one "Vars" holder and a context rig whose save and load
// groups the test can enable.
class ThumbnailSlotTest : public playertest::PlayerScreenTest {
protected:
    testsupport::TempDir dir;
    testsupport::ProbeHolder vars;
    testsupport::ContextRig rig {dir.path().string(), {{"Vars", &vars}}};
};

// A save made without a picture still shows its texts and can be loaded.
TEST_F(ThumbnailSlotTest, ASlotWithoutAPictureShowsItsTexts)
{
    root.setRect(Rect(0, 0, 800, 600));
    rig.proxy->getSaveGroup()->setEnabled(true);
    rig.proxy->getLoadGroup()->setEnabled(true);
    Bands area(0x00102030u);
    area.setRect(Rect(0, 0, 320, 240));
    area.setVisible(true);
    area.commitPendingChanges();
    // A zero height makes slot 0 save without a picture; slot 1 is saved with a real 104x78
    // thumbnail.
    rig.thumbnail = qel::ContextSummarizerThumbnail(&area, 104, 0);
    rig.chapter.setText("Flat");
    rig.manager->takeSnapshot();
    ASSERT_TRUE(rig.proxy->saveWithComment(rig.manager->slotFileName(0), "no picture"));
    rig.thumbnail = qel::ContextSummarizerThumbnail(&area, 104, 78);
    ASSERT_TRUE(rig.proxy->saveWithComment(rig.manager->slotFileName(1), "picture"));

    qel::setLatestSlotId(-1);
    qel::MessageBoxFactoryWui boxes(&root);
    qel::SaveWindowWui w(&root, false, "", rig.proxy.get(), &boxes);
    EXPECT_TRUE(w.slotButtons[0]->isEnabled());
    EXPECT_EQ(w.slotButtons[0]->chapter->text, "Flat");
    EXPECT_EQ(w.slotButtons[0]->comment->text, "no picture");
    // Slot 0 is enabled and shows its chapter and comment, but it has no image.
    EXPECT_FALSE(w.slotButtons[0]->thumbnail->image);
    ASSERT_TRUE(w.slotButtons[1]->thumbnail->image);
    EXPECT_EQ(w.slotButtons[1]->thumbnail->image->width, 104);
    EXPECT_EQ(w.slotButtons[1]->thumbnail->image->height, 78);
    w.close();
}

} // namespace
