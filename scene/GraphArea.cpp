/*
 * Runs the graph commands 160 to 168 against a rectangular area whose transitions all go through
 * one shared ImageEffector. Each layer command reads tagged arguments from reader_ until the byte
 * 0xFF. It then calls firstSteps, which ends any running transition and, for a nonzero kind,
 * freezes the area on its current picture. Next it changes the graph layers, and last
 * runTransition captures the new picture and starts the effector. The area owns the effector only
 * between a successful prepare and the effector's finish or release, and ownsEffector gates the
 * area's effector calls. GraphLayerParams carries the channel values a command sets, and the area
 * and executor each save and restore a small context record.
 */
#include "scene/GraphArea.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/ColorLayer.h"
#include "scene/ImageLayer.h"
#include "scene/ImageResource.h"
#include "scene/LayerChannels.h"

#include <cstring>

namespace qel {

namespace {

// Written and compared as exactly four bytes, with no terminator.
constexpr char kRecordTag[4] = {'G', 'r', 'p', 'h'};
constexpr int32_t kFirstGraphLayer = 0;
constexpr int32_t kLastGraphLayer = 99;
constexpr int32_t kDefaultTime = 100;

// The graph layers are the ids 0 to 99; layer creation, removal and the highest-id search in the
// executor stay inside this range.
bool isGraphLayerId(int32_t id) { return id >= kFirstGraphLayer && id <= kLastGraphLayer; }

// Negates through unsigned arithmetic so even the lowest int32_t wraps instead of overflowing; for
// id 5 the result is -5.
int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

} // namespace

// --- Graph area --------------------------------------------------------------

GraphArea::GraphArea(ZetReader* zetReader, boost::shared_ptr<ImageEffector> effector)
    : zetReader_(zetReader), effector_(std::move(effector))
{
    visible = true;
}

// finish ends a running transition and drops ownership by itself, but it returns at once when the
// effector is idle, so release is what unfreezes an area that is only prepared.
GraphArea::~GraphArea()
{
    if (ownsEffector()) {
        effector_->finish();
        effector_->release(this);
    }
}

// Paints the frozen picture or the current transition frame only while this area owns the
// effector.
void GraphArea::drawSelf(nuvo::image::Image& target)
{
    if (ownsEffector())
        effector_->paintOwner(target);
}

void GraphArea::prepare(bool black)
{
    // Only a free effector is taken: an area that already owns it keeps its old picture, and
    // acquire fails while another component holds it.
    if (!effector_ || ownsEffector() || !effector_->acquire(this))
        return;
    // The old picture is either cleared to black or captured from the area's current children and
    // copied to the display image; freeze then hides the children so the area keeps showing that
    // copy while the layers change.
    if (black)
        effector_->clearBeforeToBlack();
    else
        effector_->captureBefore();
    effector_->showBefore();
    effector_->freeze();
}

void GraphArea::prepareWithCurrent() { prepare(false); }
void GraphArea::prepareWithBlack() { prepare(true); }

void GraphArea::release()
{
    if (ownsEffector())
        effector_->release(this);
}

// After captureAfter the new picture is ready too, so an area whose transition has already been
// set up no longer counts as prepared.
bool GraphArea::isPrepared() const
{
    return ownsEffector() && effector_->isBeforeReady() && !effector_->isAfterReady() &&
           effector_->getState() == ImageEffector::kIdle;
}

void GraphArea::setRuleImageById(int32_t resourceId, int32_t softness)
{
    // Id -1 means no rule image; a null loaded image leaves the effector's earlier rule image in
    // place.
    if (!ownsEffector() || resourceId == -1)
        return;
    effector_->setRuleImage(loadImageResource(zetReader_, resourceId), softness);
}

// Without ownership the callback is dropped.
void GraphArea::setFinishedCallback(std::function<void()> callback)
{
    if (ownsEffector())
        effector_->setOnFinished(std::move(callback));
}

// Same order as the destructor, then the area collapses to an empty rectangle at the origin;
// always reports success.
bool GraphArea::resetContext()
{
    if (ownsEffector())
        effector_->finish();
    release();
    setPositionAndSize(0, 0, 0, 0);
    return true;
}

// The record is 21 bytes: the tag, four int32_t values and one flag byte.
void GraphArea::saveContext(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBytes(out, kRecordTag, 4);
    nuvo::io::writeInt32(out, x);
    nuvo::io::writeInt32(out, y);
    nuvo::io::writeInt32(out, rect.width);
    nuvo::io::writeInt32(out, rect.height);
    out.writeByte(isPrepared() ? 1 : 0);
}

// Any transition is ended before the tag is checked, so a record with a wrong tag still leaves the
// effector idle and released, returning false with the rectangle unchanged.
bool GraphArea::loadContext(nuvo::io::InputStream& in)
{
    if (ownsEffector())
        effector_->finish();
    release();
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    if (std::memcmp(tag, kRecordTag, 4) != 0)
        return false;
    const int32_t px = nuvo::io::readInt32(in);
    const int32_t py = nuvo::io::readInt32(in);
    const int32_t width = nuvo::io::readInt32(in);
    const int32_t height = nuvo::io::readInt32(in);
    setPositionAndSize(px, py, width, height);
    // The record holds no pixels, so an area that was prepared when saved is frozen again on a
    // black old picture.
    if (nuvo::io::readByteChecked(in) != 0)
        prepareWithBlack();
    return true;
}

// Values come from the pending set first, then from the common channel lookup, then from fixed
// defaults: image -1, opacity 255, both scales 1 and 0 for the rest. Channels at or past
// kChannelCount read as 0.
double GraphArea::getValue(uint32_t c)
{
    if (c >= kChannelCount)
        return 0;
    if ((pendingMask_ >> c) & 1u)
        return pending_[c];
    auto [common, valid] = getCommonChannelValue(c, *this);
    if (valid)
        return common;
    switch (c) {
    case kChannelImage: return -1;
    case kChannelOpacity: return 255;
    case kChannelScaleX:
    case kChannelScaleY: return 1;
    default: return 0;
    }
}

// Only records the value and marks bit c in pendingMask_; nothing changes until commit.
// kChannelCount is 24, so the shift stays inside 32 bits.
void GraphArea::setValue(uint32_t c, double value)
{
    if (c >= kChannelCount)
        return;
    pending_[c] = value;
    pendingMask_ |= 1u << c;
}

// Only X and Y are applied. With only X pending, for example, pendingY takes the current y so both
// are committed together. All other pending values are dropped when the mask is cleared.
void GraphArea::commit()
{
    const bool px = (pendingMask_ >> kChannelX) & 1u, py = (pendingMask_ >> kChannelY) & 1u;
    if (px || py) {
        pendingX = px ? channelToInt(pending_[kChannelX]) : x;
        pendingY = py ? channelToInt(pending_[kChannelY]) : y;
        pendingChanges |= nuvo::imagecompo::kPendingX | nuvo::imagecompo::kPendingY;
        commitPendingChanges();
    }
    pendingMask_ = 0;
}

// --- Graph layer parameters --------------------------------------------------

void GraphLayerParams::applyTo(ManagedLayer& layer) const
{
    // Channels the layer has no info for are skipped; each value is converted by paramToValue and
    // left pending on the target, so the caller must commit.
    nuvo::animation::AnimationTargetElement* target = layer.getAnimationTarget();
    if (!target)
        return;
    for (uint32_t c = 0; c < kCount; ++c)
        if (set[c])
            if (const LayerChannelInfo* info = layer.getChannelInfo(c))
                target->setValue(c, info->paramToValue(values[c]));
}

// Compares only set channels; a set channel without channel info counts as a mismatch, and a layer
// without an animation target never matches.
bool GraphLayerParams::matches(ManagedLayer& layer) const
{
    nuvo::animation::AnimationTargetElement* target = layer.getAnimationTarget();
    if (!target)
        return false;
    for (uint32_t c = 0; c < kCount; ++c) {
        if (!set[c])
            continue;
        const LayerChannelInfo* info = layer.getChannelInfo(c);
        if (!info || target->getValue(c) != info->paramToValue(values[c]))
            return false;
    }
    return true;
}

// --- Commands ----------------------------------------------------------------

struct GraphCmdExecutor::LayerCommand {
    // Image, position, z order, visibility and tags 10 to 16 land here as channel values.
    GraphLayerParams params;
    bool hasImage = false;
    bool hasColour = false;
    uint32_t colour = 0;
    // Transition kind; 0 makes the change appear without a transition.
    int32_t kind = 0;
    bool noWait = false;
    // Set by any id tag; with firstIdCounts the first id wins, otherwise the last one does.
    bool hasId = false;
    int32_t id = 0;
    // In hundredths of a second before scaledDuration; 100 gives 1000 ms at 100 percent speed.
    int32_t time = kDefaultTime;
    bool force = false;
};

GraphCmdExecutor::GraphCmdExecutor(boost::shared_ptr<GraphArea> graphArea, boost::shared_ptr<ExecSpeed> execSpeed,
                                   boost::shared_ptr<LayerManager> layerManager)
    : graphArea_(std::move(graphArea)), execSpeed_(std::move(execSpeed)), layerManager_(std::move(layerManager))
{
}

// Empty unless the area currently owns the effector.
boost::shared_ptr<ImageEffector> GraphCmdExecutor::ownedEffector() const
{
    return graphArea_ && graphArea_->ownsEffector() ? graphArea_->getEffector() : boost::shared_ptr<ImageEffector>();
}

const CommandTableEntry<GraphCmdExecutor>* GraphCmdExecutor::commandTable()
{
    using E = GraphCmdExecutor;
    // Each command code from 160 to 168 maps to one method; the entry with a null method ends the
    // table.
    static const CommandTableEntry<E> table[] = {
        {160, 0, &E::setArea},    {161, 0, &E::showLayer},  {162, 0, &E::clearLayers},
        {163, 0, &E::addLayer},   {164, 0, &E::removeLayer}, {165, 0, &E::changeLayer},
        {166, 0, &E::runPrepared}, {167, 0, &E::waitTransition}, {168, 0, &E::shake},
        {0, 1, nullptr},
    };
    return table;
}

void GraphCmdExecutor::setVisualEffect(int32_t value)
{
    // 0 disables effects, 2 keeps them unskippable, and any other nonzero value, such as 1 or 3,
    // leaves them enabled and skippable.
    effectsEnabled_ = value != 0;
    effectsSkippable_ = value != 2;
}

// Example: at speedPercent_ 50, 100 hundredths give 50 * 100 * 10 / 100 = 500 ms.
int32_t GraphCmdExecutor::scaledDuration(int32_t hundredths) const
{
    // Exact in 64 bits, then wrapped to 32: long durations stay positive up to 2^32 ms.
    const int64_t ms = int64_t(speedPercent_) * hundredths * 10 / 100;
    return int32_t(uint32_t(uint64_t(ms)));
}

void GraphCmdExecutor::readLayerCommand(LayerCommand& c, bool firstIdCounts, bool changeTags)
{
    // Tags run until the byte 0xFF; an unknown tag has its argument skipped with skipExpression so
    // the stream stays aligned.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0:
            c.params.setValue(kChannelImage, reader_->readInt());
            c.hasImage = true;
            break;
        case 1: c.kind = reader_->readInt(); break;
        case 2: c.noWait = reader_->readBool(); break;
        case 3: c.params.setValue(kChannelX, reader_->readInt()); break;
        case 4: c.params.setValue(kChannelY, reader_->readInt()); break;
        case 5: {
            const int32_t id = reader_->readInt();
            if (!firstIdCounts || !c.hasId)
                c.id = id;
            c.hasId = true;
            break;
        }
        case 6: c.time = reader_->readInt(); break;
        case 7: c.params.setValue(kChannelZOrder, reader_->readInt()); break;
        case 9: c.params.setValue(kChannelVisible, reader_->readBool() ? 1 : 0); break;
        case 17: {
            const uint32_t colour = uint32_t(reader_->readInt());
            // The first colour tag wins; later ones are read and ignored.
            if (!c.hasColour)
                c.colour = colour;
            c.hasColour = true;
            break;
        }
        default:
            // Tags 10 to 16 set the channel of the same number.
            if (tag >= 10 && tag <= 16) {
                c.params.setValue(tag, reader_->readInt());
            } else if (changeTags && tag == 18) {
                c.force = reader_->readBool();
            } else if (changeTags && (tag == 128 || tag == 131 || tag == 132 || tag == 135 ||
                                      (tag >= 137 && tag <= 144))) {
                // In change commands, a tag of 128 or above with a true flag unsets a channel:
                // 131, 132, 135 and 137 name X, Y, z order and visibility, and the others subtract
                // 128, so 138 unsets channel 10.
                if (reader_->readBool()) {
                    const uint32_t channel = tag == 131 ? kChannelX
                                             : tag == 132 ? kChannelY
                                             : tag == 135 ? kChannelZOrder
                                             : tag == 137 ? kChannelVisible
                                                          : uint32_t(tag - 128);
                    c.params.set[channel] = false;
                    // Unsetting the image also clears hasImage.
                    if (tag == 128)
                        c.hasImage = false;
                }
            } else if (changeTags && tag == 145) {
                if (reader_->readBool())
                    c.hasColour = false;
            } else if (changeTags && tag == 146) {
                // Its flag is read only to keep the stream aligned.
                reader_->readBool();
            } else {
                reader_->skipExpression();
            }
            break;
        }
    }
}

