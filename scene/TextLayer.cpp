/*
 * Implements the text layer, its "TxLy" record and commands 288 to 292. Each setter changes the
 * text box or its rasterizer, clamping its input and marking the text or layout dirty, but draws
 * nothing. refresh redraws the box image and passes it to the image layer base, and commit does
 * this after applying a pending background image. The layer follows the virtual font table and
 * resolves its face again when the table changes. The record stores text, area, font, both passes
 * and layout in a fixed order, which load reads back through the same setters before one commit.
 */
#include "scene/TextLayer.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/ImageResource.h"
#include "scene/LayerChannelValues.h"
#include "scene/LayerImageLimits.h"
#include "script/CodeReader.h"
#include "script/ScriptError.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace qel {

using nuvo::math::Rect;

namespace {

constexpr int32_t kGraphAreaId = -3;

// -id without overflow (INT32_MIN stays itself).
int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

// Metrics and font sizes are clamped on both sides, e.g. kMaxMetric + 5 becomes kMaxMetric; blur
// is clamped to 0 through kMaxBlurMargin.
int32_t limitMetric(int32_t v) { return std::clamp(v, -TextLayer::kMaxMetric, TextLayer::kMaxMetric); }
int32_t limitFontSize(int32_t v) { return std::clamp(v, -TextLayer::kMaxFontSize, TextLayer::kMaxFontSize); }
int32_t limitBlur(int32_t v) { return std::clamp(v, 0, TextLayer::kMaxBlurMargin); }
// Line alignment keeps 1 and 2 and maps anything else to 0. Block alignment keeps 0 to 2 and maps
// anything else to 3, e.g. -1 or 7 become 3.
int32_t lineAlignOf(int32_t v) { return v == 1 || v == 2 ? v : 0; }
int32_t blockAlignOf(int32_t v) { return v >= 0 && v <= 2 ? v : 3; }

// The area the text box's image covers: the text area with the background's rectangle.
Rect imageArea(const nuvo::imagecompo::TextBoxImage& box)
{
    Rect bounds = box.box;
    if (box.background) {
        // The background rectangle starts at minus its origin: an origin of (4, 4) puts it 4
        // pixels up and left of the text box's origin.
        const Rect b(-box.background->originX, -box.background->originY, box.background->width,
                     box.background->height);
        if (!b.isEmpty())
            bounds = box.box.isEmpty() ? b : nuvo::math::unionRect(box.box, b);
    }
    return bounds;
}

// It takes int64, so x + width is tested without 32-bit overflow.
bool withinArea(int64_t v) { return v >= -TextLayer::kMaxAreaCoordinate && v <= TextLayer::kMaxAreaCoordinate; }

void writeU32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, int32_t(v)); }
int32_t readI32(nuvo::io::InputStream& in) { return nuvo::io::readInt32(in); }

} // namespace

TextLayer::TextLayer(ZetReader* zetReader, Camera3DManager* cameras, boost::shared_ptr<VirtualFontNameTable> fonts)
    : ImageLayerBase(zetReader, cameras), fonts_(std::move(fonts))
{
    mouseEnabled = true;
    mouseTransparent = false;
    // The virtual name starts as the rasterizer's own face until setFontByName is called.
    virtualFontName_ = textBox_.rasterizer->getFont().face;
    if (fonts_)
        fonts_->addChangeListener(this);
}

TextLayer::~TextLayer()
{
    if (fonts_)
        fonts_->removeChangeListener(this);
}

const LayerChannelInfo* TextLayer::getChannelInfo(uint32_t channel) const { return getLayerChannelInfo(channel); }

double TextLayer::getValue(uint32_t channel)
{
    // The image channel holds the background id, read from the pending value while bit 0 of
    // pendingBits_ is set.
    if (channel == kChannelImage)
        return (pendingBits_ & 1u) ? pendingBackground_ : double(backgroundId_);
    return ImageLayerBase::getValue(channel);
}

