// Every switch, door, generator and prop class is created by its type id
// through the factory, as a field file asks for it, and plays its roles.
#include "field/BasicToken.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Holdable.h"
#include "game/objects/Switch.h"
#include "game/objects/Touchable.h"
#include "game/objects/TypeIds.h"

#include <gtest/gtest.h>

namespace {

// Each case gives the roles the created object must have (Switch, Holdable, Touchable), in any
// mix.
TEST(PropRegistration, EachIdCreatesItsClassWithItsRoles)
{
    struct Case {
        const char* name;
        const nuvo::util::Guid& (*id)();
        bool isSwitch;
        bool holdable;
        bool touchable;
    };
    const Case cases[] = {
        {"SwitchOnce", ro2::switchOnceTypeId, true, false, false},
        {"SwitchToggle", ro2::switchToggleTypeId, true, false, false},
        {"SwitchTimer", ro2::switchTimerTypeId, true, false, false},
        {"SwitchDoorLattice", ro2::switchDoorLatticeTypeId, true, false, false},
        {"GeneratorHole", ro2::generatorHoleTypeId, false, false, false},
        {"GeneratorDoor", ro2::generatorDoorTypeId, true, false, true},
        {"ThornBall", ro2::thornBallTypeId, true, true, false},
        {"MovingBlock", ro2::movingBlockTypeId, false, false, false},
        {"MessageBoard", ro2::messageBoardTypeId, false, false, true},
        {"FixedBattery", ro2::fixedBatteryTypeId, false, false, false},
        {"Missile", ro2::missileTypeId, false, false, false},
        {"Bomb", ro2::bombTypeId, true, true, false},
        {"SteelCan", ro2::steelCanTypeId, false, true, false},
        {"RocketHanabi", ro2::rocketHanabiTypeId, false, true, false},
    };
    // An unregistered id ends the whole test at the ASSERT, so the cases after it go unchecked.
    for (const Case& c : cases) {
        ASSERT_TRUE(lumo::FieldObjectFactory::isRegistered(c.id())) << c.name;
        // Two creations from one id must give two separate objects, not one shared instance.
        const lumo::FieldObjectPtr a = lumo::FieldObjectFactory::create(c.id());
        const lumo::FieldObjectPtr b = lumo::FieldObjectFactory::create(c.id());
        ASSERT_TRUE(a) << c.name;
        EXPECT_NE(a, b) << c.name;
        EXPECT_EQ(a->getTypeId(), c.id()) << c.name;
        // A working shared_from_this shows the factory set up the object's self pointer.
        EXPECT_EQ(a->shared_from_this(), a) << c.name;
        EXPECT_EQ(dynamic_cast<ro2::Switch*>(a.get()) != nullptr, c.isSwitch) << c.name;
        EXPECT_EQ(dynamic_cast<ro2::Holdable*>(a.get()) != nullptr, c.holdable) << c.name;
        EXPECT_EQ(dynamic_cast<ro2::Touchable*>(a.get()) != nullptr, c.touchable) << c.name;
        // A Holdable's token must be the object itself, seen as a FieldObject.
        if (auto* h = dynamic_cast<ro2::Holdable*>(a.get())) {
            EXPECT_EQ(static_cast<lumo::FieldObject*>(h->getToken()), a.get()) << c.name;
        }
    }
}

} // namespace