// Must run before the layers change: it ends any transition still running, and a nonzero kind
// captures the current picture as the old one.
void GraphCmdExecutor::firstSteps(int32_t kind)
{
    if (graphArea_->ownsEffector())
        graphArea_->getEffector()->finish();
    if (kind != 0)
        graphArea_->prepareWithCurrent();
}

void GraphCmdExecutor::runTransition(int32_t kind, int32_t durationMs, bool noWait, int32_t ruleId, int32_t softness)
{
    // With a negative kind or without ownership, the command ends at once.
    if (kind < 0 || !graphArea_->ownsEffector()) {
        finishCommand(true);
        return;
    }
    const bool fastForward = execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off;
    // A skipped transition releases the area so the new layers show directly. Skips happen with
    // effects off, fast-forward with skippable effects, kind 0, or a duration under 1 ms.
    if ((fastForward && effectsSkippable_) || !effectsEnabled_ || kind == 0 || durationMs < 1) {
        graphArea_->release();
        finishCommand(true);
        return;
    }
    ImageEffector& effector = *graphArea_->getEffector();
    // The new picture is captured before the rule image is set and the effector started.
    effector.captureAfter();
    graphArea_->setRuleImageById(ruleId, softness);
    effector.begin(kind, durationMs);
    // begin can finish at once, for example for a kind with no steps, so running is checked
    // afterwards. Only a transition that is still running and waited for defers finishCommand to
    // waitForEnd.
    if (!noWait && graphArea_->isTransitionRunning()) {
        waitForEnd();
        return;
    }
    finishCommand(true);
}

