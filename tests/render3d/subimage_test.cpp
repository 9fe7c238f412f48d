// Packing images into shared pages and the records of where they landed.
#include "render3d/SubimageBuilder.h"

#include "image/ImageMemory.h"

#include <gtest/gtest.h>

namespace {

using nuvo::d3d::PackedRect;
using nuvo::d3d::RectPacker;
using nuvo::d3d::SubimageBuilder;
using nuvo::d3d::SubimageInfo;

// A w by h image with alpha, filled entirely with one colour.
boost::shared_ptr<nuvo::image::ImageBARGB> solid(int w, int h, uint32_t argb = 0xFF336699u)
{
    auto image = nuvo::image::createImageBARGB(w, h, true);
    image->fillRectReplace(0, 0, w, h, argb);
    return image;
}

TEST(RectPacker, FirstFitAtTheTopLeftAndSplitsTheRest)
{
    RectPacker packer(100, 50);
    // Zero width, negative height and a width beyond the bin's 100 each return an empty rectangle.
    EXPECT_EQ(packer.insert(0, 10), PackedRect{});
    EXPECT_EQ(packer.insert(10, -1), PackedRect{});
    EXPECT_EQ(packer.insert(101, 1), PackedRect{});
    EXPECT_EQ(packer.insert(30, 20), (PackedRect{0, 0, 30, 20}));
    // The right part and the bottom part, both maximal.
    ASSERT_EQ(packer.getFree().size(), 2u);
    EXPECT_EQ(packer.getFree()[0], (PackedRect{30, 0, 70, 50}));
    EXPECT_EQ(packer.getFree()[1], (PackedRect{0, 20, 100, 30}));
    EXPECT_EQ(packer.insert(70, 50), (PackedRect{30, 0, 70, 50}));
    // Once the 70 by 50 insert took the right part, the bottom part was cut back to the 30 by 30
    // left of it, which this insert fills exactly.
    EXPECT_EQ(packer.insert(30, 30), (PackedRect{0, 20, 30, 30}));
    EXPECT_TRUE(packer.getFree().empty());
    EXPECT_EQ(packer.insert(1, 1), PackedRect{});
    EXPECT_EQ(packer.getUsed().size(), 3u);
}

TEST(RectPacker, PlacedRectanglesNeverOverlap)
{
    RectPacker packer(256, 256);
    std::vector<PackedRect> placed;
    for (int i = 0; i < 200; ++i) {
        // Widths cycle through 5 to 27 and heights through 3 to 21; once a size no longer fits it
        // comes back empty and is skipped.
        const PackedRect r = packer.insert(5 + (i * 7) % 23, 3 + (i * 11) % 19);
        if (r.isEmpty())
            continue;
        EXPECT_LE(r.right(), 256);
        EXPECT_LE(r.bottom(), 256);
        for (const auto& p : placed)
            EXPECT_FALSE(r.x < p.right() && p.x < r.right() && r.y < p.bottom() && p.y < r.bottom());
        placed.push_back(r);
    }
    // At least half of the 200 tries must be placed.
    EXPECT_GT(placed.size(), 100u);
}

TEST(SubimageBuilder, FourQuarterImagesShareOne512Page)
{
    // With its one-pixel margin each image takes 256 by 256, so four fill a 512 page two by two.
    SubimageBuilder builder;
    builder.reserveId(3);
    builder.reserveEntries(4);
    for (int id = 0; id < 4; ++id)
        builder.addImage(solid(254, 254).get(), id);
    ASSERT_EQ(builder.getPages().size(), 1u);
    EXPECT_EQ(builder.getPages()[0]->getImage()->width, 512);
    EXPECT_TRUE(builder.getPages()[0]->isDirty());
    std::vector<SubimageInfo> out;
    builder.resolveSubimages(out);
    ASSERT_EQ(out.size(), 4u);
    // Pixels start one past each block's corner: 0 + 1 and 256 + 1.
    const int expected[4][2] = {{1, 1}, {257, 1}, {1, 257}, {257, 257}};
    for (int id = 0; id < 4; ++id) {
        EXPECT_EQ(out[id].u * 512, static_cast<float>(expected[id][0])) << id;
        EXPECT_EQ(out[id].v * 512, static_cast<float>(expected[id][1])) << id;
        EXPECT_EQ(out[id].width, 254);
        EXPECT_EQ(out[id].height, 254);
    }
    // For id 1, u = 257 / 512 = 0.501953125, v = 1 / 512 and uWidth = vHeight = 254 / 512 =
    // 0.49609375. All are exact in float, so exact comparison holds.
    EXPECT_EQ(out[1].u, 0.501953125f);
    EXPECT_EQ(out[1].v, 0.001953125f);
    EXPECT_EQ(out[1].uWidth, 0.49609375f);
    EXPECT_EQ(out[1].vHeight, 0.49609375f);
}

TEST(SubimageBuilder, PageSizeFollowsTheFirstImage)
{
    SubimageBuilder big;
    // 600 plus the margin is 602, more than 512, so the page grows to 1024.
    big.addImage(solid(600, 100).get(), 0);
    ASSERT_EQ(big.getPages().size(), 1u);
    EXPECT_EQ(big.getPages()[0]->getImage()->width, 1024);

    SubimageBuilder builder;
    // With margins, 1100 becomes 1102 wide and 1023 becomes 1025 high, both beyond 1024. Neither
    // image is placed, no page is made and no id is marked.
    builder.addImage(solid(1100, 10).get(), 0);
    builder.addImage(solid(10, 1023).get(), 1);
    EXPECT_TRUE(builder.getPages().empty());
    EXPECT_FALSE(builder.isMarked(0));
    // 1022 plus 2 fills a 1024 page exactly.
    builder.addImage(solid(1022, 1022).get(), 2);
    ASSERT_EQ(builder.getPages().size(), 1u);
    EXPECT_TRUE(builder.isMarked(2));
    // A second image no longer fits the full page and opens another one.
    builder.addImage(solid(4, 4).get(), 3);
    EXPECT_EQ(builder.getPages().size(), 2u);
    // The new page is sized for the 4 by 4 image, at 512.
    EXPECT_EQ(builder.getPages()[1]->getImage()->width, 512);
}

TEST(SubimageBuilder, ImagesKeepTheirPixelsInsideATransparentMargin)
{
    SubimageBuilder builder;
    // With its margin the image takes columns 0 to 4 and rows 0 to 3, with pixels at 1 to 3 across
    // and 1 to 2 down; alpha 0x80 is kept as given.
    auto image = solid(3, 2, 0x80FF0000u);
    image->originX = 5;
    image->originY = -2;
    builder.addImage(image.get(), 0);
    auto rgb = nuvo::image::createImageBRGB(2, 2);
    rgb->fillRectOpaque(0, 0, 2, 2, 0x00FF00u);
    // An image without alpha. Its block starts at x 5, right after the first block, so its pixels
    // start at x 6 with alpha 255.
    builder.addImage(rgb.get(), 1);
    const auto& page = *builder.getPages()[0]->getImage();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            EXPECT_EQ(page.getPixel(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
            EXPECT_EQ(page.getAlpha(x, y), inside ? 0x80 : 0) << x << "," << y;
        }
    // The opaque image sits after the first one's margin and becomes opaque.
    EXPECT_EQ(page.getPixel(6, 1), 0x00FF00u);
    EXPECT_EQ(page.getAlpha(6, 1), 255);
    EXPECT_EQ(page.getAlpha(5, 1), 0);
    std::vector<SubimageInfo> out;
    builder.resolveSubimages(out);
    EXPECT_EQ(out[0].originX, 5);
    EXPECT_EQ(out[0].originY, -2);
    // Origins are copied from the image; nothing was uploaded, so there is no texture.
    EXPECT_EQ(out[0].texture, nullptr);
}

TEST(SubimageBuilder, ResolveRestartsIdsAndKeepsOtherRecords)
{
    SubimageBuilder builder;
    builder.addImage(solid(10, 10).get(), 2);
    builder.addImage(solid(20, 10).get(), 0);
    // The id count is one past the largest id added: 2 + 1 = 3.
    EXPECT_EQ(builder.getIdCount(), 3u);
    EXPECT_TRUE(builder.isMarked(2));
    EXPECT_FALSE(builder.isMarked(1));
    std::vector<SubimageInfo> out;
    builder.resolveSubimages(out);
    // Every id below the count gets a record, and the unused id 1 gets width 0. Resolving resets
    // the count and the marks.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].width, 20);
    EXPECT_EQ(out[1].width, 0);
    EXPECT_EQ(builder.getIdCount(), 0u);
    EXPECT_FALSE(builder.isMarked(2));

    builder.addImage(solid(7, 7).get(), 0);
    EXPECT_EQ(builder.getIdCount(), 1u);
    // Only id 0 is written. out keeps its three entries, and entry 2 still holds width 10 from the
    // first resolve.
    builder.resolveSubimages(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].width, 7);
    EXPECT_EQ(out[2].width, 10);
    // Pages keep their free space for later additions.
    EXPECT_EQ(builder.getPages().size(), 1u);
}

TEST(SubimageBuilder, NegativeIdsAreIgnored)
{
    SubimageBuilder builder;
    // markId, reserveId and addImage all drop negative ids, and a null image is dropped even with
    // a valid id, so nothing is counted, marked or packed.
    builder.markId(-1);
    builder.reserveId(-5);
    builder.addImage(solid(4, 4).get(), -1);
    builder.addImage(nullptr, 0);
    EXPECT_EQ(builder.getIdCount(), 0u);
    EXPECT_FALSE(builder.isMarked(-1));
    EXPECT_TRUE(builder.getPages().empty());
    std::vector<SubimageInfo> out;
    builder.resolveSubimages(out);
    EXPECT_TRUE(out.empty());
}

} // namespace
