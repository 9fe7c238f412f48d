/*
 * Keeps a field's objects in three lists: pending ones waiting to join, active ones that are
 * stepped, and removed ones held until the step ends. An open-addressing set of object addresses
 * turns away duplicate adds. The model also holds entrances, exits, event boxes, the play state
 * and the listeners. step clears the events, ends play on request or time-out, advances the exits,
 * runs four object passes and a contact pass, compacts the active list, then notifies the
 * listeners. Objects added during a step wait in pending_ until a merge. Removed active objects
 * are only emptied in place, so the passes keep their indices until the compaction.
 */
#include "field/FieldModel.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace lumo {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

// A closed exit starts at 0 opening progress and an open one at 1.
FieldExit::FieldExit(int index, const Vector3& position, int destinationField, int destinationEntrance, bool closed,
                     const Vector3& facing)
    : index_(index), position_(position), destinationField_(destinationField),
      destinationEntrance_(destinationEntrance), closed_(closed), facing_(facing), openProgress_(closed ? 0.0f : 1.0f)
{
}

void FieldExit::updateOpening(float dt)
{
    // Only an open exit advances, by dt per call, so reaching 1 takes one second of steps. The
    // value is clamped at 1.
    if (!closed_ && openProgress_ < 1.0f)
        openProgress_ = nuvo::math::min(1.0f, openProgress_ + dt);
}

AxisAlignedBoxMinMax FieldExit::getTriggerBox() const
{
    const Vector3& p = position_;
    // A box 3 wide and 3 deep around the exit, reaching from 1/16 below its point to 2 above it.
    // For example, an exit at (5, 0, 5) gives (3.5, -0.0625, 3.5) to (6.5, 2, 6.5).
    return {p.x - 1.5f, p.y - 0.0625f, p.z - 1.5f, p.x + 1.5f, p.y + 2.0f, p.z + 1.5f};
}

// ---- object set ----

size_t FieldObjectSet::slotOf(uintptr_t key) const
{
    // Addresses are aligned: the low bits say nothing.
    const uint64_t h = static_cast<uint64_t>(key >> 4) * 0x9E3779B97F4A7C15ull;
    // A golden-ratio multiplicative hash with the high bits folded down. The mask needs a
    // power-of-two table size, which rehash always provides.
    return static_cast<size_t>(h ^ (h >> 29)) & (slots_.size() - 1);
}

void FieldObjectSet::rehash(size_t capacity)
{
    // The new table is built first and swapped in, so old holds the previous keys. Erased markers
    // are not carried over, which is why erased_ resets to 0.
    std::vector<uintptr_t> old(capacity, kEmpty);
    old.swap(slots_);
    erased_ = 0;
    for (uintptr_t key : old) {
        if (key == kEmpty || key == kErased)
            continue;
        size_t at = slotOf(key);
        // Linear probing always ends at a free slot, because the new capacity is at least four
        // times the live keys.
        while (slots_[at] != kEmpty)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = key;
    }
}

bool FieldObjectSet::insert(const FieldObject* object)
{
    const auto key = reinterpret_cast<uintptr_t>(object);
    // At most half the slots in use, erased ones included.
    if ((size_ + erased_ + 1) * 2 > slots_.size())
        rehash(std::bit_ceil(std::max<size_t>(16, (size_ + 1) * 4)));
    // The first insert into an empty table makes 16 slots. With 8 keys in 16 slots, the next
    // insert gives (8+1)*2 = 18 > 16, and the table grows to bit_ceil(9*4) = 64.
    size_t at = slotOf(key);
    // slots_.size() means that no erased slot has been seen yet. The probe still runs on to an
    // empty slot, so a duplicate further along the chain is found.
    size_t reuse = slots_.size();
    for (; slots_[at] != kEmpty; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at] == key)
            return false;
        if (slots_[at] == kErased && reuse == slots_.size())
            reuse = at;
    }
    if (reuse != slots_.size()) {
        at = reuse;
        // Reusing an erased slot turns a marker back into a key, so the erased count drops.
        erased_ -= 1;
    }
    slots_[at] = key;
    size_ += 1;
    return true;
}

bool FieldObjectSet::erase(const FieldObject* object)
{
    if (slots_.empty())
        return false;
    const auto key = reinterpret_cast<uintptr_t>(object);
    // The probe stops only at an empty slot and passes erased markers, because a key's chain may
    // run through them.
    for (size_t at = slotOf(key); slots_[at] != kEmpty; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at] == key) {
            // Marked as erased rather than emptied, so keys placed later in the same probe chain
            // stay reachable.
            slots_[at] = kErased;
            size_ -= 1;
            erased_ += 1;
            return true;
        }
    }
    return false;
}

