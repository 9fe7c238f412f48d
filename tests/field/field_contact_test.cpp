/*
 * Tests field contacts at three levels. FieldContact derives a normal from its axis and direction
 * bits; solveContactImpulse computes velocity changes for pairs of masses; and full FieldModel
 * steps have Body tokens hit floor cells, plain edges and each other. Body logs every cell and
 * token callback into a shared Call list before passing it on to BasicToken, so tests can check
 * the callback order, normals and cell values. ContactTest builds a 20×10×1 plain with a floor row
 * of value 1 and a model that each step advances once. body() adds a token with a given position
 * and velocity; gravity acts only where a test switches it on.
 */
#include "field/BasicToken.h"
#include "field/FieldContact.h"
#include "field/FieldModel.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using lumo::BlockCell;
using lumo::FieldContact;
using lumo::FieldModel;
using lumo::FieldObjectPtr;
using lumo::solveContactImpulse;
using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

// The gap the model leaves between a resting box and whatever holds it up, as the landing tests
// check.
constexpr float kEps = 1.0f / 32768.0f;

// One logged callback. For cell contacts, cell holds the cell's value; for token contacts, other
// holds the other body's name, or stays empty when the other object is not a Body.
struct Call {
    std::string who;
    std::string kind; // "cell" or "token"
    Vector3 normal;
    uint32_t cell = 0;
    std::string other;
};

// A token without forces of its own that logs its contact callbacks.
class Body : public lumo::BasicToken {
public:
    // The default box is 1 wide and 1 deep, with y running from 0 to 1, so the position's y is the
    // box's bottom face.
    Body(std::string name, std::vector<Call>* calls, const AxisAlignedBoxMinMax& box = {-0.5f, 0, -0.5f, 0.5f, 1, 0.5f})
        : BasicToken(1.0f), name(std::move(name)), calls_(calls)
    {
        setBounds(box);
    }
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id;
        return id;
    }
    void update(float) override
    {
        if (gravity)
            applyGravity();
    }
    void onCellContact(const BlockCell* cell, const Vector3& n) override
    {
        // A null cell is logged with value 0.
        calls_->push_back({name, "cell", n, cell ? cell->value : 0u, ""});
        BasicToken::onCellContact(cell, n);
    }
    void onTokenContact(const FieldObjectPtr& other, const Vector3& n) override
    {
        // Only Body objects have a name to log.
        const auto* body = dynamic_cast<const Body*>(other.get());
        calls_->push_back({name, "token", n, 0u, body ? body->name : ""});
        BasicToken::onTokenContact(other, n);
    }
    // The restitution used for contacts comes from the test-set field, which is 0 by default.
    float getRestitution() const override { return cellRestitution; }

    std::string name;
    bool gravity = false;
    float cellRestitution = 0.0f;

private:
    std::vector<Call>* calls_;
};

class ContactTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = boost::make_shared<lumo::MultiPlainGrid>();
        // x 0..20, y 0..10, z -0.5..0.5; floor row y 0..1.
        plain = boost::make_shared<lumo::FieldPlain>(20, 10, 1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.5f, 0u,
                                                     Vector3(0, 0, 1));
        // Row y = 0 gets value 1 in all 20 columns, forming the floor whose top is at y = 1.
        for (int i = 0; i < 20; ++i)
            plain->setCell(i, 0, 0, 1);
        grid->add(plain);
        model = std::make_unique<FieldModel>(grid);
        model->setPreview(0.0f, 24, 0, 0);
    }
    boost::shared_ptr<Body> body(const std::string& name, const Vector3& at, const Vector3& v = {})
    {
        // Each body logs into this fixture's calls, and the model and the test share the token.
        auto b = boost::make_shared<Body>(name, &calls);
        b->setPosition(at);
        b->setVelocity(v);
        model->addObject(b);
        return b;
    }

    boost::shared_ptr<lumo::MultiPlainGrid> grid;
    boost::shared_ptr<lumo::FieldPlain> plain;
    std::unique_ptr<FieldModel> model;
    std::vector<Call> calls;
};

