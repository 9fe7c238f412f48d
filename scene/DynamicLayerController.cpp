/*
 * Keeps numbered layer-channel animations in an owned animation manager, together with the images
 * their key values name. defineAnimation binds a task to a layer's animation target. Removing an
 * animation, or deleting its layer (reported through the delete listener), drops its task and its
 * held images together. saveContext writes every task with its parameters, run state and chains.
 * loadContext clears everything, rebuilds the tasks through defineAnimation, shifts running start
 * times by the time passed since the save, and applies chains only after every task exists.
 */
#include "scene/DynamicLayerController.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/ImageResource.h"
#include "script/ZetReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qel {

using nuvo::animation::AnimationManager;
using nuvo::animation::AnimationTangent;
using nuvo::animation::AnimationTaskParams;
using nuvo::animation::AnimationTaskPtr;
using nuvo::animation::AnimationTargetElement;

namespace {

const char kTag[4] = {'D', 'L', 'C', '2'};

// Stores the double's bit pattern as 64 bits, so the value round-trips exactly, NaN and infinities
// included.
void writeDouble(nuvo::io::OutputStream& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    nuvo::io::writeUInt64(out, bits);
}

double readDouble(nuvo::io::InputStream& in)
{
    const uint64_t bits = nuvo::io::readUInt64(in);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Reinterprets the unsigned 64 bits as a signed value, undoing writeInt64.
int64_t readInt64(nuvo::io::InputStream& in) { return static_cast<int64_t>(nuvo::io::readUInt64(in)); }

void writeInt64(nuvo::io::OutputStream& out, int64_t v) { nuvo::io::writeUInt64(out, static_cast<uint64_t>(v)); }

// a - b + c without overflow, held at the ends of the range.
int64_t carryOver(int64_t a, int64_t b, int64_t c)
{
    // Computed in 128 bits so the intermediate cannot overflow: start 1000, saved at 5000 and now
    // 2000 gives -2000; results beyond the int64 range are clamped to its ends.
    const __int128 r = static_cast<__int128>(a) - b + c;
    if (r > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (r < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

} // namespace

DynamicLayerController::DynamicLayerController(boost::shared_ptr<LayerManager> layers, ZetReader* zetReader)
    : layers_(std::move(layers)), zetReader_(zetReader)
{
    // A null manager is allowed: nothing is registered, and every later layer lookup fails.
    if (layers_)
        layers_->addDeleteListener(this);
}

DynamicLayerController::~DynamicLayerController()
{
    if (layers_)
        layers_->removeDeleteListener(this);
}

bool DynamicLayerController::defineAnimation(int32_t id, int32_t layerId, AnimationTaskParams params, bool preload)
{
    ManagedLayerPtr layer = layers_ ? layers_->getLayer(layerId) : ManagedLayerPtr();
    if (!layer)
        return false;
    AnimationTargetElement* target = layer->getAnimationTarget();
    if (!target)
        return false;
    const LayerChannelInfo* info = layer->getChannelInfo(params.channel);
    // A discrete channel forces stepped animation, whatever kind the caller asked for.
    if (info && info->discrete)
        params.kind = nuvo::animation::kAnimationDiscrete;
    params.fillTimes();
    params.target = target;
    manager_.addTask(id, params);
    // Images held for an earlier animation of this id are released only after the new task has
    // been added.
    releaseImages(id);
    // Only channels of kind 1 hold images. Each key value is converted to a resource index, and
    // failed loads are skipped, so the held list can be shorter than the value list.
    if (info && info->kind == 1 && preload) {
        for (double v : params.values) {
            nuvo::image::ImagePtr image = loadImageResource(zetReader_, channelToInt(v));
            if (image)
                heldImages_.emplace_back(id, image);
        }
    }
    return true;
}

void DynamicLayerController::releaseImages(int32_t id)
{
    // Erase-remove keeps the order of the images held for other ids.
    heldImages_.erase(std::remove_if(heldImages_.begin(), heldImages_.end(),
                                     [id](const auto& held) { return held.first == id; }),
                      heldImages_.end());
}

std::vector<nuvo::image::ImagePtr> DynamicLayerController::getHeldImages(int32_t id) const
{
    std::vector<nuvo::image::ImagePtr> images;
    for (const auto& held : heldImages_)
        if (held.first == id)
            images.push_back(held.second);
    return images;
}

void DynamicLayerController::removeAnimation(int32_t id)
{
    manager_.removeTask(id);
    releaseImages(id);
}

void DynamicLayerController::removeAll()
{
    manager_.clearTasks();
    heldImages_.clear();
}

void DynamicLayerController::removeAnimationsOfTarget(const AnimationTargetElement* target)
{
    if (!target)
        return;
    // Ids are collected first, because removeAnimation changes the task map that is being walked.
    std::vector<int32_t> ids;
    for (const auto& [id, task] : manager_.getTasks())
        if (task && task->params.target == target)
            ids.push_back(id);
    for (int32_t id : ids)
        removeAnimation(id);
}

void DynamicLayerController::removeAnimationsOfLayer(int32_t layerId)
{
    ManagedLayerPtr layer = layers_ ? layers_->getLayer(layerId) : ManagedLayerPtr();
    if (layer)
        removeAnimationsOfTarget(layer->getAnimationTarget());
}

void DynamicLayerController::onLayerDeleted(int32_t, ManagedLayer* layer)
{
    // Tasks are matched by the deleted layer's target; the id argument is not used.
    if (layer)
        removeAnimationsOfTarget(layer->getAnimationTarget());
}

void DynamicLayerController::startAnimation(int32_t id)
{
    manager_.startTask(id, AnimationManager::currentTime());
}

void DynamicLayerController::chainAnimation(int32_t first, int32_t second)
{
    manager_.chainTask(first, second);
}

void DynamicLayerController::stopAnimation(int32_t id, bool jumpToEnd, bool startChained)
{
    manager_.finishAnimation(id, jumpToEnd, startChained);
}

std::vector<int32_t> DynamicLayerController::findAnimationIds(int32_t first, int32_t last) const
{
    std::vector<int32_t> ids;
    // An inverted range yields nothing. Otherwise the walk runs over the ordered task map from
    // lower_bound: tasks 3, 7 and 12 with range 5-10 give 7.
    if (first > last)
        return ids;
    const auto& tasks = manager_.getTasks();
    for (auto it = tasks.lower_bound(first); it != tasks.end() && it->first <= last; ++it)
        ids.push_back(it->first);
    return ids;
}

bool DynamicLayerController::isResourceChannel(int32_t layerId, uint32_t channel) const
{
    ManagedLayerPtr layer = layers_ ? layers_->getLayer(layerId) : ManagedLayerPtr();
    if (!layer)
        return false;
    const LayerChannelInfo* info = layer->getChannelInfo(channel);
    // Any non-zero kind counts, so such key values are saved as resource references, even though
    // only kind 1 preloads images.
    return info && info->kind != 0;
}

bool DynamicLayerController::resetContext()
{
    removeAll();
    return true;
}

void DynamicLayerController::saveContext(nuvo::io::OutputStream& out)
{
    using namespace nuvo::io;
    // Layout: tag, save time, task count, then each task's fields in exactly the order loadContext
    // reads them.
    writeBytes(out, kTag, 4);
    writeInt64(out, AnimationManager::currentTime());
    const auto& tasks = manager_.getTasks();
    writeInt32(out, static_cast<int32_t>(tasks.size()));
    for (const auto& [id, task] : tasks) {
        const AnimationTaskParams& p = task->params;
        int32_t layerId = -1;
        // A target that is not found under any layer id is saved as layer -1, and its values are
        // then written as plain doubles.
        if (!layers_ || !layers_->findLayerIdByAnimationTarget(p.target, &layerId))
            layerId = -1;
        writeInt32(out, id);
        writeInt64(out, p.delay);
        writeInt64(out, p.duration);
        writeInt32(out, p.endMode);
        writeInt32(out, p.absolute);
        writeInt32(out, p.kind);
        writeInt32(out, layerId);
        writeInt32(out, static_cast<int32_t>(p.channel));
        writeInt32(out, static_cast<int32_t>(p.values.size()));
        // The flag byte tells load whether resource references or raw doubles follow.
        const bool resources = layerId != -1 && isResourceChannel(layerId, p.channel) && zetReader_;
        out.writeByte(resources ? 1 : 0);
        for (double v : p.values) {
            if (resources)
                zetReader_->writeResourceRef(out, channelToInt(v));
            else
                writeDouble(out, v);
        }
        writeInt32(out, static_cast<int32_t>(p.times.size()));
        for (int64_t t : p.times)
            writeInt64(out, t);
        writeInt32(out, static_cast<int32_t>(p.tangents.size()));
        for (const AnimationTangent& s : p.tangents) {
            writeDouble(out, s.x1);
            writeDouble(out, s.y1);
            writeDouble(out, s.x2);
            writeDouble(out, s.y2);
        }
        // Generation and chained keys come from the manager's state; run state, start time and
        // start value come from the task itself.
        const nuvo::animation::AnimationTaskState state = manager_.getTaskState(id);
        writeInt32(out, static_cast<int32_t>(state.generation));
        writeInt32(out, task->state);
        writeInt64(out, task->startTime);
        writeDouble(out, task->startValue);
        writeInt32(out, static_cast<int32_t>(state.chainedKeys.size()));
        for (int32_t next : state.chainedKeys)
            writeInt32(out, next);
    }
}

bool DynamicLayerController::loadContext(nuvo::io::InputStream& in)
{
    using namespace nuvo::io;
    // Existing animations are cleared before the tag check, so a rejected record leaves none.
    removeAll();
    char tag[4];
    readFully(in, tag, 4);
    if (std::memcmp(tag, kTag, 4) != 0)
        return false;
    const int64_t saveTime = readInt64(in);
    const uint32_t count = readUInt32(in);
    const int64_t now = AnimationManager::currentTime();
    std::vector<std::pair<int32_t, int32_t>> chains;
    for (uint32_t a = 0; a < count; ++a) {
        AnimationTaskParams p;
        const int32_t id = readInt32(in);
        p.delay = readInt64(in);
        p.duration = readInt64(in);
        p.endMode = readInt32(in);
        p.absolute = readInt32(in);
        p.kind = readInt32(in);
        // Any kind other than linear or spline falls back to discrete.
        if (p.kind != nuvo::animation::kAnimationLinear && p.kind != nuvo::animation::kAnimationSpline)
            p.kind = nuvo::animation::kAnimationDiscrete;
        const int32_t layerId = readInt32(in);
        p.channel = readUInt32(in);
        // Counts come from the file: the lists grow as entries arrive, so a
        // false count ends at the end of the stream, not in an allocation.
        const uint32_t valueCount = readUInt32(in);
        const bool resources = readByteChecked(in) != 0;
        for (uint32_t i = 0; i < valueCount; ++i) {
            if (resources) {
                // Resource references cannot be decoded without a reader, so the stream is
                // rejected.
                if (!zetReader_)
                    throw IOFormatException();
                p.values.push_back(double(zetReader_->readResourceRef(in)));
            } else {
                p.values.push_back(readDouble(in));
            }
        }
        const uint32_t timeCount = readUInt32(in);
        for (uint32_t i = 0; i < timeCount; ++i)
            p.times.push_back(readInt64(in));
        const uint32_t segmentCount = readUInt32(in);
        for (uint32_t i = 0; i < segmentCount; ++i) {
            AnimationTangent s;
            s.x1 = readDouble(in);
            s.y1 = readDouble(in);
            s.x2 = readDouble(in);
            s.y2 = readDouble(in);
            p.tangents.push_back(s);
        }
        // These fields are read even for tasks skipped below, which keeps the stream aligned on
        // the next task.
        const uint32_t generation = readUInt32(in);
        const uint32_t state = readUInt32(in);
        const int64_t startTime = readInt64(in);
        const double startValue = readDouble(in);
        const uint32_t chainCount = readUInt32(in);
        std::vector<int32_t> chained;
        for (uint32_t i = 0; i < chainCount; ++i)
            chained.push_back(readInt32(in));

        // An animation without key values has nothing to evaluate.
        if (p.values.empty() || !defineAnimation(id, layerId, p, true))
            continue;
        // The completion count is restored before the run state.
        manager_.setGeneration(id, generation);
        // State 0 stays idle. Any other state is restored with its start time shifted by the time
        // elapsed: started at 1000, saved at 5000 and loaded at 2000 gives a start of -2000, still
        // 4000 units in. State 2 passes true as the last flag.
        if (state != 0)
            manager_.restoreTask(id, true, carryOver(startTime, saveTime, now), startValue, state == 2);
        // Chains are only collected here, because the task they lead to may not be defined yet.
        for (int32_t next : chained)
            chains.emplace_back(id, next);
    }
    // Chains are applied once every task exists; the ids are passed to the manager as read,
    // including ids whose tasks were skipped.
    for (const auto& [first, second] : chains)
        manager_.chainTask(first, second);
    // Returns true once the tag has matched, even when some tasks were skipped.
    return true;
}

} // namespace qel
