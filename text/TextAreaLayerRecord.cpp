// The record "TxAL": settings, the whole page and the reveal state.
#include "text/TextAreaLayer.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/ImageResource.h"
#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace qel::textarealayer {

namespace {

// load accepts only this exact tag and version.
constexpr char kRecordTag[4] = {'T', 'x', 'A', 'L'};
constexpr uint32_t kRecordVersion = 0;
// This is the upper bound passed to readString for a face name read from a record.
constexpr uint32_t kMaxFaceLength = 1048576;
// Page elements are tagged 1 for a character and 2 for an image. A ruby element that is not a
// character is written as 0, and readPage rejects it.
constexpr uint32_t kKindCharacter = 1;
constexpr uint32_t kKindImage = 2;

using nuvo::io::readInt32;
using nuvo::io::readUInt32;
using nuvo::io::writeInt32;

// Unsigned values are stored with the same bits as signed 32-bit integers. A flag is one byte, and
// any nonzero byte reads back as true.
void writeU32(nuvo::io::OutputStream& out, uint32_t v) { writeInt32(out, int32_t(v)); }
void writeFlag(nuvo::io::OutputStream& out, bool v) { out.writeByte(v ? 1 : 0); }
bool readFlag(nuvo::io::InputStream& in) { return nuvo::io::readByteChecked(in) != 0; }

// The field order here must match readCharAtr exactly. A null attribute throws and aborts the
// save.
void writeCharAtr(nuvo::io::OutputStream& out, const CharAtr* a)
{
    if (!a)
        throw nuvo::io::IOException();
    nuvo::io::writeString(out, a->face);
    writeInt32(out, a->width);
    writeInt32(out, a->height);
    writeInt32(out, a->scale);
    writeInt32(out, a->weight);
    writeFlag(out, a->italic);
    writeFlag(out, a->fixedPitch);
    writeFlag(out, a->extraFlagA);
    writeFlag(out, a->extraFlagB);
    writeU32(out, a->bodyColor);
    for (int32_t v : a->bodyBlur)
        writeInt32(out, v);
    for (int32_t v : a->bodyShift)
        writeInt32(out, v);
    writeU32(out, a->decorColor);
    for (int32_t v : a->decorBlur)
        writeInt32(out, v);
    for (int32_t v : a->decorShift)
        writeInt32(out, v);
}

CharAtr readCharAtr(nuvo::io::InputStream& in)
{
    CharAtr a;
    a.face = nuvo::io::readString(in, kMaxFaceLength);
    a.width = readInt32(in);
    a.height = readInt32(in);
    a.scale = readInt32(in);
    a.weight = readInt32(in);
    a.italic = readFlag(in);
    a.fixedPitch = readFlag(in);
    a.extraFlagA = readFlag(in);
    a.extraFlagB = readFlag(in);
    a.bodyColor = readUInt32(in);
    for (int32_t& v : a.bodyBlur)
        v = readInt32(in);
    for (int32_t& v : a.bodyShift)
        v = readInt32(in);
    a.decorColor = readUInt32(in);
    for (int32_t& v : a.decorBlur)
        v = readInt32(in);
    for (int32_t& v : a.decorShift)
        v = readInt32(in);
    return a;
}

void writeLineMode(nuvo::io::OutputStream& out, const nuvo::textlayout::LineMode& m)
{
    // Eight values are written in a fixed order. readLineMode reads them back in the same order
    // and passes each through limitMetric.
    for (int32_t v : {m.firstIndent, m.indent, m.endIndent, m.alignment, m.spaceAbove, m.spaceBelow, m.lineGap,
                      m.paragraphGap})
        writeInt32(out, v);
}

nuvo::textlayout::LineMode readLineMode(nuvo::io::InputStream& in)
{
    nuvo::textlayout::LineMode m;
    for (int32_t* v : {&m.firstIndent, &m.indent, &m.endIndent, &m.alignment, &m.spaceAbove, &m.spaceBelow,
                       &m.lineGap, &m.paragraphGap})
        *v = TextAreaLayer::limitMetric(readInt32(in));
    return m;
}

void writeTabSet(nuvo::io::OutputStream& out, const nuvo::textlayout::TabSet* t)
{
    // A null tab set is written as a count of 0.
    const uint32_t n = t ? uint32_t(t->stops.size()) : 0;
    writeU32(out, n);
    for (uint32_t i = 0; i < n; ++i)
        writeInt32(out, t->stops[i]);
}

// Element by element: the count comes from the file.
nuvo::textlayout::TabSet readTabSet(nuvo::io::InputStream& in)
{
    nuvo::textlayout::TabSet t;
    for (uint32_t n = readUInt32(in); n > 0; --n)
        t.stops.push_back(TextAreaLayer::limitMetric(readInt32(in)));
    return t;
}

void writeAutoIndent(nuvo::io::OutputStream& out, const nuvo::textlayout::AutoIndent* a)
{
    // A null auto-indent is written as a default one, so the record always holds three values.
    const nuvo::textlayout::AutoIndent none;
    if (!a)
        a = &none;
    writeInt32(out, a->mode);
    writeInt32(out, a->amount);
    writeInt32(out, a->extra);
}

nuvo::textlayout::AutoIndent readAutoIndent(nuvo::io::InputStream& in)
{
    nuvo::textlayout::AutoIndent a;
    a.mode = readInt32(in);
    // The mode is taken as read; only the amount and the extra are limited.
    a.amount = TextAreaLayer::limitMetric(readInt32(in));
    a.extra = TextAreaLayer::limitMetric(readInt32(in));
    return a;
}

void writeResource(nuvo::io::OutputStream& out, const ZetReader* zet, int32_t id)
{
    // Without a ZetReader the reference is written as 0. readResource then requires that 0 and
    // returns -1, and any other value throws a format exception.
    if (zet)
        zet->writeResourceRef(out, id);
    else
        writeU32(out, 0);
}

int32_t readResource(nuvo::io::InputStream& in, const ZetReader* zet)
{
    if (zet)
        return zet->readResourceRef(in);
    if (readUInt32(in) != 0)
        throw nuvo::io::IOFormatException();
    return -1;
}

} // namespace