// A null grid is replaced by an empty one, so grid_ is never null. The end time stays infinite
// until play ends.
FieldModel::FieldModel(const GridPtr& grid)
    : grid_(grid ? grid : GridPtr(new MultiPlainGrid)), endTime_(std::numeric_limits<double>::infinity())
{
}

FieldModel::~FieldModel()
{
    // Objects that others still hold must not keep a pointer to this model.
    for (const FieldObjectPtr& o : active_)
        if (o)
            o->setFieldModel(nullptr);
    for (const FieldObjectPtr& o : pending_)
        if (o)
            o->setFieldModel(nullptr);
}

float FieldModel::getFallOutLevel() const { return grid_->getBounds().min.y - 4.0f; }

float FieldModel::getCeilingLevel() const { return grid_->getBounds().max.y + 20.0f; }

// ---- objects ----

void FieldModel::addObject(const FieldObjectPtr& object)
{
    if (!object)
        return;
    // A second add of the same object is ignored, because the set already holds its address.
    if (!members_.insert(object.get()))
        return;
    object->setFieldModel(this);
    pending_.push_back(object);
}

void FieldModel::removeObject(FieldObject* object)
{
    // The member set decides: an object that was not added here returns at once.
    if (!object || !members_.erase(object))
        return;
    FieldObjectPtr held;
    auto same = [object](const FieldObjectPtr& p) { return p.get() == object; };
    auto pending = std::find_if(pending_.begin(), pending_.end(), same);
    if (pending != pending_.end()) {
        held = *pending;
        // A pending object is erased outright, since no step pass indexes pending_.
        pending_.erase(pending);
    } else {
        auto active = std::find_if(active_.begin(), active_.end(), same);
        if (active == active_.end())
            return;
        held = *active;
        // Emptied only: the passes of this step keep their indices.
        active->reset();
    }
    // Held in removed_ until the end of step, so the object outlives the call that removed it.
    removed_.push_back(held);
    held->setFieldModel(nullptr);
}

FieldObjectPtr FieldModel::getObject(int index) const
{
    if (index < 0 || index >= getObjectCount())
        return {};
    // During a step this can be an emptied entry, giving null.
    return active_[static_cast<size_t>(index)];
}

FieldObjectPtr FieldModel::findObjectById(const nuvo::util::Guid& id) const
{
    // A null id matches nothing, not even objects whose own id is null.
    if (id.isNull())
        return {};
    for (const FieldObjectPtr& o : active_)
        if (o && o->getInstanceId() == id)
            return o;
    for (const FieldObjectPtr& o : pending_)
        if (o && o->getInstanceId() == id)
            return o;
    return {};
}

int FieldModel::findObjectIndexInBox(int start, const Box& box) const
{
    const int count = getObjectCount();
    // The search can be resumed: passing the last hit plus one finds the next. A negative start
    // reads as 0, and a result equal to the count means no hit.
    for (int i = std::max(start, 0); i < count; ++i) {
        const FieldObjectPtr& o = active_[static_cast<size_t>(i)];
        if (o && o->getWorldBounds().intersects(box))
            return i;
    }
    return count;
}

bool FieldModel::isPointInObject(const Vector3& p, const FieldObject* excluded, bool includePending) const
{
    auto search = [&](const std::vector<FieldObjectPtr>& list) {
        for (const FieldObjectPtr& o : list)
            if (o && o.get() != excluded && o->getWorldBounds().contains(p))
                return true;
        return false;
    };
    return search(active_) || (includePending && search(pending_));
}

bool FieldModel::hasObjectInBox(const Box& box, const FieldObject* excluded, bool includePending,
                                bool acceptEmptyBoxes) const
{
    auto search = [&](const std::vector<FieldObjectPtr>& list) {
        for (const FieldObjectPtr& o : list) {
            if (!o || o.get() == excluded)
                continue;
            // Objects with an empty local box are skipped unless acceptEmptyBoxes is set.
            if (!acceptEmptyBoxes && o->getLocalBounds().isEmpty())
                continue;
            if (o->getWorldBounds().intersects(box))
                return true;
        }
        return false;
    };
    return search(active_) || (includePending && search(pending_));
}

bool FieldModel::isPointBlocked(const Vector3& p, const FieldObject* excluded) const
{
    // Checks the solid grid cells first, then the objects, pending ones included.
    return grid_->isSolidAt(p) || isPointInObject(p, excluded, true);
}

bool FieldModel::isBoxObstructed(const Box& box, const FieldObject* excluded, bool acceptEmptyBoxes) const
{
    return grid_->hitsSolidCell(box) || hasObjectInBox(box, excluded, true, acceptEmptyBoxes);
}

