/*
 * Exercises the bullet objects on a small walled field stepped through GameRig. It covers the
 * common bullet base's radius growth, end of life, owner checks and hit rules. It covers the
 * Enemy03 bullet's hurt, push and wall rules, and the player's magical bullet that puts enemies to
 * sleep. Each test builds a BulletField, which lays out the field, places the player and any
 * enemies, and runs one step so they exist; bullets then go in through add(). Hit checks usually
 * wait two steps, since a bullet added to the model only joins it in the next step.
 */
#include "game/objects/Enemy.h"
#include "game/objects/EnemyBullets.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerMagicalBullet.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "field/FieldObjectFactory.h"
#include "tests/game/game_test_objects.h"
#include "tests/support/game_rig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using namespace ro2;
using gametest::TestEnemy;
using gametest::objectsOf;
using nuvo::math::vecmath::Vector3;
using testsupport::GameRig;
using testsupport::MgfObject;
using testsupport::pressWord;

// The floor's top is y 1; a wall of cells x 30..31 from y 1 up.
void addWalledField(GameRig& rig)
{
    // Five open rows of 40 cells with column 30 solid in each, so the wall's face lies at x 30,
    // the value the Enemy03 wall cases measure against.
    std::vector<std::string> rows(5, std::string(40, '.'));
    for (std::string& row : rows)
        row[30] = '#';
    // The solid row pushed last is the floor under the open rows.
    rows.push_back(std::string(40, '#'));
    rig.addPlain(rows, Vector3(0, 0, 0));
}

// A bullet of the common base with its defaults.
class TestBullet : public CommonBulletBase {
public:
    const nuvo::util::Guid& getTypeId() const override
    {
        // A function-local static, so every call returns a reference to the same Guid object.
        static const nuvo::util::Guid id("{7E570000-0000-4000-8000-0000000000B1}");
        return id;
    }
};

// Test fixture holding the rig and the test enemies found in the model after its first step; tests
// compare the enemy count with the points they passed.
struct BulletField {
    GameRig rig;
    std::vector<boost::shared_ptr<TestEnemy>> enemies;