// Scans from 99 down and returns -1 when no graph layer exists, so addLayer without an id then
// uses 0.
int32_t GraphCmdExecutor::highestGraphLayerId() const
{
    for (int32_t id = kLastGraphLayer; id >= kFirstGraphLayer; --id)
        if (layerManager_->getLayer(id))
            return id;
    return -1;
}

void GraphCmdExecutor::removeGraphLayers() { layerManager_->removeLayersInRange(kFirstGraphLayer, kLastGraphLayer); }

void GraphCmdExecutor::createGraphLayer(const LayerCommand& c, int32_t id)
{
    // Needs a graph id and an image or a colour. An image layer comes from the layer manager by
    // type name, and a colour layer is built directly.
    if (!isGraphLayerId(id) || (!c.hasImage && !c.hasColour))
        return;
    ManagedLayerPtr layer;
    if (c.hasImage)
        layer = layerManager_->createLayer(ImageLayer::kTypeName);
    else
        layer.reset(new ColorLayer());
    if (!layer || !layer->getAnimationTarget())
        return;
    GraphLayerParams params = c.params;
    // Defaults fill only channels the command left unset; channel 3 gets the negated id, so layer
    // 5 defaults to -5.
    const std::pair<uint32_t, int32_t> defaults[] = {{0, -1},   {1, 0},     {2, 0},  {3, negated(id)}, {4, 1},
                                                     {9, 0},    {10, 255},  {11, 2048}, {12, 2048}, {13, 0},
                                                     {14, 0},   {15, 0},    {16, 0}};
    for (auto [channel, value] : defaults)
        params.setDefault(channel, value);
    params.applyTo(*layer);
    nuvo::animation::AnimationTargetElement* target = layer->getAnimationTarget();
    // A colour layer covers the whole area and takes red, green and blue from bits 16 to 23, 8 to
    // 15 and 0 to 7; 0x336699 gives 0x33, 0x66 and 0x99.
    if (!c.hasImage) {
        target->setValue(kChannelRectWidth, graphArea_->getRect().width);
        target->setValue(kChannelRectHeight, graphArea_->getRect().height);
        target->setValue(kChannelColorRed, (c.colour >> 16) & 0xFF);
        target->setValue(kChannelColorGreen, (c.colour >> 8) & 0xFF);
        target->setValue(kChannelColorBlue, c.colour & 0xFF);
    }
    target->commit();
    // Any layer already at this id is removed first; the new layer is put under the area's layer
    // only if adding it succeeded.
    layerManager_->removeLayer(id);
    if (layerManager_->addLocalLayer(id, layer))
        layerManager_->addChildToLayer(layer->getComponent(), GraphArea::kLayerId);
}

