/*
 * Runs the script commands that build and drive text-area layers, with commandTable mapping each
 * command code to a member handler. Most handlers read tagged arguments from reader_ until a 0xFF
 * byte and skip unknown tags with skipExpression, so the reader stays aligned. They then resolve a
 * target layer, from an explicit id or else the selector's current layer, apply the change, and
 * call finishCommand(true). Handlers that start or await a reveal instead put layers in
 * waitingLayers_ and register this executor as their listener. The command then ends in
 * onTextAreaLayerEvent, feedCommand or abortCommand, and saveRunningCommand and
 * restoreRunningCommand carry that wait across a save as a list of layer ids.
 */
#include "text/TextAreaLayerCmdExecutor.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "scene/LayerChannelValues.h"
#include "script/ContextManager.h"
#include "script/ExecSpeed.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qel {

using textarealayer::CharAtr;
using textarealayer::TextAreaLayer;

namespace {

// scriptText stops a run before either of these codes; it only peeks at them, so they stay unread
// for the reader's caller.
constexpr uint16_t kEndOfCode = 0x1A;
constexpr uint16_t kCommandEscape = 0x1B;

// The value is evaluated by the caller before this runs, so a surplus tag is still consumed from
// the reader and only its value is dropped once the limit is reached.
template <class T>
void appendLimited(std::vector<T>& list, T value, size_t limit)
{
    if (list.size() < limit)
        list.push_back(std::move(value));
}

// One value formatted by a C pattern, into a string as long as it needs.
template <class V>
std::string formatPiece(const char* format, V value)
{
    // Tries a 64-byte buffer first; snprintf returns the full length the output needs, without the
    // terminator. For "%0100d" that is 100, which is at least 64, so the buffer grows to 101 and
    // the value is formatted again. A negative return from either call yields an empty string.
    std::string out(64, '\0');
    int n = std::snprintf(out.data(), out.size(), format, value);
    if (n < 0)
        return {};
    if (size_t(n) >= out.size()) {
        out.assign(size_t(n) + 1, '\0');
        n = std::snprintf(out.data(), out.size(), format, value);
        if (n < 0)
            return {};
    }
    // Drops the terminator and the unused bytes, so the string's size is exactly the formatted
    // length.
    out.resize(size_t(n));
    return out;
}

// Builds a pattern for formatPiece by putting the width into a template. "%%0%dd" with width 5
// gives "%05d". printValues clamps the width to 0..100, so the result stays far below 32 bytes.
std::string widthFormat(const char* pattern, int32_t width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, int(width));
    return buf;
}

// Keeps the top byte of colour and replaces the low 24 bits. Colour 0x80112233 with rgb 0x445566
// gives 0x80445566.
uint32_t withRgb(uint32_t colour, int32_t rgb) { return (colour & 0xFF000000u) | (uint32_t(rgb) & 0x00FFFFFFu); }
// Masks alpha to 8 bits and puts it in the top byte, keeping the RGB. Alpha 255 on 0x00123456
// gives 0xFF123456, and alpha 256 gives 0x00123456.
uint32_t withAlpha(uint32_t colour, int32_t alpha)
{
    return (colour & 0x00FFFFFFu) | ((uint32_t(alpha) & 0xFFu) << 24);
}

// Sets the body and decoration passes in one step. It always zeroes the body shift, and it changes
// only the alpha of the decoration colour, so the decoration RGB set by earlier tags is kept.
void setPasses(CharAtr& a, std::array<int32_t, 3> bodyBlur, std::array<int32_t, 3> decorBlur,
               std::array<int32_t, 2> decorShift, uint32_t decorAlpha)
{
    std::copy(bodyBlur.begin(), bodyBlur.end(), a.bodyBlur);
    a.bodyShift[0] = a.bodyShift[1] = 0;
    std::copy(decorBlur.begin(), decorBlur.end(), a.decorBlur);
    std::copy(decorShift.begin(), decorShift.end(), a.decorShift);
    a.decorColor = withAlpha(a.decorColor, int32_t(decorAlpha));
}

// Negating INT32_MIN would overflow, so that one id maps to INT32_MAX. createTextArea passes the
// result to setDefaults, so id 5 gives -5.
int32_t negated(int32_t id) { return id == INT32_MIN ? INT32_MAX : -id; }

// The text-rectangle tags of the create and change commands.
struct TextRectTags {
    // Set by any of tags 2-9, even when tag 6 or 7 carries an out-of-range anchor. In that case
    // setTextRect still runs, with the layer's current values.
    bool given = false;
    // Slots 0-3 are x, y, width and height, in the order applyTo passes them to setTextRect. Tags
    // 2-5 fill them directly, tags 6-7 write an anchor into x and y, and tags 8-9 write -1 into
    // width and height.
    bool has[4] = {false, false, false, false};
    int32_t value[4] = {0, 0, 0, 0};
    bool hasBackground = false;
    // A value of -1 from tag 10 makes applyTo clear the background; any other value is passed on
    // as an image.
    int32_t background = -1;
    bool hasVertical = false;
    bool vertical = false;

