/*
 * Runs the script commands 224 to 230, which define, remove, start, chain, wait for, stop and
 * finish animations of a DynamicLayerController. Each handler reads tagged arguments from the code
 * reader until the end byte 0xFF, skips the expression of any unknown tag, acts on the controller
 * and ends with finishCommand. Only waitAnimation can stay running. beginWait stores the wait in
 * the members and registers this object as an animation listener. The wait then ends through
 * onAnimationEvent, feedCommand or abortCommand, each of which goes through endWait. A running
 * wait can be saved, and restoring it runs beginWait's checks again.
 */
#include "scene/DynamicLayerControllerCmdExecutor.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ExecSpeed.h"
#include "script/ZetReader.h"

#include <algorithm>
#include <vector>

namespace qel {

using nuvo::animation::AnimationTangent;
using nuvo::animation::AnimationTaskParams;

// zetReader may be null; saving or restoring a running wait then throws.
DynamicLayerControllerCmdExecutor::DynamicLayerControllerCmdExecutor(
    boost::shared_ptr<DynamicLayerController> controller, boost::shared_ptr<ExecSpeed> execSpeed,
    ZetReader* zetReader)
    : controller_(std::move(controller)), execSpeed_(std::move(execSpeed)), zetReader_(zetReader)
{
}

DynamicLayerControllerCmdExecutor::~DynamicLayerControllerCmdExecutor()
{
    // Unregisters in case the executor goes away during a wait; controller_ is checked since an
    // empty pointer can be passed in.
    if (controller_)
        controller_->removeAnimationListener(this);
}

const CommandTableEntry<DynamicLayerControllerCmdExecutor>* DynamicLayerControllerCmdExecutor::commandTable()
{
    using E = DynamicLayerControllerCmdExecutor;
    // Only a pointer is returned, so the entry with code 0 and no handler closes the table.
    static const CommandTableEntry<E> table[] = {
        {224, 0, &E::defineAnimation}, {225, 0, &E::removeAnimations}, {226, 0, &E::startAnimations},
        {227, 0, &E::chainAnimations}, {228, 0, &E::waitAnimation},    {229, 0, &E::stopAnimation},
        {230, 0, &E::finishAnimations}, {0, 1, nullptr},
    };
    return table;
}

namespace {

// Appends tag 20's repetitions of keys [w, e) to the lists that hold them all.
void repeatKeys(AnimationTaskParams& p, int64_t first, int64_t last, int32_t times, size_t limit)
{
    const int64_t n = static_cast<int64_t>(p.values.size());
    const int64_t w = std::clamp<int64_t>(first, 0, n);
    // The range is inclusive and cut to the keys that exist: with 4 values, first 1 and last 2
    // give w = 1 and e = 3, a span of 2. The defaults of readDefinition (-1 and 2147483646) cover
    // the whole list.
    const int64_t e = std::min<int64_t>(std::max<int64_t>(last + 1, first), n);
    if (w >= e)
        return;
    const size_t span = static_cast<size_t>(e - w);
    // Every repetition copies the same range [w, e), since appended keys go after e. The loop
    // stops early once a list would pass limit, and the repetitions already made stay.
    for (int32_t r = 0; r < times; ++r) {
        // A list is only extended when it holds every key of the range, so a times list shorter
        // than e stays as it is.
        const bool values = p.values.size() >= size_t(e);
        const bool keyTimes = p.times.size() >= size_t(e);
        if ((values && p.values.size() + span > limit) || (keyTimes && p.times.size() + span > limit))
            break;
        if (values)
            for (int64_t i = w; i < e; ++i)
                p.values.push_back(p.values[size_t(i)]);
        if (keyTimes) {
            for (int64_t i = w; i < e; ++i) {
                // Copies the gaps between keys, not their times: with times 0, 10, 30, 60 and the
                // range above, the new times are 60 + 10 = 70 and 70 + 20 = 90. The gap of key 0
                // is measured from 0.
                const int64_t before = i > 0 ? p.times[size_t(i - 1)] : 0;
                p.times.push_back(p.times.back() + (p.times[size_t(i)] - before));
            }
        }
        // Tangents w-1 through e-2 are copied, span entries, only when the range does not start at
        // key 0 and the tangent list reaches that far; with w = 1 and e = 3 these are tangents 0
        // and 1.
        if (w > 0 && p.tangents.size() >= size_t(e - 1) && p.tangents.size() + span <= limit)
            for (int64_t i = w - 1; i <= e - 2; ++i)
                p.tangents.push_back(p.tangents[size_t(i)]);
    }
}

} // namespace

void DynamicLayerControllerCmdExecutor::defineAnimation()
{
    readDefinition();
    // The command finishes at once, also when readDefinition defines nothing.
    finishCommand(true);
}

void DynamicLayerControllerCmdExecutor::readDefinition()
{
    // Unset tags keep the defaults of AnimationTaskParams. A later tag overwrites an earlier one,
    // except the list tags 8, 9, 10 to 13 and 21, which append.
    AnimationTaskParams p;
    bool hasId = false, hasLayer = false, hasChannel = false;
    int32_t id = 0, layerId = 0;
    bool hasFrom = false, hasTo = false, hasBy = false, realValues = false;
    int32_t from = 0, to = 0, by = 0;
    bool preload = true;
    // These defaults make a repeat (tag 20) cover every key.
    int32_t rangeFirst = -1, rangeLast = 2147483646, repeats = 0;
    std::vector<int32_t> segment[4];
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: layerId = reader_->readInt(); hasLayer = true; break;
        // Delay, duration and key times are widened to int64 before being scaled by 1000000, so
        // the product cannot overflow 32 bits.
        case 2: p.delay = int64_t(reader_->readInt()) * 1000000; break;
        case 3: {
            const int32_t v = reader_->readInt();
            // A negative duration is ignored and the default stays.
            if (v >= 0)
                p.duration = int64_t(v) * 1000000;
            break;
        }
        case 4:
            // 0 selects restore at the end; any other value selects hold.
            p.endMode = reader_->readInt() == 0 ? nuvo::animation::kAnimationEndRestore
                                                : nuvo::animation::kAnimationEndHold;
            break;
        // The flag is inverted: 0 sets absolute to 1, any other value sets it to 0.
        case 5: p.absolute = reader_->readInt() != 0 ? 0 : 1; break;
        case 6: {
            const int32_t v = reader_->readInt();
            // Kinds other than 0 to 2 are ignored.
            if (v >= 0 && v <= 2)
                p.kind = v;
            break;
        }
        case 7: p.channel = static_cast<uint32_t>(reader_->readInt()); hasChannel = true; break;
        case 8: p.values.push_back(double(reader_->readInt())); break;
        case 9: p.times.push_back(int64_t(reader_->readInt()) * 1000000); break;
        case 10:
        case 11:
        case 12:
        case 13: {
            int32_t v = reader_->readInt();
            // Tags 10 and 12 are clamped to 0..1000, while 11 and 13 are kept as read. Each tag
            // fills its own list, segment[tag - 10], and values past kMaxSegmentParams are
            // dropped.
            if (tag == 10 || tag == 12)
                v = std::clamp(v, 0, 1000);
            std::vector<int32_t>& list = segment[tag - 10];
            if (list.size() < kMaxSegmentParams)
                list.push_back(v);
            break;
        }
        case 14: from = reader_->readInt(); hasFrom = true; break;
        case 15: to = reader_->readInt(); hasTo = true; break;
        case 16: by = reader_->readInt(); hasBy = true; break;
        case 17: preload = reader_->readBool(); break;
        case 18: rangeFirst = reader_->readInt(); break;
        case 19: rangeLast = reader_->readInt(); break;
        case 20: repeats = reader_->readInt(); break;
        case 21: p.values.push_back(reader_->readReal()); realValues = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    // A spline gets one tangent for each index that all four lists have, so the shortest list sets
    // the count. Each number is divided by 1000, so 250 becomes 0.25. Other kinds ignore tags 10
    // to 13.
    if (p.kind == nuvo::animation::kAnimationSpline) {
        size_t k = segment[0].size();
        for (const auto& list : segment)
            k = std::min(k, list.size());
        for (size_t i = 0; i < k; ++i)
            p.tangents.push_back(AnimationTangent{segment[0][i] / 1000.0, segment[1][i] / 1000.0,
                                                  segment[2][i] / 1000.0, segment[3][i] / 1000.0});
    }
    // Repeats apply only to keys given by tags 8, 9 and 21 and to the tangents built above, before
    // the from/to forms below can fill the values.
    if (repeats > 0)
        repeatKeys(p, rangeFirst, rangeLast, repeats, kMaxRepeatedKeys);
    // Without id, layer and channel nothing is defined; defineAnimation still finishes the
    // command.
    if (!hasId || !hasLayer || !hasChannel)
        return;
    // With no keys, the values come from tags 14 to 16, preferred in this order: from and to, from
    // and by, by alone, then to alone as one absolute value with no times. With none of these,
    // nothing is defined.
    if (p.values.empty()) {
        if (hasFrom && hasTo) {
            p.setFromTo(from, to);
        } else if (hasFrom && hasBy) {
            p.setFromBy(from, by);
        } else if (hasBy) {
            p.setBy(by);
        } else if (hasTo) {
            p.values = {double(to)};
            p.times.clear();
            p.absolute = 1;
        } else {
            return;
        }
    }
    // A single real value (tag 21) turns off conversion for all values, including those from tags
    // 8 and 14 to 16. Otherwise each value goes through the channel info of the layer. Values stay
    // as read when the layer or channel is unknown.
    if (!realValues) {
        ManagedLayerPtr layer = controller_->getLayerManager().getLayer(layerId);
        const LayerChannelInfo* info = layer ? layer->getChannelInfo(p.channel) : nullptr;
        if (info)
            for (double& v : p.values)
                v = info->paramToValue(channelToInt(v));
    }
    controller_->defineAnimation(id, layerId, p, preload);
}

void DynamicLayerControllerCmdExecutor::removeAnimations()
{
    bool hasStart = false;
    int32_t start = 0;
    // Each tag acts as soon as it is read, so removals happen in the order they appear in the
    // code.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: controller_->removeAnimation(reader_->readInt()); break;
        case 1:
            if (reader_->readBool())
                controller_->removeAll();
            break;
        case 2: start = reader_->readInt(); hasStart = true; break;
        case 3: {
            const int32_t end = reader_->readInt();
            // Tag 3 closes a range only after tag 2. The start is then cleared, so each range
            // needs its own start, and an end without a start is read and ignored.
            if (hasStart)
                for (int32_t id : controller_->findAnimationIds(start, end))
                    controller_->removeAnimation(id);
            hasStart = false;
            break;
        }
        case 4: controller_->removeAnimationsOfLayer(reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    finishCommand(true);
}

void DynamicLayerControllerCmdExecutor::startAnimations()
{
    bool hasStart = false;
    int32_t start = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        // As in removeAnimations, ids start in the order they are read, and a range needs tag 1
        // before tag 2.
        case 0: controller_->startAnimation(reader_->readInt()); break;
        case 1: start = reader_->readInt(); hasStart = true; break;
        case 2: {
            const int32_t end = reader_->readInt();
            if (hasStart)
                for (int32_t id : controller_->findAnimationIds(start, end))
                    controller_->startAnimation(id);
            hasStart = false;
            break;
        }
        default: reader_->skipExpression(); break;
        }
    }
    finishCommand(true);
}

