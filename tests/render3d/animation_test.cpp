// Key-frame animation values, their evaluation and the animation sets.
#include "render3d/model/Animation.h"
#include "render3d/model/Bone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nuvo::d3d::AnimationSet;
using nuvo::d3d::AnimationValueMatrix;
using nuvo::d3d::AnimationValueSRT;
using nuvo::d3d::KeyFrameAnimationSRT;
using nuvo::math::vecmath::Matrix4;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

// Returns null both when v is null and when v holds another AnimationValue kind, so callers can
// compare the result against nullptr.
std::shared_ptr<AnimationValueSRT> srt(const std::shared_ptr<nuvo::d3d::AnimationValue>& v)
{
    return std::dynamic_pointer_cast<AnimationValueSRT>(v);
}

// Translation keys at 0 and 1 with x 0 and 10.
KeyFrameAnimationSRT rampAnimation()
{
    // Builds a 0..1 ramp where x is 10*t inside the range; for example t=0.25 gives 2.5.
    KeyFrameAnimationSRT a;
    a.addTranslationKey(0, {0, 0, 0});
    a.addTranslationKey(1, {10, 0, 0});
    // updateLength must follow the key adds, because the tests read a length of 1 taken from the
    // last key time.
    a.updateLength();
    return a;
}

// Holds one row of the parameter table: the time and both evaluate flags, then either a null
// result is expected or the translation x the value must give.
struct EvalCase {
    const char* name;
    double time;
    bool loop;
    bool clamp;
    bool empty;
    double expectedX;
};

class RampEvaluation : public testing::TestWithParam<EvalCase> {};

TEST_P(RampEvaluation, GivesTheValueAtTheWrappedOrClampedTime)
{
    const auto& c = GetParam();
    // The ramp is built fresh for each case, so neither its own loop flag nor its clamp flag is
    // set, and only the arguments act.
    const auto value = srt(rampAnimation().evaluate(c.time, c.loop, c.clamp));
    if (c.empty) {
        EXPECT_EQ(value, nullptr);
        return;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(value->getTranslation().x, c.expectedX, 1e-5);
    // A value straight from evaluate has full weight, blend order 0 and is not relative to rest;
    // tracks change these later.
    EXPECT_EQ(value->getWeight(), 1.0f);
    EXPECT_EQ(value->getBlendOrder(), 0);
    EXPECT_FALSE(value->isRelativeToRest());
}

// Traced on the 0..1 ramp: inside the range x = 10t. Times before 0, or exactly at 1, give null
// unless clamped, so the range is half-open. Clamping at the end lands just below 1, which gives x
// within 1e-5 of 9.9999. Looping wraps 2.25 and -0.75 to 0.25 and wins over clamp. It must also
// wrap times of ±1e12 precisely enough to still give 2.5.
INSTANTIATE_TEST_SUITE_P(
    Times, RampEvaluation,
    testing::Values(EvalCase{"Inside", 0.25, false, false, false, 2.5},
                    EvalCase{"BeforePlain", -1, false, false, true, 0},
                    EvalCase{"BeforeClamped", -1, false, true, false, 0},
                    EvalCase{"EndClamped", 1, false, true, false, 9.9999},
                    EvalCase{"EndPlain", 1, false, false, true, 0},
                    EvalCase{"AfterLooped", 2.25, true, false, false, 2.5},
                    EvalCase{"BeforeLooped", -0.75, true, false, false, 2.5},
                    EvalCase{"LoopWinsOverClamp", 2.25, true, true, false, 2.5},
                    // Far beyond the range of a 32-bit whole count of lengths.
                    EvalCase{"HugeLooped", 1e12 + 0.25, true, false, false, 2.5},
                    EvalCase{"HugeNegativeLooped", -1e12 + 0.25, true, false, false, 2.5}),
    [](const auto& info) { return info.param.name; });

TEST(KeyFrameAnimation, ExactInterpolationAtAQuarter)
{
    // The equality is exact: linear interpolation at 0.25 must give 2.5 with no rounding slack.
    EXPECT_EQ(srt(rampAnimation().evaluate(0.25, false, false))->getTranslation().x, 2.5f);
}

TEST(KeyFrameAnimation, StartTimeShiftsTheKeys)
{
    auto a = rampAnimation();
    // Key times are relative to the start time: t=5 maps to key time 0, and t=4.5 falls before the
    // range and gives null.
    a.setStartTime(5);
    EXPECT_EQ(srt(a.evaluate(5, false, false))->getTranslation().x, 0.0f);
    EXPECT_EQ(a.evaluate(4.5, false, false), nullptr);
}

TEST(KeyFrameAnimation, OwnLoopAndClampFlagsAct)
{
    auto a = rampAnimation();
    // The animation's own flags act even though evaluate gets false for both: 3.5 wraps to 0.5 (x
    // = 5), and b clamps -3 to the first key.
    a.setLoop(true);
    EXPECT_TRUE(a.isLooping());
    EXPECT_NEAR(srt(a.evaluate(3.5, false, false))->getTranslation().x, 5.0, 1e-5);
    auto b = rampAnimation();
    b.setClamp(true);
    EXPECT_EQ(srt(b.evaluate(-3, false, false))->getTranslation().x, 0.0f);
}

TEST(KeyFrameAnimation, ListsWithoutKeysGiveTheirDefaultsAtEveryTime)
{
    const auto a = rampAnimation();
    for (double t : {0.0, 0.5, 0.99}) {
        const auto v = srt(a.evaluate(t, false, false));
        // The ramp has only translation keys, so scale stays (1,1,1) and rotation stays the
        // identity quaternion (0,0,0,1) at every time.
        EXPECT_EQ(v->getScale(), Vector3(1, 1, 1));
        EXPECT_EQ(v->getRotation(), Vector4(0, 0, 0, 1));
    }
    // With no keys at all the length is 0, yet a looped evaluate still returns a value with zero
    // translation rather than null.
    KeyFrameAnimationSRT empty;
    empty.updateLength();
    EXPECT_EQ(empty.getLength(), 0.0);
    const auto v = srt(empty.evaluate(0, true, false));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getTranslation(), Vector3(0, 0, 0));
}