    // False when the tag is none of 2-11.
    bool read(uint8_t tag, CodeReader& reader)
    {
        switch (tag) {
        case 2: case 3: case 4: case 5:
            // Tag 2 goes to slot 0 and tag 5 to slot 3.
            value[tag - 2] = reader.readInt();
            has[tag - 2] = true;
            given = true;
            return true;
        case 6: case 7: {
            const int32_t anchor = reader.readInt();
            given = true;
            // An anchor outside 0..2 has already been consumed, so it is ignored without
            // desynchronising the reader.
            if (anchor >= 0 && anchor <= 2) {
                // Maps anchor 0, 1 and 2 to kStart, kCentre and kEnd, in that order.
                static const int32_t kAnchors[] = {TextAreaLayer::kStart, TextAreaLayer::kCentre, TextAreaLayer::kEnd};
                value[tag - 6] = kAnchors[anchor];
                has[tag - 6] = true;
            }
            return true;
        }
        case 8: case 9:
            given = true;
            // A false value leaves the slot unset. A true value stores -1 in slot 2 for tag 8 or
            // in slot 3 for tag 9.
            if (reader.readBool()) {
                value[tag - 6] = -1;
                has[tag - 6] = true;
            }
            return true;
        case 10:
            background = reader.readInt();
            hasBackground = true;
            return true;
        case 11:
            vertical = reader.readBool();
            hasVertical = true;
            return true;
        // Nothing has been read for such a tag, so the caller can still handle it as one of its
        // own.
        default:
            return false;
        }
    }

    // Any slot a command did not set keeps the layer's current value. A lone tag 3 of 40 calls
    // setTextRect(currentX, 40, currentWidth, currentHeight). The rectangle is applied first, then
    // the background, then vertical writing.
    void applyTo(TextAreaLayer& layer) const
    {
        if (given)
            layer.setTextRect(has[0] ? value[0] : layer.getTextX(), has[1] ? value[1] : layer.getTextY(),
                              has[2] ? value[2] : layer.getTextWidth(), has[3] ? value[3] : layer.getTextHeight());
        if (hasBackground) {
            if (background == -1)
                layer.clearBackground();
            else
                layer.setBackgroundImage(background);
        }
        if (hasVertical)
            layer.setVerticalWriting(vertical, true);
    }
};

} // namespace

// The entry with code -1 routes plain script text to scriptText, and the {0, 0, nullptr} entry
// ends the table. Codes 525 and 527 both lead to decorationOff.
const CommandTableEntry<TextAreaLayerCmdExecutor>* TextAreaLayerCmdExecutor::commandTable()
{
    using E = TextAreaLayerCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {-1, 0, &E::scriptText},
        {496, 0, &E::createTextArea},
        {497, 0, &E::changeTextArea},
        {499, 0, &E::clearBackground},
        {500, 0, &E::setBackgroundImage},
        {501, 0, &E::setBackgroundFrame},
        {502, 0, &E::printValues},
        {503, 0, &E::clearText},
        {504, 0, &E::lineBreak},
        {505, 0, &E::ruby},
        {506, 0, &E::setRubyCharAtr},
        {507, 0, &E::setTabStops},
        {508, 0, &E::clearDefaultTabStops},
        {509, 0, &E::tab},
        {510, 0, &E::setCharAlign},
        {511, 0, &E::setLineMode},
        {512, 0, &E::pushCharAtr},
        {513, 0, &E::popCharAtr},
        {514, 0, &E::scaleUp},
        {515, 0, &E::scaleDown},
        {516, 0, &E::italicOn},
        {517, 0, &E::italicOff},
        {518, 0, &E::boldOn},
        {519, 0, &E::boldOff},
        {520, 0, &E::extraFlagAOn},
        {521, 0, &E::extraFlagAOff},
        {522, 0, &E::extraFlagBOn},
        {523, 0, &E::extraFlagBOff},
        {524, 0, &E::shadowOn},
        {525, 0, &E::decorationOff},
        {526, 0, &E::outlineOn},
        {527, 0, &E::decorationOff},
        {528, 0, &E::inlineImage},
        {529, 0, &E::indentMark},
        {530, 0, &E::selectLayer},
        {531, 0, &E::showText},
        {532, 0, &E::waitReveal},
        {533, 0, &E::setAutoShow},
        {534, 0, &E::pushSpeed},
        {535, 0, &E::popSpeed},
        {536, 0, &E::pushNoDelay},
        {537, 0, &E::setHistoryRecording},
        {538, 0, &E::clearPages},
        {0, 0, nullptr},
    };
    return table;
}

TextAreaLayerCmdExecutor::TextAreaLayerCmdExecutor(LayerManager* layerManager, TextAreaLayerSelector* selector,
                                                   ExecSpeed* execSpeed, ContextManager* contextManager)
    : layerManager_(layerManager), selector_(selector), execSpeed_(execSpeed), contextManager_(contextManager)
{
}

TextAreaLayerCmdExecutor::~TextAreaLayerCmdExecutor()
{
    // A layer that goes on revealing must not post to this executor any more.
    leaveWaitedLayers();
}

// --- Waiting -------------------------------------------------------------------

bool TextAreaLayerCmdExecutor::fastForward() const
{
    // When this is true, reveals are completed at once with showAll instead of being played. With
    // no ExecSpeed it is false.
    return execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off;
}

// Returns an empty pointer when there is no layer manager or when the layer at id is not a
// TextAreaLayer, because the dynamic cast then fails.
TextAreaLayerCmdExecutor::LayerPtr TextAreaLayerCmdExecutor::findLayer(int32_t id) const
{
    if (!layerManager_)
        return {};
    return boost::dynamic_pointer_cast<TextAreaLayer>(layerManager_->getLayer(id));
}

