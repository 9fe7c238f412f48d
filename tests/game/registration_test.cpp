// Creation by type id, as field files ask for it: this file names no game
// class but the actor base, so the player's registration must come from the
// library's own static initialiser.
#include "field/FieldObjectFactory.h"
#include "game/objects/Actor.h"
#include "tests/field/report_log.h"
#include "tests/support/game_rig.h"

#include <gtest/gtest.h>

namespace {

using nuvo::math::vecmath::Vector3;

const nuvo::util::Guid kPlayerId("{293BC36B-0162-4F47-AE60-8F1AC5E692EC}");

TEST(GameRegistration, ThePlayersIdCreatesOneFacingPlusX)
{
    const lumo::FieldObjectPtr a = lumo::FieldObjectFactory::create(kPlayerId);
    const lumo::FieldObjectPtr b = lumo::FieldObjectFactory::create(kPlayerId);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getTypeId(), kPlayerId);
    const boost::shared_ptr<ro2::Actor> actor = boost::dynamic_pointer_cast<ro2::Actor>(a);
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->getFacing(), Vector3(1, 0, 0));
    EXPECT_EQ(actor->getMass(), 30.0f);
    // The self pointer is set up.
    EXPECT_EQ(a->shared_from_this(), a);
}

TEST(GameRegistration, AnUnknownIdInAFieldGivesTwoWarningsAndNoObject)
{
    testsupport::GameRig rig;
    rig.addPlain({"..........", "##########"}, Vector3(0, 0, 0));
    rig.addPlaced(nuvo::util::Guid("{01234567-89AB-CDEF-0123-456789ABCDEF}"), Vector3(2, 1, 0.5f));
    rig.addPlaced(kPlayerId, Vector3(5, 1, 0.5f));
    fieldtest::ReportLog log(3);
    rig.build();
    EXPECT_EQ(log.count("Unknown object type id specified. Cannot create a field object."), 1);
    EXPECT_EQ(log.count("Failed to create a field object."), 1);
    EXPECT_EQ(log.texts().size(), 2u);
    rig.step();
    // The placed player and the rig's own.
    EXPECT_EQ(rig.model().getObjectCount(), 2);
    EXPECT_EQ(rig.model().getObject(0)->getPosition(), Vector3(5, 1, 0.5f));
    EXPECT_EQ(rig.model().getObject(0)->getInstanceId().data1(), 2u);
}

} // namespace
