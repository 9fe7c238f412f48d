/*
 * Builds layouts, shapes, views, text renderers and insets from the property maps of style sheet
 * object literals. The constructor fills `creators` with one function per type name, and `create`
 * looks up the type name and calls the matching function. Each creator reads its properties
 * through the static typed readers, which fall back to a default when a property is absent or of
 * another kind, and stores the finished object in `value`. Only `readImage` uses instance state,
 * the optional `imageIdTranslator`. `create` returns false for an unknown type name, or when an
 * image shape cannot resolve an image.
 */
#include "ui/wui/StyleSheetObjectFactory.h"

#include "ui/wui/EditBox.h"
#include "ui/wui/Layouts.h"
#include "ui/wui/Shape.h"
#include "ui/wui/Slider.h"
#include "ui/wui/TextRenderer.h"
#include "ui/wui/Views.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace nuvo::wui {

using nuvo::image::Color;

namespace {

// In the ARGB form that `Color` and `getARGB` use, this is full alpha with zero red, green and
// blue. It is the default of most colour properties.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The pointer form of `boost::any_cast` gives null when the stored value is not a
// `LayoutProperty`, so each typed reader built on this falls back to its default.
const LayoutProperty* propertyOf(const StylePropertyMap& p, const std::string& name)
{
    return boost::any_cast<LayoutProperty>(&p.find(name));
}

// The default is an empty pointer, so callers either test the result or pass it on as "none".
template <class T>
boost::shared_ptr<T> readObject(const StylePropertyMap& p, const std::string& name)
{
    return styleValueOr<boost::shared_ptr<T>>(p.find(name), {});
}

// The eight colour properties of a bordered shape, of which five are kept.
struct ColorChain {
    // `base` keeps the plain "color" value so that shapes with an extra colour (check, triangle)
    // can default that colour to it.
    Color left, top, right, bottom, body, base;
};

// Resolves colours in three levels: "color" (default opaque black) feeds "color-lt" and
// "color-rb", and those two feed the four sides. For example, with only color=red and
// color-lt=white, left and top are white, while right, bottom and body are red.
ColorChain readColorChain(const StylePropertyMap& p)
{
    using F = StyleSheetObjectFactory;
    const uint32_t color = F::readColor(p, "color", kOpaqueBlack);
    const uint32_t lt = F::readColor(p, "color-lt", color);
    const uint32_t rb = F::readColor(p, "color-rb", color);
    ColorChain c;
    c.left = Color(F::readColor(p, "color-left", lt));
    c.top = Color(F::readColor(p, "color-top", lt));
    c.right = Color(F::readColor(p, "color-right", rb));
    c.bottom = Color(F::readColor(p, "color-bottom", rb));
    c.body = Color(F::readColor(p, "color-body", color));
    c.base = Color(color);
    return c;
}

// "border-width" defaults to 1, and each side overrides it. For example, border-width 2 with
// border-top-width 0 gives Insets(2, 0, 2, 2) in left, top, right, bottom order.
Insets readBorderWidths(const StylePropertyMap& p)
{
    using F = StyleSheetObjectFactory;
    const int32_t w = F::readLength(p, "border-width", 1);
    return Insets(F::readLength(p, "border-left-width", w), F::readLength(p, "border-top-width", w),
                  F::readLength(p, "border-right-width", w), F::readLength(p, "border-bottom-width", w));
}

// This is shared by the filled rectangle and the triangle shape, since `TriangleInFilledRectShape`
// is passed here as a `FilledRectShape`. It sets only colours and border widths; each caller sets
// `inset` itself.
void fillBorderedRect(FilledRectShape& s, const ColorChain& c, const Insets& borders)
{
    s.leftColor = c.left;
    s.topColor = c.top;
    s.rightColor = c.right;
    s.bottomColor = c.bottom;
    s.bodyColor = c.body;
    s.borderLeft = borders.left;
    s.borderTop = borders.top;
    s.borderRight = borders.right;
    s.borderBottom = borders.bottom;
}

bool createFlowLayout(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto l = boost::make_shared<FlowLayout>();
    l->gapCol = F::readLength(p, "gap-col", 5);
    l->gapLine = F::readLength(p, "gap-line", 10);
    l->flowDir = F::readInteger(p, "flow-dir", 0);
    l->alignCol = F::readInteger(p, "align-col", 0);
    l->alignLine = F::readInteger(p, "align-line", 0);
    l->singleLine = F::readFlag(p, "single-line", true);
    // `boost::any` matches only the exact held type, so the layout is stored as a
    // `boost::shared_ptr<Layout>`. A reader asking for the base pointer would not find a
    // `shared_ptr<FlowLayout>`.
    value = boost::shared_ptr<Layout>(l);
    return true;
}

bool createGridLayout(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto l = boost::make_shared<GridLayout>();
    l->rows = F::readInteger(p, "rows", 0);
    l->cols = F::readInteger(p, "cols", 0);
    l->gapRow = F::readLength(p, "gap-row", 10);
    l->gapCol = F::readLength(p, "gap-col", 5);
    l->vertical = F::readFlag(p, "vertical", false);
    l->alignHor = F::readInteger(p, "align-hor", 0);
    l->alignVer = F::readInteger(p, "align-ver", 0);
    value = boost::shared_ptr<Layout>(l);
    return true;
}

bool createOverLayout(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto l = boost::make_shared<OverLayout>();
    l->alignHor = F::readInteger(p, "align-hor", 0);
    l->alignVer = F::readInteger(p, "align-ver", 0);
    value = boost::shared_ptr<Layout>(l);
    return true;
}

bool createSingleImageShape(StyleSheetObjectFactory& f, const StylePropertyMap& p, StyleValue& value)
{
    const int32_t id = f.readImage(p, "image");
    // Returning false leaves `value` untouched and drops the half-built shape.
    if (id == -1)
        return false;
    auto s = boost::make_shared<SingleImageShape>();
    s->imageId = id;
    s->inset = StyleSheetObjectFactory::readInsets(p, "inset", Insets());
    s->thresholdOpacity = StyleSheetObjectFactory::readInteger(p, "threshold-opacity", 0);
    value = boost::shared_ptr<Shape>(s);
    return true;
}

bool createTiledImageShape(StyleSheetObjectFactory& f, const StylePropertyMap& p, StyleValue& value)
{
    // The nine image names are read into `imageIds` in this order: the four corners, then the top,
    // left, right and bottom edges, then the centre. The indices of `imageIds` follow this order.
    static const char* const names[9] = {"image-lt", "image-rt", "image-lb", "image-rb", "image-t",
                                         "image-l",  "image-r",  "image-b",  "image-c"};
    auto s = boost::make_shared<TiledImageShape>();
    for (size_t i = 0; i < 9; ++i) {
        s->imageIds[i] = f.readImage(p, names[i]);
        // A single missing or unresolved tile fails the whole shape, so no partly tiled shape is
        // ever stored.
        if (s->imageIds[i] == -1)
            return false;
    }
    s->inset = StyleSheetObjectFactory::readInsets(p, "inset", Insets());
    s->thresholdOpacity = StyleSheetObjectFactory::readInteger(p, "threshold-opacity", 0);
    value = boost::shared_ptr<Shape>(s);
    return true;
}

bool createFilledRectShape(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    auto s = boost::make_shared<FilledRectShape>();
    const ColorChain c = readColorChain(p);
    const Insets borders = readBorderWidths(p);
    fillBorderedRect(*s, c, borders);
    // The inset defaults to the border widths, which keeps the content inside the border unless
    // the sheet says otherwise.
    s->inset = StyleSheetObjectFactory::readInsets(p, "inset", borders);
    value = boost::shared_ptr<Shape>(s);
    return true;
}

bool createRoundRectShape(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    // Only the single "border-width" is read here, so the per-side widths that `readBorderWidths`
    // handles have no effect on this shape.
    auto s = boost::make_shared<RoundRectShape>();
    const ColorChain c = readColorChain(p);
    s->leftColor = c.left;
    s->topColor = c.top;
    s->rightColor = c.right;
    s->bottomColor = c.bottom;
    s->bodyColor = c.body;
    // A negative border would grow the body past the rectangle: it counts as none.
    s->borderWidth = std::max(0, F::readLength(p, "border-width", 1));
    s->radius = F::readLength(p, "border-radius", 2);
    // The default inset is the border width after clamping, on all four sides. For example,
    // border-width -3 gives a width of 0 and a zero inset.
    s->inset = F::readInsets(p, "inset", Insets(s->borderWidth, s->borderWidth, s->borderWidth, s->borderWidth));
    value = boost::shared_ptr<Shape>(s);
    return true;
}

bool createCheckedRectShape(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto s = boost::make_shared<CheckedRectShape>();
    const ColorChain c = readColorChain(p);
    s->leftColor = c.left;
    s->topColor = c.top;
    s->rightColor = c.right;
    s->bottomColor = c.bottom;
    s->bodyColor = c.body;
    // The check colour falls back to the plain "color" value, which is opaque black when "color"
    // is also absent.
    s->checkColor = Color(F::readColor(p, "color-check", c.base.getARGB()));
    s->boxSize = F::readLength(p, "box-size", 0);
    s->boxMargin = F::readLength(p, "box-margin", 0);
    s->inset = F::readInsets(p, "inset", Insets());
    value = boost::shared_ptr<Shape>(s);
    return true;
}

bool createDoubleCircleShape(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto s = boost::make_shared<DoubleCircleShape>();
    // Each of the four colours falls back on its own to opaque black; this shape does not use the
    // colour chain.
    s->outerLineColor = Color(F::readColor(p, "color-outer-line", kOpaqueBlack));
    s->outerFillColor = Color(F::readColor(p, "color-outer-fill", kOpaqueBlack));
    s->innerLineColor = Color(F::readColor(p, "color-inner-line", kOpaqueBlack));
    s->innerFillColor = Color(F::readColor(p, "color-inner-fill", kOpaqueBlack));
    s->outerRadius = F::readLength(p, "outer-radius", 8);
    s->innerRadius = F::readLength(p, "inner-radius", 4);
    s->circleMargin = F::readLength(p, "circle-margin", 4);
    s->inset = F::readInsets(p, "inset", Insets());
    value = boost::shared_ptr<Shape>(s);
    return true;
}

bool createTriangleShape(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto s = boost::make_shared<TriangleInFilledRectShape>();
    const ColorChain c = readColorChain(p);
    // The triangle colour defaults to the plain "color" value, the same way the check colour does
    // in `createCheckedRectShape`.
    s->triangleColor = Color(F::readColor(p, "color-triangle", c.base.getARGB()));
    const Insets borders = readBorderWidths(p);
    fillBorderedRect(*s, c, borders);
    s->triangleMargin = F::readLength(p, "triangle-margin", 1);
    s->triangleWidth = F::readLength(p, "triangle-width", 12);
    s->triangleHeight = F::readLength(p, "triangle-height", 12);
    s->triangleDirection = F::readInteger(p, "triangle-dir", 0);
    // As with the filled rectangle, the inset defaults to the per-side border widths.
    s->inset = F::readInsets(p, "inset", borders);
    value = boost::shared_ptr<Shape>(s);
    return true;
}

bool createButtonView(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    // The order of these names must match the `kView...` state indices. Each per-state property
    // name is the base name plus "-" plus one of these.
    static const char* const states[kButtonViewStates] = {"normal", "hovered", "preshov", "selected",
                                                          "selhov", "selpreshov", "disabled"};
    auto v = boost::make_shared<ButtonView>();
    const ShapePtr shape = readObject<Shape>(p, "shape");
    std::array<ShapePtr, kButtonViewStates> shapes;
    std::array<uint32_t, kButtonViewStates> colours{};
    std::array<int32_t, kButtonViewStates> lefts{};
    std::array<int32_t, kButtonViewStates> tops{};
    for (int32_t i = 0; i < kButtonViewStates; ++i) {
        // "selpreshov" falls back to the already resolved "preshov" entry rather than to the base
        // shape. This relies on `kViewPressedHovered` being below `kViewSelectedPressedHovered`,
        // so that its entry is filled first. For example, shape=A and shape-preshov=B give
        // selpreshov B and disabled A.
        const ShapePtr fallback = i == kViewSelectedPressedHovered ? shapes[kViewPressedHovered] : shape;
        const ShapePtr s = readObject<Shape>(p, std::string("shape-") + states[i]);
        shapes[static_cast<size_t>(i)] = s ? s : fallback;
    }
    const uint32_t colour = F::readColor(p, "text-color", kOpaqueBlack);
    for (int32_t i = 0; i < kButtonViewStates; ++i) {
        // Text colours follow the same rule as shapes: the "selpreshov" colour inherits the
        // resolved "preshov" colour, and every other state inherits "text-color".
        const uint32_t fallback = i == kViewSelectedPressedHovered ? colours[kViewPressedHovered] : colour;
        colours[static_cast<size_t>(i)] = F::readColor(p, std::string("text-color-") + states[i], fallback);
    }
    // Pressed and selected states default to the "down" offsets.
    auto offsets = [&](const std::string& base, std::array<int32_t, kButtonViewStates>& out) {
        const int32_t up = F::readLength(p, base, 0);
        const int32_t down = F::readLength(p, base + "-down", up);
        // For example, text-left 0 and text-left-down 1 give 0 for normal, hovered and disabled,
        // and 1 for preshov, selected, selhov and selpreshov. Selpreshov copies preshov's resolved
        // 1.
        for (int32_t i = 0; i < kButtonViewStates; ++i) {
            int32_t fallback = up;
            if (i == kViewPressedHovered || i == kViewSelected || i == kViewSelectedHovered)
                fallback = down;
            else if (i == kViewSelectedPressedHovered)
                fallback = out[kViewPressedHovered];
            out[static_cast<size_t>(i)] = F::readLength(p, base + "-" + states[i], fallback);
        }
    };
    offsets("text-left", lefts);
    offsets("text-top", tops);
    for (int32_t i = 0; i < kButtonViewStates; ++i)
        v->setShape(i, shapes[static_cast<size_t>(i)]);
    v->textColor = colours;
    v->textLeft = lefts;
    v->textTop = tops;
    v->setTextRenderer(readObject<TextRenderer>(p, "text-renderer"));
    v->textAlignHor = F::readInteger(p, "text-align-hor", 0);
    // The vertical alignment defaults to 1, which `drawTextAligned` treats as centred.
    v->textAlignVer = F::readInteger(p, "text-align-ver", 1);
    // The view is stored under its own type, `shared_ptr<ButtonView>`, which is the type the
    // slider creators ask for with "thumb-button-view".
    value = v;
    return true;
}

bool createEditBoxView(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    static const char* const states[3] = {"normal", "focused", "disabled"};
    auto v = boost::make_shared<EditBoxView>();
    const ShapePtr shape = readObject<Shape>(p, "shape");
    const uint32_t colour = F::readColor(p, "text-color", kOpaqueBlack);
    // Unlike the button, each of the three states falls straight back to the base shape and the
    // base text colour.
    for (size_t i = 0; i < 3; ++i) {
        const ShapePtr s = readObject<Shape>(p, std::string("shape-") + states[i]);
        v->shapes[i] = s ? s : shape;
        v->textColors[i] = F::readColor(p, std::string("text-color-") + states[i], colour);
    }
    v->textRenderer = readObject<TextRenderer>(p, "text-renderer");
    v->caretWidth = F::readLength(p, "caret-width", 3);
    v->caretHeight = F::readLength(p, "caret-height", -1);
    value = v;
    return true;
}

bool createFrameView(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    auto v = boost::make_shared<FrameView>();
    // Without "client-shape", this stays an empty pointer.
    v->clientShape = readObject<Shape>(p, "client-shape");
    value = v;
    return true;
}

bool createScrollTrackView(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto v = boost::make_shared<ScrollTrackView>();
    v->vertical = F::readFlag(p, "vertical", false);
    v->inverted = F::readFlag(p, "inverted", false);
    v->thumbMinLength = F::readLength(p, "thumb-min-length", 8);
    v->setThumbButtonView(readObject<ButtonView>(p, "thumb-button-view"));
    v->setTrackShape(readObject<Shape>(p, "track-shape"));
    // Both slider kinds are stored as `shared_ptr<SliderViewBase>`, so a reader of either kind
    // asks for the same held type.
    value = boost::shared_ptr<SliderViewBase>(v);
    return true;
}

bool createSliderView(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    auto v = boost::make_shared<SliderView>();
    v->vertical = F::readFlag(p, "vertical", false);
    v->inverted = F::readFlag(p, "inverted", false);
    v->thumbWidth = F::readLength(p, "thumb-width", 17);
    v->thumbHeight = F::readLength(p, "thumb-height", 17);
    v->thumbCenterX = F::readLength(p, "thumb-center-x", 8);
    v->thumbCenterY = F::readLength(p, "thumb-center-y", 8);
    v->setThumbButtonView(readObject<ButtonView>(p, "thumb-button-view"));
    v->trackLength = F::readLength(p, "track-length", 100);
    v->trackWidth = F::readLength(p, "track-width", 5);
    v->setTrackShape(readObject<Shape>(p, "track-shape"));
    value = boost::shared_ptr<SliderViewBase>(v);
    return true;
}

bool createTextRendererObject(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    const int32_t height = F::readLength(p, "height", 16);
    const int32_t width = F::readLength(p, "width", 0);
    const int32_t weight = F::readInteger(p, "weight", 400);
    const bool italic = F::readFlag(p, "italic", false);
    const bool monospace = F::readFlag(p, "monospace", false);
    const bool underline = F::readFlag(p, "underline", false);
    const bool strikeout = F::readFlag(p, "strikeout", false);
    const std::string face = F::readText(p, "face", "sans-serif");
    const int32_t mode = F::readInteger(p, "decoration-mode", 0);
    const int32_t bodyShiftX = F::readInteger(p, "body-shift-x", 0);
    const int32_t bodyShiftY = F::readInteger(p, "body-shift-y", 0);
    const int32_t bodyBlurW = F::readInteger(p, "body-blur-width", 0);
    const int32_t bodyBlurH = F::readInteger(p, "body-blur-height", 0);
    const int32_t bodyBlurScale = F::readInteger(p, "body-blur-scale", 1);
    // "decoration-mode" only changes defaults. Mode 1 shifts the decoration by (2, 2), mode 2
    // blurs it by 2 in each direction, and any other mode leaves both at 0. Explicit properties
    // always win.
    const int32_t decorShiftX = F::readInteger(p, "decor-shift-x", mode == 1 ? 2 : 0);
    const int32_t decorShiftY = F::readInteger(p, "decor-shift-y", mode == 1 ? 2 : 0);
    const int32_t decorBlurW = F::readInteger(p, "decor-blur-width", mode == 2 ? 2 : 0);
    const int32_t decorBlurH = F::readInteger(p, "decor-blur-height", mode == 2 ? 2 : 0);
    // In mode 2 the scale defaults to the blur kernel area divided by 10. The default blur gives
    // (5 * 5) / 10 = 2 with integer division, and widths 4 and 4 give 81 / 10 = 8. The product is
    // taken in 64 bits before narrowing.
    const int32_t scaleDefault =
        mode == 2 ? static_cast<int32_t>((2 * int64_t(decorBlurW) + 1) * (2 * int64_t(decorBlurH) + 1) / 10) : 1;
    const int32_t decorBlurScale = F::readInteger(p, "decor-blur-scale", scaleDefault);
    const uint32_t color = F::readColor(p, "color", kOpaqueBlack);
    const uint32_t bodyColor = F::readColor(p, "body-color", color);
    const uint32_t decorColor = F::readColor(p, "decor-color", 0);
    // `createTextRenderer` takes no colours, so they are set on the renderer after it is built.
    TextRendererPtr r = createTextRenderer(face, width, height, weight, italic, monospace, strikeout, underline,
                                           bodyShiftX, bodyShiftY, bodyBlurW, bodyBlurH, bodyBlurScale, decorShiftX,
                                           decorShiftY, decorBlurW, decorBlurH, decorBlurScale);
    r->setBodyColor(bodyColor);
    r->setDecorColor(decorColor);
    value = r;
    return true;
}

bool createInsets(StyleSheetObjectFactory&, const StylePropertyMap& p, StyleValue& value)
{
    using F = StyleSheetObjectFactory;
    const int32_t size = F::readLength(p, "size", 0);
    // "size" sets all four sides, and "l", "t", "r" and "b" override single sides. The stored
    // `Insets` value is what `readInsets` picks up whole.
    value = Insets(F::readLength(p, "l", size), F::readLength(p, "t", size), F::readLength(p, "r", size),
                   F::readLength(p, "b", size));
    return true;
}

} // namespace

