// Test-only game objects: an enemy registered under its own type id, whose
// sleep permission, stillness while asleep, throw damage and hit points come
// from its placed properties, and a crate that counts its holds.
#pragma once

#include "field/BasicToken.h"
#include "field/FieldModel.h"
#include "game/objects/Enemy.h"
#include "game/objects/Holdable.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace gametest {

// Placed properties: "Sleepable", "StillWhileAsleep", "ThrowDamage",
// "HitPoints" (all numbers), and the enemy's own "Direction".
class TestEnemy : public ro2::SmallEnemy {
public:
    TestEnemy();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void onWakeUp() override { wakeUps += 1; }
    bool beginHold(ro2::PlayerToken* holder) override
    {
        begins += 1;
        return SmallEnemy::beginHold(holder);
    }
    void endHold(ro2::PlayerToken*) override { ends += 1; }

    int wakeUps = 0;
    int begins = 0;
    int ends = 0;
};

// A one-unit box that falls, rests on the ground and may be carried while
// `holdable` is set.
class CountingCrate : public lumo::BasicToken, public ro2::Holdable {
public:
    CountingCrate();
    const nuvo::util::Guid& getTypeId() const override;
    void update(float dt) override;

    lumo::BasicToken* getToken() override { return this; }
    bool canBeHeld() override { return holdable; }
    void throwObject(ro2::PlayerToken*, const Vector3& velocity, float dt) override;
    void applyHoldForce(const Vector3& force) override;
    bool beginHold(ro2::PlayerToken*) override
    {
        begins += 1;
        return acceptHold;
    }
    void endHold(ro2::PlayerToken*) override { ends += 1; }

    bool holdable = true;
    bool acceptHold = true;
    int begins = 0;
    int ends = 0;
};

// The kinds of the events posted since the model's step began.
std::vector<uint32_t> modelEventKinds(const lumo::FieldModel& model);
int countModelEvents(const lumo::FieldModel& model, uint32_t kind);

// Every object of the model of the class, in order.
template <class T>
std::vector<boost::shared_ptr<T>> objectsOf(const lumo::FieldModel& model)
{
    std::vector<boost::shared_ptr<T>> found;
    for (int i = 0; i < model.getObjectCount(); ++i)
        if (boost::shared_ptr<T> o = boost::dynamic_pointer_cast<T>(model.getObject(i)))
            found.push_back(o);
    return found;
}

} // namespace gametest