TEST(KeyFrameAnimation, ZeroLengthLoopGivesTheStartValue)
{
    KeyFrameAnimationSRT a;
    a.addTranslationKey(0, {7, 0, 0});
    a.updateLength();
    // A single key gives length 0, and looping must not wrap by that zero length: every time,
    // negative and huge ones included, gives the key's x of 7.
    for (double t : {-3.0, 0.0, 0.5, 1e9}) {
        const auto v = srt(a.evaluate(t, true, false));
        ASSERT_NE(v, nullptr) << t;
        EXPECT_EQ(v->getTranslation().x, 7.0f);
    }
}

TEST(KeyFrameAnimation, ListEndingEarlyHoldsItsLastKey)
{
    auto a = rampAnimation();
    a.addScaleKey(0, {1, 1, 1});
    a.addScaleKey(0.5, {2, 2, 2});
    // The length is the latest key over all lists, here the translation key at 1; the scale list
    // ends at 0.5 and holds (2,2,2) after that.
    a.updateLength();
    EXPECT_EQ(a.getLength(), 1.0);
    EXPECT_EQ(srt(a.evaluate(0.75, false, false))->getScale(), Vector3(2, 2, 2));
}

TEST(KeyFrameAnimation, KeysAreSortedAndAnEqualTimeKeyGoesFirst)
{
    KeyFrameAnimationSRT a;
    a.addTranslationKey(2, {2, 0, 0});
    a.addTranslationKey(0, {0, 0, 0});
    a.addTranslationKey(1, {1, 0, 0});
    // Keys stay sorted by time, and a key added at an existing time goes before the older one, so
    // the x=5 key precedes the x=1 key.
    a.addTranslationKey(1, {5, 0, 0});
    a.updateLength();
    const auto& keys = a.getTranslationKeys();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].time, 0);
    EXPECT_EQ(keys[1].value.x, 5.0f);
    EXPECT_EQ(keys[2].value.x, 1.0f);
    EXPECT_EQ(keys[3].time, 2);
    EXPECT_EQ(a.getLength(), 2.0);
}

TEST(KeyFrameAnimation, AddingKeysTogetherEqualsAddingThemOneByOne)
{
    // The times are unsorted and repeat 0, 1, 2 and 3, so the bulk insert must place equal-time
    // keys exactly as single adds do.
    const double times[] = {3, 1, 2, 1, 0, 3, 3, 2, 5, 0, 1};
    KeyFrameAnimationSRT single;
    KeyFrameAnimationSRT bulk;
    // This key, already present at time 1, checks how both paths order new time-1 keys against an
    // existing one.
    single.addTranslationKey(1, {-1, 0, 0});
    bulk.addTranslationKey(1, {-1, 0, 0});
    std::vector<KeyFrameAnimationSRT::VectorKey> keys;
    for (int i = 0; i < 11; ++i) {
        single.addTranslationKey(times[i], {static_cast<float>(i), 0, 0});
        keys.push_back({times[i], {static_cast<float>(i), 0, 0}});
    }
    bulk.addTranslationKeys(keys);
    ASSERT_EQ(bulk.getTranslationKeys().size(), single.getTranslationKeys().size());
    // Loops over one more entry than keys holds, because of the key added before the loop.
    for (size_t i = 0; i < keys.size() + 1; ++i) {
        EXPECT_EQ(bulk.getTranslationKeys()[i].time, single.getTranslationKeys()[i].time) << i;
        EXPECT_EQ(bulk.getTranslationKeys()[i].value, single.getTranslationKeys()[i].value) << i;
    }
}