void TextLayer::setValue(uint32_t channel, double value)
{
    if (channel == kChannelImage) {
        pendingBackground_ = value;
        pendingBits_ |= 1u;
        return;
    }
    ImageLayerBase::setValue(channel, value);
}

void TextLayer::commit()
{
    // The background is loaded only when the image channel was set; refresh runs on every commit,
    // before the base commits.
    if (pendingBits_ & 1u) {
        backgroundId_ = channelToInt(pendingBackground_);
        textBox_.setBackground(loadImageResource(zetReader_, backgroundId_));
    }
    refresh();
    pendingBits_ = 0;
    ImageLayerBase::commit();
}

void TextLayer::onChange(const nuvo::core::ChangeEvent& event)
{
    // Only change events from the layer's own font table count, and the font is replaced only when
    // the mapped face differs.
    if (!fonts_ || event.source != fonts_.get())
        return;
    nuvo::image::TextRasterizer& r = *textBox_.rasterizer;
    const nuvo::image::FontSpec current = r.getFont();
    const std::string face = fonts_->getFaceName(virtualFontName_);
    if (face == current.face)
        return;
    // If the new face cannot be set, the previous spec is put back, keeping size, weight and
    // style.
    if (!r.setFont(face, current.height, current.width, current.weight, (current.style & nuvo::image::kFontItalic) != 0,
                   (current.style & nuvo::image::kFontMonospace) != 0, current.isVertical()))
        r.setFontSpec(current);
    textBox_.textDirty = true;
    refresh();
}

void TextLayer::setText(const std::string& text)
{
    textBox_.text = text;
    textBox_.textDirty = true;
}

void TextLayer::setTextArea(const Rect& area)
{
    textBox_.box = area;
    textBox_.layoutDirty = true;
}

void TextLayer::setFontByName(const std::string& virtualName, int32_t height, int32_t width, int32_t weight,
                              bool italic, bool monospace, bool vertical)
{
    virtualFontName_ = virtualName;
    // Without a table, the virtual name is used directly as the face.
    const std::string face = fonts_ ? fonts_->getFaceName(virtualName) : virtualName;
    nuvo::image::TextRasterizer& r = *textBox_.rasterizer;
    const nuvo::image::FontSpec previous = r.getFont();
    if (!r.setFont(face, limitFontSize(height), limitFontSize(width), weight, italic, monospace, vertical))
        r.setFontSpec(previous);
    // The setters only mark the box dirty; nothing is redrawn until refresh or commit.
    textBox_.textDirty = true;
}

void TextLayer::setUnderline(bool on)
{
    textBox_.rasterizer->setUnderline(on);
    textBox_.textDirty = true;
}

void TextLayer::setStrikeout(bool on)
{
    textBox_.rasterizer->setStrikeout(on);
    textBox_.textDirty = true;
}

void TextLayer::setBodyColor(uint32_t argb)
{
    textBox_.rasterizer->setBodyColor(argb);
    textBox_.textDirty = true;
}

void TextLayer::setBodyBlur(int32_t width, int32_t height, int32_t scale)
{
    textBox_.rasterizer->setBodyBlur(limitBlur(width), limitBlur(height), scale);
    textBox_.textDirty = true;
}

void TextLayer::setBodyShift(int32_t x, int32_t y)
{
    textBox_.rasterizer->setBodyShift(limitMetric(x), limitMetric(y));
    textBox_.textDirty = true;
}

void TextLayer::setDecorColor(uint32_t argb)
{
    textBox_.rasterizer->setDecorColor(argb);
    textBox_.textDirty = true;
}

void TextLayer::setDecorBlur(int32_t width, int32_t height, int32_t scale)
{
    textBox_.rasterizer->setDecorBlur(limitBlur(width), limitBlur(height), scale);
    textBox_.textDirty = true;
}

