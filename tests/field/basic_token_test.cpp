/*
 * Tests BasicToken, a mass-bearing field object, and Apple, which derives from it. The tests cover
 * its starting values, and how integrate turns accumulated force into velocity and displacement
 * while only moveTo changes the position. They also cover how contacts with cells or other tokens
 * set ground support and carried velocity, and how ground friction and air resistance feed the
 * force. Each step is driven by hand, so no FieldModel is needed except for the helpers, which act
 * only after addObject. The local Token subclass exists only to supply getTypeId.
 */
#include "field/BasicToken.h"
#include "field/FieldModel.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

namespace {

using lumo::BasicToken;
using lumo::BlockCell;
using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

// Smallest concrete token: getTypeId hands back a function-local static default Guid, so every
// Token shares one id.
class Token : public BasicToken {
public:
    explicit Token(float mass = 1.0f) : BasicToken(mass) {}
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id;
        return id;
    }
};

// One field step, used wherever an expectation divides a move correction by the step length.
const float kDt = lumo::kFieldStepSeconds;

TEST(BasicTokenTest, StartsAtTheTableValues)
{
    Token t(3.0f);
    EXPECT_EQ(t.getMass(), 3.0f);
    EXPECT_TRUE(t.getInstanceId().isNull());
    EXPECT_EQ(t.getFieldModel(), nullptr);
    EXPECT_EQ(t.getTime(), 0.0f);
    EXPECT_EQ(t.getLocalBounds(), AxisAlignedBoxMinMax());
    EXPECT_TRUE(t.getLocalBounds().isEmpty());
    EXPECT_EQ(t.getRestitution(), 0.0f);
    // The factor is the square root of one half; in float its square lands just under 0.5, and the
    // test pins that exact value.
    EXPECT_EQ(t.getRestitutionFactor(), 0.70710677f);
    EXPECT_EQ(t.getRestitutionFactor() * t.getRestitutionFactor(), 0.49999997f);
    EXPECT_FALSE(t.isOnGround());
    EXPECT_EQ(t.getCarriedVelocity(), Vector3());
    // Gravity points straight down y, and getGravityAcceleration is its length.
    EXPECT_EQ(lumo::getGravity(), Vector3(0, -29, 0));
    EXPECT_EQ(lumo::getGravityAcceleration(), 29.0f);
}

