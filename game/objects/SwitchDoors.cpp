/*
 * Implements the door base, which follows its condition and reports changes as events, and the
 * lattice door, which turns an openness from 0 to 1 into its collision box. initializeInField
 * binds the condition, picks the lattice's axes from the grid, and sets the first extent; update
 * re-evaluates the condition each frame and moves the openness toward 1 or 0 at one unit per
 * second. Openness 1 is the lattice drawn in to its mount, 0 is fully extended.
 */
#include "game/objects/SwitchDoors.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Actor.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/Switches.h"
#include "game/objects/TypeIds.h"

#include <algorithm>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

SwitchDoorBase::SwitchDoorBase() { setMass(kDoorMass); }

void SwitchDoorBase::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    condition_ = readDoorCondition(properties);
}

void SwitchDoorBase::initializeInField()
{
    // Binding here lets the first updateOpenState find the switches.
    if (condition_ && model_)
        condition_->bind(*model_);
    // No events at setup; open_ starts at 0, so a door without a condition turns open here
    // silently.
    updateOpenState(false);
}

void SwitchDoorBase::updateOpenState(bool postEvents)
{
    const bool value = !condition_ || condition_->evaluateWithBinding(model_);
    if (value == (open_ != 0))
        return;
    open_ = value ? 1 : 0;
    if (postEvents)
        postEvent(value ? kEventDoorOpened : kEventDoorClosed, {}, 0);
}

SwitchDoorLattice::SwitchDoorLattice() = default;

const nuvo::util::Guid& SwitchDoorLattice::typeId() { return switchDoorLatticeTypeId(); }

bool SwitchDoorLattice::setOpenness(float x, bool forced)
{
    x = std::clamp(x, 0.0f, 1.0f);
    // An exact match skips the obstruction test.
    if (x == openness_)
        return true;
    // 0.0625 is half of kThickness. At x = 1 the extension term vanishes and the box is the 1-wide
    // slab at the mount; at x = 0.5 it reaches 1.5 along extension_, at x = 0 the full kLength of
    // 3.
    const Vector3 a =
        widthAxis_ * (0.5f * kWidth) - thicknessAxis_ * 0.0625f + extension_ * ((1.0f - x) * kLength);
    const Vector3 b = widthAxis_ * (-0.5f * kWidth) + thicknessAxis_ * 0.0625f;
    const AxisAlignedBoxMinMax box = boxAround(a, b);
    // The local box is moved to world space by position_, and the lattice itself is passed so it
    // is left out of the test.
    if (!forced && model_ && model_->isBoxObstructed(box.translated(position_), this, false))
        return false;
    setBounds(box);
    openness_ = x;
    return true;
}

void SwitchDoorLattice::initializeInField()
{
    SwitchDoorBase::initializeInField();
    if (model_) {
        const lumo::MultiPlainGrid& grid = *model_->getGrid();
        const boost::shared_ptr<lumo::FieldPlain> plain = grid.findPlainIntersecting(getWorldBounds());
        // Without a plain meeting the bounds the width runs along negative z.
        widthAxis_ = plain ? plain->getAxis() : Vector3(0.0f, 0.0f, -1.0f);
        // r is widthAxis_ turned a quarter about y.
        const Vector3 r(widthAxis_.z, widthAxis_.y, -widthAxis_.x);
        const Vector3 wr = cross(widthAxis_, r);
        const Vector3 candidates[4] = {wr, -wr, r, -r};
        extension_ = Vector3(0.0f, -1.0f, 0.0f);
        for (const Vector3& c : candidates) {
            // The first candidate with an empty cell ahead and a solid cell behind becomes the
            // extension; with none the lattice hangs downward.
            if (!grid.isSolidAt(position_ + c * kMountProbe) && grid.isSolidAt(position_ - c * kMountProbe)) {
                extension_ = c;
                break;
            }
        }
    }
    thicknessAxis_ = cross(widthAxis_, extension_);
    // An open door draws in fully unless something blocks it, in which case it stays at its
    // current openness.
    if (isOpen()) {
        setOpenness(1.0f, false);
        return;
    }
    if (setOpenness(0.0f, false))
        return;
    // Close as far as the objects in the way allow.
    float lo = 0.0f;
    // lo is always a refused extent and hi the last accepted one; each halving accepts or refuses
    // mid, so from a gap of 1 five steps reach 1/32, leaving openness_ at hi, the furthest extent
    // found free.
    float hi = openness_;
    while (hi - lo > kBisectResolution) {
        const float mid = (lo + hi) * 0.5f;
        if (setOpenness(mid, false))
            hi = mid;
        else
            lo = mid;
    }
}

void SwitchDoorLattice::update(float dt)
{
    // Motion is cleared every frame so physics never moves the door.
    force_.setZero();
    acceleration_.setZero();
    velocity_.setZero();
    updateOpenState(true);
    if (isOpen())
        setOpenness(openness_ + dt, true);
    else
        setOpenness(openness_ - dt, false);
}

namespace {

// Registered at static initialization; typeId builds its Guid on demand, so this does not depend
// on file order.
const lumo::FieldObjectRegistrar switchDoorLatticeRegistrar(SwitchDoorLattice::typeId(),
                                                            lumo::makeFieldObject<SwitchDoorLattice>);

} // namespace

} // namespace ro2