// ---- entrances, exits, event boxes ----

void FieldModel::addEntrance(const FieldEntrance& entrance)
{
    // The first entrance with a number wins, and later ones with the same number are dropped.
    if (!findEntrance(entrance.number))
        entrances_.push_back(entrance);
}

const FieldEntrance* FieldModel::findEntrance(int number) const
{
    for (const FieldEntrance& e : entrances_)
        if (e.number == number)
            return &e;
    return nullptr;
}

FieldExit* FieldModel::getExit(int index)
{
    if (index < 0 || index >= getExitCount())
        return nullptr;
    return &exits_[static_cast<size_t>(index)];
}

const FieldExit* FieldModel::getExit(int index) const
{
    if (index < 0 || index >= getExitCount())
        return nullptr;
    return &exits_[static_cast<size_t>(index)];
}

FieldExit* FieldModel::findExit(const Box& box)
{
    for (FieldExit& e : exits_) {
        const Box trigger = e.getTriggerBox();
        // The box has to lie wholly inside the trigger, touching bounds allowed; an overlap is not
        // enough. Event boxes, by contrast, match on any overlap.
        if (trigger.min.x <= box.min.x && box.max.x <= trigger.max.x && trigger.min.y <= box.min.y &&
            box.max.y <= trigger.max.y && trigger.min.z <= box.min.z && box.max.z <= trigger.max.z)
            return &e;
    }
    return nullptr;
}

const FieldEventBox* FieldModel::getEventBox(int index) const
{
    if (index < 0 || index >= getEventBoxCount())
        return nullptr;
    return &eventBoxes_[static_cast<size_t>(index)];
}

const FieldEventBox* FieldModel::findEventBox(const Box& box) const
{
    for (const FieldEventBox& e : eventBoxes_)
        if (e.bounds.intersects(box))
            return &e;
    return nullptr;
}

// ---- play state ----

void FieldModel::startPlay()
{
    // Only a waiting model starts, and its clock is set to 0 here.
    if (state_ != kWaiting)
        return;
    state_ = kPlaying;
    clock_ = 0.0;
    postEvent(FieldEvent(kFieldEventPlayStarted, {}, {}, 0));
}

void FieldModel::endPlay(uint32_t reason, const FieldExit* exit)
{
    if (state_ != kPlaying)
        return;
    state_ = kEnded;
    endReason_ = reason;
    // getElapsedTime returns this frozen clock value from now on.
    endTime_ = clock_;
    if (exit)
        endExit_ = *exit;
    else
        endExit_.reset();
    postEvent(FieldEvent(kFieldEventPlayEnded, {}, {}, 0));
}

void FieldModel::requestEnd(bool flag, const FieldExit* exit)
{
    // Only noted here; the next step ends play with it before the clock advances.
    endRequested_ = true;
    endRequestFlag_ = flag;
    if (exit)
        requestedEndExit_ = *exit;
    else
        requestedEndExit_.reset();
}

bool FieldModel::isCleared() const { return (state_ == kEnded && endReason_ == kEndReachedExit) || endReason_ == kEndRequestedWithFlag; }

double FieldModel::getElapsedTime() const
{
    if (state_ == kWaiting)
        return 0.0;
    if (state_ == kEnded)
        return endTime_;
    return clock_;
}

// ---- listeners and events ----

void FieldModel::addDirectListener(FieldModelDirectListener* listener)
{
    if (listener)
        listeners_.push_back(listener);
}

void FieldModel::removeDirectListener(FieldModelDirectListener* listener)
{
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    // The slot is nulled instead of erased, so removing a listener during the update loop shifts
    // no index. Nulled slots are skipped by step.
    if (it != listeners_.end() && listener)
        *it = nullptr;
}

const FieldEvent& FieldModel::getEvent(int index) const
{
    // An index out of range gives a shared default event.
    static const FieldEvent none;
    if (index < 0 || index >= getEventCount())
        return none;
    return events_[static_cast<size_t>(index)];
}

// ---- settings ----

void FieldModel::setRandomSeed(uint32_t seed)
{
    // Written as !(clock_ <= 0) so that a NaN clock also refuses the seed. The seed is taken only
    // while the clock is at or below 0, including during a preview.
    if (!(clock_ <= 0.0))
        return;
    randomSeed_ = seed;
    engine_.seed(seed);
}

void FieldModel::setInvincible(bool flag)
{
    if (clock_ <= 0.0)
        invincible_ = flag;
}