void GraphCmdExecutor::setArea()
{
    // The area moves only when all four fields are non-negative; -1 marks a field not given. Tag 4
    // sets the speed percentage, truncated to 16 bits.
    int32_t rect[4] = {-1, -1, -1, -1};
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag < 4)
            rect[tag] = reader_->readInt();
        else if (tag == 4)
            speedPercent_ = int16_t(reader_->readInt());
        else
            reader_->skipExpression();
    }
    // Graph layers are removed even when the rectangle stays unchanged.
    removeGraphLayers();
    if (rect[0] >= 0 && rect[1] >= 0 && rect[2] >= 0 && rect[3] >= 0)
        graphArea_->setPositionAndSize(rect[0], rect[1], rect[2], rect[3]);
    finishCommand(true);
}

void GraphCmdExecutor::showLayer()
{
    LayerCommand c;
    readLayerCommand(c, false, false);
    firstSteps(c.kind);
    // Show replaces every graph layer with the single new one.
    removeGraphLayers();
    createGraphLayer(c, c.id);
    runTransition(c.kind, scaledDuration(c.time), c.noWait);
}

void GraphCmdExecutor::clearLayers()
{
    int32_t effect = 0, time = kDefaultTime;
    bool noWait = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: effect = reader_->readInt(); break;
        case 1: time = reader_->readInt(); break;
        case 2: noWait = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Clear kinds are offset by 100, so effect 3 becomes kind 103; negative effects stay negative.
    const int32_t kind = effect >= 0 ? effect + 100 : effect;
    firstSteps(kind);
    removeGraphLayers();
    runTransition(kind, scaledDuration(time), noWait);
}