TEST(FieldContactTest, NormalFromAxesAndDirections)
{
    struct Case {
        int axes, directions;
        Vector3 normal;
    };
    const float d = static_cast<float>(1.0 / std::sqrt(2.0));
    // axes selects x (1), y (2) and z (4). The same bit in directions makes that component +1,
    // otherwise −1, and the sum is normalized. So x with y gives ±1/√2 per component, and no axes
    // gives the zero vector whatever directions holds.
    const Case cases[] = {
        {0, 7, {}},
        {1, 0, {-1, 0, 0}},
        {1, 1, {1, 0, 0}},
        {2, 2, {0, 1, 0}},
        {4, 0, {0, 0, -1}},
        {3, 1, {d, -d, 0}},
    };
    for (const Case& c : cases) {
        FieldContact contact;
        contact.axes = c.axes;
        contact.directions = c.directions;
        EXPECT_EQ(contact.getNormal(), c.normal) << c.axes << " " << c.directions;
    }
}

TEST(SolveContactImpulseTest, HeadOnEqualMassesSwapScaledByRestitution)
{
    // The normal points from a to b and the closing speed is 4. With restitution 0.5 they part at
    // 2, shared equally between the equal masses: a goes to −1 and b to +1.
    const auto v = solveContactImpulse({2, 0, 0}, 1, {-2, 0, 0}, 1, {1, 0, 0}, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(v.a.x, -1.0f);
    EXPECT_FLOAT_EQ(v.b.x, 1.0f);
    // Separating or resting: unchanged.
    const auto apart = solveContactImpulse({-2, 0, 0}, 1, {2, 0, 0}, 1, {1, 0, 0}, 0.5f, 0.1f);
    EXPECT_EQ(apart.a, Vector3(-2, 0, 0));
    EXPECT_EQ(apart.b, Vector3(2, 0, 0));
}

TEST(SolveContactImpulseTest, InfiniteMassTakesNoImpulse)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Because b's mass is infinite, it takes no impulse. a's approach of 3 along the normal is
    // stopped entirely at restitution 0.
    const auto v = solveContactImpulse({0, -3, 0}, 2, {}, inf, {0, -1, 0}, 0.0f, 0.025f);
    EXPECT_EQ(v.a, Vector3(0, 0, 0));
    EXPECT_EQ(v.b, Vector3());
    // With restitution 1 the approach is reflected, and a leaves at +3.
    const auto bounce = solveContactImpulse({0, -3, 0}, 2, {}, inf, {0, -1, 0}, 1.0f, 0.0f);
    EXPECT_EQ(bounce.a, Vector3(0, 3, 0));
}

TEST(SolveContactImpulseTest, KineticFrictionTakesAtMostMuTimesTheNormalImpulse)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float m = 2.0f;
    const Vector3 va(5, -1, 0);
    // The normal impulse j = 2 × 1 stops the approach. Friction can then remove at most 0.025 × j
    // / m = 0.025 from the sliding speed of 5.
    const auto v = solveContactImpulse(va, m, {}, inf, {0, -1, 0}, 0.0f, 0.025f);
    const float j = 1.0f * m; // stops the normal speed 1
    EXPECT_EQ(v.a.y, 0.0f);
    EXPECT_LE(va.x - v.a.x, 0.025f * j / m * 1.0001f);
    EXPECT_GT(v.a.x, 4.9f);
    // Slow sliding stops (static friction).
    const auto slow = solveContactImpulse({0.01f, -1, 0}, m, {}, inf, {0, -1, 0}, 0.0f, 0.025f);
    EXPECT_NEAR(slow.a.x, 0.0f, 1e-7f);
}

TEST(SolveContactImpulseTest, NoFiniteInverseMassKeepsTheVelocities)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float mA, mB;
    };
    // In each of these pairs, zero, infinite or negative-infinite masses give no usable impulse,
    // so both velocities come back unchanged.
    for (const Case c : {Case{inf, inf}, Case{0, 1}, Case{1, 0}, Case{-inf, inf}, Case{0, inf}}) {
        const auto v = solveContactImpulse({1, 0, 0}, c.mA, {-1, 0, 0}, c.mB, {1, 0, 0}, 0.5f, 0.1f);
        EXPECT_EQ(v.a, Vector3(1, 0, 0)) << c.mA << " " << c.mB;
        EXPECT_EQ(v.b, Vector3(-1, 0, 0)) << c.mA << " " << c.mB;
    }
    // A NaN approach speed is not an approach.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto n = solveContactImpulse({nan, 0, 0}, 1, {}, 1, {1, 0, 0}, 0.5f, 0.1f);
    // a keeps its NaN speed and b its zero.
    EXPECT_TRUE(std::isnan(n.a.x));
    EXPECT_EQ(n.b, Vector3());
}

