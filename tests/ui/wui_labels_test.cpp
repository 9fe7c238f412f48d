// Panels, text labels and image labels: preferred sizes, backgrounds, text
// alignment and image drawing.
#include "image/ImageMemory.h"
#include "ui/wui/Labels.h"
#include "wui_test_kit.h"

#include <boost/make_shared.hpp>

using namespace wuitest;
using nuvo::image::ImagePtr;
using nuvo::wui::FilledRectShape;
using nuvo::wui::ImageLabel;
using nuvo::wui::Panel;
using nuvo::wui::Shape;
using nuvo::wui::TextLabel;

namespace {

// A text renderer built from one fixed set of arguments, shared by the label tests below.
nuvo::wui::TextRendererPtr renderer()
{
    return nuvo::wui::createTextRenderer("sans-serif", 0, 16, 400, false, false, false, false, 0, 0, 0, 0, 1, 0, 0,
                                         0, 0, 1);
}

// An image of the given size filled edge to edge with one opaque colour.
ImagePtr solid(int w, int h)
{
    ImagePtr img = nuvo::image::createImageBARGB(w, h, false);
    img->fillRectReplace(0, 0, w, h, 0xFF00FF00u);
    return img;
}

// Packs each pixel's alpha above its colour, row by row, so two drawings compare equal only if
// every colour and every alpha match.
std::vector<uint32_t> snapshot(const nuvo::image::Image& img)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.push_back(static_cast<uint32_t>(img.getAlpha(x, y)) << 24 | img.getPixel(x, y));
    return out;
}

using Labels = StyleStoreTest;

} // namespace

TEST_F(Labels, EmptyPanelPrefersItsPaddedInsets)
{
    // Padding of 3, 4, 5 and 6 with no content gives a preferred size of 3 + 5 by 4 + 6, that is 8
    // x 10.
    addRule(selector({{"Panel", "", ""}}), properties({{"padding-left", px(3)},
                                                       {"padding-top", px(4)},
                                                       {"padding-right", px(5)},
                                                       {"padding-bottom", px(6)}}));
    Panel panel(nullptr, "", "");
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isKeyEnabled());
    EXPECT_EQ(panel.getPreferredSize(), Size(8, 10));
}

TEST_F(Labels, BackgroundShapeIsAcquiredPaintedWithBothOpacitiesAndDecidesHits)
{
    auto shape = boost::make_shared<FilledRectShape>();
    shape->bodyColor = nuvo::image::Color(0xFFFFFFFFu);
    shape->leftColor = shape->topColor = shape->rightColor = shape->bottomColor = shape->bodyColor;
    shape->inset = Insets(2, 2, 2, 2);
    addRule(selector({{"Panel", "", ""}}), properties({{"background-shape", boost::shared_ptr<Shape>(shape)},
                                                       {"background-shape-opacity", integer(128)},
                                                       {"opacity", integer(128)}}));
    Panel panel(nullptr, "", "");
    ASSERT_EQ(panel.getBackgroundShape(), shape);
    EXPECT_EQ(panel.getContentInsets(), Insets(2, 2, 2, 2));
    // With no content the preferred size is the shape's insets alone: 2 + 2 each way.
    EXPECT_EQ(panel.getPreferredSize(), Size(4, 4));
    panel.setRect(Rect(0, 0, 6, 6));
    ImagePtr img = nuvo::image::createImageBARGB(8, 8, true);
    panel.drawSelf(*img);
    // Opacity 128 twice over, shape and panel, leaves roughly a quarter of full alpha: about 64,
    // within rounding.
    EXPECT_NEAR(img->getAlpha(3, 3), 64, 1);
    // (6, 6) lies outside the 6 x 6 rect, so nothing is drawn there.
    EXPECT_EQ(img->getAlpha(6, 6), 0);
    EXPECT_TRUE(panel.hitTest(5, 5));
    // (5, 5) is in the panel's last column; (6, 5) is the first column beyond it.
    EXPECT_FALSE(panel.hitTest(6, 5));
}

TEST_F(Labels, EmptyTextLabelPrefersTheLineHeight)
{
    auto r = renderer();
    addRule(selector({{"TextLabel", "", ""}}), properties({{"text-renderer", r}, {"padding-top", px(2)}}));
    TextLabel label(nullptr, "", "");
    ASSERT_EQ(label.textRenderer, r);
    EXPECT_TRUE(label.mouseTransparent);
    // With no text the label wants no width and one line's height plus the 2 pixels of top
    // padding.
    EXPECT_EQ(label.getPreferredSize(), Size(0, r->getLineHeight() + 2));
    label.setText("Ab");
    EXPECT_GT(label.getPreferredSize().width, 0);
}

TEST_F(Labels, AlignmentsOutOfRangeAreClamped)
{
    // Each call draws a fresh 60 x 20 label of "X" with the given horizontal alignment and returns
    // every pixel.
    auto draw = [&](int32_t hor) {
        TextLabel label(nullptr, "", "");
        label.setTextRenderer(renderer());
        label.setText("X");
        label.alignHor = hor;
        label.setRect(Rect(0, 0, 60, 20));
        ImagePtr img = nuvo::image::createImageBARGB(60, 20, true);
        label.drawSelf(*img);
        return snapshot(*img);
    };
    const auto end = draw(2);
    const auto start = draw(0);
    // 2 and 0 must draw differently, otherwise the clamping checks below could not tell the two
    // apart.
    EXPECT_NE(end, start);
    EXPECT_EQ(draw(7), end);
    EXPECT_EQ(draw(-1), start);
}

TEST_F(Labels, ImageLabelPrefersItsImageSizeButFillsItsContent)
{
    addRule(selector({{"ImageLabel", "", ""}}), properties({{"image-src", solid(300, 10)},
                                                            {"image-width", percent(50)},
                                                            {"image-opacity", percent(50)}}));
    ImageLabel label(nullptr, "", "");
    // image-width of 50% of the 300-pixel image gives 150; the height stays the image's 10.
    EXPECT_EQ(label.getPreferredSize(), Size(150, 10));
    // 50% of 255 is 127.5, and 127 comes back.
    EXPECT_EQ(label.getImageOpacity(), 127);
    label.setRect(Rect(0, 0, 40, 20));
    ImagePtr img = nuvo::image::createImageBARGB(40, 20, true);
    label.drawSelf(*img);
    // The image is stretched over the whole 40 x 20 content, so opposite corners both carry the
    // halved alpha.
    EXPECT_NEAR(img->getAlpha(0, 0), 127, 1);
    EXPECT_NEAR(img->getAlpha(39, 19), 127, 1);

    ImageLabel bare(nullptr, "", "");
    bare.image.reset();
    bare.imageWidth = px(12);
    // With no image the explicit width of 12 still counts, and the height is 0.
    EXPECT_EQ(bare.getPreferredSize(), Size(12, 0));
    bare.imageOpacity = integer(9);
    // An integer opacity comes back as given, unlike the percentage above, which is scaled against
    // 255.
    EXPECT_EQ(bare.getImageOpacity(), 9);
}