StringImageIdTranslator::~StringImageIdTranslator() = default;

StyleSheetObjectFactory::StyleSheetObjectFactory()
{
    // Each key is the type name a style sheet uses for its object literal. `creators` is public,
    // so entries can also be added or replaced after construction.
    creators["FlowLayout"] = createFlowLayout;
    creators["GridLayout"] = createGridLayout;
    creators["OverLayout"] = createOverLayout;
    creators["SingleImageShape"] = createSingleImageShape;
    creators["TiledImageShape"] = createTiledImageShape;
    creators["FilledRectShape"] = createFilledRectShape;
    creators["RoundRectShape"] = createRoundRectShape;
    creators["CheckedRectShape"] = createCheckedRectShape;
    creators["DoubleCircleShape"] = createDoubleCircleShape;
    creators["TriangleInFilledRectShape"] = createTriangleShape;
    creators["ButtonView"] = createButtonView;
    creators["EditBoxView"] = createEditBoxView;
    creators["FrameView"] = createFrameView;
    creators["ScrollTrackView"] = createScrollTrackView;
    creators["SliderView"] = createSliderView;
    creators["TextRenderer"] = createTextRendererObject;
    creators["Insets"] = createInsets;
}

// Delegating first fills the creator table. The translator is kept as a raw pointer and is not
// deleted here, so it has to stay valid for as long as `readImage` can run.
StyleSheetObjectFactory::StyleSheetObjectFactory(StringImageIdTranslator* translator) : StyleSheetObjectFactory()
{
    imageIdTranslator = translator;
}