void DynamicLayerControllerCmdExecutor::chainAnimations()
{
    bool hasFirst = false, hasSecond = false;
    int32_t first = 0, second = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            first = reader_->readInt();
            hasFirst = true;
        } else if (tag == 1) {
            second = reader_->readInt();
            hasSecond = true;
        } else {
            reader_->skipExpression();
        }
    }
    // A repeated tag keeps its last value; if either id is missing, nothing is chained.
    if (hasFirst && hasSecond)
        controller_->chainAnimation(first, second);
    finishCommand(true);
}

void DynamicLayerControllerCmdExecutor::waitAnimation()
{
    bool hasId = false;
    // count defaults to 1, meaning the first completion; skipTarget -1 means no jump.
    int32_t id = 0, count = 1, skipTarget = -1;
    bool skippable = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: count = reader_->readInt(); break;
        // A jump target makes the wait skippable, unless a later tag 3 says otherwise.
        case 2: skipTarget = reader_->readInt(); skippable = true; break;
        case 3: skippable = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Without an id there is nothing to wait for.
    if (!hasId) {
        finishCommand(true);
        return;
    }
    beginWait(id, count, skippable, skipTarget);
}

void DynamicLayerControllerCmdExecutor::beginWait(int32_t id, int32_t count, bool skippable, int32_t skipTarget)
{
    // No wait is needed when the animation is unknown or has already completed count times, for
    // example count 2 with 2 completions.
    if (!controller_->hasAnimation(id) || int64_t(controller_->getCompletionCount(id)) >= int64_t(count)) {
        finishCommand(true);
        return;
    }
    // A skippable wait is not entered while the execution speed mode is anything but Off. The
    // reader jumps to the target at once when one is set.
    if (skippable && execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off) {
        if (skipTarget != -1 && reader_)
            reader_->setPosition(skipTarget);
        finishCommand(true);
        return;
    }
    // The state is stored before registering, so any event delivered from then on is matched
    // against this wait.
    waiting_ = true;
    waitId_ = id;
    waitCount_ = count;
    skippable_ = skippable;
    skipTarget_ = skipTarget;
    controller_->addAnimationListener(this);
}