void TextLayer::setDecorShift(int32_t x, int32_t y)
{
    textBox_.rasterizer->setDecorShift(limitMetric(x), limitMetric(y));
    textBox_.textDirty = true;
}

void TextLayer::setLineSpacing(int32_t pixels)
{
    pixels = limitMetric(pixels);
    // An unchanged value returns early so it does not force a redraw.
    if (pixels == textBox_.rasterizer->getLineSpacing())
        return;
    textBox_.rasterizer->setLineSpacing(pixels);
    textBox_.textDirty = true;
}

void TextLayer::setCharSpacing(int32_t pixels)
{
    pixels = limitMetric(pixels);
    if (pixels == textBox_.rasterizer->getCharSpacing())
        return;
    textBox_.rasterizer->setCharSpacing(pixels);
    textBox_.textDirty = true;
}

void TextLayer::setBlockAlign(int32_t align)
{
    align = blockAlignOf(align);
    if (align == textBox_.blockAlign)
        return;
    textBox_.blockAlign = align;
    textBox_.textDirty = true;
}

void TextLayer::setLineAlign(int32_t align)
{
    align = lineAlignOf(align);
    if (align == textBox_.lineAlign)
        return;
    textBox_.lineAlign = align;
    textBox_.textDirty = true;
}

void TextLayer::setMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The margins are clamped before the comparison, so values that clamp to the current ones
    // change nothing.
    const int32_t m[4] = {limitMetric(left), limitMetric(top), limitMetric(right), limitMetric(bottom)};
    if (m[0] == textBox_.insetLeft && m[1] == textBox_.insetTop && m[2] == textBox_.insetRight &&
        m[3] == textBox_.insetBottom)
        return;
    textBox_.insetLeft = m[0];
    textBox_.insetTop = m[1];
    textBox_.insetRight = m[2];
    textBox_.insetBottom = m[3];
    textBox_.textDirty = true;
}

bool TextLayer::isDrawable() const
{
    // Every edge of the text box and of the image area must lie within plus or minus
    // kMaxAreaCoordinate, and the image area's size must be allowed.
    auto edgesFit = [](const Rect& r) {
        return withinArea(r.x) && withinArea(r.y) && withinArea(int64_t(r.x) + r.width) &&
               withinArea(int64_t(r.y) + r.height);
    };
    const Rect a = imageArea(textBox_);
    return edgesFit(textBox_.box) && edgesFit(a) && isLayerImageSizeAllowed(a.width, a.height);
}

void TextLayer::refresh()
{
    if (!isDrawable()) {
        // Kept for the record and for a later area that fits; nothing drawn.
        if (getSourceImage()) {
            textBox_.image.reset();
            textBox_.imageRect = Rect();
            textBox_.layoutDirty = true;
            setSourceImage(nullptr);
            applyImageNow();
        }
        return;
    }
    const bool laidOut = textBox_.updateImage();
    const bool drawn = textBox_.redrawText();
    // updateImage and redrawText both run, and the image is passed on only if either reports a
    // change.
    if (!laidOut && !drawn)
        return;
    setSourceImage(textBox_.getImage());
    applyImageNow();
}

// ---- the record "TxLy" ----