void TextAreaLayer::save(nuvo::io::OutputStream& out)
{
    // The field order must mirror load. The background section depends on its kind: nothing for 0,
    // one resource for 1, and nine resources plus four extensions for 2.
    writeLayerRecordHeader(kRecordVersion, kRecordTag, out);
    saveChannelValues(0, kChannelCount, out);
    saveFilters(out);
    writeU32(out, uint32_t(backgroundKind_));
    if (backgroundKind_ == 1) {
        writeResource(out, zetReader_, backgroundImageId_);
    } else if (backgroundKind_ == 2) {
        for (int32_t id : frameImageIds_)
            writeResource(out, zetReader_, id);
        for (int32_t e : frameExtensions_)
            writeInt32(out, e);
    }
    for (int32_t v : {textX_, textY_, textWidth_, textHeight_})
        writeInt32(out, v);
    writeFlag(out, verticalWriting_);
    // The element count precedes the page, because readPage reads exactly that many elements.
    writeU32(out, uint32_t(inlines_.size()));
    writePage(out);
    writeCharAtr(out, charAtr_.get());
    writeCharAtr(out, rubyCharAtr_.get());
    writeU32(out, uint32_t(charAtrStack_.size()));
    for (const CharAtrPtr& a : charAtrStack_)
        writeCharAtr(out, a.get());
    writeInt32(out, charAlign_);
    writeLineMode(out, layouter_.getDefaultLineMode());
    writeTabSet(out, &defaultTabSet_);
    writeAutoIndent(out, &defaultAutoIndent_);
    writeU32(out, shownCount_);
    writeU32(out, autoShow ? 1 : 0);
    writeU32(out, uint32_t(speedStack_.size()));
    for (int32_t s : speedStack_)
        writeInt32(out, s);
    writeInt32(out, charDelay_);
    writeU32(out, uint32_t(delayChanges_.size()));
    for (const auto& [index, delay] : delayChanges_) {
        writeU32(out, index);
        writeInt32(out, delay);
    }
    writeFlag(out, useUserSpeed);
    writeInt32(out, revealing_);
    // The period is stored, but load discards it and derives the period again from the delays.
    writeInt32(out, revealPeriod_);
    writeFlag(out, recordHistory);
}

