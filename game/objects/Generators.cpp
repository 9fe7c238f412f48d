/*
 * Drives both generators through one five-state cycle. They wait in idle, prepare, emit an object
 * of the configured type just above the generator, and pause. Then they either go back to idle or
 * sit full until an emitted object disappears and the refill wait has passed. Emitted objects are
 * held as weak pointers, so the live count drops by itself once the model lets them go. The hole
 * always allows the cycle, while the door leaves idle only when fully open and abandons
 * preparation when told to shut.
 */
#include "game/objects/Generators.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/TypeIds.h"

#include <algorithm>
#include <cmath>

namespace ro2 {

using nuvo::math::vecmath::Vector3;

namespace {

// Toward zero; NaN gives 0 and values beyond the range its ends.
int32_t truncateCount(float value)
{
    // A NaN compares unequal to itself, so it is caught here before the cast, whose result would
    // be undefined.
    if (!(value == value))
        return 0;
    // The literal rounds to 2^31 as a float, so every value that would overflow the cast is
    // clamped here.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(std::trunc(value));
}

} // namespace

void GeneratorBase::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (!properties)
        return;
    if (const lumo::DTCompositionObjectPtr param = properties->getComposition("*GeneratorParam", 0, {})) {
        objectType_ = param->getGuid("ObjType", 0, nuvo::util::Guid());
        // A count of 0, which is also what a missing key gives, keeps the generator in idle for
        // good, because idle requires a non-zero count.
        objectCount_ = truncateCount(param->getFloat("ObjCount", 0, 0.0f));
    }
    waitAfterEmpty_ = properties->getFloat("*WaitAfterEmpty", 0, 0.0f);
}

void GeneratorBase::initializeInField()
{
    if (!model_)
        return;
    // When no plain contains the generator's box, facingAxis_ keeps its previous value.
    if (const boost::shared_ptr<lumo::FieldPlain> plain = model_->getGrid()->findPlainContaining(getWorldBounds()))
        facingAxis_ = plain->getAxis();
}

int GeneratorBase::getLiveCount()
{
    // Expired entries are dropped only here, so the vector is trimmed whenever a count is taken.
    emitted_.erase(std::remove_if(emitted_.begin(), emitted_.end(),
                                  [](const boost::weak_ptr<lumo::FieldObject>& w) { return w.expired(); }),
                   emitted_.end());
    return static_cast<int>(emitted_.size());
}

void GeneratorBase::setState(int32_t state)
{
    state_ = state;
    stateEntryTime_ = getTime();
}

bool GeneratorBase::emit()
{
    if (!model_)
        return true;
    // A type the factory does not know (the factory reports it) makes nothing;
    // the cycle still counts as an emission.
    const lumo::FieldObjectPtr object = lumo::FieldObjectFactory::create(objectType_);
    if (!object)
        return true;
    object->setPosition(position_ + Vector3(0.0f, kEmissionHeight, 0.0f));
    // If something already occupies the spawn box, the new object is discarded and false keeps the
    // machine in preparing, which retries on the next step.
    if (model_->hasObjectInBox(object->getWorldBounds(), nullptr, true, false))
        return false;
    model_->addObject(object);
    emitted_.push_back(object);
    return true;
}

void GeneratorBase::runStateMachine(bool ready, bool stayPreparing)
{
    switch (state_) {
    case kIdle:
        // Example: with a count of 3 and 3 live objects it stays idle; once one is gone and more
        // than 5 s have passed in idle, it starts preparing.
        if (ready && getTimeInState() > kIdleTime && objectCount_ != 0 && !objectType_.isNull() &&
            getLiveCount() < objectCount_)
            setState(kPreparing);
        break;
    case kPreparing:
        if (!stayPreparing)
            setState(kIdle);
        else if (getTimeInState() > kPreparationTime && emit())
            setState(kEmitted);
        break;
    case kEmitted:
        if (getTimeInState() >= kPauseTime)
            setState(getLiveCount() < objectCount_ ? kIdle : kFull);
        break;
    case kFull:
        // Leaving full goes through a refill wait of *WaitAfterEmpty seconds and then idle, and
        // idle adds its own 5 s before the next emission.
        if (getLiveCount() < objectCount_)
            setState(kRefillWait);
        break;
    case kRefillWait:
        if (getTimeInState() >= waitAfterEmpty_)
            setState(kIdle);
        break;
    default:
        break;
    }
}

const nuvo::util::Guid& GeneratorHole::typeId() { return generatorHoleTypeId(); }

void GeneratorHole::update(float) { runStateMachine(true, true); }

const nuvo::util::Guid& GeneratorDoor::typeId() { return generatorDoorTypeId(); }

void GeneratorDoor::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (properties) {
        doorOpen_ = properties->getBool("*DoorOpen", 0, true) ? 1 : 0;
        openness_ = doorOpen_ ? 1.0f : 0.0f;
    }
    GeneratorBase::loadProperties(properties);
}

void GeneratorDoor::update(float dt)
{
    const float before = openness_;
    // Openness moves 3 units per second toward the door's target. Example: at 0.5 with dt 0.1 an
    // opening door reaches 0.8, and the clamp stops it at 1.
    openness_ = std::clamp(openness_ + kDoorSpeed * dt * (doorOpen_ ? 1.0f : -1.0f), 0.0f, 1.0f);
    // The event fires only on the step that reaches zero from above, so a door that has shut posts
    // it once.
    if (before > 0.0f && openness_ == 0.0f)
        postEvent(kEventDoorClosed, {}, 0);
    // Leaving idle needs the door fully open; a door told to shut sends a preparing generator back
    // to idle even before it closes.
    runStateMachine(doorOpen_ && openness_ >= 1.0f, doorOpen_ != 0);
}

void GeneratorDoor::touch(PlayerToken*)
{
    doorOpen_ = doorOpen_ ? 0 : 1;
    if (doorOpen_)
        postEvent(kEventDoorOpened, {}, 0);
}

namespace {

const lumo::FieldObjectRegistrar generatorHoleRegistrar(GeneratorHole::typeId(),
                                                        lumo::makeFieldObject<GeneratorHole>);
const lumo::FieldObjectRegistrar generatorDoorRegistrar(GeneratorDoor::typeId(),
                                                        lumo::makeFieldObject<GeneratorDoor>);

} // namespace

} // namespace ro2