// An explicit id never falls back to the current layer. An id that does not resolve yields no
// target, and the command then does nothing to any layer.
TextAreaLayerCmdExecutor::LayerPtr TextAreaLayerCmdExecutor::target(bool hasId, int32_t id) const
{
    if (hasId)
        return findLayer(id);
    return selector_ ? selector_->getCurrent() : LayerPtr();
}

// Used by commands whose only argument is tag 0, the layer id. Any other tag is skipped so the
// 0xFF terminator is still reached.
TextAreaLayerCmdExecutor::LayerPtr TextAreaLayerCmdExecutor::readTargetOnly()
{
    bool hasId = false;
    int32_t id = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            id = reader_->readInt();
            hasId = true;
        } else {
            reader_->skipExpression();
        }
    }
    return target(hasId, id);
}

void TextAreaLayerCmdExecutor::refresh(TextAreaLayer& layer)
{
    // Only layers with autoShow set are laid out again here; others keep their layout until
    // something else updates them.
    if (layer.autoShow)
        layer.update();
}

// Returns true only when the caller must wait: autoShow is set and the layer is still revealing
// after the show starts. Under fast-forward, showAll normally leaves nothing to reveal, so the
// result is false and the caller finishes the command at once.
bool TextAreaLayerCmdExecutor::beginShow(const LayerPtr& layer)
{
    if (!layer->autoShow)
        return false;
    layer->update();
    layer->useUserSpeed = true;
    if (fastForward())
        layer->showAll();
    else
        layer->startReveal();
    if (!layer->isRevealing())
        return false;
    addWaitedLayer(layer);
    return true;
}

void TextAreaLayerCmdExecutor::addWaitedLayer(const LayerPtr& layer)
{
    // A layer that is already waited on is neither listed nor registered as a listener twice.
    // leaveWaitedLayers and the event handler remove the listener only once.
    if (std::find(waitingLayers_.begin(), waitingLayers_.end(), layer) != waitingLayers_.end())
        return;
    waitingLayers_.push_back(layer);
    layer->addListener(this);
}

void TextAreaLayerCmdExecutor::leaveWaitedLayers()
{
    for (const LayerPtr& layer : waitingLayers_)
        layer->removeListener(this);
    waitingLayers_.clear();
}

void TextAreaLayerCmdExecutor::endUnlessWaiting()
{
    // With nothing to wait on, the command ends here. Otherwise it ends when the last waited layer
    // reports through onTextAreaLayerEvent, or through feedCommand or abortCommand.
    if (waitingLayers_.empty())
        finishCommand(true);
}

void TextAreaLayerCmdExecutor::onTextAreaLayerEvent(const textarealayer::TextAreaLayerEvent& event)
{
    // Events that arrive when no wait is active are ignored.
    if (waitingLayers_.empty())
        return;
    // Matches on the raw pointer carried by the event, because the list holds shared pointers.
    auto it = std::find_if(waitingLayers_.begin(), waitingLayers_.end(),
                           [&](const LayerPtr& l) { return l.get() == event.layer; });
    // An event queued before a feed ended the previous wait must not end a
    // new wait on the same layer: a layer that reveals again has not finished.
    if (it == waitingLayers_.end() || (*it)->isRevealing())
        return;
    (*it)->removeListener(this);
    // The listener was removed first, so this layer sends no further events for this wait. The
    // command finishes only when the last waited layer has stopped revealing.
    waitingLayers_.erase(it);
    if (waitingLayers_.empty())
        finishCommand(true);
}

// Stops the reveals but keeps the layers listed and listening, so resumeCommand can restart the
// same set.
void TextAreaLayerCmdExecutor::pauseCommand()
{
    for (const LayerPtr& layer : waitingLayers_)
        layer->stopReveal();
}

void TextAreaLayerCmdExecutor::resumeCommand()
{
    for (const LayerPtr& layer : waitingLayers_)
        layer->startReveal();
}

// The list is swapped out before the loop, and each listener is removed before showAll. Anything
// showAll raises therefore cannot reach onTextAreaLayerEvent and end the command a second time; it
// ends once, after the loop.
void TextAreaLayerCmdExecutor::feedCommand()
{
    if (waitingLayers_.empty())
        return;
    std::vector<LayerPtr> layers;
    layers.swap(waitingLayers_);
    for (const LayerPtr& layer : layers) {
        layer->removeListener(this);
        layer->showAll();
    }
    finishCommand(true);
}

// Unlike feedCommand, this stops waiting without showing the rest of the text.
void TextAreaLayerCmdExecutor::abortCommand()
{
    if (waitingLayers_.empty())
        return;
    leaveWaitedLayers();
    finishCommand(true);
}

// Throws when there is no wait to save. Layers whose id the manager cannot find are left out, and
// the count written matches the ids that follow. Waiting on layers 3 and 7 writes 2, 3, 7.
void TextAreaLayerCmdExecutor::saveRunningCommand(nuvo::io::OutputStream& out)
{
    if (waitingLayers_.empty())
        throw nuvo::io::IOException();
    std::vector<int32_t> ids;
    for (const LayerPtr& layer : waitingLayers_) {
        int32_t id = 0;
        if (layerManager_ && layerManager_->findLayerId(layer.get(), &id))
            ids.push_back(id);
    }
    nuvo::io::writeInt32(out, int32_t(ids.size()));
    for (int32_t id : ids)
        nuvo::io::writeInt32(out, id);
}