void TextAreaLayer::writePage(nuvo::io::OutputStream& out)
{
    const auto& lines = layouter_.getLogicalLines();
    // A header describes one logical line. It holds the fixed height and ascent when a fixed
    // height is set, otherwise the natural ones. An index beyond the layouter's lines throws.
    auto header = [&](size_t index) {
        if (index >= lines.size())
            throw nuvo::io::IOException();
        const nuvo::textlayout::LogicalLine& line = *lines[index];
        const bool fixed = line.fixedHeight >= 0;
        writeInt32(out, fixed ? line.fixedHeight : line.naturalHeight);
        writeInt32(out, fixed ? line.fixedAscent : line.naturalAscent);
        writeLineMode(out, line.lineMode ? *line.lineMode : nuvo::textlayout::LineMode());
        writeTabSet(out, line.tabSet.get());
        writeAutoIndent(out, line.autoIndent.get());
    };
    size_t lineIndex = 0;
    size_t headerLine = 0;
    header(0);
    const nuvo::textlayout::Ruby* group = nullptr;
    const nuvo::textlayout::RubyText* ruby = nullptr;
    const CharAtr* lastMain = nullptr;
    const CharAtr* lastRuby = nullptr;
    for (const InlinePtr& e : inlines_) {
        if (lineIndex != headerLine) {
            header(lineIndex);
            headerLine = lineIndex;
        }
        const nuvo::textlayout::RubyText* r = e->rubyText.get();
        const nuvo::textlayout::Ruby* g = r ? r->group.get() : nullptr;
        // The ruby group and the ruby text are written only where they change from the previous
        // element, as a flag pair of "changed" and "now none". For example, three base characters
        // under one ruby write its characters once, with the first.
        if (g != group) {
            writeFlag(out, true);
            writeFlag(out, g == nullptr);
            group = g;
        } else {
            writeFlag(out, false);
        }
        if (r != ruby) {
            writeFlag(out, true);
            writeFlag(out, r == nullptr);
            if (r) {
                writeU32(out, uint32_t(r->rubyChars.size()));
                for (const nuvo::textlayout::InlinePtr& rc : r->rubyChars) {
                    auto* ch = dynamic_cast<const Character*>(rc.get());
                    if (!ch) {
                        writeU32(out, 0);
                        continue;
                    }
                    writeU32(out, kKindCharacter);
                    writeU32(out, uint32_t(ch->code));
                    writeInt32(out, ch->layerCharAlign);
                    // An attribute is written only when it differs, by pointer, from that of the
                    // previous character of the same stream. The main and ruby streams are tracked
                    // separately. For example, "abc" in one attribute writes it once, with "a".
                    const bool follows = ch->charAtr.get() != lastRuby;
                    writeFlag(out, follows);
                    if (follows)
                        writeCharAtr(out, ch->charAtr.get());
                    lastRuby = ch->charAtr.get();
                }
            }
            ruby = r;
        } else {
            writeFlag(out, false);
        }
        if (auto* ch = dynamic_cast<const Character*>(e.get())) {
            writeU32(out, kKindCharacter);
            writeU32(out, uint32_t(ch->code));
            writeInt32(out, ch->layerCharAlign);
            const bool follows = ch->charAtr.get() != lastMain;
            writeFlag(out, follows);
            if (follows)
                writeCharAtr(out, ch->charAtr.get());
            lastMain = ch->charAtr.get();
            if (ch->code == 10)
                ++lineIndex;
        } else {
            auto* image = static_cast<const InlineImage*>(e.get());
            writeU32(out, kKindImage);
            // This is the part below the baseline, computed in unsigned arithmetic so the
            // subtraction wraps instead of overflowing. readPage passes it on as below.
            writeInt32(out, int32_t(uint32_t(image->height) - uint32_t(image->ascent)));
            writeInt32(out, image->layerCharAlign);
            writeResource(out, zetReader_, image->resourceId);
        }
    }
}

