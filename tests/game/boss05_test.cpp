/*
 * Builds an open 80 by 30 plain with the player at (30, 1), one Boss05Block at (10, 1.5), the
 * Boss05 at (45, 3) and a TestEnemy at (70, 1), and checks the boss's turning, its defeat by
 * script command 0, block lighting, the cloud's conditions, the beam's choice and reach, its
 * summons, and that play with scripted input repeats per seed. Special-move events are read either
 * from the rig's last step or, through modelMoveValues, from the model's event list after a
 * recorded count, which isolates the events of one setState call.
 */
#include "game/objects/Boss05.h"
#include "game/objects/Boss02.h"
#include "game/objects/EnemyFlyers.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/boss_fields.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <numbers>

namespace {

using namespace ro2;
using namespace bosstest;
using enemytest::firstOf;
using enemytest::kDt;
using enemytest::openRows;
using gametest::TestEnemy;
using nuvo::math::vecmath::length;

constexpr float kPi = std::numbers::pi_v<float>;

// Values of the special-move events posted to the model from the index on.
std::vector<uint32_t> modelMoveValues(const lumo::FieldModel& model, int from)
{
    // Reading from a count taken just before an action gives only that action's events, even
    // within one step.
    std::vector<uint32_t> values;
    for (int i = from; i < model.getEventCount(); ++i)
        if (model.getEvent(i).kind == kEventSpecialMove)
            values.push_back(model.getEvent(i).value);
    return values;
}

struct Boss05Field {
    GameRig rig;
    boost::shared_ptr<Boss05> boss;
    boost::shared_ptr<Boss05Block> block;

    explicit Boss05Field(std::vector<std::string> rows = openRows(80, 30), bool invincible = true,
                         const Vector3& at = Vector3(45, 3, 0.5f))
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(30, 1, 0.5f), Vector3(1, 0, 0));
        rig.addPlaced(boss05BlockTypeId(), Vector3(10, 1.5f, 0.5f));
        rig.addPlaced(boss05TypeId(), at);
        rig.addPlaced(TestEnemy::typeId(), Vector3(70, 1, 0.5f));
        rig.setInvincible(invincible);
        rig.build();
        rig.step();
        boss = firstOf<Boss05>(rig.model());
        block = firstOf<Boss05Block>(rig.model());
    }
};

TEST(Boss05, CollectsTheBlocksAndTurnsTowardThePlayerAtTwentyDegreesASecond)
{
    Boss05Field f;
    ASSERT_TRUE(f.boss);
    EXPECT_EQ(f.boss->getMaxHitPoints(), 1500);
    ASSERT_EQ(f.boss->getBlocks().size(), 1u);
    EXPECT_EQ(f.boss->getBlocks().front(), f.block);
    const Vector3 before = f.boss->getFacing();
    f.rig.step();
    // min keeps rounding above 1 from making acos return NaN; one step must turn 20 degrees in
    // radians times kDt.
    const float turned = std::acos(std::min(1.0f, nuvo::math::vecmath::dot(before, f.boss->getFacing())));
    EXPECT_NEAR(turned, 20.0f * kPi / 180.0f * kDt, 1e-4f);
    f.rig.steps(60 * 6);
    // Six seconds more leave it facing the player at x 30, to its left, so facing x is -1.
    EXPECT_NEAR(f.boss->getFacing().x, -1.0f, 1e-3f);
}