// Mass 2 and force -58 give acceleration -29. The velocity is updated first, and the displacement
// is then the new velocity times dt, so a second factor of 1/60 appears.
TEST(BasicTokenTest, IntegrateAdvancesVelocityAndDisplacementButNotPosition)
{
    Token t(2.0f);
    t.setPosition({1, 2, 3});
    t.addForce({0, -58, 0});
    t.integrate(1.0f / 60.0f);
    const float vy = -29.0f * (1.0f / 60.0f);
    EXPECT_EQ(t.getVelocity(), Vector3(0, vy, 0));
    EXPECT_FLOAT_EQ(t.getVelocity().y, -29.0f / 60.0f);
    EXPECT_EQ(t.getDisplacement(), Vector3(0, vy * (1.0f / 60.0f), 0));
    // Force and acceleration are cleared by integrate, so the next step starts from zero; the
    // force just applied survives as the previous force.
    EXPECT_EQ(t.getForce(), Vector3());
    EXPECT_EQ(t.getAcceleration(), Vector3());
    EXPECT_EQ(t.getTime(), 1.0f / 60.0f);
    EXPECT_EQ(t.getLastDt(), 1.0f / 60.0f);
    EXPECT_EQ(t.getPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(t.getPreviousForce(), Vector3(0, -58, 0));
    EXPECT_EQ(t.getPreviousVelocity(), Vector3());
}

// moveTo stores the jump from the old position (0.5, -0.25, 0), not from position plus
// displacement. It keeps the velocity from before the move, stores the blocked axes as passed, and
// drops all ground support.
TEST(BasicTokenTest, MoveToKeepsTheCorrectionAndClearsTheSupportState)
{
    Token t;
    t.setPosition({1, 1, 1});
    t.setVelocity({0, -3, 0});
    const BlockCell conveyor(9);
    t.integrate(kDt);
    // The conveyor contact puts the token on the ground first, so the test can see moveTo clear
    // it.
    t.onCellContact(&conveyor, {0, 1, 0});
    ASSERT_TRUE(t.isOnGround());
    t.moveTo({1.5f, 0.75f, 1}, 2);
    EXPECT_EQ(t.getPosition(), Vector3(1.5f, 0.75f, 1));
    EXPECT_EQ(t.getMoveCorrection(), Vector3(0.5f, -0.25f, 0));
    EXPECT_EQ(t.getPreMoveVelocity(), Vector3(0, -3, 0));
    EXPECT_EQ(t.getBlockedAxes(), 2);
    EXPECT_FALSE(t.isOnGround());
    EXPECT_FALSE(t.isGroundCell());
    EXPECT_EQ(t.getSupportCount(), 0);
}

// Normals pointing down or sideways make no support from a token or from a null cell, and neither
// does one whose y is 0.9999.
TEST(BasicTokenTest, OnlyAnUpwardNormalMakesASupport)
{
    Token t;
    t.integrate(kDt);
    auto other = boost::make_shared<Token>();
    other->moveTo({0.5f, 0, 0}, 0); // correction (0.5, 0, 0)
    for (const Vector3& n : {Vector3(0, 0.9999f, 0), Vector3(0, -1, 0), Vector3(1, 0, 0)}) {
        t.onTokenContact(other, n);
        t.onCellContact(nullptr, n);
    }
    EXPECT_FALSE(t.isOnGround());
    EXPECT_EQ(t.getSupportCount(), 0);

    t.onTokenContact(other, {0, 1, 0});
    EXPECT_TRUE(t.isOnGround());
    EXPECT_FALSE(t.isGroundCell());
    EXPECT_EQ(t.getSupportCount(), 1);
    // The supporting token moved by (0.5, 0, 0), and that move correction spread over one step
    // becomes the carried velocity.
    EXPECT_EQ(t.getCarriedVelocity(), Vector3(0.5f / kDt, 0, 0));
}

TEST(BasicTokenTest, CellSupportsByKind)
{
    // One row per cell value: whether it reads as slippery, how many supports it adds, and what
    // velocity it carries.
    struct Case {
        uint32_t cell;
        bool slippery;
        int count;
        Vector3 carried;
    };
    const Case cases[] = {
        {1, false, 0, {}},
        {5, true, 0, {}},
        {9, false, 1, {2, 0, 0}},
        {9 | 16, false, 1, {0, 0, 2}},
        {9 | 32, false, 1, {-2, 0, 0}},
        {9 | 48, false, 1, {0, 0, -2}},
    };
    // Every upward cell contact sets on-ground and ground-cell. Only the conveyor values add a
    // support and carry a velocity; per the table, adding 16, 32 or 48 to 9 turns the carry from
    // +x to +z, -x and -z.
    for (const Case& c : cases) {
        Token t;
        const BlockCell cell(c.cell);
        t.onCellContact(&cell, {0, 1, 0});
        EXPECT_TRUE(t.isOnGround()) << c.cell;
        EXPECT_TRUE(t.isGroundCell()) << c.cell;
        EXPECT_EQ(t.isOnSlipperyCell(), c.slippery) << c.cell;
        EXPECT_EQ(t.getSupportCount(), c.count) << c.cell;
        EXPECT_EQ(t.getCarriedVelocity(), c.carried) << c.cell;
    }
    // Two conveyors average.
    Token t;
    const BlockCell px(9), pz(25);
    t.onCellContact(&px, {0, 1, 0});
    t.onCellContact(&pz, {0, 1, 0});
    // The carries (2, 0, 0) and (0, 0, 2) average to (1, 0, 1) instead of adding.
    EXPECT_EQ(t.getCarriedVelocity(), Vector3(1, 0, 1));
}

TEST(BasicTokenTest, RestingFrictionCancelsNothingAndPressesDown)
{
    Token t(2.0f);
    const BlockCell floor(1);
    t.onCellContact(&floor, {0, 1, 0});
    t.applyGravity();
    t.applyGroundFriction(kDt, 1.5f, 1.5f);
    EXPECT_EQ(t.getForce(), Vector3(0, -58, 0));
    // A resting token gets a small downward velocity that keeps pressing it into the floor, while
    // the force stays pure gravity.
    EXPECT_EQ(t.getVelocity().y, -0.0001f);

    // Static friction cancels a small horizontal push...
    Token s(2.0f);
    s.onCellContact(&floor, {0, 1, 0});
    s.applyGravity();
    s.addForce({10, 0, -20});
    s.applyGroundFriction(kDt, 1.5f, 1.5f);
    // The push has length about 22.4, below 1.5 × 58 = 87, so friction removes it entirely.
    EXPECT_EQ(s.getForce(), Vector3(0, -58, 0));
    // ...and only opposes one larger than c N.
    Token p(2.0f);
    p.onCellContact(&floor, {0, 1, 0});
    p.applyGravity();
    p.addForce({100, 0, 0});
    p.applyGroundFriction(kDt, 0.5f, 0.5f);
    // Sliding friction is coefficient times weight: 0.5 × 2 × 29 = 29 taken off the 100 push.
    EXPECT_FLOAT_EQ(p.getForce().x, 100.0f - 29.0f);
}

TEST(BasicTokenTest, SlidingFrictionNeverReversesTheSlide)
{
    const BlockCell floor(1);
    Token fast(1.0f);
    fast.setVelocity({10, 0, 0});
    fast.onCellContact(&floor, {0, 1, 0});
    fast.applyGravity();
    fast.applyGroundFriction(kDt, 1.5f, 0.5f);
    // At speed 10, kinetic friction is 0.5 × 29 against the slide.
    EXPECT_FLOAT_EQ(fast.getForce().x, -0.5f * 29.0f);

    Token slow(1.0f);
    slow.setVelocity({0.01f, 0, 0});
    slow.onCellContact(&floor, {0, 1, 0});
    slow.applyGravity();
    slow.applyGroundFriction(kDt, 1.5f, 1.5f);
    // A full 1.5 × 29 would reverse a 0.01 slide within one step, so the force is capped at what
    // stops it: -v / dt for mass 1.
    EXPECT_FLOAT_EQ(slow.getForce().x, -0.01f / kDt);

    // On a conveyor the slide is measured against the belt.
    Token belt(1.0f);
    const BlockCell conveyor(9);
    belt.setVelocity({2, 0, 0});
    belt.onCellContact(&conveyor, {0, 1, 0});
    belt.applyGravity();
    belt.applyGroundFriction(kDt, 1.5f, 1.5f);
    // The token moves at the belt's carried speed of 2, so the relative slide and the friction are
    // both zero.
    EXPECT_EQ(belt.getForce().x, 0.0f);

    // Ice and the air give no friction.
    Token ice(1.0f);
    const BlockCell slippery(5);
    ice.setVelocity({10, 0, 0});
    ice.onCellContact(&slippery, {0, 1, 0});
    ice.applyGravity();
    ice.applyGroundFriction(kDt, 1.5f, 1.5f);
    EXPECT_EQ(ice.getForce(), Vector3(0, -29, 0));
    // On a slippery cell even the small downward press is skipped, so the velocity stays exactly
    // as set.
    EXPECT_EQ(ice.getVelocity(), Vector3(10, 0, 0));
    Token air(1.0f);
    air.setVelocity({10, -1, 0});
    air.applyGravity();
    air.applyGroundFriction(kDt, 1.5f, 1.5f);
    EXPECT_EQ(air.getForce(), Vector3(0, -29, 0));
}

TEST(BasicTokenTest, AirResistanceByFaceArea)
{
    Token t;
    t.setVelocity({2, -3, 0});
    t.applyAirResistance(1.0f);
    // With no size there are no face areas, so there is no drag.
    EXPECT_EQ(t.getForce(), Vector3()); // empty box
    t.setBounds({0, 0, 0, 1, 2, 4});
    t.applyAirResistance(0.5f);
    // Drag per axis is -k · v·|v| · the area facing that axis. For x: -0.5 × 2·2 × (2·4). For y:
    // -0.5 × (-3)·3 × (1·4), which is +18.
    EXPECT_EQ(t.getForce(), Vector3(-0.5f * 4 * 8, 0.5f * 9 * 4, 0));
    Token still;
    still.setBounds({0, 0, 0, 1, 1, 1});
    still.setVelocity({1e-7f, 0, 0});
    still.applyAirResistance(1.0f);
    // A speed of 1e-7 gives exactly zero, so very small speeds are cut off rather than making a
    // tiny force.
    EXPECT_EQ(still.getForce(), Vector3());
}

TEST(BasicTokenTest, FixedTokenNeverMoves)
{
    struct Fixed : lumo::BasicTokenFixed {
        const nuvo::util::Guid& getTypeId() const override
        {
            static const nuvo::util::Guid id;
            return id;
        }
    } f;
    // The fixed variant defaults to mass 1. Whatever velocity and force are set, postUpdate and
    // integrate leave both velocity and displacement at zero.
    EXPECT_EQ(f.getMass(), 1.0f);
    f.setVelocity({1, 2, 3});
    f.addForce({4, 5, 6});
    f.postUpdate(kDt);
    f.integrate(kDt);
    EXPECT_EQ(f.getVelocity(), Vector3());
    EXPECT_EQ(f.getDisplacement(), Vector3());
}

TEST(BasicTokenTest, HelpersWithoutAModelDoNothing)
{
    Token t;
    // Without a model, posting an event or removing the token must not fail, and every query
    // reports nothing.
    t.postEvent(16, {}, 1);
    t.removeFromModel();
    EXPECT_FALSE(t.findPlain());
    EXPECT_FALSE(t.hasFallenOut());
    EXPECT_FALSE(t.hasRisenOut());
}

TEST(BasicTokenTest, HelpersWithAModel)
{
    auto grid = boost::make_shared<lumo::MultiPlainGrid>();
    auto a = boost::make_shared<lumo::FieldPlain>(10, 5, 1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.5f, 0u,
                                                  Vector3(0, 0, 1));
    auto b = boost::make_shared<lumo::FieldPlain>(10, 5, 1, 1.0f, 1.0f, 1.0f, 10.0f, 0.0f, -0.5f, 0u,
                                                  Vector3(0, 0, 1));
    grid->add(a);
    grid->add(b);
    lumo::FieldModel model(grid);
    // Both levels come from the grid's plains, not from the tokens.
    EXPECT_EQ(model.getFallOutLevel(), -4.0f);
    EXPECT_EQ(model.getCeilingLevel(), 25.0f);
    auto t = boost::make_shared<Token>();
    t->setBounds({-0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f});
    model.addObject(t);
    EXPECT_EQ(t->getFieldModel(), &model);

    t->setPosition({9.8f, 1, 0}); // straddles both: contained in neither, the first touched wins
    EXPECT_EQ(t->findPlain(), a);
    t->setPosition({12, 1, 0}); // inside b only
    EXPECT_EQ(t->findPlain(), b);
    t->setPosition({30, 1, 0});
    EXPECT_FALSE(t->findPlain());

    // With the box bottom at 0, the top sits 0.5 above the position; at exactly -4 it is not
    // counted, so the top must be strictly below the level.
    t->setPosition({1, -4.5f, 0}); // top exactly at -4: not below
    EXPECT_FALSE(t->hasFallenOut());
    t->setPosition({1, -4.51f, 0});
    EXPECT_TRUE(t->hasFallenOut());
    // Here the bottom is exactly at the ceiling and does not count; it must be strictly above it.
    t->setPosition({1, 25.0f, 0});
    EXPECT_FALSE(t->hasRisenOut());
    t->setPosition({1, 25.01f, 0});
    EXPECT_TRUE(t->hasRisenOut());

    t->postEvent(20, t, 7);
    ASSERT_EQ(model.getEventCount(), 1);
    EXPECT_EQ(model.getEvent(0).kind, 20u);
    EXPECT_EQ(model.getEvent(0).subject, t);
    EXPECT_EQ(model.getEvent(0).other, t);
    EXPECT_EQ(model.getEvent(0).value, 7u);

    // Removal also clears the token's model pointer and leaves nothing pending in the model.
    t->removeFromModel();
    EXPECT_EQ(t->getFieldModel(), nullptr);
    EXPECT_EQ(model.getPendingObjectCount(), 0);
}

TEST(AppleTest, LeavesInTheFirstUpdateAfterTenSeconds)
{
    lumo::FieldModel model(boost::make_shared<lumo::MultiPlainGrid>());
    auto apple = boost::make_shared<lumo::Apple>();
    EXPECT_EQ(apple->getMass(), 2.0f);
    EXPECT_EQ(apple->getLocalBounds(), AxisAlignedBoxMinMax(-0.2f, -0.2f, -0.2f, 0.2f, 0.2f, 0.2f));
    EXPECT_EQ(apple->getTypeId(), nuvo::util::Guid("{35C3BF65-1432-4E81-9C07-090D2AEC9E24}"));
    // getTypeId returns the same static object as typeId, not a copy.
    EXPECT_EQ(&apple->getTypeId(), &lumo::Apple::typeId());
    model.addObject(apple);
    // Age exactly 10 s: stays.
    for (int i = 0; i < 10; ++i)
        apple->integrate(1.0f);
    ASSERT_EQ(apple->getTime(), 10.0f);
    // At age exactly 10 the apple stays; only an age strictly past 10 makes the next update remove
    // it from the model.
    apple->update(kDt);
    EXPECT_EQ(apple->getFieldModel(), &model);
    apple->integrate(kDt);
    apple->update(kDt);
    EXPECT_EQ(apple->getFieldModel(), nullptr);
}

TEST(AppleTest, FallsUnderGravityInAModel)
{
    lumo::FieldModel model(boost::make_shared<lumo::MultiPlainGrid>());
    auto apple = boost::make_shared<lumo::Apple>();
    apple->setPosition({0, 10, 0});
    model.addObject(apple);
    model.setPreview(0.0f, 24, 0, 0);
    model.step();
    model.step();
    EXPECT_LT(apple->getVelocity().y, 0.0f);
    EXPECT_LT(apple->getPosition().y, 10.0f);
    // Gravity acts only on y, so two steps lower the apple and leave x at 0.
    EXPECT_EQ(apple->getPosition().x, 0.0f);
}

} // namespace