void TextAreaLayerCmdExecutor::restoreRunningCommand(nuvo::io::InputStream& in, int32_t, CodeReader& reader,
                                                     Decoder& decoder, bool paused)
{
    // The stored count cannot be zero, because saveRunningCommand refuses to write an empty wait.
    const uint32_t count = nuvo::io::readUInt32(in);
    if (count == 0)
        throw nuvo::io::IOException();
    // Every id is resolved before any listener is added, so an unknown id throws without leaving
    // part of the wait registered.
    std::vector<LayerPtr> layers;
    for (uint32_t i = 0; i < count; ++i) {
        LayerPtr layer = findLayer(nuvo::io::readInt32(in));
        if (!layer)
            throw nuvo::io::IOException();
        layers.push_back(layer);
    }
    // The reader and decoder are set before the wait resumes, so later handlers and finishCommand
    // work on the restored stream.
    reader_ = &reader;
    decoder_ = &decoder;
    for (const LayerPtr& layer : layers)
        addWaitedLayer(layer);
    // A restored paused wait stops the reveals again, so resumeCommand can restart them.
    if (paused)
        pauseCommand();
}

// --- Script text ---------------------------------------------------------------

void TextAreaLayerCmdExecutor::scriptText()
{
    // Collects at most kMaxTextRun characters; characters past that limit stay unread in the
    // reader.
    std::vector<uint32_t> chars;
    chars.reserve(kMaxTextRun);
    while (chars.size() < kMaxTextRun) {
        const uint16_t next = reader_->peekChar();
        if (next == kEndOfCode || next == kCommandEscape)
            break;
        chars.push_back(reader_->readChar());
    }
    // Plain text has no id tag, so it always goes to the selector's current layer.
    const LayerPtr layer = selector_ ? selector_->getCurrent() : LayerPtr();
    // The characters have already been consumed, so with no current layer they are dropped.
    if (chars.empty() || !layer) {
        finishCommand(true);
        return;
    }
    for (uint32_t c : chars)
        layer->appendChar(c);
    // The command ends here unless an autoShow reveal is still running.
    if (!beginShow(layer))
        finishCommand(true);
}

// --- Layers and backgrounds ------------------------------------------------------

void TextAreaLayerCmdExecutor::createTextArea()
{
    LayerChannelValues values;
    TextRectTags rect;
    bool hasId = false;
    int32_t id = 0, parent = -1;
    // Each tag is offered first to LayerChannelValues, then to TextRectTags, and only then to this
    // switch. A tag that the channel values claim never reaches the rectangle or the id and parent
    // cases.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (values.collect(tag, *reader_) || rect.read(tag, *reader_))
            continue;
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: parent = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    LayerPtr layer;
    // Without tag 0 no layer is created, though all the tags have been consumed.
    if (hasId && layerManager_)
        layer = boost::dynamic_pointer_cast<TextAreaLayer>(layerManager_->createLayer(TextAreaLayer::kTypeName));
    if (layer) {
        // The rectangle is applied and the layout updated before the channel values. setDefaults
        // is seeded with the negated id before the collected values are applied and committed.
        rect.applyTo(*layer);
        layer->update();
        values.setDefaults(negated(id));
        values.applyTo(layer.get());
        layer->getAnimationTarget()->commit();
        // Any layer already at this id is removed first. The new layer is attached to the parent
        // only if addLocalLayer accepted it, and the parent defaults to -1 when tag 1 is absent.
        layerManager_->removeLayer(id);
        if (layerManager_->addLocalLayer(id, layer))
            layerManager_->addChildToLayer(layer->getComponent(), parent);
    }
    finishCommand(true);
}

// Parses the same tags as createTextArea, but changes an existing layer, chosen by id or else the
// current one. It uses refresh instead of update, seeds no defaults, and moves the layer to a
// parent only when tag 1 was given.
void TextAreaLayerCmdExecutor::changeTextArea()
{
    LayerChannelValues values;
    TextRectTags rect;
    bool hasId = false, hasParent = false;
    int32_t id = 0, parent = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (values.collect(tag, *reader_) || rect.read(tag, *reader_))
            continue;
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: parent = reader_->readInt(); hasParent = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id)) {
        rect.applyTo(*layer);
        refresh(*layer);
        values.applyTo(layer.get());
        layer->getAnimationTarget()->commit();
        if (hasParent)
            layerManager_->addChildToLayer(layer->getComponent(), parent);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::clearBackground()
{
    if (const LayerPtr layer = readTargetOnly()) {
        layer->clearBackground();
        refresh(*layer);
    }
    finishCommand(true);
}

// Without tag 1 the resource stays -1 and is passed on as is.
void TextAreaLayerCmdExecutor::setBackgroundImage()
{
    bool hasId = false;
    int32_t id = 0, resource = -1;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: resource = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id)) {
        layer->setBackgroundImage(resource);
        refresh(*layer);
    }
    finishCommand(true);
}

// Tag 1 may repeat to list frame parts, up to kFrameParts, and tags 2-5 give four reach values
// that default to 0.
void TextAreaLayerCmdExecutor::setBackgroundFrame()
{
    bool hasId = false;
    int32_t id = 0;
    std::vector<int32_t> parts;
    std::array<int32_t, 4> reach = {0, 0, 0, 0};
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: appendLimited(parts, reader_->readInt(), kFrameParts); break;
        case 2: case 3: case 4: case 5: reach[tag - 2] = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id)) {
        // Slots that no part fills stay -1. With 3 parts, slots 3-8 are -1. The copy relies on
        // kFrameParts being at most nine.
        std::array<int32_t, 9> ids;
        ids.fill(-1);
        std::copy(parts.begin(), parts.end(), ids.begin());
        layer->setBackgroundFrame(ids, reach[0], reach[1], reach[2], reach[3]);
        refresh(*layer);
    }
    finishCommand(true);
}