TEST_F(ContactTest, BoxFallingOntoACellStopsEpsAboveIt)
{
    // At 30 per second, one step (1/60 s, as the wall test's one unit per step at 60 shows) would
    // move the body 0.5, from 1.1 to 0.6, past the floor top at 1.
    auto b = body("b", {5.5f, 1.1f, 0}, {0, -30, 0});
    model->step();
    EXPECT_NEAR(b->getPosition().y, 1.0f + kEps, 1e-6f);
    EXPECT_GT(b->getPosition().y, 1.0f);
    // Blocked axes use the FieldContact bits, so 2 means y.
    EXPECT_EQ(b->getBlockedAxes(), 2);
    EXPECT_EQ(b->getVelocity(), Vector3());
    EXPECT_TRUE(b->isOnGround());
    EXPECT_TRUE(b->isGroundCell());
    ASSERT_FALSE(calls.empty());
    for (const Call& c : calls) {
        EXPECT_EQ(c.kind, "cell");
        EXPECT_EQ(c.normal, Vector3(0, 1, 0));
        EXPECT_EQ(c.cell, 1u);
    }
    ASSERT_FALSE(model->getContacts().empty());
    const FieldContact& contact = model->getContacts().front();
    // The first party of the contact is the token and the second is the cell.
    EXPECT_TRUE(contact.first.isObject());
    EXPECT_FALSE(contact.second.isObject());
    EXPECT_EQ(contact.time, 0.0f);
    EXPECT_EQ(contact.axes, 2);
}

TEST_F(ContactTest, RestingTokenStaysPutUnderGravity)
{
    // The body starts kEps above the floor. Over 120 steps of gravity it must neither sink below 1
    // nor drift on x.
    auto b = body("b", {5.5f, 1.0f + kEps, 0});
    b->gravity = true;
    for (int i = 0; i < 120; ++i)
        model->step();
    EXPECT_NEAR(b->getPosition().y, 1.0f, 1e-4f);
    EXPECT_GT(b->getPosition().y, 1.0f);
    EXPECT_TRUE(b->isOnGround());
    EXPECT_EQ(b->getPosition().x, 5.5f);
}

TEST_F(ContactTest, TwoTokensHeadOnReverseAtHalfSpeed)
{
    // The box faces are 0.1 apart (5.5 and 5.6) and close at 12 per second, so they meet well
    // within the 0.2 one step covers.
    auto a = body("a", {5.0f, 3, 0}, {6, 0, 0});
    auto b = body("b", {6.1f, 3, 0}, {-6, 0, 0});
    model->step();
    EXPECT_NEAR(a->getVelocity().x, -3.0f, 1e-5f);
    EXPECT_NEAR(b->getVelocity().x, 3.0f, 1e-5f);
    EXPECT_EQ(a->getBlockedAxes(), 1);
    EXPECT_EQ(b->getBlockedAxes(), 1);
    EXPECT_LT(a->getWorldBounds().max.x, b->getWorldBounds().min.x);
    // One token callback per side. a is called first, and each normal points away from the other
    // body: −x for a, +x for b.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].who, "a");
    EXPECT_EQ(calls[0].other, "b");
    EXPECT_EQ(calls[0].normal, Vector3(-1, 0, 0));
    EXPECT_EQ(calls[1].who, "b");
    EXPECT_EQ(calls[1].normal, Vector3(1, 0, 0));
    // The product of the two restitution factors is 0.5 up to float rounding, which halves the
    // speeds.
    const float e = a->getRestitutionFactor() * b->getRestitutionFactor();
    EXPECT_EQ(e, 0.49999997f);
}