void FieldModel::setPreview(float duration, float beginDistance, float beginPitch, float beginYaw)
{
    if (state_ != kWaiting)
        return;
    previewDuration_ = duration;
    previewBeginDistance_ = beginDistance;
    previewBeginPitch_ = beginPitch;
    previewBeginYaw_ = beginYaw;
    // The clock starts at minus the preview length and counts up to 0, where step starts play. For
    // example, a 3-second preview begins at -3.
    clock_ = -static_cast<double>(duration);
}

// Runs from 0 at the preview's start up to its duration at the start of play.
float FieldModel::getPreviewElapsed() const { return static_cast<float>(previewDuration_ + clock_); }

void FieldModel::extendRainbow()
{
    const double now = clock_;
    // When the effect is not running, its start moves to now. A running effect keeps its start,
    // and only its end is pushed to at least 30 seconds from now.
    if (!(rainbowBegin_ <= now && now < rainbowEnd_))
        rainbowBegin_ = static_cast<float>(now);
    rainbowEnd_ = nuvo::math::max(rainbowEnd_, static_cast<float>(now + 30.0));
}

bool FieldModel::isRainbowActive() const
{
    const float now = getClock();
    return rainbowBegin_ <= now && now < rainbowEnd_;
}

float FieldModel::getRainbowElapsed() const { return getClock() - rainbowBegin_; }

float FieldModel::getRainbowRemaining() const { return rainbowEnd_ - getClock(); }

// ---- the step ----

template <class Call>
void FieldModel::forEachActive(Call&& call)
{
    // The length is read again before every index: entries emptied during the
    // pass are skipped, and the object called is held until it returns.
    for (size_t i = 0; i < active_.size(); ++i) {
        // A copy, so the object stays alive even if the call removes it.
        const FieldObjectPtr object = active_[i];
        if (object)
            call(*object);
    }
}

void FieldModel::mergePendingObjects()
{
    if (pending_.empty())
        return;
    const size_t first = active_.size();
    active_.insert(active_.end(), pending_.begin(), pending_.end());
    const size_t last = active_.size();
    pending_.clear();
    // pending_ is already cleared, so objects added by an initializer wait for the next merge. The
    // loop also checks the current size.
    for (size_t i = first; i < last && i < active_.size(); ++i) {
        const FieldObjectPtr object = active_[i];
        if (object)
            object->initializeInField();
    }
}

void FieldModel::step()
{
    const float dt = kFieldStepSeconds;
    events_.clear();
    // The very first step merges pending objects even before play starts.
    if (frameCount_ == 0)
        mergePendingObjects();
    // A requested end is applied at the start of the following step, with the flag choosing the
    // end reason.
    if (state_ != kEnded && endRequested_)
        endPlay(endRequestFlag_ ? kEndRequestedWithFlag : kEndRequested,
                requestedEndExit_ ? &*requestedEndExit_ : nullptr);
    frameCount_ += 1;
    clock_ += dt;
    // When the preview's negative clock reaches 0, play starts within this same step.
    if (state_ == kWaiting && clock_ >= 0.0)
        startPlay();
    if (state_ == kWaiting) {
        if (const FieldObjectPtr player = getPlayer())
            player->updateBeforeStart();
    }
    // A time limit of 0 or less means no limit.
    if (state_ == kPlaying && timeLimit_ > 0.0 && getElapsedTime() >= timeLimit_)
        endPlay(kEndTimeUp);
    if (state_ == kPlaying || state_ == kEnded) {
        for (FieldExit& exit : exits_)
            exit.updateOpening(dt);
        forEachActive([dt](FieldObject& o) { o.preUpdate(dt); });
        forEachActive([dt](FieldObject& o) { o.update(dt); });
        // Objects made during update join here, so they get postUpdate, integrate and the contact
        // pass in this same step, but not preUpdate or update.
        mergePendingObjects();
        forEachActive([dt](FieldObject& o) { o.postUpdate(dt); });
        forEachActive([dt](FieldObject& o) { o.integrate(dt); });
        runContactPass(dt);
        // Entries emptied by removeObject are compacted out only now, after every pass.
        active_.erase(std::remove(active_.begin(), active_.end(), FieldObjectPtr()), active_.end());
    }
    // The size is re-read at each index, so listeners added during a call are reached too. Removed
    // ones are null and skipped.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        FieldModelDirectListener* listener = listeners_[i];
        if (listener)
            listener->onFieldModelUpdated(this, dt);
    }
    // Released outside the list: a destructor may call back into the model.
    std::vector<FieldObjectPtr> released;
    // removed_ is empty before any destructor runs, so a removal made from one lands in the fresh
    // list for the next step.
    released.swap(removed_);
    released.clear();
}

} // namespace lumo