TEST(Boss05, Command0DefeatsItAtItsNextUpdateEvenAtFullHitPoints)
{
    Boss05Field f;
    const auto other = firstOf<TestEnemy>(f.rig.model());
    const auto cloud = boost::make_shared<CloudThunder>();
    cloud->setPosition(Vector3(60, 10, 0.5f));
    f.rig.model().addObject(cloud);
    f.rig.step();
    const int args[] = {7, 8};
    // The command only marks the defeat; it takes effect at the next update, which also kills the
    // other enemy and sends the cloud away.
    f.boss->receiveScriptCommand(0, args, 2);
    EXPECT_TRUE(f.boss->isAlive());
    f.rig.step();
    EXPECT_TRUE(f.boss->isDead());
    EXPECT_EQ(f.boss->getState(), Boss05::kDefeated);
    EXPECT_TRUE(other->isDead());
    EXPECT_EQ(cloud->getState(), CloudThunder::kLeaving);
    // Exactly one defeat event, whose value is the full 1500 hit points.
    int defeats = 0;
    for (const RigEvent& e : f.rig.events())
        if (e.kind == kEventEnemyDefeated && e.subject == boss05TypeId()) {
            defeats += 1;
            EXPECT_EQ(e.value, 1500u);
        }
    EXPECT_EQ(defeats, 1);
    // Ten seconds of death.
    int steps = 0;
    // Counts steps until the boss leaves the model, capped at 1000.
    while (firstOf<Boss05>(f.rig.model()) && steps < 1000) {
        f.rig.step();
        steps += 1;
    }
    EXPECT_NEAR(steps, 10.0f / kDt, 2.5f);
}

TEST(Boss05, OtherCommandValuesChangeNothing)
{
    Boss05Field a;
    Boss05Field b;
    // a and b are built alike and only b gets each command; after 30 steps they must still agree,
    // down to the final rig digest.
    for (int value : {1, -1, 5, 100}) {
        b.boss->receiveScriptCommand(value, nullptr, 0);
        a.rig.steps(30);
        b.rig.steps(30);
        EXPECT_FALSE(b.boss->isGivingUp());
        EXPECT_TRUE(b.boss->isAlive());
        EXPECT_EQ(a.boss->getState(), b.boss->getState());
        EXPECT_EQ(a.boss->getFacing(), b.boss->getFacing());
    }
    EXPECT_EQ(a.rig.digest(), b.rig.digest());
}

TEST(Boss05, ABlockLightsOnceWhenThePlayerTouchesIt)
{
    Boss05Field f;
    EXPECT_FALSE(f.block->isLit());
    // Another object does not light it.
    f.block->onTokenContact(firstOf<TestEnemy>(f.rig.model()), Vector3(1, 0, 0));
    EXPECT_FALSE(f.block->isLit());
    // The player lands on it and stays there.
    f.rig.player().setPosition(Vector3(10, 3, 0.5f));
    int clanks = 0;
    for (int i = 0; i < 60; ++i) {
        f.rig.step();
        clanks += f.rig.countEvents(kEventClank);
    }

    EXPECT_TRUE(f.block->isLit());
    EXPECT_EQ(clanks, 1);
    const float litTime = f.block->getLitTime();
    // A second contact keeps the first lit time.
    f.block->onTokenContact(f.rig.playerPtr(), Vector3(1, 0, 0));
    EXPECT_EQ(f.block->getLitTime(), litTime);
}

TEST(Boss05, NoCloudBeforeABlockIsLitWithinTenSecondsOfTheLastOrUnderASolidCell)
{
    Boss05Field f;
    EXPECT_FALSE(f.boss->canCallCloud());
    f.block->onTokenContact(f.rig.playerPtr(), Vector3(1, 0, 0));
    EXPECT_TRUE(f.boss->canCallCloud());
    f.boss->callCloud();
    f.rig.step();
    const auto cloud = firstOf<CloudThunder>(f.rig.model());
    ASSERT_TRUE(cloud);
    // The cloud from callCloud strikes once.
    EXPECT_EQ(cloud->getStrikesLeft(), 1);
    EXPECT_FALSE(f.boss->canCallCloud());
    // 590 steps and then 12 more fall on either side of the ten-second wait after the last cloud.
    f.rig.steps(590);
    EXPECT_FALSE(f.boss->canCallCloud());
    f.rig.steps(12);
    EXPECT_TRUE(f.boss->canCallCloud());

    // A roof high over the player.
    std::vector<std::string> rows = openRows(80, 30);
    // Row 2 lies near the top of the 30 rows, and column 30 is over the player's x, so this one
    // solid cell blocks the cloud.
    rows[2][30] = '#';
    Boss05Field roofed(rows);
    roofed.block->onTokenContact(roofed.rig.playerPtr(), Vector3(1, 0, 0));
    EXPECT_FALSE(roofed.boss->canCallCloud());
    // Moved to x 20, out from under the cell, the player can have a cloud again.
    roofed.rig.player().setPosition(Vector3(20, 1, 0.5f));
    EXPECT_TRUE(roofed.boss->canCallCloud());
}

