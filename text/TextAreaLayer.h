// The message text area: a layer that holds one page of scenario text as
// inline elements (characters with their attributes, inline images, ruby over
// runs of them), lays it out into its text rectangle over an optional
// background, reveals the characters one after another on a timer, records
// them into the message history, and offers ranges of its text and the place
// of a click-wait mark. Its record "TxAL" serves the layer manager, the
// context file (the default layer) and the reload of its fonts.
#pragma once

#include "image/Image.h"
#include "image/ImageBS.h"
#include "image/TextRasterizer.h"
#include "platform/core/ActionListener.h"
#include "platform/core/Message.h"
#include "platform/core/TimerTask.h"
#include "platform/math/Rect.h"
#include "player/VirtualFontNameTable.h"
#include "scene/ImageLayerBase.h"
#include "script/ContextHolder.h"
#include "text/TextHistoryBuffer.h"
#include "text/UserMessageSpeed.h"
#include "ui/textlayout/Layout.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qel::textarealayer {

class TextAreaLayer;

// Character attributes; never changed once characters refer to them.
struct CharAtr {
    std::string face = "sans-serif";
    int32_t width = 0;
    int32_t height = 16;
    int32_t scale = 256;
    int32_t weight = 400;
    uint8_t italic = 0;
    uint8_t fixedPitch = 0;
    uint8_t extraFlagA = 0;
    uint8_t extraFlagB = 0;
    uint32_t bodyColor = 0xFFFFFFFF;
    int32_t bodyBlur[3] = {0, 0, 1};
    int32_t bodyShift[2] = {0, 0};
    uint32_t decorColor = 0;
    int32_t decorBlur[3] = {0, 0, 1};
    int32_t decorShift[2] = {0, 0};

    static CharAtr mainDefault() { return CharAtr(); }
    static CharAtr rubyDefault()
    {
        CharAtr a;
        a.height = 8;
        return a;
    }
    // Selects the font in the rasterizer unless it is selected already.
    void applyTo(const TextAreaLayer& layer, nuvo::image::TextRasterizer& rasterizer) const;
    nuvo::image::TextPass bodyPass() const;
    nuvo::image::TextPass decorPass() const;

    friend bool operator==(const CharAtr&, const CharAtr&) = default;
};
using CharAtrPtr = boost::shared_ptr<const CharAtr>;

class Inline : public nuvo::textlayout::Inline {
public:
    void setPosition(int32_t x, int32_t y, int32_t line) override;
    // Draws at a layer position; pass 0 the decoration, 1 the body.
    virtual void draw(nuvo::image::Image& image, int32_t x, int32_t y, int pass) const = 0;
    // In text coordinates at the current position.
    virtual nuvo::math::Rect getBounds() const = 0;

    nuvo::math::Rect* dirtyRect = nullptr;
    uint8_t visible = 0;
    uint8_t vertical = 0;
    // The layer's alignment value it was made with (0 baseline, 1 middle, 2 top, 3 bottom).
    int32_t layerCharAlign = 1;
};
using InlinePtr = boost::shared_ptr<Inline>;

class Character : public Inline {
public:
    Character(nuvo::image::TextRasterizer& rasterizer, uint32_t code, const CharAtrPtr& atr, int32_t charAlign,
              nuvo::math::Rect* dirtyRect);
    void draw(nuvo::image::Image& image, int32_t x, int32_t y, int pass) const override;
    nuvo::math::Rect getBounds() const override;

    CharAtrPtr charAtr;
    boost::shared_ptr<nuvo::image::ImageBS> bodyGlyph;
    boost::shared_ptr<nuvo::image::ImageBS> decorGlyph;
    nuvo::math::Rect paintedBounds;
    int32_t drawOffset = 0;
};

class InlineImage : public Inline {
public:
    InlineImage(int32_t resourceId, int32_t belowBaseline, int32_t charAlign, int32_t fullWidth,
                const nuvo::image::ImagePtr& image, nuvo::math::Rect* dirtyRect, bool vertical);
    void draw(nuvo::image::Image& image, int32_t x, int32_t y, int pass) const override;
    nuvo::math::Rect getBounds() const override;

    int32_t resourceId;
    nuvo::image::ImagePtr image;
};