TEST_F(ContactTest, TokenOnAMovingTokenCarriesItsMoveCorrection)
{
    // The lower body slides along x on the floor; the upper one rests on it.
    auto lower = body("lower", {5.5f, 1.0f + kEps, 0}, {3, 0, 0});
    // upper's bottom is kEps above lower's top at 1 + kEps + 1. It moves down 1 per second, so it
    // lands on lower in this step.
    auto upper = body("upper", {5.5f, 2.0f + 2 * kEps, 0}, {3, -1, 0});
    model->step();
    ASSERT_TRUE(upper->isOnGround());
    EXPECT_FALSE(upper->isGroundCell());
    // upper is held up by one token and by no cell.
    EXPECT_EQ(upper->getSupportCount(), 1);
    EXPECT_EQ(upper->getCarriedVelocity(), lower->getMoveCorrection() / lumo::kFieldStepSeconds);
    EXPECT_NEAR(upper->getCarriedVelocity().x, 3.0f, 1e-3f);
}

TEST_F(ContactTest, OverlappingBoxesPartingOnAllAxesStayUnblocked)
{
    // Every cell is cleared, the floor included, so only the two boxes can meet.
    plain->getCells().assign(plain->getCells().size(), 0u);
    // The boxes start overlapping on x, y and z and move apart on all three. The contact records
    // axes 7 at time 0, yet neither box is blocked, and both travel their full step.
    auto a = body("a", {5, 3, 0}, {-6, -6, -6});
    auto b = body("b", {5.5f, 3.5f, 0.5f}, {6, 6, 6});
    model->step();
    EXPECT_EQ(a->getBlockedAxes(), 0);
    EXPECT_EQ(b->getBlockedAxes(), 0);
    EXPECT_EQ(a->getPosition(), Vector3(5, 3, 0) + Vector3(-6, -6, -6) * lumo::kFieldStepSeconds);
    EXPECT_EQ(b->getPosition(), Vector3(5.5f, 3.5f, 0.5f) + Vector3(6, 6, 6) * lumo::kFieldStepSeconds);
    ASSERT_EQ(model->getContacts().size(), 1u);
    EXPECT_EQ(model->getContacts()[0].axes, 7);
    EXPECT_EQ(model->getContacts()[0].time, 0.0f);
}

TEST_F(ContactTest, EmptyBoxPassesThroughEverything)
{
    // A default-constructed box has no extent.
    auto ghost = boost::make_shared<Body>("ghost", &calls, AxisAlignedBoxMinMax());
    ghost->setPosition({5.5f, 1.5f, 0});
    ghost->setVelocity({0, -60, 0});
    model->addObject(ghost);
    auto other = body("other", {5.5f, 0.5f, 0}); // stuck in the floor, still
    model->step();
    // ghost falls 60 × 1/60 = 1, from 1.5 to 0.5, through the floor and through other.
    EXPECT_FLOAT_EQ(ghost->getPosition().y, 0.5f);
    EXPECT_EQ(ghost->getBlockedAxes(), 0);
    // No callback names ghost, either as receiver or as the other party.
    for (const Call& c : calls)
        EXPECT_NE(c.who, "ghost");
    for (const Call& c : calls)
        EXPECT_NE(c.other, "ghost");
}

TEST_F(ContactTest, SimultaneousContactsCallBackInCandidateOrder)
{
    // a, b and c land in the same instant: a on the floor, b on a pillar, c
    // across two floor cells told apart by their values; d rides on c and
    // meets it once c has stopped.
    plain->setCell(10, 1, 0, 1);
    // Floor cell 5 gets value 13. c spans x 4.1..5.1, so it lands on cell 4 (value 1) and cell 5
    // (value 13) at once.
    plain->setCell(5, 0, 0, 13);
    auto a = body("a", {3.5f, 1.3f, 0}, {0, -30, 0});
    auto b = body("b", {10.5f, 2.3f, 0}, {0, -30, 0});
    auto c = body("c", {4.6f, 1.3f, 0}, {0, -30, 0});
    auto d = body("d", {4.6f, 2.3f + kEps, 0}, {0, -30, 0});
    model->step();
    std::vector<std::string> order;
    for (const Call& call : calls)
        order.push_back(call.who + ":" + call.kind + ":" + std::to_string(call.cell));
    // The callbacks come in the order the candidates were found: a, then b, then c's two cells
    // with value 1 before 13, and finally c and d meeting each other.
    EXPECT_EQ(order, (std::vector<std::string>{"a:cell:1", "b:cell:1", "c:cell:1", "c:cell:13", "c:token:0",
                                               "d:token:0"}));
    EXPECT_TRUE(d->isOnGround());
    EXPECT_FALSE(d->isGroundCell());
    EXPECT_TRUE(c->isOnGround());
    EXPECT_EQ(c->getCarriedVelocity(), Vector3(2, 0, 0));
    // a and c start at the same height and land on the same floor, so their resting heights are
    // equal.
    EXPECT_EQ(a->getPosition().y, c->getPosition().y);
}