TEST(Slerp, AntipodalKeysAreOneRotation)
{
    KeyFrameAnimationSRT a;
    // q is a 45 degree turn about y, and -q is the same rotation with every sign flipped.
    const Vector4 q(0, 0.38268343f, 0, 0.92387953f);
    a.addRotationKey(0, q);
    a.addRotationKey(1, {-q.x, -q.y, -q.z, -q.w});
    a.updateLength();
    // Halfway between q and -q the result is still q, so interpolation takes the short way instead
    // of sweeping through other rotations.
    const auto r = srt(a.evaluate(0.5, false, false))->getRotation();
    EXPECT_NEAR(r.y, q.y, 1e-5);
    EXPECT_NEAR(r.w, q.w, 1e-5);
}

TEST(Slerp, HalfwayBetweenTwoTurnsIsTheHalfTurn)
{
    const float h = std::sqrt(0.5f);
    // Interpolates from the identity to a quarter turn about y; halfway is the 45 degree turn,
    // whose y and w are sin and cos of 22.5 degrees.
    const Vector4 r = nuvo::d3d::slerpRotation({0, 0, 0, 1}, {0, h, 0, h}, 0.5);
    EXPECT_NEAR(r.y, 0.38268343, 1e-6);
    EXPECT_NEAR(r.w, 0.92387953, 1e-6);
}

TEST(Slerp, NearlyEqualKeysBlendLinearlyAndNormalise)
{
    const Vector4 a(0, 0, 0, 1);
    const Vector4 b(0, 0.001f, 0, 1);
    const Vector4 r = nuvo::d3d::slerpRotation(a, b, 0.5);
    // Keys this close are blended linearly to (0, 0.0005, 0, 1) and then divided by that vector's
    // length, so the result has unit length.
    const double len = std::sqrt(1.0 + 0.0005 * 0.0005);
    EXPECT_NEAR(r.y, 0.0005 / len, 1e-7);
    EXPECT_NEAR(nuvo::math::vecmath::length(r), 1.0, 1e-6);
}