TEST(Boss05, APlayerFarOffToTheSideOrTooCloseGivesNoBeam)
{
    Boss05Field f;
    f.rig.steps(60 * 6);
    ASSERT_NEAR(f.boss->getFacing().x, -1.0f, 1e-3f);
    EXPECT_TRUE(f.boss->chooseBeam());
    // A sweep lasts 4 s and turns through 60 degrees.
    EXPECT_EQ(f.boss->getBeamSweep().duration, 4.0f);
    EXPECT_NEAR(std::fabs(f.boss->getBeamSweep().endYaw - f.boss->getBeamSweep().startYaw), kPi / 3.0f, 1e-4f);
    // Behind by more than 60 degrees: back to choosing with 2 and no 1.
    f.boss->setFacing(Vector3(1, 0, 0));
    // kChoose is set first so the count taken next covers only the attempt to enter kBeam.
    f.boss->setState(Boss05::kChoose);
    const int before = f.rig.model().getEventCount();
    f.boss->setState(Boss05::kBeam);
    EXPECT_EQ(f.boss->getState(), Boss05::kChoose);
    EXPECT_FALSE(f.boss->getBeamEnd().has_value());
    // With the player more than 60 degrees behind, entering kBeam falls back to kChoose, posts
    // move value 2 and no 1, and leaves no beam end.
    EXPECT_EQ(modelMoveValues(f.rig.model(), before), std::vector<uint32_t>{2});
    // Within 1 horizontally of the beam's origin.
    f.boss->setFacing(Vector3(-1, 0, 0));
    f.rig.player().setPosition(f.boss->getBeamOrigin() + Vector3(0.5f, -6, 0));
    EXPECT_FALSE(f.boss->chooseBeam());
}

TEST(Boss05, TheBeamReachesAtMost50InHalfStepsAndBlastsAtItsEndEveryStep)
{
    // Invincibility is off so the sweep's damage to the player shows.
    Boss05Field f(openRows(80, 30), false);
    f.rig.steps(60 * 6);
    f.boss->setState(Boss05::kChoose);
    const int before = f.rig.model().getEventCount();
    f.boss->setState(Boss05::kBeam);
    ASSERT_EQ(f.boss->getState(), Boss05::kBeam);
    EXPECT_EQ(modelMoveValues(f.rig.model(), before), std::vector<uint32_t>{1});
    f.rig.step();
    bool missed = false;
    bool hit = false;
    int steps = 0;
    while (f.boss->getState() == Boss05::kBeam) {
        ASSERT_TRUE(f.boss->getBeamEnd().has_value());
        const float reach = length(*f.boss->getBeamEnd() - f.boss->getBeamOrigin());
        EXPECT_LE(reach, 50.0f + 1e-3f);
        // reach times 2 is whole, so the beam extends in steps of 0.5.
        EXPECT_NEAR(reach * 2.0f, std::round(reach * 2.0f), 1e-3f);
        // It hits something exactly when it stops short of 50.
        EXPECT_EQ(f.boss->isBeamHitting(), reach < 50.0f - 1e-3f);
        missed = missed || !f.boss->isBeamHitting();
        hit = hit || f.boss->isBeamHitting();
        f.rig.step();
        steps += 1;
    }
    EXPECT_NEAR(steps, 4.0f / kDt, 2.5f);
    EXPECT_TRUE(missed);
    EXPECT_TRUE(hit);
    EXPECT_FALSE(f.boss->getBeamEnd().has_value());
    // The sweep crossed the player, who was hurt.
    EXPECT_LT(f.rig.player().getHitPoints(), f.rig.player().getMaxHitPoints());
}

