/*
 * Runs the effects of the water, flower and rainbow items. The water stream is a vector of box
 * segments from tail to head: applyUseEffect places a first falling cube ahead of the user, and
 * updateEffect grows the head through flowStep, or through blockedStart while that cube sits in
 * solid cells. From kRetractDelay on, updateEffect also eats the tail at the same speed, and
 * preUpdateEffect pushes each object overlapping a segment toward that segment's flow velocity.
 * The flower keeps nearby enemies asleep until its bloom time ends, and the rainbow extends the
 * field's rainbow once.
 */
#include "game/objects/MagicItems.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Actor.h"
#include "game/objects/Bomb.h"
#include "game/objects/Enemy.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"

#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;

namespace {

float& axisOf(Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
float axisOf(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

} // namespace

// ---- the stream's segments ----

AxisAlignedBoxMinMax ItemMagicWater::StreamSegment::getHeadBox() const
{
    // On each axis the direction moves along, the back face is pulled to kWidth behind the front
    // face, and axes with zero direction keep the full extent. Example: direction (1,0,0) and x
    // from 0 to 3 give a head with x from 2.25 to 3.
    AxisAlignedBoxMinMax head = box;
    for (int a = 0; a < 3; ++a) {
        const float d = axisOf(direction, a);
        if (d > 0.0f)
            axisOf(head.min, a) = axisOf(box.max, a) - kWidth;
        else if (d < 0.0f)
            axisOf(head.max, a) = axisOf(box.min, a) + kWidth;
    }
    return head;
}

// Only the face the direction points at moves, outward by x: falling (0,-1,0) with x = 0.25 lowers
// min.y by 0.25 and leaves the top where it was.
void ItemMagicWater::StreamSegment::growFront(float x)
{
    for (int a = 0; a < 3; ++a) {
        const float v = axisOf(direction, a) * x;
        if (v < 0.0f)
            axisOf(box.min, a) += v;
        else if (v > 0.0f)
            axisOf(box.max, a) += v;
    }
}

void ItemMagicWater::StreamSegment::retractFront(float x)
{
    for (int a = 0; a < 3; ++a) {
        const float v = axisOf(direction, a) * x;
        if (v < 0.0f)
            axisOf(box.min, a) -= v;
        else if (v > 0.0f)
            axisOf(box.max, a) -= v;
    }
}

// Moves the back face forward by x, so retractTail can shrink a segment from its tail until its
// box is empty.
void ItemMagicWater::StreamSegment::advanceBack(float x)
{
    for (int a = 0; a < 3; ++a) {
        const float v = axisOf(direction, a) * x;
        if (v < 0.0f)
            axisOf(box.max, a) += v;
        else if (v > 0.0f)
            axisOf(box.min, a) += v;
    }
}

// ---- water ----

const nuvo::util::Guid& ItemMagicWater::typeId() { return itemMagicWaterTypeId(); }

// Without a model or a grid nothing counts as solid.
bool ItemMagicWater::hitsSolid(const Box& box) const
{
    return model_ && model_->getGrid() && model_->getGrid()->hitsSolidCell(box);
}

void ItemMagicWater::applyUseEffect(PlayerToken* user)
{
    if (!model_)
        return;
    if (user)
        useDirection_ = user->getFacing();
    lastHorizontal_ = useDirection_;
    // A 0.75 cube centred horizontally one unit ahead of the use position, reaching from 0.5625
    // below it to 0.1875 above.
    const Vector3 lo = position_ + useDirection_ * 1.0f + Vector3(-0.375f, -0.5625f, -0.375f);
    const Vector3 hi = lo + Vector3(kWidth, kWidth, kWidth);
    StreamSegment first;
    first.box = AxisAlignedBoxMinMax(lo, hi);
    // The water starts by falling. The player uses only an item it carries
    // over its head, so a first box in solid cells (a step or wall in front)
    // takes the blocked start below, which finds free space beside it.
    first.direction = Vector3(0.0f, -1.0f, 0.0f);
    segments_.push_back(first);
    headBlocked_ = hitsSolid(first.box) ? 1 : 0;
}

void ItemMagicWater::updateEffect(float dt)
{
    if (!model_) {
        endEffect(1.0f);
        return;
    }
    // The head moves only for kFlowTime seconds and while flowing_ holds. From kRetractDelay the
    // tail shrinks at the same kSpeed, so once the head stops the tail catches up, the segments
    // run out and the effect ends.
    if (getTimeSinceUse() < kFlowTime && flowing_ && !segments_.empty()) {
        if (headBlocked_)
            blockedStart(dt);
        else
            flowStep(dt);
    }
    if (getTimeSinceUse() >= kRetractDelay)
        retractTail(dt);
    if (segments_.empty())
        endEffect(1.0f);
}

void ItemMagicWater::retractTail(float dt)
{
    if (segments_.empty())
        return;
    segments_.front().advanceBack(kSpeed * dt);
    if (segments_.front().box.isEmpty())
        segments_.erase(segments_.begin());
}

bool ItemMagicWater::advanceHead(float dt)
{
    // Takes the full step of kSpeed x dt when it stays clear. Otherwise it bisects, keeping lo as
    // the longest clear growth, until the gap is under 1/64 or 16 probes are used; a 0.25 step
    // needs five probes. It answers true on a hit even when lo stays 0.
    StreamSegment& head = segments_.back();
    const float x = kSpeed * dt;
    StreamSegment grown = head;
    grown.growFront(x);
    if (!hitsSolid(grown.box)) {
        head = grown;
        return false;
    }
    float lo = 0.0f;
    float hi = x;
    for (int i = 0; i < 16 && hi - lo >= 1.0f / 64.0f; ++i) {
        const float mid = (lo + hi) * 0.5f;
        StreamSegment probe = head;
        probe.growFront(mid);
        if (hitsSolid(probe.box))
            hi = mid;
        else
            lo = mid;
    }
    head.growFront(lo);
    return true;
}

void ItemMagicWater::startSegment(const Vector3& direction)
{
    StreamSegment& last = segments_.back();
    const AxisAlignedBoxMinMax head = last.getHeadBox();
    if (!last.isFalling())
        lastHorizontal_ = last.direction;
    // A turn takes the old head cube away from the old segment, so the corner belongs to the new
    // one alone; a reversal (dot near -1) leaves the old segment whole. The reference last is not
    // used after push_back.
    if (dot(direction, last.direction) > -0.9999f)
        last.retractFront(kWidth);
    StreamSegment next;
    next.box = head;
    next.direction = direction;
    segments_.push_back(next);
}

void ItemMagicWater::flowStep(float dt)
{
    const bool hit = advanceHead(dt);
    const AxisAlignedBoxMinMax head = segments_.back().getHeadBox();
    if (head.getCenterY() < model_->getFallOutLevel()) {
        flowing_ = 0;
        return;
    }
    if (segments_.back().isFalling()) {
        if (hit) {
            reversals_ = 0;
            startSegment(lastHorizontal_);
        }
        return;
    }
    // Ground is a solid cell 0.125 under the head cube, and without it a horizontal head turns
    // down. A fall or a turn resets reversals_, so only consecutive wall bounces count, and a
    // third one ends the flow.
    const bool ground = hitsSolid(head.translated(Vector3(0.0f, -0.125f, 0.0f)));
    if (!ground) {
        reversals_ = 0;
        startSegment(Vector3(0.0f, -1.0f, 0.0f));
        return;
    }
    if (!hit)
        return;
    // Running on ground into a wall.
    if (reversals_ >= 2) {
        flowing_ = 0;
        return;
    }
    const Vector3 along = segments_.back().direction;
    Vector3 way;
    bool found = false;
    // A plain that contains the head and runs across the current direction offers both its running
    // directions. One is taken when the cube a kWidth that way is free and the cube under that is
    // solid, so the stream turns only onto floor.
    for (const lumo::MultiPlainGrid::PlainPtr& plain : model_->getGrid()->getPlains()) {
        if (!plain->getBounds().containsBox(head))
            continue;
        const Vector3 run = getPlainRunningDirection(*plain);
        if (!(std::fabs(dot(run, along)) < 1e-6f))
            continue;
        for (const Vector3& d : {run, -run}) {
            const AxisAlignedBoxMinMax beside = head.translated(d * kWidth);
            if (!plain->hasSolidCellInBox(beside) &&
                plain->hasSolidCellInBox(beside.translated(Vector3(0.0f, -kWidth, 0.0f)))) {
                way = d;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (found) {
        reversals_ = 0;
        startSegment(way);
        return;
    }
    // No turn was found, so this segment pushes at a quarter of its strength and the stream runs
    // back the way it came.
    reversals_ += 1;
    segments_.back().strength = 0.25f;
    startSegment(-along);
}

void ItemMagicWater::blockedStart(float dt)
{
    // The first cube started in solid cells and keeps growing down; once its head cube is free,
    // the stream goes on from there. Until then the head cube shifted a kWidth either way along
    // lastHorizontal_, the use direction, is tried, and a free one starts a falling segment; with
    // neither free it retries next step.
    StreamSegment& last = segments_.back();
    last.growFront(kSpeed * dt);
    const AxisAlignedBoxMinMax head = last.getHeadBox();
    const Vector3 direction = last.direction;
    if (!hitsSolid(head)) {
        last.retractFront(kWidth);
        StreamSegment next;
        next.box = head;
        next.direction = direction;
        segments_.push_back(next);
        headBlocked_ = 0;
        return;
    }
    for (const Vector3& offset : {lastHorizontal_ * kWidth, lastHorizontal_ * -kWidth}) {
        const AxisAlignedBoxMinMax moved = head.translated(offset);
        if (!hitsSolid(moved)) {
            StreamSegment next;
            next.box = moved;
            next.direction = direction;
            segments_.push_back(next);
            headBlocked_ = 0;
            return;
        }
    }
}

void ItemMagicWater::preUpdateEffect(float dt)
{
    if (!model_)
        return;
    for (int i = 0; i < model_->getObjectCount(); ++i) {
        const lumo::FieldObjectPtr object = model_->getObject(i);
        if (!object)
            continue;
        const AxisAlignedBoxMinMax box = object->getWorldBounds();
        Vector3 s;
        for (const StreamSegment& segment : segments_)
            if (segment.box.intersects(box))
                s += segment.getFlowVelocity();
        if (s == Vector3(0.0f, 0.0f, 0.0f))
            continue;
        // This is the force that would bring the object to the summed stream velocity s in one
        // step, scaled by 1.25 across and by 1/16 vertically. Overlapping segments add up.
        // Example: mass 30, dt 1/60, at rest in one +x segment gives 15 x 30 x 60 x 1.25 = 33750.
        Vector3 f = (s - object->getVelocity()) * (object->getMass() / dt);
        f.x *= 1.25f;
        f.y *= 0.0625f;
        f.z *= 1.25f;
        if (!object->getLocalBounds().isEmpty())
            object->addForce(f);
        // The stream puts out a burning fuse.
        if (Bomb* bomb = dynamic_cast<Bomb*>(object.get()); bomb && bomb->getState() == Bomb::kBurning)
            bomb->douse();
    }
}

// ---- flower ----

const nuvo::util::Guid& ItemMagicFlower::typeId() { return itemMagicFlowerTypeId(); }

void ItemMagicFlower::updateEffect(float)
{
    const float since = getTimeSinceUse();
    if (!model_ || !(since < kBloomTime)) {
        endEffect(1.0f);
        return;
    }
    // Every enemy within kRadius sleeps for the bloom time left, so all sleeps end with the bloom:
    // used 45 s ago, sleepFor gets 15.
    visitEnemiesNear(model_, position_, kRadius, [since](Enemy& enemy, const Vector3&) {
        enemy.sleepFor(kBloomTime - since, 0);
    });
}

// ---- rainbow ----

const nuvo::util::Guid& ItemMagicRainbow::typeId() { return itemMagicRainbowTypeId(); }

void ItemMagicRainbow::applyUseEffect(PlayerToken*)
{
    // endEffect runs right away, with or without a model to extend.
    if (model_)
        model_->extendRainbow();
    endEffect(2.0f);
}

namespace {

// Built at static initialisation, each one pairs an item's type id with a maker for its class.
const lumo::FieldObjectRegistrar waterRegistrar(ItemMagicWater::typeId(), lumo::makeFieldObject<ItemMagicWater>);
const lumo::FieldObjectRegistrar flowerRegistrar(ItemMagicFlower::typeId(), lumo::makeFieldObject<ItemMagicFlower>);
const lumo::FieldObjectRegistrar rainbowRegistrar(ItemMagicRainbow::typeId(),
                                                  lumo::makeFieldObject<ItemMagicRainbow>);

} // namespace

} // namespace ro2