    // The player stands at (4, 1); enemies are placed at the points.
    explicit BulletField(std::vector<Vector3> enemyPoints = {})
    {
        addWalledField(rig);
        rig.addEntrance(0, Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
        for (const Vector3& p : enemyPoints)
            rig.addPlaced(TestEnemy::typeId(), p);
        rig.build();
        // One step first, so the placed enemies and the player exist before the constructor looks
        // them up.
        rig.step();
        enemies = objectsOf<TestEnemy>(rig.model());
    }
    template <class B>
    boost::shared_ptr<B> add(boost::shared_ptr<B> bullet, const Vector3& at, const Vector3& velocity)
    {
        // Position and velocity are set before the bullet is handed to the model; the returned
        // pointer keeps the test's own handle to it.
        bullet->setPosition(at);
        bullet->setVelocity(velocity);
        rig.model().addObject(bullet);
        return bullet;
    }
    PlayerToken& player() { return rig.player(); }
};

TEST(CommonBullet, TheRadiusGrowsOverTheLifeTimeAndTheBulletEndsWithIt)
{
    BulletField f;
    const auto bullet = f.add(boost::make_shared<TestBullet>(), Vector3(20, 3, 0.5f), Vector3());
    // The radius runs from 0.125 at time 0 to 1.0 at the 10 s end of life. 300 steps give 5 s, so
    // a step is 1/60 s, and halfway the radius is 0.125 + 0.875 x 0.5 = 0.5625.
    EXPECT_EQ(bullet->getRadius(), 0.125f);
    f.rig.steps(300);
    EXPECT_NEAR(bullet->getTime(), 5.0f, 1e-3f);
    EXPECT_NEAR(bullet->getRadius(), 0.5625f, 1e-4f);
    int steps = 300;
    // Bounded at 700 steps, so a bullet that never ends fails instead of hanging. The 600 to 602
    // window leaves room for the join step and the float sum of step times.
    while (bullet->getFieldModel() && steps < 700) {
        f.rig.step();
        steps += 1;
    }
    EXPECT_GE(steps, 600);
    EXPECT_LE(steps, 602);
    EXPECT_GE(bullet->getTime(), 10.0f);
    EXPECT_EQ(bullet->getRadius(), 1.0f);
    // No gravity: it stayed where it was.
    EXPECT_EQ(bullet->getPosition(), Vector3(20, 3, 0.5f));

    // Outside any model, setRadiusRange replaces the fixed 0.3 with the range's start. With a zero
    // life time, the radius reads as the range's end.
    TestBullet fixed;
    fixed.setRadius(0.3f);
    EXPECT_EQ(fixed.getRadius(), 0.3f);
    fixed.setRadiusRange(2.0f, 1.0f);
    EXPECT_EQ(fixed.getRadius(), 2.0f);
    fixed.setLifeTime(0.0f);
    EXPECT_EQ(fixed.getRadius(), 1.0f);
}

TEST(Enemy03BulletTest, HurtsThePlayerWithKnockBackPushesAlongTheFlightAndVanishes)
{
    // The factory must build this class from its type id before the behaviour is tested.
    const lumo::FieldObjectPtr made = lumo::FieldObjectFactory::create(enemy03BulletTypeId());
    ASSERT_TRUE(boost::dynamic_pointer_cast<Enemy03Bullet>(made));

    BulletField f;
    // Two units right of the player at x 4 and flying at -8, it reaches the player well within the
    // 30-step bound.
    const auto bullet = f.add(boost::make_shared<Enemy03Bullet>(), Vector3(6, 1.75f, 0.5f), Vector3(-8, 0, 0));
    EXPECT_EQ(bullet->getRadius(), 0.25f);
    bool hit = false;
    for (int i = 0; i < 30 && !hit; ++i) {
        f.rig.step();
        // The player starts at 1000 hit points, so any drop marks the step of the hit. In that
        // same step the x velocity must already be below 24000 / 30 / 60 x 0.8, about -10.67.
        hit = f.player().getHitPoints() < 1000;
        if (hit) {
            // The push goes into this step's integration.
            EXPECT_LT(f.player().getVelocity().x, -24000.0f / 30.0f / 60.0f * 0.8f);
        }
    }
    ASSERT_TRUE(hit);
    // 990 means a single hit of 10. The bullet is gone both from its own model link and from the
    // model's list.
    EXPECT_EQ(f.player().getHitPoints(), 990);
    EXPECT_TRUE(f.player().isKnockedBack());
    EXPECT_EQ(bullet->getFieldModel(), nullptr);
    EXPECT_TRUE(objectsOf<Enemy03Bullet>(f.rig.model()).empty());
}

TEST(Enemy03BulletTest, AKnockedBackPlayerIsNeitherHurtNorPushed)
{
    BulletField f;
    // A first hurt of 1 with knock-back leaves 999; one step lets the knocked-back state show
    // before the bullet arrives.
    f.player().hurt(1, true, Vector3(), false);
    f.rig.step();
    ASSERT_TRUE(f.player().isKnockedBack());
    // Placed 0.4 in front of the player, it meets the player at once. It still vanishes, but hit
    // points stay at 999 and the x velocity gains no push.
    const auto bullet = f.add(boost::make_shared<Enemy03Bullet>(), Vector3(4.4f, 1.75f, 0.5f), Vector3(-8, 0, 0));
    f.rig.step();
    f.rig.step();
    EXPECT_EQ(bullet->getFieldModel(), nullptr);
    EXPECT_EQ(f.player().getHitPoints(), 999);
    EXPECT_GT(f.player().getVelocity().x, -1.0f);
}

TEST(Enemy03BulletTest, AWallTouchedWithFourFifthsOfItsRadiusEndsIt)
{
    // The wall's face is x 30; 0.8 x 0.25 = 0.2.
    struct Case {
        float x;
        uint8_t passThrough;
        bool removed;
    };
    // 29.85 + 0.2 = 30.05 passes the face and ends the bullet, while 29.75 + 0.2 = 29.95 stays
    // short. The third case repeats the first with pass-through set, which keeps the bullet.
    const Case cases[] = {{29.85f, 0, true}, {29.75f, 0, false}, {29.85f, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        BulletField f;
        auto bullet = boost::make_shared<Enemy03Bullet>();
        bullet->setPassThroughWalls(c.passThrough);
        f.add(bullet, Vector3(c.x, 2.5f, 0.5f), Vector3());
        f.rig.step();
        f.rig.step();
        EXPECT_EQ(bullet->getFieldModel() == nullptr, c.removed);
    }
}

TEST(Enemy03BulletTest, BlastsDoNotDeflectIt)
{
    BulletField f;
    const auto bullet = f.add(boost::make_shared<Enemy03Bullet>(), Vector3(20, 3, 0.5f), Vector3(0, 0, 0));
    f.rig.step();
    // A blast centred one unit away, then a direct force: neither is taken up, and three steps
    // leave the still bullet where it was.
    applyBlast(&f.rig.model(), Vector3(19, 3, 0.5f), 5.0f, nullptr, 0, 0, 0, 20000.0f);
    bullet->addForce(Vector3(100, 100, 100));
    EXPECT_EQ(bullet->getForce(), Vector3());
    f.rig.steps(3);
    EXPECT_EQ(bullet->getPosition(), Vector3(20, 3, 0.5f));
}

// A still bullet placed in the player, with an owner in each state.
TEST(CommonBullet, AnOwnerThatIsGoneOrDeadStopsItsHitsButNotItsRemoval)
{
    struct Case {
        const char* name;
        int owner; // 0 none, 1 alive, 2 dead, 3 removed
        int32_t playerHitPoints;
    };
    // Damage 7 from 1000 gives 993. Dead or removed owners leave the player at 1000, yet every
    // case still removes the bullet.
    const Case cases[] = {
        {"no owner", 0, 993}, {"living owner", 1, 993}, {"dead owner", 2, 1000}, {"removed owner", 3, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BulletField f({Vector3(20, 1, 0.5f)});
        ASSERT_EQ(f.enemies.size(), 1u);
        auto bullet = boost::make_shared<TestBullet>();
        // Player damage is 7, and setKeepAfterPlayerHit(0) makes the bullet leave after its hit.
        bullet->setPlayerHit(7, 0, 0.0f);
        bullet->setKeepAfterPlayerHit(0);
        if (c.owner != 0)
            bullet->setOwner(f.enemies[0]);
        if (c.owner == 2)
            f.enemies[0]->kill();
        if (c.owner == 3) {
            // An enemy that was never added to the model; isOwnerAlive must read false for it,
            // just as for the killed one.
            boost::shared_ptr<TestEnemy> gone(new TestEnemy);
            bullet->setOwner(gone);
        }
        // Owner states 0 and 1 read as alive, states 2 and 3 do not.
        EXPECT_EQ(bullet->isOwnerAlive(), c.owner < 2);
        f.add(bullet, Vector3(4, 1.5f, 0.5f), Vector3());
        f.rig.step();
        f.rig.step();
        EXPECT_EQ(f.player().getHitPoints(), c.playerHitPoints);
        EXPECT_EQ(bullet->getFieldModel(), nullptr);
    }
}

TEST(CommonBullet, AKeptBulletHurtsAgainOnceThePlayerRecovers)
{
    BulletField f;
    auto bullet = boost::make_shared<TestBullet>();
    // No keep setting is made here; the last check shows the bullet is still in the model after
    // two hits.
    bullet->setPlayerHit(7, 1, 0.0f);
    f.add(bullet, Vector3(4, 1.5f, 0.5f), Vector3());
    f.rig.steps(2);
    EXPECT_EQ(f.player().getHitPoints(), 993);
    // Ten steps later the player has taken no second hit. After 60 more, a second 7 lands: 993 - 7
    // = 986.
    f.rig.steps(10);
    EXPECT_EQ(f.player().getHitPoints(), 993);
    f.rig.steps(60);
    EXPECT_EQ(f.player().getHitPoints(), 986);
    EXPECT_TRUE(bullet->getFieldModel());
}

TEST(CommonBullet, EnemyDamageDecidesWhetherEnemiesAreTestedEvenTheShooter)
{
    struct Case {
        const char* name;
        int32_t enemyDamage;
        int32_t firstHitPoints;
        int32_t secondHitPoints;
    };
    const Case cases[] = {{"no enemy damage", 0, 1000, 1000}, {"enemy damage 30", 30, 970, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two enemies that both meet the bullet's box; only the first in order is hit.
        BulletField f({Vector3(20, 1, 0.5f), Vector3(21, 1, 0.5f)});
        ASSERT_EQ(f.enemies.size(), 2u);
        auto bullet = boost::make_shared<TestBullet>();
        bullet->setPlayerHit(0, 0, 0.0f);
        // Enemy damage comes from the case, while player damage is 0, so only enemy hits can
        // change anything.
        bullet->setEnemyHit(c.enemyDamage, 0, 600.0f);
        bullet->setKeepAfterEnemyHit(0);
        bullet->setOwner(f.enemies[0]);
        // A radius of 0.6 around x 20.5 spans 19.9 to 21.1, reaching both enemies at x 20 and x
        // 21.
        bullet->setRadius(0.6f);
        f.add(bullet, Vector3(20.5f, 1.5f, 0.5f), Vector3(1, 0, 0));
        f.rig.step();
        f.rig.step();
        // With damage 30 the shooter itself drops to 970 while the second enemy stays at 1000.
        // With damage 0 neither is touched and the bullet stays.
        EXPECT_EQ(f.enemies[0]->getHitPoints(), c.firstHitPoints);
        EXPECT_EQ(f.enemies[1]->getHitPoints(), c.secondHitPoints);
        EXPECT_EQ(bullet->getFieldModel() == nullptr, c.enemyDamage > 0);
    }
}

TEST(PlayerMagicalBulletTest, FiredByThePlayerItTravelsFourUnitsAndEnds)
{
    const lumo::FieldObjectPtr made = lumo::FieldObjectFactory::create(playerMagicalBulletTypeId());
    ASSERT_TRUE(boost::dynamic_pointer_cast<PlayerMagicalBullet>(made));
    // A factory-made bullet has a 10 s life; firing gives it its own.
    EXPECT_EQ(boost::dynamic_pointer_cast<PlayerMagicalBullet>(made)->getLifeTime(), 10.0f);

    BulletField f;
    f.rig.steps(5);
    // Five idle steps, then one step with attack pressed; the fired event, the bullet and a time
    // since the shot of one step all show in that same step.
    f.rig.step(pressWord({kActionAttack}));
    EXPECT_EQ(f.rig.countEvents(kEventPlayerFired), 1);
    EXPECT_NEAR(f.player().getTimeSinceShot(), lumo::kFieldStepSeconds, 1e-6f);
    const auto bullets = objectsOf<PlayerMagicalBullet>(f.rig.model());
    ASSERT_EQ(bullets.size(), 1u);
    const auto bullet = bullets[0];
    // 0.4 s at 10 units per second gives the 4 units of travel checked below.
    EXPECT_EQ(bullet->getLifeTime(), 0.4f);
    EXPECT_EQ(bullet->getVelocity(), Vector3(10, 0, 0));
    // The spawn point lies 0.75 ahead of the player and 1 above its position. The x coordinate is
    // checked on the previous position, the y coordinate on the current one.
    const float startX = f.player().getPosition().x + 0.75f;
    EXPECT_NEAR(bullet->getPreviousPosition().x, startX, 1e-5f);
    EXPECT_NEAR(bullet->getPosition().y, f.player().getPosition().y + 1.0f, 1e-5f);
    float lastX = bullet->getPosition().x;
    int steps = 0;
    // lastX keeps the position before the step that removed the bullet. The 0.2 tolerance is just
    // over the 10 / 60 covered in one step.
    while (bullet->getFieldModel() && steps < 60) {
        lastX = bullet->getPosition().x;
        f.rig.step();
        steps += 1;
    }
    EXPECT_NEAR(lastX - startX, 4.0f, 0.2f);
    EXPECT_FALSE(bullet->hasHitEnemy());
    EXPECT_FALSE(bullet->hasHitWall());
}

TEST(PlayerMagicalBulletTest, EveryAwakeEnemyInItsCubeFallsAsleepInOneStep)
{
    // Enemies 0.9 apart, with the still bullet between them at 20.45. Both fall asleep in the same
    // step with 15 s of sleep, and the bullet, having hit, leaves.
    BulletField f({Vector3(20, 1, 0.5f), Vector3(20.9f, 1, 0.5f)});
    ASSERT_EQ(f.enemies.size(), 2u);
    auto bullet = boost::make_shared<PlayerMagicalBullet>();
    bullet->setLifeTime(0.4f);
    f.add(bullet, Vector3(20.45f, 1.5f, 0.5f), Vector3());
    f.rig.step(); // it joins the model
    EXPECT_EQ(f.rig.countEvents(kEventEnemyAsleep), 0);
    f.rig.step();
    EXPECT_EQ(f.rig.countEvents(kEventEnemyAsleep), 2);
    EXPECT_EQ(f.enemies[0]->getSleepTime(), 15.0f);
    EXPECT_EQ(f.enemies[1]->getSleepTime(), 15.0f);
    EXPECT_TRUE(bullet->hasHitEnemy());
    EXPECT_EQ(bullet->getFieldModel(), nullptr);
    EXPECT_EQ(f.player().getHitPoints(), 1000);
}

TEST(PlayerMagicalBulletTest, InsideAWallItStillStunsAndEndsAfterItsFirstStep)
{
    // The enemy stands just before the wall's face while the bullet starts at x 30.05, inside the
    // wall cell. It still puts the enemy to sleep before ending.
    BulletField f({Vector3(29.2f, 1, 0.5f)});
    auto bullet = boost::make_shared<PlayerMagicalBullet>();
    bullet->setLifeTime(0.4f);
    f.add(bullet, Vector3(30.05f, 1.5f, 0.5f), Vector3(0, 0, 0));
    f.rig.step(); // it joins the model
    ASSERT_TRUE(bullet->getFieldModel());
    f.rig.step();
    EXPECT_TRUE(f.enemies[0]->isSleeping());
    EXPECT_TRUE(bullet->hasHitEnemy());
    EXPECT_EQ(bullet->getFieldModel(), nullptr);

    // A second field with no enemies: a bullet flying inside the wall reports a wall hit and is
    // removed within two steps.
    BulletField g;
    auto alone = boost::make_shared<PlayerMagicalBullet>();
    g.add(alone, Vector3(30.5f, 1.5f, 0.5f), Vector3(10, 0, 0));
    g.rig.steps(2);
    EXPECT_TRUE(alone->hasHitWall());
    EXPECT_EQ(alone->getFieldModel(), nullptr);
}

TEST(PlayerMagicalBulletTest, ASleeperKeepsItsSleepAndTheBulletStillEnds)
{
    BulletField f({Vector3(20, 1, 0.5f)});
    // The sleep is set by hand, and one step runs so the remaining time is read after it has begun
    // counting down.
    f.enemies[0]->putToSleep(3.0f);
    f.rig.step();
    const float left = f.enemies[0]->getSleepTime();
    auto bullet = boost::make_shared<PlayerMagicalBullet>();
    f.add(bullet, Vector3(20, 1.5f, 0.5f), Vector3());
    f.rig.steps(2);
    EXPECT_EQ(f.rig.countEvents(kEventEnemyAsleep), 0);
    // The bullet neither resets the sleep nor raises a sleep event, and the two steps only count
    // it down. The bullet still counts a hit and leaves.
    EXPECT_NEAR(f.enemies[0]->getSleepTime(), left - 2 * lumo::kFieldStepSeconds, 1e-5f);
    EXPECT_TRUE(bullet->hasHitEnemy());
    EXPECT_EQ(bullet->getFieldModel(), nullptr);
}

} // namespace