TEST(Boss05, SummonsNeverLandAroundThePlayerNorBelowTheFallOutLevel)
{
    Boss05Field f;
    const Vector3 c = f.rig.player().getWorldBounds().getCenter();
    int made = 0;
    for (int i = 0; i < 120; ++i)
        made += f.boss->summonEnemy16() ? 1 : 0;
    f.rig.step();
    const auto enemies = gametest::objectsOf<Enemy16>(f.rig.model());
    EXPECT_GT(made, 60);
    for (const auto& e : enemies) {
        const Vector3 d = e->getPreviousPosition() + e->getLocalBounds().getCenter() - c;
        // Each Enemy16's centre is at least 6.5 to either side of the player's centre, or lower
        // than 2.5 below it, or higher than 3 above it.
        EXPECT_TRUE(std::fabs(d.x) >= 6.5f - 1e-3f || d.y < -2.5f + 1e-3f || d.y > 3.0f - 1e-3f);
        EXPECT_GE(e->getPreviousPosition().y, f.rig.model().getFallOutLevel());
    }
}

TEST(Boss05, ItSummonsTenFlyersWhenFewAreAround)
{
    Boss05Field f;
    EXPECT_TRUE(f.boss->wantsSummon());
    int steps = 0;
    while (f.boss->getState() != Boss05::kAfterSummon && steps < 120) {
        f.rig.step();
        steps += 1;
    }
    EXPECT_EQ(f.boss->getState(), Boss05::kAfterSummon);
    // Move value 0 is the only special move the boss posted since build; one step later 8 to 10
    // flyers exist.
    EXPECT_EQ(allMoveValues(f.rig, boss05TypeId()), std::vector<uint32_t>{0});
    f.rig.step();
    EXPECT_LE(countOf<Enemy16>(f.rig.model()), 10);
    EXPECT_GE(countOf<Enemy16>(f.rig.model()), 8);
}

uint64_t playBosses(uint32_t seed, int steps, std::vector<uint64_t>* digests)
{
    GameRig rig;
    rig.addPlain(openRows(100, 30), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(30, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(boss05BlockTypeId(), Vector3(34, 1.5f, 0.5f));
    rig.addPlaced(boss05TypeId(), Vector3(60, 8, 0.5f));
    rig.addPlaced(boss02TypeId(), Vector3(80, 1, 0.5f), MgfObject().number("*Level", 2));
    rig.setSeed(seed);
    rig.setInvincible(true);
    rig.build();
    for (int i = 0; i < steps; ++i) {
        // Input repeats every 480 steps: 120 holding right, 120 idle, 120 holding left, 120 idle,
        // with jump pressed every 90 steps.
        const int phase = (i / 120) % 4;
        ro2::PlayerInputFrame word = 0;
        if (phase == 0)
            word = testsupport::holdWord({kActionRight});
        else if (phase == 2)
            word = testsupport::holdWord({kActionLeft});
        if (i % 90 == 0)
            word |= testsupport::pressWord({kActionJump});
        rig.step(word);
        // A digest after every step lets a mismatch be reported at the first step it appears.
        if (digests)
            digests->push_back(rig.digest());
    }
    return rig.digest();
}

TEST(Bosses, TheSameSeedAndWordsGiveTheSamePlay)
{
    std::vector<uint64_t> a;
    std::vector<uint64_t> b;
    playBosses(3, 3600, &a);
    playBosses(3, 3600, &b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "step " << i;
    // A different seed must change the final state.
    EXPECT_NE(playBosses(4, 3600, nullptr), a.back());
}

} // namespace
