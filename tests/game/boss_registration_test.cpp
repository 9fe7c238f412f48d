// Every game class of the type table is created by its id through the
// factory, as a field file asks for it.
#include "field/FieldObjectFactory.h"
#include "game/objects/Enemy.h"
#include "game/objects/TypeIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The table holds 55 entries; each id must be registered, and the factory's object must report the
// same id and return itself from shared_from_this, so it is already owned by a shared pointer.
TEST(GameTypeTable, EachIdCreatesAnObjectOfThatId)
{
    const auto& table = ro2::getGameTypeTable();
    EXPECT_EQ(table.size(), 55u);
    for (const ro2::GameTypeEntry& e : table) {
        ASSERT_TRUE(lumo::FieldObjectFactory::isRegistered(e.id())) << e.className;
        const lumo::FieldObjectPtr o = lumo::FieldObjectFactory::create(e.id());
        ASSERT_TRUE(o) << e.className;
        EXPECT_EQ(o->getTypeId(), e.id()) << e.className;
        EXPECT_EQ(o->shared_from_this(), o) << e.className;
    }
}

// Only the named bosses and parts are checked: each boss must derive from Enemy, and each part
// must not.
TEST(GameTypeTable, TheBossesAreEnemiesAndTheirPartsAreNot)
{
    const std::set<std::string> bosses = {"Boss01", "Boss02", "Boss03", "Boss04", "Boss05"};
    const std::set<std::string> parts = {"Boss01Flame", "Boss03Bomb", "Boss04Stone", "Boss04Bullet", "Boss05Block"};
    for (const ro2::GameTypeEntry& e : ro2::getGameTypeTable()) {
        const std::string name = e.className;
        if (!bosses.count(name) && !parts.count(name))
            continue;
        const lumo::FieldObjectPtr o = lumo::FieldObjectFactory::create(e.id());
        EXPECT_EQ(dynamic_cast<ro2::Enemy*>(o.get()) != nullptr, bosses.count(name) == 1) << name;
    }
}

} // namespace