void DynamicLayerControllerCmdExecutor::endWait(bool jump)
{
    // waiting_ is cleared and the listener removed first, so a later event, feed or abort does not
    // end the same wait a second time.
    waiting_ = false;
    controller_->removeAnimationListener(this);
    // Only feedCommand asks for the jump, and the jump happens only when a target was given.
    if (jump && skipTarget_ != -1 && reader_)
        reader_->setPosition(skipTarget_);
    finishCommand(true);
}

void DynamicLayerControllerCmdExecutor::onAnimationEvent(const nuvo::animation::AnimationEvent& event)
{
    // An event ends the wait when it is for the awaited id and its generation has reached the
    // count. With count 2, generation 1 is ignored and generation 2 ends the wait.
    if (waiting_ && event.key == waitId_ && int64_t(event.generation) >= int64_t(waitCount_))
        endWait(false);
}

void DynamicLayerControllerCmdExecutor::feedCommand()
{
    // Feeding ends only skippable waits, jumping to their target; otherwise it does nothing.
    if (waiting_ && skippable_)
        endWait(true);
}

void DynamicLayerControllerCmdExecutor::abortCommand()
{
    // Abort ends the wait without a jump.
    if (waiting_)
        endWait(false);
}

void DynamicLayerControllerCmdExecutor::saveRunningCommand(nuvo::io::OutputStream& out)
{
    // Only a running wait can be saved, and writing its code position needs the ZetReader.
    if (!waiting_ || !zetReader_)
        throw nuvo::io::IOException();
    // Written in the order restoreRunningCommand reads: id, count, skippable byte, then the jump
    // target as a code position.
    nuvo::io::writeInt32(out, waitId_);
    nuvo::io::writeInt32(out, waitCount_);
    out.writeByte(skippable_ ? 1 : 0);
    zetReader_->writeCodePosition(out, skipTarget_);
}

