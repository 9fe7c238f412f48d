// Object literals of a style sheet read through the widget factory.
#include "image/ImageMemory.h"
#include "ui/wui/Layouts.h"
#include "ui/wui/StyleSheetObjectFactory.h"
#include "ui/wui/Views.h"
#include "wui_test_kit.h"

#include <map>

using namespace wuitest;
using nuvo::image::ImagePtr;
using nuvo::wui::ButtonView;
using nuvo::wui::FilledRectShape;
using nuvo::wui::FlowLayout;
using nuvo::wui::GridLayout;
using nuvo::wui::Layout;
using nuvo::wui::Shape;
using nuvo::wui::StyleSheetObjectFactory;
using nuvo::wui::TextRenderer;

namespace {

// Maps "frame" to 3, "corner" to 4 and any other name to -1, so tests can tell known image names
// from unknown ones.
class NameTable : public nuvo::wui::StringImageIdTranslator {
public:
    int32_t translate(const std::string& name) override
    {
        auto it = ids.find(name);
        return it == ids.end() ? -1 : it->second;
    }
    std::map<std::string, int32_t> ids{{"frame", 3}, {"corner", 4}};
};

class Factory : public ::testing::Test {
protected:
    // The factory resolves image names through this table; the bare factory in the last test has
    // no table.
    Factory() { factory.imageIdTranslator = &names; }

    // The value of "v" in "W { v: <literal>; }".
    StyleValue read(const std::string& literal)
    {
        nuvo::wui::StyleSheet sheet;
        const ParseOutcome out = parseInto(sheet, "W { v: " + literal + "; }", factory);
        EXPECT_TRUE(out.ok) << out.error.message;
        // On a parse failure, or a sheet with other than one rule, an empty value is returned, so
        // the typed getters fall back to their defaults.
        if (!out.ok || sheet.size() != 1)
            return {};
        return sheet.getRules()[0].properties.find("v");
    }

    template <class T>
    boost::shared_ptr<T> object(const std::string& literal, bool asShape = false)
    {
        const StyleValue v = read(literal);
        // The value is read as a Shape or as a Layout and then downcast. A wrong type or a failed
        // read yields a null pointer, which the tests assert on.
        if (asShape)
            return boost::dynamic_pointer_cast<T>(styleValueOr<boost::shared_ptr<Shape>>(v, {}));
        return boost::dynamic_pointer_cast<T>(styleValueOr<boost::shared_ptr<Layout>>(v, {}));
    }