bool StyleSheetObjectFactory::create(const std::string& typeName, const StylePropertyMap& properties,
                                     StyleValue& value)
{
    auto it = creators.find(typeName);
    // An unknown type name fails without touching `value`; otherwise the creator's own result is
    // returned.
    if (it == creators.end())
        return false;
    return it->second(*this, properties, value);
}

int32_t StyleSheetObjectFactory::readInteger(const StylePropertyMap& p, const std::string& name, int32_t fallback)
{
    const LayoutProperty* v = propertyOf(p, name);
    // Only the Integer kind is accepted, so a Px value here falls back.
    return v && v->kind == LayoutProperty::Integer ? v->value : fallback;
}

bool StyleSheetObjectFactory::readFlag(const StylePropertyMap& p, const std::string& name, bool fallback)
{
    const LayoutProperty* v = propertyOf(p, name);
    // Any non-zero integer counts as true.
    return v && v->kind == LayoutProperty::Integer ? v->value != 0 : fallback;
}

int32_t StyleSheetObjectFactory::readLength(const StylePropertyMap& p, const std::string& name, int32_t fallback)
{
    const LayoutProperty* v = propertyOf(p, name);
    // Lengths accept both Px and plain integers.
    return v && (v->kind == LayoutProperty::Px || v->kind == LayoutProperty::Integer) ? v->value : fallback;
}