void TextLayer::save(nuvo::io::OutputStream& out)
{
    const nuvo::image::TextRasterizer& r = *textBox_.rasterizer;
    const nuvo::image::FontSpec& current = r.getFont();
    // The write order is the read order of load: text, area, font name, 8 font ints, the body then
    // the decor pass (colour and 5 ints each), 8 layout ints, channels and filters.
    writeLayerRecordHeader(kRecordVersion, "TxLy", out);
    nuvo::io::writeString(out, textBox_.text);
    for (int32_t v : {textBox_.box.x, textBox_.box.y, textBox_.box.width, textBox_.box.height})
        nuvo::io::writeInt32(out, v);
    nuvo::io::writeString(out, virtualFontName_);
    const int32_t fontValues[] = {current.height,
                                  current.width,
                                  current.weight,
                                  (current.style & nuvo::image::kFontItalic) ? 1 : 0,
                                  (current.style & nuvo::image::kFontMonospace) ? 1 : 0,
                                  current.isVertical() ? 1 : 0,
                                  r.getUnderline() ? 1 : 0,
                                  r.getStrikeout() ? 1 : 0};
    for (int32_t v : fontValues)
        nuvo::io::writeInt32(out, v);
    for (const nuvo::image::TextPass* pass : {&r.getBodyPass(), &r.getDecorPass()}) {
        writeU32(out, pass->colour);
        for (int32_t v : {pass->blurWidth, pass->blurHeight, pass->blurScale, pass->shiftX, pass->shiftY})
            nuvo::io::writeInt32(out, v);
    }
    for (int32_t v : {r.getLineSpacing(), r.getCharSpacing(), textBox_.blockAlign, textBox_.lineAlign,
                      textBox_.insetLeft, textBox_.insetTop, textBox_.insetRight, textBox_.insetBottom})
        nuvo::io::writeInt32(out, v);
    saveChannelValues(0, kChannelCount, out);
    saveFilters(out);
}

void TextLayer::load(nuvo::io::InputStream& in)
{
    expectRecordHeader("TxLy", kRecordVersion, in);
    // Strings are read with the kMaxRecordString limit.
    setText(nuvo::io::readString(in, kMaxRecordString));
    Rect area;
    area.x = readI32(in);
    area.y = readI32(in);
    area.width = readI32(in);
    area.height = readI32(in);
    setTextArea(area);
    const std::string name = nuvo::io::readString(in, kMaxRecordString);
    int32_t font[8];
    for (int32_t& v : font)
        v = readI32(in);
    // Loading goes through the setters, so stored values are clamped again and mapped through the
    // font table.
    setFontByName(name, font[0], font[1], font[2], font[3] != 0, font[4] != 0, font[5] != 0);
    setUnderline(font[6] != 0);
    setStrikeout(font[7] != 0);
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t colour = nuvo::io::readUInt32(in);
        int32_t v[5];
        for (int32_t& x : v)
            x = readI32(in);
        if (pass == 0) {
            setBodyColor(colour);
            setBodyBlur(v[0], v[1], v[2]);
            setBodyShift(v[3], v[4]);
        } else {
            setDecorColor(colour);
            setDecorBlur(v[0], v[1], v[2]);
            setDecorShift(v[3], v[4]);
        }
    }
    int32_t layout[8];
    for (int32_t& v : layout)
        v = readI32(in);
    setLineSpacing(layout[0]);
    setCharSpacing(layout[1]);
    setBlockAlign(layout[2]);
    setLineAlign(layout[3]);
    setMargins(layout[4], layout[5], layout[6], layout[7]);
    loadChannelValues(0, kChannelCount, in);
    loadFilters(in);
    // A single commit applies the channels and the background, then redraws.
    commit();
}

ManagedLayer* TextLayerType::create() { return new TextLayer(zetReader_, cameras_, fonts_); }

ManagedLayer* TextLayerType::createFromStream(nuvo::io::InputStream& in)
{
    // The unique_ptr deletes the layer if load throws.
    std::unique_ptr<TextLayer> layer(new TextLayer(zetReader_, cameras_, fonts_));
    layer->load(in);
    return layer.release();
}

// ---- commands 288-292 ----

const CommandTableEntry<TextLayerCmdExecutor>* TextLayerCmdExecutor::commandTable()
{
    using E = TextLayerCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {288, 0, &E::createLayer}, {289, 0, &E::deleteLayers}, {290, 0, &E::changeLayer},
        {291, 0, &E::styleLayer},  {292, 0, &E::layoutLayer},  {0, 0, nullptr},
    };
    return table;
}

TextLayer* TextLayerCmdExecutor::findTextLayer(int32_t id) const
{
    // A missing id and a layer of another type both give null.
    return dynamic_cast<TextLayer*>(layers_->getLayer(id).get());
}