void GraphCmdExecutor::addLayer()
{
    LayerCommand c;
    readLayerCommand(c, true, false);
    // With no id the layer goes above the highest one; when 99 is taken the id becomes 100, which
    // createGraphLayer rejects.
    if (!c.hasId)
        c.id = highestGraphLayerId() + 1;
    firstSteps(c.kind);
    createGraphLayer(c, c.id);
    runTransition(c.kind, scaledDuration(c.time), c.noWait);
}

void GraphCmdExecutor::removeLayer()
{
    int32_t kind = 0, id = -1, time = kDefaultTime;
    bool noWait = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: kind = reader_->readInt(); break;
        case 1: id = reader_->readInt(); break;
        case 2: time = reader_->readInt(); break;
        case 3: noWait = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    firstSteps(kind);
    // With no id the highest graph layer is removed; when none exists the id stays -1 and nothing
    // is removed.
    if (id < 0)
        id = highestGraphLayerId();
    if (isGraphLayerId(id))
        layerManager_->removeLayer(id);
    runTransition(kind, scaledDuration(time), noWait);
}

void GraphCmdExecutor::changeLayer()
{
    LayerCommand c;
    readLayerCommand(c, true, true);
    ManagedLayerPtr layer = c.hasId ? layerManager_->getLayer(c.id) : ManagedLayerPtr();
    ColorLayer* colourLayer = dynamic_cast<ColorLayer*>(layer.get());
    // Only image and colour layers are changed; any other layer at the id is left alone, though
    // the transition still runs.
    const bool graphKind = colourLayer || dynamic_cast<ImageLayer*>(layer.get());
    // Unless forced or already prepared, a change that alters nothing ends the command without a
    // transition. That is the case with no id, or when every set channel and any given colour
    // already match.
    if (!c.force && !graphArea_->isPrepared()) {
        bool unchanged = !c.hasId;
        if (!unchanged && graphKind && c.params.matches(*layer)) {
            unchanged = true;
            if (c.hasColour && colourLayer)
                unchanged = colourLayer->getValue(kChannelColorRed) == ((c.colour >> 16) & 0xFF) &&
                            colourLayer->getValue(kChannelColorGreen) == ((c.colour >> 8) & 0xFF) &&
                            colourLayer->getValue(kChannelColorBlue) == (c.colour & 0xFF);
        }
        if (unchanged) {
            finishCommand(true);
            return;
        }
    }
    firstSteps(c.kind);
    if (c.hasId && graphKind) {
        c.params.applyTo(*layer);
        if (c.hasColour && colourLayer) {
            colourLayer->setValue(kChannelColorRed, (c.colour >> 16) & 0xFF);
            colourLayer->setValue(kChannelColorGreen, (c.colour >> 8) & 0xFF);
            colourLayer->setValue(kChannelColorBlue, c.colour & 0xFF);
        }
        layer->getAnimationTarget()->commit();
    }
    runTransition(c.kind, scaledDuration(c.time), c.noWait);
}