// Inlines [start, end) of one page; layer is null once the page was left.
struct InlineRange {
    uint32_t start = 0;
    uint32_t end = 0;
    TextAreaLayer* layer = nullptr;
};
using InlineRangePtr = boost::shared_ptr<InlineRange>;

struct TextAreaLayerEvent {
    TextAreaLayer* layer = nullptr;
    int32_t reserved = 0;
    uint32_t count = 0;
};

class TextAreaLayerListener : public nuvo::core::MessageListener {
public:
    virtual void onTextAreaLayerEvent(const TextAreaLayerEvent& event) = 0;
};

class TextAreaLayer : public ImageLayerBase,
                      public ContextHolder,
                      public nuvo::core::TimerTask,
                      public nuvo::core::ChangeListener {
public:
    static constexpr const char* kTypeName = "TextAreaLayer";
    static constexpr int32_t kStart = int32_t(0x80000001u);
    static constexpr int32_t kCentre = int32_t(0x80000002u);
    static constexpr int32_t kEnd = int32_t(0x80000003u);
    static constexpr size_t kMaxCharAtrStack = 8;
    static constexpr size_t kMaxSpeedStack = 4;
    // Line metrics, indents, spacings, tab stops and inline image sizes are
    // held to this magnitude, and the wrap width to kMaxWrapWidth, so that the
    // layout's sums stay inside 32 bits whatever a record or script asks.
    static constexpr int32_t kMaxLineMetric = 1 << 20;
    static constexpr int32_t kMaxWrapWidth = 1 << 28;
    static int32_t limitMetric(int32_t v) { return v < -kMaxLineMetric ? -kMaxLineMetric : v > kMaxLineMetric ? kMaxLineMetric : v; }

    TextAreaLayer(ZetReader* zetReader, Camera3DManager* cameras, boost::shared_ptr<UserMessageSpeed> speed,
                  boost::shared_ptr<TextHistoryBuffer> history, boost::shared_ptr<VirtualFontNameTable> fonts);
    ~TextAreaLayer() override;

    // ManagedLayer
    const char* getTypeName() const override { return kTypeName; }
    void save(nuvo::io::OutputStream& out) override;
    // ContextHolder
    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override { save(out); }
    bool loadContext(nuvo::io::InputStream& in) override { return load(in, false); }
    bool afterLoadContext() override { return true; }
    // TimerTask
    void run() override { revealStep(); }
    // ChangeListener
    void onChange(const nuvo::core::ChangeEvent& event) override { reloadFonts(); }

    // The record; false for values it cannot take, IOFormatException for a
    // short or malformed one.
    bool load(nuvo::io::InputStream& in, bool reload);

    // Text.
    void appendChar(uint32_t code);
    void appendString(const std::string& text);
    void appendInlineImage(int32_t belowBaseline, int32_t resourceId);
    void appendRuby(size_t count, const std::vector<std::string>& baseTexts, const std::vector<std::string>& rubyTexts);
    void clearText();

    // Attributes and line settings.
    void setCharAtr(const CharAtr& atr);
    void setRubyCharAtr(const CharAtr& atr);
    void pushCharAtr(const CharAtr& atr);
    void popCharAtr();
    void setVerticalWriting(bool vertical, bool clear);
    void setTextRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void setCharAlign(int32_t value);
    void setLineMode(int32_t alignment, int32_t firstIndent, int32_t otherIndent, int32_t endIndent,
                     int32_t spaceAbove, int32_t spaceBelow, int32_t lineSpacing, int32_t paragraphSpacing);
    void setDefaultLineMode(int32_t alignment, int32_t firstIndent, int32_t otherIndent, int32_t endIndent,
                            int32_t spaceAbove, int32_t spaceBelow, int32_t lineSpacing, int32_t paragraphSpacing);
    int32_t getLineAlign() const;
    int32_t getDefaultLineAlign() const;
    void setTabStops(const std::vector<int32_t>& positions);
    void clearDefaultTabStops();
    void setIndent(int32_t kind, int32_t a, int32_t b);

    // Background.
    void clearBackground();
    void setBackgroundImage(int32_t resourceId);
    void setBackgroundFrame(const std::array<int32_t, 9>& ids, int32_t left, int32_t top, int32_t right,
                            int32_t bottom);

    // Reveal.
    void setSpeed(int32_t delay);
    void pushSpeed(int32_t delay);
    void popSpeed();
    bool startReveal();
    void stopReveal();
    void showAll();
    void setShownCount(uint32_t count);
    void revealStep();
    int32_t getCharDelay(uint32_t index) const;

    // Layout and drawing.
    void update();
    void layoutText();
    void updateImage();
    void repaint();
    void reloadFonts();
    nuvo::math::Point getWaitMarkPosition(bool explicitPosition, int32_t x, int32_t y, int32_t mode, int32_t align,
                                          int32_t acrossOffset, int32_t alongOffset, int32_t markWidth,
                                          int32_t markHeight);

    // Listeners.
    void addListener(TextAreaLayerListener* listener);
    void removeListener(TextAreaLayerListener* listener);

    // Ranges.
    InlineRangePtr createInlineRange(uint32_t start, uint32_t end);
    void addHighlight(const InlineRangePtr& range);
    void removeHighlight(const InlineRangePtr& range);
    void clearHighlights();
    std::vector<nuvo::math::Rect> getInlineRangeRects(const InlineRangePtr& range) const;
    bool hitTestInlineRange(const InlineRangePtr& range, int32_t x, int32_t y) const;
    void detachInlineRanges();

    // The break class the layout and the reveal use for an inline.
    static int32_t getBreakClass(const nuvo::textlayout::Inline& element);

    // Read access.
    const std::vector<InlinePtr>& getInlines() const { return inlines_; }
    const CharAtrPtr& getCharAtr() const { return charAtr_; }
    const CharAtrPtr& getRubyCharAtr() const { return rubyCharAtr_; }
    const std::vector<CharAtrPtr>& getCharAtrStack() const { return charAtrStack_; }
    int32_t getCharAlign() const { return charAlign_; }
    uint32_t getShownCount() const { return shownCount_; }
    bool isRevealing() const { return revealing_ != 0; }
    int32_t getRevealPeriod() const { return revealPeriod_; }
    int32_t getCharDelay() const { return charDelay_; }
    const std::vector<int32_t>& getSpeedStack() const { return speedStack_; }
    const std::vector<std::pair<uint32_t, int32_t>>& getDelayChanges() const { return delayChanges_; }
    const nuvo::math::Rect& getTextRect() const { return textRect_; }
    int32_t getTextX() const { return textX_; }
    int32_t getTextY() const { return textY_; }
    int32_t getTextWidth() const { return textWidth_; }
    int32_t getTextHeight() const { return textHeight_; }
    bool isVerticalWriting() const { return verticalWriting_ != 0; }
    int32_t getBackgroundKind() const { return backgroundKind_; }
    int32_t getBackgroundImageId() const { return backgroundImageId_; }
    const std::array<int32_t, 9>& getFrameImageIds() const { return frameImageIds_; }
    const std::array<int32_t, 4>& getFrameExtensions() const { return frameExtensions_; }
    const boost::shared_ptr<nuvo::image::ImageBARGB>& getRenderedImage() const { return renderedImage_; }
    const nuvo::textlayout::Layouter& getLayouter() const { return layouter_; }
    nuvo::textlayout::Layouter& getLayouter() { return layouter_; }
    const std::vector<InlineRangePtr>& getInlineRanges() const { return inlineRanges_; }
    const std::vector<InlineRangePtr>& getHighlightedRanges() const { return highlightedRanges_; }
    int32_t getAppendedCount() const { return appendedCount_; }
    bool isLoading() const { return loading_ != 0; }
    bool isLayoutDirty() const { return layoutDirty_ != 0; }
    nuvo::image::TextRasterizer& getRasterizer() { return rasterizer_; }
    nuvo::image::TextRasterizer& getRubyRasterizer() { return rubyRasterizer_; }
    const VirtualFontNameTable* getFontNameTable() const { return fontNameTable_.get(); }
    // The union of the background rectangle and the text rectangle.
    nuvo::math::Rect getContentRect() const;
    nuvo::math::Rect getBackgroundRect() const;
    // Where text coordinates start in the layer.
    nuvo::math::Point getTextOrigin() const;
    // The layer position of an inline's reference point.
    nuvo::math::Point toLayer(const nuvo::textlayout::Inline& element) const;
    // How often repaint redrew a non-empty area, and the last area.
    uint32_t getRepaintCount() const { return repaintCount_; }
    const nuvo::math::Rect& getLastRepaintRect() const { return lastRepaintRect_; }

    bool autoShow = true;
    bool useUserSpeed = true;
    bool recordHistory = true;

private:
    void appendInline(const InlinePtr& element);
    boost::shared_ptr<Character> makeChar(uint32_t code);
    boost::shared_ptr<Character> createRubyChar(uint32_t code);
    void applyCharAtrs();
    void setMainFontLineHeight();
    void addImageDirty(const nuvo::math::Rect& r);
    void addRangeRectsToDirty(const InlineRange& range);
    void drawBackground(nuvo::image::Image& image);
    void drawInlines(nuvo::image::Image& image);
    void drawHighlights(nuvo::image::Image& image);
    nuvo::math::Rect inlineRect(const nuvo::textlayout::Inline& element) const;
    void writePage(nuvo::io::OutputStream& out);
    bool readPage(nuvo::io::InputStream& in, uint32_t count);

    boost::shared_ptr<UserMessageSpeed> userMessageSpeed_;
    boost::shared_ptr<TextHistoryBuffer> historyBuffer_;
    boost::shared_ptr<VirtualFontNameTable> fontNameTable_;
    boost::shared_ptr<nuvo::image::ImageBARGB> renderedImage_;
    int32_t backgroundKind_ = 0;
    int32_t backgroundImageId_ = -1;
    nuvo::image::ImagePtr backgroundImage_;
    std::array<int32_t, 9> frameImageIds_;
    std::array<nuvo::image::ImagePtr, 9> frameImages_;
    std::array<int32_t, 4> frameExtensions_ = {0, 0, 0, 0};
    int32_t textX_ = 0;
    int32_t textY_ = 0;
    int32_t textWidth_ = 400;
    int32_t textHeight_ = 200;
    nuvo::math::Rect textRect_;
    nuvo::math::Rect textDirtyRect_;
    uint8_t verticalWriting_ = 0;
    nuvo::textlayout::Layouter layouter_;
    // The layouter's defaults for new logical lines, kept for the record.
    nuvo::textlayout::TabSet defaultTabSet_;
    nuvo::textlayout::AutoIndent defaultAutoIndent_;
    std::vector<InlinePtr> inlines_;
    CharAtrPtr charAtr_;
    CharAtrPtr rubyCharAtr_;
    nuvo::image::TextRasterizer rasterizer_;
    nuvo::image::TextRasterizer rubyRasterizer_;
    std::vector<CharAtrPtr> charAtrStack_;
    int32_t charAlign_ = 1;
    uint32_t shownCount_ = 0;
    uint8_t layoutDirty_ = 1;
    nuvo::math::Rect imageDirtyRect_;
    std::vector<int32_t> speedStack_;
    int32_t charDelay_ = 15;
    std::vector<std::pair<uint32_t, int32_t>> delayChanges_;
    int32_t revealing_ = 0;
    int32_t revealPeriod_ = 0;
    std::vector<TextAreaLayerListener*> listeners_;
    std::vector<InlineRangePtr> inlineRanges_;
    std::vector<InlineRangePtr> highlightedRanges_;
    uint8_t loading_ = 0;
    int32_t appendedCount_ = 0;
    uint32_t repaintCount_ = 0;
    nuvo::math::Rect lastRepaintRect_;
};

class TextAreaLayerType : public ManagedLayerType {
public:
    TextAreaLayerType(ZetReader* zetReader, Camera3DManager* cameras, boost::shared_ptr<UserMessageSpeed> speed,
                      boost::shared_ptr<TextHistoryBuffer> history, boost::shared_ptr<VirtualFontNameTable> fonts)
        : zetReader_(zetReader), cameras_(cameras), speed_(std::move(speed)), history_(std::move(history)),
          fonts_(std::move(fonts))
    {
    }
    ManagedLayer* create() override;
    // Null when the record is refused; an exception deletes the new layer and passes on.
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return TextAreaLayer::kTypeName; }

private:
    ZetReader* zetReader_;
    Camera3DManager* cameras_;
    boost::shared_ptr<UserMessageSpeed> speed_;
    boost::shared_ptr<TextHistoryBuffer> history_;
    boost::shared_ptr<VirtualFontNameTable> fonts_;
};

} // namespace qel::textarealayer