    NameTable names;
    StyleSheetObjectFactory factory;
};

// Paints the shape over the whole w x h image at full opacity and writes one letter per pixel: k
// for opaque black, r for opaque red, b for opaque blue, . for all-zero and ? for anything else,
// with a newline after each row.
std::string pixels(const Shape& shape, int w, int h)
{
    ImagePtr img = nuvo::image::createImageBARGB(w, h, true);
    const_cast<Shape&>(shape).paint(*img, Rect(0, 0, w, h), 255);
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Alpha is shifted into the top byte and combined with the pixel's colour, so
            // transparent and opaque black give different values.
            const uint32_t c = static_cast<uint32_t>(img->getAlpha(x, y)) << 24 | img->getPixel(x, y);
            s += c == 0xFF000000u ? 'k' : c == 0xFFFF0000u ? 'r' : c == 0xFF0000FFu ? 'b' : c == 0 ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

} // namespace

TEST_F(Factory, FilledRectColourChainAndBorders)
{
    auto plain = object<FilledRectShape>("FilledRectShape {}", true);
    ASSERT_TRUE(plain);
    // Defaults are a 1-pixel border on each side and an opaque black body, so a 4x4 picture is
    // black throughout.
    EXPECT_EQ(pixels(*plain, 4, 4), "kkkk\nkkkk\nkkkk\nkkkk\n");
    EXPECT_EQ(plain->borderLeft, 1);
    EXPECT_EQ(plain->bodyColor.getARGB(), 0xFF000000u);
    EXPECT_EQ(plain->getInsets(), Insets(1, 1, 1, 1));

    auto twoTone = object<FilledRectShape>("FilledRectShape { color-lt: #ffff0000; color-rb: #ff0000ff; }", true);
    ASSERT_TRUE(twoTone);
    // The top row and left column take color-lt; the bottom row and right column take color-rb. As
    // the picture shows, the top-right corner goes to lt and the bottom-left corner goes to rb.
    EXPECT_EQ(pixels(*twoTone, 4, 4), "rrrr\nrkkb\nrkkb\nbbbb\n");

    auto widths = object<FilledRectShape>("FilledRectShape { border-width: 3; border-left-width: 1px; }", true);
    ASSERT_TRUE(widths);
    // border-width sets all sides to 3, then border-left-width overrides the left with 1. Insets
    // are left, top, right, bottom, as the inset test confirms.
    EXPECT_EQ(widths->getInsets(), Insets(1, 3, 3, 3));
    EXPECT_EQ(widths->borderTop, 3);
}

// A negative border width would grow the body past its rectangle: the
// shape takes it as no border, insets and picture alike.
TEST_F(Factory, RoundRectNegativeBorderIsNoBorder)
{
    // The zero-width picture is the reference: it has a red body and no blue pixel at all.
    const std::string colours = "color: #ff0000ff; color-body: #ffff0000; border-radius: 3;";
    auto none = object<nuvo::wui::RoundRectShape>("RoundRectShape { border-width: 0; " + colours + " }", true);
    ASSERT_TRUE(none);
    const std::string picture = pixels(*none, 9, 7);
    EXPECT_NE(picture.find('r'), std::string::npos);
    EXPECT_EQ(picture.find('b'), std::string::npos);
    // Each negative width, whether plain, with px, at the int32 extremes or in the # form, must
    // read back as 0 and draw exactly the reference picture.
    for (const char* width : {"-1", "-3px", "-2147483647", "-2147483648", "-#7fffffff"}) {
        auto s = object<nuvo::wui::RoundRectShape>(
            "RoundRectShape { border-width: " + std::string(width) + "; " + colours + " }", true);
        ASSERT_TRUE(s) << width;
        ASSERT_EQ(s->borderWidth, 0) << width;
        EXPECT_EQ(s->getInsets(), Insets(0, 0, 0, 0)) << width;
        EXPECT_EQ(pixels(*s, 9, 7), picture) << width;
    }
}

TEST_F(Factory, LayoutsReadLengthsButNotPercentages)
{
    auto flow = object<FlowLayout>("FlowLayout { gap-col: 5%; gap-line: 7px; single-line: 0; flow-dir: 2; }");
    ASSERT_TRUE(flow);
    // The 5% value comes through as the plain number 5.
    EXPECT_EQ(flow->gapCol, 5);
    EXPECT_EQ(flow->gapLine, 7);
    EXPECT_FALSE(flow->singleLine);
    EXPECT_EQ(flow->flowDir, 2);
    // gap-line accepts 7px, but rows: 2px leaves rows at 0. gapRow, never set, keeps its default
    // of 10.
    auto grid = object<GridLayout>("GridLayout { cols: 3; gap-col: 9; vertical: 1; rows: 2px; }");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cols, 3);
    EXPECT_EQ(grid->gapCol, 9);
    EXPECT_TRUE(grid->vertical);
    EXPECT_EQ(grid->rows, 0); // integers only
    EXPECT_EQ(grid->gapRow, 10);
}

TEST_F(Factory, ButtonViewStatesFallBack)
{
    nuvo::wui::StyleSheet sheet;
    const ParseOutcome out = parseInto(sheet,
                                       "a = FilledRectShape {};\n"
                                       "b = FilledRectShape {};\n"
                                       "W { only: ButtonView { shape: a; };\n"
                                       "    both: ButtonView { shape: a; shape-preshov: b; text-left: 1; "
                                       "text-left-down: 2; text-left-selpreshov: 5; text-color-preshov: #ffff0000; }; }",
                                       factory);
    ASSERT_TRUE(out.ok) << out.error.message;
    auto only = styleValueOr<boost::shared_ptr<ButtonView>>(sheet.getRules()[0].properties.find("only"), {});
    auto both = styleValueOr<boost::shared_ptr<ButtonView>>(sheet.getRules()[0].properties.find("both"), {});
    ASSERT_TRUE(only && both);
    // A single shape given to "only" fills all seven state slots.
    for (const auto& s : only->shapes)
        EXPECT_EQ(s, only->shapes[0]);
    EXPECT_TRUE(only->shapes[0]);
    EXPECT_EQ(only->textAlignVer, 1);
    // Unset text colours default to opaque black, and textAlignVer defaults to 1.
    EXPECT_EQ(only->textColor[6], 0xFF000000u);
    EXPECT_NE(both->shapes[2], both->shapes[0]);
    EXPECT_EQ(both->shapes[5], both->shapes[2]);
    EXPECT_EQ(both->shapes[6], both->shapes[0]);
    // The expected array traces the fallbacks: text-left gives 1 to every slot, text-left-down
    // gives 2 to slots 2 to 4, text-left-selpreshov gives 5 to slot 5, and slot 6 keeps the base
    // value 1.
    EXPECT_EQ(both->textLeft, (std::array<int32_t, 7>{1, 1, 2, 2, 2, 5, 1}));
    // text-color-preshov reaches slot 5, while slot 4 keeps the default black.
    EXPECT_EQ(both->textColor[5], 0xFFFF0000u);
    EXPECT_EQ(both->textColor[4], 0xFF000000u);
}