TEST(AnimationValue, ScaleByOneChangesNothingAndByHalfHalvesEveryComponent)
{
    AnimationValueSRT v({2, 4, 6}, {0.2f, 0.4f, 0.6f, 0.8f}, {1, 3, 5});
    // scale multiplies every component of scale, rotation and translation, not only the scale
    // vector; a factor of 1 leaves all of them unchanged.
    v.scale(1.0f);
    EXPECT_EQ(v.getScale(), Vector3(2, 4, 6));
    v.scale(0.5f);
    EXPECT_EQ(v.getScale(), Vector3(1, 2, 3));
    EXPECT_EQ(v.getRotation(), Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(v.getTranslation(), Vector3(0.5f, 1.5f, 2.5f));

    AnimationValueMatrix m(Matrix4::makeTranslation(2, 4, 6));
    // For a matrix value every entry is scaled, m[3][3] included, so the translation y of 4 in row
    // 3 becomes 2.
    m.scale(0.5f);
    EXPECT_EQ(m.getMatrix().m[0][0], 0.5f);
    EXPECT_EQ(m.getMatrix().m[3][1], 2.0f);
    EXPECT_EQ(m.getMatrix().m[3][3], 0.5f);
}

TEST(AnimationValue, ToMatrixIsScaleRotationTranslation)
{
    const float h = std::sqrt(0.5f);
    // Not normalised: the length is divided out.
    AnimationValueSRT v({2, 1, 1}, {0, 0, 2 * h, 2 * h}, {5, 6, 7});
    // Rows are the rotated axes times the scale vector, with translation in row 3; m[1][0] = -1 is
    // y turned onto -x.
    const Matrix4 m = v.toMatrix();
    // A quarter turn about z takes x to y: the first row (scaled by 2) is (0, 2, 0).
    EXPECT_NEAR(m.m[0][0], 0, 1e-6);
    EXPECT_NEAR(m.m[0][1], 2, 1e-6);
    EXPECT_NEAR(m.m[1][0], -1, 1e-6);
    EXPECT_EQ(m.m[3][0], 5);
    EXPECT_EQ(m.m[3][2], 7);
    EXPECT_EQ(m.m[3][3], 1);
}

TEST(AnimationValue, ZeroRotationTurnsIntoTheIdentityRotation)
{
    AnimationValueSRT v({1, 1, 1}, {0, 0, 0, 1}, {1, 2, 3});
    // Scaling by 0 turns the rotation into a zero quaternion and also zeroes scale and
    // translation.
    v.scale(0.0f);
    // toMatrix must treat the zero-length quaternion as the identity instead of dividing by its
    // length, so no entry is NaN and only m[3][3] stays 1.
    const Matrix4 m = v.toMatrix();
    for (const auto& row : m.m)
        for (float x : row)
            EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(m, Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

TEST(AnimationValue, CombineAddsSRTAndMultipliesMatrices)
{
    auto a = std::make_shared<AnimationValueSRT>(Vector3(1, 1, 1), Vector4(0, 0, 0, 1), Vector3(1, 0, 0));
    a->setBlendOrder(3);
    a->setWeight(0.5f);
    auto b = std::make_shared<AnimationValueSRT>(Vector3(1, 2, 3), Vector4(0, 0, 0, 1), Vector3(0, 2, 0));
    // Combining two SRT values adds them into a in place and returns a; the weight stays a's own
    // 0.5.
    auto r = a->combine(a, b);
    EXPECT_EQ(r, a);
    EXPECT_EQ(a->getScale(), Vector3(2, 3, 4));
    // Two identity quaternions add to (0,0,0,2), which is not renormalised.
    EXPECT_EQ(a->getRotation(), Vector4(0, 0, 0, 2));
    EXPECT_EQ(a->getTranslation(), Vector3(1, 2, 0));
    EXPECT_EQ(a->getWeight(), 0.5f);

    auto m = std::make_shared<AnimationValueMatrix>(Matrix4::makeTranslation(0, 0, 9), true, 7, 0.5f);
    // Combining SRT with a matrix makes a new matrix value: a's matrix times m's, relative to rest
    // from m, blend order 3 from a, and weight 0.5 * 0.5 = 0.25.
    auto mixed = std::dynamic_pointer_cast<AnimationValueMatrix>(a->combine(a, m));
    ASSERT_NE(mixed, nullptr);
    EXPECT_NE(std::static_pointer_cast<nuvo::d3d::AnimationValue>(mixed), a);
    EXPECT_TRUE(mixed->isRelativeToRest());
    EXPECT_EQ(mixed->getBlendOrder(), 3);
    EXPECT_EQ(mixed->getWeight(), 0.25f);
    EXPECT_EQ(mixed->getMatrix(), nuvo::math::vecmath::mul(a->toMatrix(), m->getMatrix()));

    auto base = std::make_shared<AnimationValueMatrix>(Matrix4::makeScale(2, 2, 2));
    auto t = std::make_shared<AnimationValueSRT>(Vector3(1, 1, 1), Vector4(0, 0, 0, 1), Vector3(1, 0, 0));
    // Combining a matrix with an SRT works in place on base, multiplying base by t's matrix on the
    // right.
    EXPECT_EQ(base->combine(base, t), base);
    EXPECT_EQ(base->getMatrix(), nuvo::math::vecmath::mul(Matrix4::makeScale(2, 2, 2), t->toMatrix()));
}

TEST(AnimationSet, EmptySetAndOutOfRangeIndices)
{
    AnimationSet set("Walk");
    // An empty set reports the smallest positive normal double, not 0.
    EXPECT_EQ(set.getLength(), 2.2250738585072014e-308);
    EXPECT_EQ(set.getTarget(0), nullptr);
    EXPECT_EQ(set.evaluateAnimation(0, 0, false, true), nullptr);

    auto bone = std::make_shared<nuvo::d3d::Bone>("b", Matrix4::identity());
    // The animation's target is bone, which getTarget(0) returns later.
    auto a = std::make_shared<KeyFrameAnimationSRT>(bone);
    a->addTranslationKey(0, {0, 0, 0});
    a->addTranslationKey(3, {3, 0, 0});
    a->updateLength();
    // Keys 0..3 with start time 1 give a set length of 4, the start plus the length.
    a->setStartTime(1);
    set.addAnimation(a);
    // A null animation is still counted, but its target and its evaluation are both null.
    set.addAnimation(nullptr);
    EXPECT_EQ(set.getAnimationCount(), 2u);
    EXPECT_EQ(set.getLength(), 4.0);
    EXPECT_EQ(set.getTarget(0), bone);
    EXPECT_EQ(set.getTarget(1), nullptr);
    EXPECT_EQ(set.evaluateAnimation(1, 0, false, true), nullptr);
    // Set time 2 minus start 1 is key time 1 on the 0..3 ramp, so x = 1.
    EXPECT_EQ(srt(set.evaluateAnimation(0, 2, false, false))->getTranslation().x, 1.0f);
}

} // namespace