namespace {

// The parameters of 288 and 290.
struct TextParams {
    // An empty optional means the tag was absent; a repeated tag overwrites the earlier value.
    std::optional<int32_t> id;
    std::optional<int32_t> parent;
    std::optional<std::string> text;
    std::optional<int32_t> area[4]; // width, height, x, y (tags 3-6)
    LayerChannelValues values{ImageLayerBase::kChannelCount};

    void read(CodeReader& reader)
    {
        for (uint8_t tag; (tag = reader.readByte()) != 0xFF;) {
            if (values.collect(tag, reader))
                continue;
            switch (tag) {
            case 0: id = reader.readInt(); break;
            case 1: parent = reader.readInt(); break;
            case 2: text = reader.readString(); break;
            case 3:
            case 4:
            case 5:
            case 6: area[tag - 3] = reader.readInt(); break;
            default: reader.skipExpression(); break;
            }
        }
    }

    // The text and the given members of the text area.
    void applyText(TextLayer& layer) const
    {
        if (text)
            layer.setText(*text);
        // Absent members keep the current value, e.g. only tag 5 = 40 moves x to 40 and keeps the
        // size and y.
        if (!area[0] && !area[1] && !area[2] && !area[3])
            return;
        Rect r = layer.getTextBox().box;
        r.width = area[0].value_or(r.width);
        r.height = area[1].value_or(r.height);
        r.x = area[2].value_or(r.x);
        r.y = area[3].value_or(r.y);
        layer.setTextArea(r);
    }
};

} // namespace

void TextLayerCmdExecutor::createLayer()
{
    TextParams p;
    p.read(*reader_);
    if (!p.id)
        return;
    ManagedLayerPtr created = layers_->createLayer(TextLayer::kTypeName);
    auto* layer = dynamic_cast<TextLayer*>(created.get());
    // Unlike the movie layer command, a missing type finishes this command with false.
    if (!layer) {
        reportScriptError("The layer type \"TextLayer\" is not registered: no text layer can be created.");
        finishCommand(false);
        return;
    }
    // The defaults are seeded from the negated id, e.g. id 12 gives -12.
    p.values.setDefaults(negated(*p.id));
    p.values.applyTo(layer);
    p.applyText(*layer);
    layer->commit();
    // Any layer at this id is removed before the new one is added.
    layers_->removeLayer(*p.id);
    // The parent defaults to the graph area, and the layer is attached only when it is registered
    // and the parent has a component.
    if (layers_->addLocalLayer(*p.id, created) && layers_->getLayerComponent(p.parent.value_or(kGraphAreaId)))
        layers_->addChildToLayer(layer, p.parent.value_or(kGraphAreaId));
}

void TextLayerCmdExecutor::deleteLayers()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        // Tag 0 deletes one id and can repeat; tag 1 set to true deletes the layers of the text
        // type.
        case 0: layers_->removeLayer(reader_->readInt()); break;
        case 1:
            if (reader_->readBool())
                layers_->removeLayersByType(TextLayer::kTypeName);
            break;
        default: reader_->skipExpression(); break;
        }
    }
}

void TextLayerCmdExecutor::changeLayer()
{
    TextParams p;
    p.read(*reader_);
    if (!p.id)
        return;
    TextLayer* layer = findTextLayer(*p.id);
    if (!layer)
        return;
    p.values.applyTo(layer);
    p.applyText(*layer);
    layer->commit();
    // The layer is reparented only when tag 1 was given.
    if (p.parent)
        layers_->addChildToLayer(layer, *p.parent);
}

