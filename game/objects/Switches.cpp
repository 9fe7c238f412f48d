/*
 * Implements the pressure plates. The base mounts itself on the surface it sits on and builds its
 * box from its size, and setOn records each change and posts an event. The once, toggle and timer
 * plates decide when to call setOn: the first two from contacts, the timer also from a condition
 * and from the time since it turned on.
 */
#include "game/objects/Switches.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Actor.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/TypeIds.h"

#include <algorithm>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

AxisAlignedBoxMinMax boxAround(const Vector3& a, const Vector3& b)
{
    // Component-wise min and max, so the order of the two points does not matter.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z),
            std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

SwitchBase::SwitchBase() { setMass(kSwitchMass); }

void SwitchBase::setSize(float halfWidth, float halfDepth, float height)
{
    halfWidth_ = halfWidth;
    halfDepth_ = halfDepth;
    height_ = height;
}

void SwitchBase::initializeInField()
{
    // Defaults are a floor plate on world axes, kept when detached or when no plain contains the
    // position.
    normal_ = Vector3(0.0f, 1.0f, 0.0f);
    firstAxis_ = Vector3(1.0f, 0.0f, 0.0f);
    secondAxis_ = Vector3(0.0f, 0.0f, 1.0f);
    if (model_) {
        const lumo::MultiPlainGrid& grid = *model_->getGrid();
        if (const boost::shared_ptr<lumo::FieldPlain> plain = grid.findPlainContainingPoint(position_)) {
            const Vector3 f = plain->getAxis();
            const Vector3 r = getPlainRunningDirection(*plain);
            // Floor first, then ceiling, then both running directions for walls; the first with an
            // empty cell ahead and a solid cell behind wins, else the plate stays on the floor.
            const Vector3 candidates[4] = {Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), r, -r};
            for (const Vector3& c : candidates) {
                if (!grid.isSolidAt(position_ + c * kMountProbe) && grid.isSolidAt(position_ - c * kMountProbe)) {
                    normal_ = c;
                    break;
                }
            }
            // The second axis points against the plain's axis and the first is square to it and
            // the normal.
            firstAxis_ = cross(normal_, -f);
            secondAxis_ = -f;
        }
    }
    // For SwitchOnce on a bare floor, half is (0.3625, 0, 0.3625), and the box runs from -0.3625
    // to 0.3625 in x and z and from 0 to 0.75 in y.
    const Vector3 half = firstAxis_ * halfDepth_ + secondAxis_ * halfWidth_;
    setBounds(boxAround(-half, half + normal_ * height_));
}

void SwitchBase::setOn(bool value)
{
    if ((on_ != 0) == value)
        return;
    on_ = value ? 1 : 0;
    // The timer measures its limit from this stamp.
    timeOfLastChange_ = getTime();
    postEvent(value ? kEventSwitchOn : kEventSwitchOff, {}, 0);
}

SwitchOnce::SwitchOnce() { setSize(0.3625f, 0.3625f, 0.75f); }

const nuvo::util::Guid& SwitchOnce::typeId() { return switchOnceTypeId(); }

void SwitchOnce::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    // setOn ignores repeats, so only the first contact changes anything.
    SwitchBase::onTokenContact(other, normal);
    setOn(true);
}

SwitchToggle::SwitchToggle() { setSize(0.3625f, 0.3625f, 0.5f); }

const nuvo::util::Guid& SwitchToggle::typeId() { return switchToggleTypeId(); }

void SwitchToggle::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    SwitchBase::onTokenContact(other, normal);
    // A body resting on the plate renews the contact within 0.05 s each step, so only the first
    // step flips; after lifting off for longer than that, the next press flips again.
    if (getTime() - timeOfLastContact_ > kContactGap)
        setOn(!isOn());
    timeOfLastContact_ = getTime();
}

SwitchTimer::SwitchTimer() { setSize(0.3625f, 0.3625f, 0.75f); }

const nuvo::util::Guid& SwitchTimer::typeId() { return switchTimerTypeId(); }

void SwitchTimer::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (!properties)
        return;
    // A missing key gives 10 s; missing properties keep 10 s and no condition.
    timeLimit_ = properties->getFloat("*TimeLimit", 0, 10.0f);
    condition_ = readDoorCondition(properties);
}

void SwitchTimer::initializeInField()
{
    SwitchBase::initializeInField();
    if (condition_ && model_)
        condition_->bind(*model_);
}

void SwitchTimer::update(float)
{
    // While the condition keeps holding, the switch turns off at the limit and back on at the next
    // update.
    if (condition_ && condition_->evaluateWithBinding(model_))
        setOn(true);
    // Turned on at t = 2 with a 10 s limit, it turns off at the first update with t at or after
    // 12.
    if (isOn() && getTime() - timeOfLastChange_ >= timeLimit_)
        setOn(false);
}

void SwitchTimer::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    SwitchBase::onTokenContact(other, normal);
    // Pressing again while on does not restart the limit, since setOn leaves the stamp when the
    // state already matches.
    setOn(true);
}

namespace {

// Each registrar is built at static initialization and gets its id through the on-demand getters.
const lumo::FieldObjectRegistrar switchOnceRegistrar(SwitchOnce::typeId(), lumo::makeFieldObject<SwitchOnce>);
const lumo::FieldObjectRegistrar switchToggleRegistrar(SwitchToggle::typeId(), lumo::makeFieldObject<SwitchToggle>);
const lumo::FieldObjectRegistrar switchTimerRegistrar(SwitchTimer::typeId(), lumo::makeFieldObject<SwitchTimer>);

} // namespace

} // namespace ro2