bool TextAreaLayer::load(nuvo::io::InputStream& in, bool reload)
{
    // loading_ stays set for the whole load and is reset on every return and on any exception.
    struct LoadingFlag {
        uint8_t& flag;
        explicit LoadingFlag(uint8_t& f) : flag(f) { flag = 1; }
        ~LoadingFlag() { flag = 0; }
    } loadingFlag(loading_);

    expectRecordHeader(kRecordTag, kRecordVersion, in);
    loadChannelValues(0, kChannelCount, in);
    loadFilters(in);
    const uint32_t kind = readUInt32(in);
    if (kind == 0) {
        clearBackground();
    } else if (kind == 1) {
        setBackgroundImage(readResource(in, zetReader_));
    } else if (kind == 2) {
        std::array<int32_t, 9> ids;
        for (int32_t& id : ids)
            id = readResource(in, zetReader_);
        int32_t e[4];
        for (int32_t& v : e)
            v = readInt32(in);
        setBackgroundFrame(ids, e[0], e[1], e[2], e[3]);
    } else {
        // An unknown background kind fails the load.
        return false;
    }
    int32_t r[4];
    for (int32_t& v : r)
        v = readInt32(in);
    setTextRect(r[0], r[1], r[2], r[3]);
    clearText();
    // Inline ranges are detached only for a real load; a reload from reloadFonts keeps them.
    if (!reload)
        detachInlineRanges();
    // The writing direction is set before the attributes are applied and the page is read, so the
    // elements are built for it.
    verticalWriting_ = readFlag(in) ? 1 : 0;
    applyCharAtrs();
    const uint32_t count = readUInt32(in);
    if (!readPage(in, count))
        return false;
    setCharAtr(readCharAtr(in));
    setRubyCharAtr(readCharAtr(in));
    charAtrStack_.clear();
    for (uint32_t n = readUInt32(in); n > 0; --n) {
        charAtrStack_.push_back(boost::make_shared<const CharAtr>(readCharAtr(in)));
        // Both stacks keep at most their limits, dropping the oldest entries from the front.
        if (charAtrStack_.size() > kMaxCharAtrStack)
            charAtrStack_.erase(charAtrStack_.begin());
    }
    charAlign_ = readInt32(in);
    layouter_.setDefaultLineMode(readLineMode(in));
    defaultTabSet_ = readTabSet(in);
    defaultAutoIndent_ = readAutoIndent(in);
    layouter_.setDefaultTabSet(defaultTabSet_);
    layouter_.setDefaultAutoIndent(defaultAutoIndent_);
    setShownCount(readUInt32(in));
    const uint32_t show = readUInt32(in);
    if (show > 1)
        return false;
    autoShow = show == 1;
    speedStack_.clear();
    for (uint32_t n = readUInt32(in); n > 0; --n) {
        speedStack_.push_back(readInt32(in));
        if (speedStack_.size() > kMaxSpeedStack)
            speedStack_.erase(speedStack_.begin());
    }
    charDelay_ = readInt32(in);
    // The delay changes are kept exactly as read, so getCharDelay relies on the writer's ascending
    // order.
    delayChanges_.clear();
    for (uint32_t n = readUInt32(in); n > 0; --n) {
        const uint32_t index = readUInt32(in);
        delayChanges_.emplace_back(index, readInt32(in));
    }
    useUserSpeed = readFlag(in);
    const int32_t wasRevealing = readInt32(in);
    readInt32(in); // the period follows from the delays
    recordHistory = readFlag(in);
    update();
    // The layout is rebuilt first. A reveal that was running restarts only when elements are still
    // hidden; its first step shows one more element at once and schedules the timer afresh.
    if (wasRevealing == 1 && !revealing_ && shownCount_ < inlines_.size()) {
        revealing_ = 1;
        revealPeriod_ = 0;
        revealStep();
    }
    return true;
}