uint32_t StyleSheetObjectFactory::readColor(const StylePropertyMap& p, const std::string& name, uint32_t fallback)
{
    const LayoutProperty* v = propertyOf(p, name);
    // The integer is reinterpreted as unsigned, so -1 becomes 0xFFFFFFFF.
    return v && v->kind == LayoutProperty::Integer ? static_cast<uint32_t>(v->value) : fallback;
}

std::string StyleSheetObjectFactory::readText(const StylePropertyMap& p, const std::string& name,
                                              const std::string& fallback)
{
    return styleValueOr<std::string>(p.find(name), fallback);
}

int32_t StyleSheetObjectFactory::readImage(const StylePropertyMap& p, const std::string& name) const
{
    const StyleValue& v = p.find(name);
    // A string is resolved through the translator, and an integer is taken as an image id
    // directly. Without a translator, every named image yields -1, which makes the image shapes
    // fail.
    if (const std::string* text = boost::any_cast<std::string>(&v))
        return imageIdTranslator ? imageIdTranslator->translate(*text) : -1;
    if (const LayoutProperty* l = boost::any_cast<LayoutProperty>(&v); l && l->kind == LayoutProperty::Integer)
        return l->value;
    return -1;
}

Insets StyleSheetObjectFactory::readInsets(const StylePropertyMap& p, const std::string& name, const Insets& fallback)
{
    // A whole `Insets` value under the name wins. Otherwise each side is read as name-left,
    // name-top and so on, and each falls back to the matching side of `fallback`. For example,
    // inset-top 3 over a fallback of (1, 1, 1, 1) gives (1, 3, 1, 1).
    if (const Insets* i = boost::any_cast<Insets>(&p.find(name)))
        return *i;
    return Insets(readLength(p, name + "-left", fallback.left), readLength(p, name + "-top", fallback.top),
                  readLength(p, name + "-right", fallback.right), readLength(p, name + "-bottom", fallback.bottom));
}

} // namespace nuvo::wui