// --- Text ----------------------------------------------------------------------

void TextAreaLayerCmdExecutor::printValues()
{
    // Builds one string by reading the tags in order. Tag 3 sets the width and tag 4 turns output
    // on or off, and each applies only to the values that follow it. Values read while output is
    // off are consumed but not added.
    bool hasId = false, output = true;
    int32_t id = 0, width = 0;
    std::string text;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: {
            const int32_t v = reader_->readInt();
            if (output)
                text += width ? formatPiece(widthFormat("%%0%dd", width).c_str(), int(v)) : std::to_string(v);
            break;
        }
        case 2: {
            const std::string v = reader_->readString();
            if (output)
                text += width ? formatPiece(widthFormat("%%-%ds", width).c_str(), v.c_str()) : v;
            break;
        }
        // Clamped to 0..100, so -3 turns width formatting off and 500 becomes 100.
        case 3: width = std::clamp(reader_->readInt(), 0, 100); break;
        case 4: output = reader_->readBool(); break;
        case 5: {
            const double v = reader_->readReal();
            if (output)
                text += formatPiece(width ? widthFormat("%%%dlg", width).c_str() : "%lg", v);
            break;
        }
        default: reader_->skipExpression(); break;
        }
    }
    const LayerPtr layer = target(hasId, id);
    if (!layer) {
        finishCommand(true);
        return;
    }
    // The text is appended even when it is empty, and the show may still begin a reveal.
    layer->appendString(text);
    if (!beginShow(layer))
        finishCommand(true);
}

void TextAreaLayerCmdExecutor::clearText()
{
    if (const LayerPtr layer = readTargetOnly()) {
        layer->clearText();
        // The inline ranges are detached together with the text, the same way clearPages clears a
        // layer.
        layer->detachInlineRanges();
        refresh(*layer);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::lineBreak()
{
    if (const LayerPtr layer = readTargetOnly()) {
        // Appends a newline character, code 10.
        layer->appendChar(10);
        refresh(*layer);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::tab()
{
    if (const LayerPtr layer = readTargetOnly()) {
        // Appends a tab character, code 9.
        layer->appendChar(9);
        refresh(*layer);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::ruby()
{
    bool hasId = false;
    int32_t id = 0;
    // Tags 1 and 2 may repeat, each capped at kMaxRubyPairs entries.
    std::vector<std::string> bases, rubies;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: appendLimited(bases, reader_->readString(), kMaxRubyPairs); break;
        case 2: appendLimited(rubies, reader_->readString(), kMaxRubyPairs); break;
        default: reader_->skipExpression(); break;
        }
    }
    const LayerPtr layer = target(hasId, id);
    // Only complete pairs count. Three bases and two rubies give 2, and with zero pairs the
    // command ends with no change. The vectors are passed whole together with that count.
    const size_t pairs = std::min(bases.size(), rubies.size());
    if (!layer || pairs == 0) {
        finishCommand(true);
        return;
    }
    layer->appendRuby(pairs, bases, rubies);
    if (!beginShow(layer))
        finishCommand(true);
}

void TextAreaLayerCmdExecutor::inlineImage()
{
    bool hasId = false;
    int32_t id = 0, resource = -1, below = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: resource = reader_->readInt(); break;
        case 2: below = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    const LayerPtr layer = target(hasId, id);
    // A missing resource tag leaves -1, so nothing is appended. The below value defaults to 0.
    if (!layer || resource == -1) {
        finishCommand(true);
        return;
    }
    layer->appendInlineImage(below, resource);
    if (!beginShow(layer))
        finishCommand(true);
}

void TextAreaLayerCmdExecutor::indentMark()
{
    bool hasId = false, hasRelative = false, hasAbsolute = false;
    int32_t id = 0, relative = 0, absolute = 0, extra = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: relative = reader_->readInt(); hasRelative = true; break;
        case 2: absolute = reader_->readInt(); hasAbsolute = true; break;
        case 3: extra = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id)) {
        // A relative value wins when both tags are given, and it is passed as mode 2; an absolute
        // value is passed as mode 1. With neither, no indent is set, but character 31 is still
        // appended.
        if (hasRelative)
            layer->setIndent(2, relative, extra);
        else if (hasAbsolute)
            layer->setIndent(1, absolute, extra);
        layer->appendChar(31);
        refresh(*layer);
    }
    finishCommand(true);
}

// --- Attributes and line settings -------------------------------------------------

namespace {

using CharAtrChange = TextAreaLayerCmdExecutor::CharAtrChange;

// Applies the attribute tags in the order they stood; presets only for the ruby attributes.
void applyCharAtrChanges(CharAtr& a, const std::vector<CharAtrChange>& changes, bool presets)
{
    // Changes are applied in stream order, so a later tag overrides an earlier one. Tag 7 followed
    // by tag 37 keeps the preset's passes but replaces the first decoration shift.
    for (const CharAtrChange& c : changes) {
        const int32_t v = c.value;
        switch (c.tag) {
        case 1: a.face = c.face; break;
        // The scale is stored in steps of 64, widened to 64 bits and clamped. Value 3 gives 256,
        // -1 gives 0, and INT32_MAX clamps instead of overflowing.
        case 2: a.scale = int32_t(std::clamp<int64_t>((int64_t(v) + 1) * 64, INT32_MIN, INT32_MAX)); break;
        case 3: a.width = v; break;
        case 4: a.height = v; break;
        // Tag 5 also forces full alpha, while tag 16 replaces only the RGB and keeps the current
        // alpha.
        case 5: a.bodyColor = 0xFF000000u | (uint32_t(v) & 0xFFFFFFu); break;
        // Tags 6 and 32 both replace only the decoration RGB.
        case 6: case 32: a.decorColor = withRgb(a.decorColor, v); break;
        case 7:
            // The presets apply only when presets is true, which setRubyCharAtr sets and
            // pushCharAtr does not. Values other than 0, 1 and 2 change nothing.
            if (!presets)
                break;
            if (v == 0)
                setPasses(a, {0, 0, 0}, {0, 0, 0}, {0, 0}, 0);
            else if (v == 1)
                setPasses(a, {0, 0, 0}, {0, 0, 0}, {2, 2}, 255);
            else if (v == 2)
                setPasses(a, {0, 0, 0}, {2, 2, 2}, {0, 0}, 255);
            break;
        case 16: a.bodyColor = withRgb(a.bodyColor, v); break;
        case 17: a.bodyColor = withAlpha(a.bodyColor, v); break;
        // Tags 18-20 fill body blur slots 0-2.
        case 18: case 19: case 20: a.bodyBlur[c.tag - 18] = v; break;
        case 21: case 22: a.bodyShift[c.tag - 21] = v; break;
        case 33: a.decorColor = withAlpha(a.decorColor, v); break;
        // Tags 34-36 fill decoration blur slots 0-2, and tags 37-38 fill decoration shift slots
        // 0-1.
        case 34: case 35: case 36: a.decorBlur[c.tag - 34] = v; break;
        case 37: case 38: a.decorShift[c.tag - 37] = v; break;
        default: break;
        }
    }
}

bool isCharAtrTag(uint8_t tag)
{
    // These three ranges match the cases in applyCharAtrChanges. A tag between them, such as 8-15
    // or 23-31, is skipped as an expression.
    return (tag >= 1 && tag <= 7) || (tag >= 16 && tag <= 22) || (tag >= 32 && tag <= 38);
}

} // namespace

// Tag 1 carries a face name read as a string; the other attribute tags carry integers. Each change
// is kept in stream order together with its tag.
TextAreaLayerCmdExecutor::LayerPtr TextAreaLayerCmdExecutor::readCharAtrTags(std::vector<CharAtrChange>& changes)
{
    bool hasId = false;
    int32_t id = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            id = reader_->readInt();
            hasId = true;
        } else if (tag == 1) {
            changes.push_back({tag, 0, reader_->readString()});
        } else if (isCharAtrTag(tag)) {
            changes.push_back({tag, reader_->readInt(), {}});
        } else {
            reader_->skipExpression();
        }
    }
    return target(hasId, id);
}