void GraphCmdExecutor::runPrepared()
{
    int32_t kind = 0, ruleId = -1, softness = 0;
    // Tag 1 gives hundredths scaled by the speed, while tag 5 gives milliseconds used as they are.
    int32_t duration = scaledDuration(kDefaultTime);
    bool noWait = false, hasRule = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: kind = reader_->readInt(); break;
        case 1: duration = scaledDuration(reader_->readInt()); break;
        case 2:
            ruleId = reader_->readInt();
            hasRule = true;
            break;
        case 3: softness = reader_->readInt(); break;
        case 4: noWait = reader_->readBool(); break;
        case 5: duration = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // A rule id with no kind selects kind 300, which draws through the rule image.
    if (kind == 0 && hasRule && ruleId != -1)
        kind = 300;
    firstSteps(kind);
    runTransition(kind, duration, noWait, ruleId, softness);
}

void GraphCmdExecutor::waitTransition()
{
    bool finishNow = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            finishNow = reader_->readBool();
        else
            reader_->skipExpression();
    }
    // finishNow ends a running transition at once; otherwise the command waits for its end. With
    // nothing running it finishes immediately.
    if (graphArea_->isTransitionRunning()) {
        if (finishNow) {
            graphArea_->getEffector()->finish();
        } else {
            waitForEnd();
            return;
        }
    }
    finishCommand(true);
}

void GraphCmdExecutor::shake()
{
    int32_t value = 0, time = kDefaultTime;
    bool noWait = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: value = reader_->readInt(); break;
        case 1: time = reader_->readInt(); break;
        case 2: noWait = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Shake kinds are offset by 200: value 0 gives 200, 1 gives 201, 2 gives 202.
    const int32_t kind = value >= 0 ? value + 200 : value;
    firstSteps(kind);
    runTransition(kind, scaledDuration(time), noWait);
}

bool GraphCmdExecutor::resetContext()
{
    // The effect settings are not part of the context; only the speed is reset.
    speedPercent_ = 100;
    return true;
}

void GraphCmdExecutor::saveContext(nuvo::io::OutputStream& out) { nuvo::io::writeInt32(out, speedPercent_); }

bool GraphCmdExecutor::loadContext(nuvo::io::InputStream& in)
{
    // Truncated to 16 bits, as setArea does.
    speedPercent_ = int16_t(nuvo::io::readInt32(in));
    return true;
}

} // namespace qel