TEST_F(Factory, InsetsLiteralsAndSideProperties)
{
    // size sets all four sides and l then overrides the left. An Insets object and the four inset-
    // properties are expected to give the same shape insets.
    EXPECT_EQ(styleValueOr<Insets>(read("Insets { size: 4; l: 1; }"), {}), Insets(1, 4, 4, 4));
    auto a = object<FilledRectShape>("FilledRectShape { inset: Insets { l: 1; t: 2; r: 3; b: 4; }; }", true);
    auto b = object<FilledRectShape>(
        "FilledRectShape { inset-left: 1; inset-top: 2; inset-right: 3; inset-bottom: 4; }", true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getInsets(), Insets(1, 2, 3, 4));
    EXPECT_EQ(b->getInsets(), a->getInsets());
}

TEST_F(Factory, TextRendererDecorationDefaults)
{
    // decoration-mode 2 with a 3x3 blur gives a blur scale of 4. color sets only the body pass,
    // leaving the decoration colour at 0; mode 1 alone gives a shift of 2.
    const auto r = styleValueOr<boost::shared_ptr<TextRenderer>>(
        read("TextRenderer { decoration-mode: 2; decor-blur-width: 3; decor-blur-height: 3; color: #ff102030; }"),
        {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getDecorPass().blurScale, 4);
    EXPECT_EQ(r->getBodyPass().colour, 0xFF102030u);
    EXPECT_EQ(r->getDecorPass().colour, 0u);
    const auto shadow = styleValueOr<boost::shared_ptr<TextRenderer>>(read("TextRenderer { decoration-mode: 1; }"), {});
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->getDecorPass().shiftX, 2);
}

TEST_F(Factory, ImageShapesNeedKnownImagesAndTypesAreCaseSensitive)
{
    auto single = object<nuvo::wui::SingleImageShape>("SingleImageShape { image: \"frame\"; threshold-opacity: 9; }",
                                                      true);
    ASSERT_TRUE(single);
    // "frame" resolves through NameTable to id 3.
    EXPECT_EQ(single->imageId, 3);
    EXPECT_EQ(single->thresholdOpacity, 9);

    struct Case {
        const char* literal;
        const char* type;
    };
    // An unknown image name, no image at all, a tiled shape with only image-lt, and a type name in
    // the wrong case all fail with the same message, which names the type as written.
    const Case failures[] = {
        {"SingleImageShape { image: \"missing\"; }", "SingleImageShape"},
        {"SingleImageShape {}", "SingleImageShape"},
        {"TiledImageShape { image-lt: \"corner\"; }", "TiledImageShape"},
        {"buttonView {}", "buttonView"},
    };
    for (const Case& c : failures) {
        nuvo::wui::StyleSheet sheet;
        const ParseOutcome out = parseInto(sheet, std::string("W { v: ") + c.literal + "; }", factory);
        EXPECT_FALSE(out.ok) << c.literal;
        EXPECT_EQ(out.error.message, std::string("Cannot create a type '") + c.type +
                                         "' object. Undefined type name or invalid creation properties.");
    }
    // Without a translator the factory refuses an image given by name but accepts one given as an
    // integer id.
    StyleSheetObjectFactory bare;
    StyleValue v;
    StylePropertyMap p;
    p.set("image", std::string("frame"));
    EXPECT_FALSE(bare.create("SingleImageShape", p, v));
    p.set("image", integer(12));
    EXPECT_TRUE(bare.create("SingleImageShape", p, v));
}