bool TextAreaLayer::readPage(nuvo::io::InputStream& in, uint32_t count)
{
    auto header = [&]() {
        const nuvo::textlayout::LogicalLinePtr& line = layouter_.getCurrentLine();
        // Each header applies to the layouter's current logical line. A fixed height below -1
        // becomes -1.
        line->fixedHeight = std::max(-1, TextAreaLayer::limitMetric(readInt32(in)));
        line->fixedAscent = TextAreaLayer::limitMetric(readInt32(in));
        layouter_.setLineMode(readLineMode(in));
        layouter_.setTabSet(readTabSet(in));
        layouter_.setAutoIndent(readAutoIndent(in));
    };
    header();
    uint32_t lineBreaks = 0;
    uint32_t headerLine = 0;
    nuvo::textlayout::RubyPtr group;
    nuvo::textlayout::RubyTextPtr ruby;
    for (uint32_t i = 0; i < count; ++i) {
        if (lineBreaks != headerLine) {
            header();
            headerLine = lineBreaks;
        }
        // A changed group that is not "none" creates a new Ruby, so the elements that shared one
        // group before saving share one again.
        if (readFlag(in)) {
            group.reset();
            if (!readFlag(in))
                group = boost::make_shared<nuvo::textlayout::Ruby>();
        }
        if (readFlag(in)) {
            ruby.reset();
            if (!readFlag(in)) {
                ruby = boost::make_shared<nuvo::textlayout::RubyText>();
                ruby->group = group;
                for (uint32_t n = readUInt32(in); n > 0; --n) {
                    if (readUInt32(in) != kKindCharacter)
                        return false;
                    const uint32_t code = readUInt32(in);
                    // A ruby character's alignment is read and dropped. When an attribute follows,
                    // it becomes the ruby attribute, and createRubyChar builds the character from
                    // that attribute.
                    readInt32(in);
                    if (readFlag(in))
                        setRubyCharAtr(readCharAtr(in));
                    auto ch = createRubyChar(code);
                    ruby->totalWidth += ch->advance;
                    ruby->rubyChars.push_back(ch);
                }
            }
        }
        const uint32_t kind = readUInt32(in);
        if (kind == kKindCharacter) {
            const uint32_t code = readUInt32(in);
            // The attribute and the alignment are set on the layer before makeChar, which builds
            // the character from the layer's current state.
            const int32_t align = readInt32(in);
            if (readFlag(in))
                setCharAtr(readCharAtr(in));
            charAlign_ = align;
            auto ch = makeChar(code);
            ch->rubyText = ruby;
            appendInline(ch);
            if (code == 10)
                ++lineBreaks;
        } else if (kind == kKindImage) {
            const int32_t below = readInt32(in);
            charAlign_ = readInt32(in);
            const int32_t id = readResource(in, zetReader_);
            // The em size is twice the rasterizer's average character width, saturated to 32 bits.
            const int32_t em = int32_t(std::clamp<int64_t>(2 * int64_t(getRasterizer().getAverageCharWidth()), INT32_MIN,
                                                           INT32_MAX));
            auto image = boost::make_shared<InlineImage>(id, below, charAlign_, em,
                                                         loadImageResource(zetReader_, id), &textDirtyRect_,
                                                         verticalWriting_ != 0);
            image->rubyText = ruby;
            appendInline(image);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace qel::textarealayer
