/*
 * Provides test field objects and model helpers. TestEnemy is a SmallEnemy that reads its sleep,
 * throw damage and hit point settings from composition properties and is registered with the
 * object factory. CountingCrate is a token that falls and slows on the ground, takes a thrown
 * velocity directly and accepts holding force only while holdable. The two free functions read the
 * kinds of the model's current events.
 */
#include "tests/game/game_test_objects.h"

#include "field/DTComposition.h"
#include "field/FieldObjectFactory.h"

#include <boost/make_shared.hpp>

namespace gametest {

using nuvo::math::AxisAlignedBoxMinMax;

TestEnemy::TestEnemy() { setBounds(AxisAlignedBoxMinMax(-0.5f, 0.0f, -0.5f, 0.5f, 1.0f, 0.5f)); }

const nuvo::util::Guid& TestEnemy::typeId()
{
    static const nuvo::util::Guid id("{7E570000-0000-4000-8000-0000000000E1}");
    return id;
}

void TestEnemy::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    SmallEnemy::loadProperties(properties);
    // With no properties, the values the base class set are left in place.
    if (!properties)
        return;
    // Values are read as floats and any nonzero value means on. The defaults are sleepable, not
    // still while asleep, throw damage 0 and 1000 hit points. Casting truncates, so 2.7 becomes 2.
    setSleepable(properties->getFloat("Sleepable", 0, 1.0f) != 0.0f ? 1 : 0);
    setStillWhileAsleep(properties->getFloat("StillWhileAsleep", 0, 0.0f) != 0.0f ? 1 : 0);
    setThrowDamage(static_cast<int32_t>(properties->getFloat("ThrowDamage", 0, 0.0f)));
    setMaxHitPoints(static_cast<int32_t>(properties->getFloat("HitPoints", 0, 1000.0f)));
}

CountingCrate::CountingCrate() : lumo::BasicToken(1.0f)
{
    setBounds(AxisAlignedBoxMinMax(-0.5f, 0.0f, -0.5f, 0.5f, 1.0f, 0.5f));
}

const nuvo::util::Guid& CountingCrate::getTypeId() const
{
    static const nuvo::util::Guid id("{7E570000-0000-4000-8000-0000000000C1}");
    return id;
}

void CountingCrate::update(float dt)
{
    applyGravity();
    applyGroundFriction(dt, 1.5f, 1.5f);
}

void CountingCrate::throwObject(ro2::PlayerToken*, const Vector3& velocity, float dt)
{
    // A throw replaces the current motion. For example, a velocity of (4, 0, 0) with dt 0.5 gives
    // a displacement of (2, 0, 0).
    force_.setZero();
    acceleration_.setZero();
    velocity_ = velocity;
    displacement_ = velocity * dt;
}

void CountingCrate::applyHoldForce(const Vector3& force)
{
    if (holdable)
        force_ += force;
}

std::vector<uint32_t> modelEventKinds(const lumo::FieldModel& model)
{
    std::vector<uint32_t> kinds;
    for (int i = 0; i < model.getEventCount(); ++i)
        kinds.push_back(model.getEvent(i).kind);
    return kinds;
}

int countModelEvents(const lumo::FieldModel& model, uint32_t kind)
{
    int n = 0;
    for (int i = 0; i < model.getEventCount(); ++i)
        n += model.getEvent(i).kind == kind ? 1 : 0;
    return n;
}

namespace {

lumo::FieldObjectPtr createTestEnemy() { return boost::make_shared<TestEnemy>(); }

const lumo::FieldObjectRegistrar testEnemyRegistrar(TestEnemy::typeId(), createTestEnemy);

} // namespace

} // namespace gametest