void TextLayerCmdExecutor::styleLayer()
{
    std::optional<int32_t> id, width, height, textColour, decorColour;
    std::optional<std::string> name;
    std::optional<bool> vertical, italic, underline, strikeout, bold, shadow, outline;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); break;
        case 1: width = reader_->readInt(); break;
        case 2: height = reader_->readInt(); break;
        case 3: name = reader_->readString(); break;
        case 4: vertical = reader_->readBool(); break;
        case 5: italic = reader_->readBool(); break;
        case 6: underline = reader_->readBool(); break;
        case 7: strikeout = reader_->readBool(); break;
        case 8: bold = reader_->readBool(); break;
        case 10: shadow = reader_->readBool(); break;
        case 11: outline = reader_->readBool(); break;
        case 12: textColour = reader_->readInt(); break;
        case 13: decorColour = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!id)
        return;
    TextLayer* layer = findTextLayer(*id);
    if (!layer)
        return;
    nuvo::image::TextRasterizer& r = layer->getRasterizer();
    // The font is rebuilt only when a font tag was given. Absent values keep the current ones, and
    // bold picks weight 700 or 400.
    if (width || height || name || vertical || italic || bold) {
        const nuvo::image::FontSpec current = r.getFont();
        const int32_t weight = bold ? (*bold ? 700 : 400) : current.weight;
        layer->setFontByName(name.value_or(layer->getVirtualFontName()), height.value_or(current.height),
                             width.value_or(current.width), weight,
                             italic.value_or((current.style & nuvo::image::kFontItalic) != 0), false,
                             vertical.value_or(current.isVertical()));
    }
    if (underline)
        layer->setUnderline(*underline);
    if (strikeout)
        layer->setStrikeout(*strikeout);
    // The decor RGB is read before shadow or outline change anything, and those two set only its
    // alpha.
    const uint32_t decorRgb = r.getDecorPass().colour & 0xFFFFFFu;
    if (shadow) {
        layer->setDecorBlur(0, 0, 1);
        // A shadow is an unblurred decor pass shifted by 2, 2 with full alpha; turning it off
        // clears the shift and the alpha.
        layer->setDecorShift(*shadow ? 2 : 0, *shadow ? 2 : 0);
        layer->setDecorColor(decorRgb | (*shadow ? 0xFF000000u : 0u));
    }
    if (outline) {
        // An outline is a 2 x 2 blur at scale 2 with no shift; turning it off resets the blur to 0
        // at scale 1.
        layer->setDecorBlur(*outline ? 2 : 0, *outline ? 2 : 0, *outline ? 2 : 1);
        layer->setDecorShift(0, 0);
        layer->setDecorColor(decorRgb | (*outline ? 0xFF000000u : 0u));
    }
    if (textColour)
        layer->setBodyColor((uint32_t(*textColour) & 0xFFFFFFu) | 0xFF000000u);
    if (decorColour)
        layer->setDecorColor((r.getDecorPass().colour & 0xFF000000u) | (uint32_t(*decorColour) & 0xFFFFFFu));
    // The style setters only mark the box dirty, so the layer is redrawn here.
    layer->refresh();
}

void TextLayerCmdExecutor::layoutLayer()
{
    std::optional<int32_t> id, lineAlign, blockAlign, lineSpacing, charSpacing;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); break;
        case 2: lineAlign = reader_->readInt(); break;
        case 3: blockAlign = reader_->readInt(); break;
        case 4: lineSpacing = reader_->readInt(); break;
        case 5: charSpacing = reader_->readInt(); break;
        // Tag 1 has no case and is evaluated and dropped.
        default: reader_->skipExpression(); break;
        }
    }
    if (!id)
        return;
    TextLayer* layer = findTextLayer(*id);
    if (!layer)
        return;
    if (lineAlign)
        layer->setLineAlign(*lineAlign);
    if (blockAlign)
        layer->setBlockAlign(*blockAlign);
    if (lineSpacing)
        layer->setLineSpacing(*lineSpacing);
    if (charSpacing)
        layer->setCharSpacing(*charSpacing);
    // The setters only mark the box dirty, so the layer is redrawn here.
    layer->refresh();
}

} // namespace qel