void TextAreaLayerCmdExecutor::setRubyCharAtr()
{
    std::vector<CharAtrChange> changes;
    if (const LayerPtr layer = readCharAtrTags(changes)) {
        // Works on a copy of the ruby attributes and writes the whole copy back, with presets
        // allowed.
        CharAtr a = *layer->getRubyCharAtr();
        applyCharAtrChanges(a, changes, true);
        layer->setRubyCharAtr(a);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::pushCharAtr()
{
    std::vector<CharAtrChange> changes;
    if (const LayerPtr layer = readCharAtrTags(changes)) {
        // Starts from the current attributes and pushes the modified copy as a new entry, leaving
        // the entry underneath unchanged.
        CharAtr a = *layer->getCharAtr();
        applyCharAtrChanges(a, changes, false);
        layer->pushCharAtr(a);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::popCharAtr()
{
    if (const LayerPtr layer = readTargetOnly())
        layer->popCharAtr();
    finishCommand(true);
}

// Applies a one-field change to a copy of the current attributes and replaces them with
// setCharAtr, without pushing a new entry.
void TextAreaLayerCmdExecutor::changeCharAtr(void (*change)(CharAtr&))
{
    if (const LayerPtr layer = readTargetOnly()) {
        CharAtr a = *layer->getCharAtr();
        change(a);
        layer->setCharAtr(a);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::scaleUp()
{
    changeCharAtr([](CharAtr& a) {
        // The scale is floored to whole steps of 64 and raised by one step, capped at 16 steps.
        // 200 becomes 256, and 1024 is left as it is.
        if (a.scale / 64 < 16)
            a.scale = (a.scale / 64 + 1) * 64;
    });
}

void TextAreaLayerCmdExecutor::scaleDown()
{
    changeCharAtr([](CharAtr& a) {
        // The scale is floored to a step and lowered by one, but never below one step. 200 becomes
        // 128, while 64 and 100 are left as they are.
        if (a.scale / 64 > 1)
            a.scale = (a.scale / 64 - 1) * 64;
    });
}

void TextAreaLayerCmdExecutor::italicOn() { changeCharAtr([](CharAtr& a) { a.italic = 1; }); }
void TextAreaLayerCmdExecutor::italicOff() { changeCharAtr([](CharAtr& a) { a.italic = 0; }); }
void TextAreaLayerCmdExecutor::boldOn() { changeCharAtr([](CharAtr& a) { a.weight = 700; }); }
void TextAreaLayerCmdExecutor::boldOff() { changeCharAtr([](CharAtr& a) { a.weight = 400; }); }
void TextAreaLayerCmdExecutor::extraFlagAOn() { changeCharAtr([](CharAtr& a) { a.extraFlagA = 1; }); }
void TextAreaLayerCmdExecutor::extraFlagAOff() { changeCharAtr([](CharAtr& a) { a.extraFlagA = 0; }); }
void TextAreaLayerCmdExecutor::extraFlagBOn() { changeCharAtr([](CharAtr& a) { a.extraFlagB = 1; }); }
void TextAreaLayerCmdExecutor::extraFlagBOff() { changeCharAtr([](CharAtr& a) { a.extraFlagB = 0; }); }

void TextAreaLayerCmdExecutor::shadowOn()
{
    // Body blur {0,0,1}, with the decoration shifted by 2 and 2 at full alpha and no decoration
    // blur.
    changeCharAtr([](CharAtr& a) { setPasses(a, {0, 0, 1}, {0, 0, 1}, {2, 2}, 255); });
}

void TextAreaLayerCmdExecutor::outlineOn()
{
    // Body blur {0,0,1}, with a decoration blur of 2 in all three slots, no shift, and full alpha.
    changeCharAtr([](CharAtr& a) { setPasses(a, {0, 0, 1}, {2, 2, 2}, {0, 0}, 255); });
}

void TextAreaLayerCmdExecutor::decorationOff()
{
    // Same body blur as the two commands above. Decoration alpha becomes 0, while its RGB is kept.
    changeCharAtr([](CharAtr& a) { setPasses(a, {0, 0, 1}, {0, 0, 1}, {0, 0}, 0); });
}

void TextAreaLayerCmdExecutor::setTabStops()
{
    bool hasId = false;
    int32_t id = 0;
    std::vector<int32_t> stops;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: appendLimited(stops, reader_->readInt(), kMaxTabStops); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id)) {
        // A command without tag 1 keeps the existing stops but still refreshes the layer.
        if (!stops.empty())
            layer->setTabStops(stops);
        refresh(*layer);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::clearDefaultTabStops()
{
    if (const LayerPtr layer = readTargetOnly()) {
        layer->clearDefaultTabStops();
        refresh(*layer);
    }
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::setCharAlign()
{
    bool hasId = false, hasValue = false;
    int32_t id = 0, value = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: value = reader_->readInt(); hasValue = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id))
        if (hasValue && value >= 0 && value <= 3)
            layer->setCharAlign(value);
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::setLineMode()
{
    // Tags 1 and 2 choose whether the current line and the defaults are changed, and both default
    // to true.
    bool hasId = false, current = true, defaults = true;
    int32_t id = 0;
    // alignment, first indent, other indent, end indent, space above, space below, line spacing, paragraph spacing
    std::array<bool, 8> has{};
    std::array<int32_t, 8> value{};
    auto set = [&](size_t i, int32_t v) {
        has[i] = true;
        value[i] = v;
    };
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: current = reader_->readBool(); break;
        case 2: defaults = reader_->readBool(); break;
        case 3: set(1, reader_->readInt()); break;
        case 4: set(2, reader_->readInt()); break;
        case 5: set(3, reader_->readInt()); break;
        case 6: set(0, reader_->readInt()); break;
        case 7: set(4, reader_->readInt()); break;
        case 8: set(5, reader_->readInt()); break;
        // Tag 9 sets line and paragraph spacing together. A later tag 10 or 11 then overrides one
        // of them, because the tags are applied in order.
        case 9: {
            const int32_t v = reader_->readInt();
            set(6, v);
            set(7, v);
            break;
        }
        case 10: set(6, reader_->readInt()); break;
        case 11: set(7, reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id)) {
        // Slots a command did not set keep the present values. A lone tag 7 of 4 changes only
        // space above, in both the current and the default mode.
        auto merged = [&](const nuvo::textlayout::LineMode& m, int32_t align) {
            const std::array<int32_t, 8> present = {align,        m.firstIndent, m.indent, m.endIndent,
                                                    m.spaceAbove, m.spaceBelow,  m.lineGap, m.paragraphGap};
            std::array<int32_t, 8> out;
            for (size_t i = 0; i < 8; ++i)
                out[i] = has[i] ? value[i] : present[i];
            return out;
        };
        const auto& layouter = layer->getLayouter();
        if (current) {
            const auto& mode = layouter.getCurrentLine()->lineMode;
            // A current line without its own line mode is merged over the default mode, with the
            // layer's current line alignment.
            const auto v = merged(mode ? *mode : layouter.getDefaultLineMode(), layer->getLineAlign());
            layer->setLineMode(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        }
        if (defaults) {
            const auto v = merged(layouter.getDefaultLineMode(), layer->getDefaultLineAlign());
            layer->setDefaultLineMode(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        }
        refresh(*layer);
    }
    finishCommand(true);
}

// --- Selection, reveal, speed, history, pages ----------------------------------------

void TextAreaLayerCmdExecutor::selectLayer()
{
    bool hasId = false;
    int32_t id = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            id = reader_->readInt();
            hasId = true;
        } else {
            reader_->skipExpression();
        }
    }
    if (selector_) {
        // The id is passed on without checking it here. No id clears the selection.
        if (hasId)
            selector_->select(id);
        else
            selector_->selectNone();
    }
    finishCommand(true);
}

std::vector<TextAreaLayerCmdExecutor::LayerPtr> TextAreaLayerCmdExecutor::listedLayers(const std::vector<int32_t>& ids,
                                                                                        bool currentWithId) const
{
    std::vector<LayerPtr> layers;
    // With no ids, the current layer is used. When currentWithId is true, it must also have been
    // selected by id, shown by the second member of getSelectedId(). Ids that do not resolve are
    // dropped.
    if (ids.empty()) {
        if (!selector_)
            return layers;
        LayerPtr layer = selector_->getCurrent();
        if (layer && (!currentWithId || selector_->getSelectedId().second))
            layers.push_back(layer);
        return layers;
    }
    for (int32_t id : ids)
        if (LayerPtr layer = findLayer(id))
            layers.push_back(layer);
    return layers;
}

void TextAreaLayerCmdExecutor::showText()
{
    std::vector<int32_t> ids;
    bool follow = true, noWait = false, all = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: appendLimited(ids, reader_->readInt(), kMaxIds); break;
        case 1: follow = reader_->readBool(); break;
        case 2: noWait = reader_->readBool(); break;
        case 3: all = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    for (const LayerPtr& layer : listedLayers(ids, true)) {
        // Tag 3 shows everything at once. Fast-forward does the same only when following user
        // speed, which is tag 1 and the default.
        if (all || (follow && fastForward())) {
            layer->showAll();
        } else {
            layer->useUserSpeed = follow;
            layer->startReveal();
        }
        // With tag 2 set, or once a layer has already finished, the layer is not waited on.
        if (!noWait && layer->isRevealing())
            addWaitedLayer(layer);
    }
    endUnlessWaiting();
}

// Starts no reveal; it only waits on layers that are already revealing. Tag 1 covers every layer
// of the text-area type, and otherwise the listed or current layer.
void TextAreaLayerCmdExecutor::waitReveal()
{
    std::vector<int32_t> ids;
    bool every = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: appendLimited(ids, reader_->readInt(), kMaxIds); break;
        case 1: every = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    std::vector<LayerPtr> layers;
    if (every) {
        if (layerManager_)
            for (const ManagedLayerPtr& l : layerManager_->findLayersByType(TextAreaLayer::kTypeName))
                if (LayerPtr layer = boost::dynamic_pointer_cast<TextAreaLayer>(l))
                    layers.push_back(layer);
    } else {
        layers = listedLayers(ids, true);
    }
    for (const LayerPtr& layer : layers)
        if (layer->isRevealing())
            addWaitedLayer(layer);
    endUnlessWaiting();
}

void TextAreaLayerCmdExecutor::setAutoShow()
{
    bool hasId = false;
    int32_t id = 0;
    int value = -1;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        // Only true values count: tag 1 turns autoShow off and tag 2 turns it on, and the last
        // true tag wins. Without one, value stays -1 and autoShow is unchanged.
        case 1: if (reader_->readBool()) value = 0; break;
        case 2: if (reader_->readBool()) value = 1; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id))
        if (value >= 0)
            layer->autoShow = value != 0;
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::pushSpeed()
{
    bool hasId = false, hasSpeed = false;
    int32_t id = 0, speed = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: speed = reader_->readInt(); hasSpeed = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id))
        if (hasSpeed)
            layer->pushSpeed(speed);
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::popSpeed()
{
    if (const LayerPtr layer = readTargetOnly())
        layer->popSpeed();
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::pushNoDelay()
{
    if (const LayerPtr layer = readTargetOnly())
        layer->pushSpeed(0);
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::setHistoryRecording()
{
    bool hasId = false, hasValue = false, value = false;
    int32_t id = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: value = reader_->readBool(); hasValue = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (const LayerPtr layer = target(hasId, id))
        if (hasValue)
            layer->recordHistory = value;
    finishCommand(true);
}

void TextAreaLayerCmdExecutor::clearPages()
{
    std::vector<int32_t> ids;
    bool hasSwitch = false, newSwitch = false, hasSnapshot = false, snapshot = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: appendLimited(ids, reader_->readInt(), kMaxIds); break;
        case 1: newSwitch = reader_->readBool(); hasSwitch = true; break;
        case 2: snapshot = reader_->readBool(); hasSnapshot = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    // The false argument lets this command clear the current layer even when it was not selected
    // by id.
    for (const LayerPtr& layer : listedLayers(ids, false)) {
        layer->clearText();
        layer->detachInlineRanges();
        refresh(*layer);
    }
    // The switch is kept in snapshotOnClear_ and governs later clearPages commands.
    if (hasSwitch)
        snapshotOnClear_ = newSwitch;
    // Ended first, so the snapshot holds the Decoder already past this command.
    finishCommand(true);
    // Tag 2 decides for this call only, without changing the stored switch. With the switch stored
    // as true, a call with tag 2 false takes no snapshot, and the switch stays true.
    if (!(hasSnapshot ? snapshot : snapshotOnClear_) || !contextManager_)
        return;
    try {
        contextManager_->takeSnapshot();
    } catch (const nuvo::io::IOException&) {
        nuvo::util::report(2, "%s",
                           nuvo::util::translate(
                               "Failed to take a snapshot of the game context; the previous one is kept."));
    }
}

} // namespace qel