void DynamicLayerControllerCmdExecutor::restoreRunningCommand(nuvo::io::InputStream& in, int32_t, CodeReader& reader,
                                                              Decoder& decoder, bool)
{
    if (!zetReader_)
        throw nuvo::io::IOFormatException();
    const int32_t id = nuvo::io::readInt32(in);
    const int32_t count = nuvo::io::readInt32(in);
    const bool skippable = nuvo::io::readByteChecked(in) != 0;
    const int32_t skipTarget = zetReader_->readCodePosition(in);
    // The reader and decoder are set before beginWait, which may move the reader and finish the
    // command. Because beginWait checks again, a wait that is already met at restore ends at once.
    reader_ = &reader;
    decoder_ = &decoder;
    beginWait(id, count, skippable, skipTarget);
}

void DynamicLayerControllerCmdExecutor::stopAnimation()
{
    bool hasId = false;
    int32_t id = 0;
    bool jump = false, chained = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        // jump and chained default to false; any nonzero value sets them.
        case 1: jump = reader_->readInt() != 0; break;
        case 2: chained = reader_->readInt() != 0; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (hasId)
        controller_->stopAnimation(id, jump, chained);
    finishCommand(true);
}

void DynamicLayerControllerCmdExecutor::finishAnimations()
{
    bool chained = false;
    bool hasStart = false;
    int32_t start = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        // chained applies only to the ids and ranges read after it, since each stop happens as its
        // tag is read.
        case 0: chained = reader_->readBool(); break;
        // Finishing is a stop with jump set to true.
        case 1: controller_->stopAnimation(reader_->readInt(), true, chained); break;
        case 2: start = reader_->readInt(); hasStart = true; break;
        case 3: {
            const int32_t end = reader_->readInt();
            // Ranges work as in removeAnimations: tag 2 then tag 3, and each end needs a fresh
            // start.
            if (hasStart)
                for (int32_t id : controller_->findAnimationIds(start, end))
                    controller_->stopAnimation(id, true, chained);
            hasStart = false;
            break;
        }
        default: reader_->skipExpression(); break;
        }
    }
    finishCommand(true);
}

} // namespace qel