TEST_F(ContactTest, NonFiniteTokensMeetNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN position, an infinite x speed, and a huge box placed at NaN must each produce no
    // contact at all.
    auto lost = body("lost", {nan, 1.5f, 0}, {0, -30, 0});
    auto fast = body("fast", {5.5f, 3, 0}, {std::numeric_limits<float>::infinity(), -30, 0});
    auto huge = boost::make_shared<Body>("huge", &calls, AxisAlignedBoxMinMax(-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f));
    huge->setPosition({nan, nan, nan});
    model->addObject(huge);
    auto fine = body("fine", {15.5f, 1.2f, 0}, {0, -30, 0});
    // fine starts at 1.2 and lands on the floor in the first step. Its gravity keeps it pressed
    // there for the later steps.
    fine->gravity = true;
    for (int i = 0; i < 3; ++i)
        model->step();
    for (const Call& c : calls) {
        EXPECT_EQ(c.who, "fine");
        EXPECT_EQ(c.kind, "cell");
    }
    EXPECT_TRUE(fine->isOnGround());
}

TEST(ContactOutsideTest, SolidOutsideValueWallsThePlainIn)
{
    // The step is run once with an outside value of 0 and once with 1.
    for (uint32_t outside : {0u, 1u}) {
        auto grid = boost::make_shared<lumo::MultiPlainGrid>();
        grid->add(boost::make_shared<lumo::FieldPlain>(4, 4, 1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.5f, outside,
                                                       Vector3(0, 0, 1)));
        FieldModel model(grid);
        model.setPreview(0.0f, 24, 0, 0);
        std::vector<Call> calls;
        auto b = boost::make_shared<Body>("b", &calls);
        b->setPosition({-2.0f, 1.0f, 0});
        b->setVelocity({60, 0, 0}); // one unit per step, toward the plain
        model.addObject(b);
        model.step();
        if (outside) {
            // With the solid outside value, the column just left of the plain (x −1..0) blocks the
            // box. Its right face stops at −1, and one callback arrives with normal −x.
            EXPECT_NEAR(b->getWorldBounds().max.x, -1.0f, 1e-4f);
            EXPECT_EQ(b->getBlockedAxes(), 1);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].normal, Vector3(-1, 0, 0));
        } else {
            // With outside value 0 the box moves the full unit, its centre going from −2 to −1,
            // and no callback arrives.
            EXPECT_NEAR(b->getPosition().x, -1.0f, 1e-6f);
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(ContactTest, ContactPartiesAreWeak)
{
    auto a = body("a", {5.5f, 1.1f, 0}, {0, -30, 0});
    model->step();
    ASSERT_FALSE(model->getContacts().empty());
    // Held by this test and the model's list only.
    EXPECT_EQ(a.use_count(), 2);
    boost::weak_ptr<Body> watch = a;
    // The copied contact list keeps its records but does not keep the bodies alive.
    const std::vector<FieldContact> kept = model->getContacts();
    // After the model drops the body and the test resets its pointer, the weak parties in both the
    // model's contacts and the copy expire.
    model->removeObject(a.get());
    a.reset();
    model->step();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(kept.front().first.object.expired());
    // resolveContacts runs after the parties have expired; the test only requires it to return.
    model->resolveContacts(); // nothing left to answer
}

} // namespace
