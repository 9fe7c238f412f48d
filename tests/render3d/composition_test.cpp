// Bones, animation tracks and the blending of their values per target.
#include "render3d/model/AnimationComposition.h"

#include <gtest/gtest.h>

namespace {

using namespace nuvo::d3d;
using nuvo::math::vecmath::Matrix4;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

// Scale has one key at 0, while two equal translation keys at 0 and at length make the animation
// last that long and stay constant.
std::shared_ptr<AnimationSet> constantSet(const std::shared_ptr<Bone>& bone, const Vector3& scale,
                                          const Vector3& translation, double length = 1.0)
{
    auto a = std::make_shared<KeyFrameAnimationSRT>(bone);
    a->addScaleKey(0, scale);
    a->addTranslationKey(0, translation);
    a->addTranslationKey(length, translation);
    a->updateLength();
    auto set = std::make_shared<AnimationSet>("s");
    set->addAnimation(a);
    return set;
}

// Returns null when the composition holds no value for bone, or holds one that is not SRT.
std::shared_ptr<AnimationValueSRT> valueOf(const AnimationComposition& c, const std::shared_ptr<Bone>& bone)
{
    return std::dynamic_pointer_cast<AnimationValueSRT>(c.getTargetValue(bone));
}

class CompositionTest : public testing::Test {
protected:
    // bone's bind matrix is a translation by (0,1,0); the relative-to-rest test relies on it.
    std::shared_ptr<Bone> bone = std::make_shared<Bone>("b", Matrix4::makeTranslation(0, 1, 0));
    std::shared_ptr<Bone> other = std::make_shared<Bone>("o", Matrix4::identity());
    AnimationComposition composition;
};

TEST_F(CompositionTest, NothingToBlendLeavesNoValues)
{
    // With no tracks, evaluate produces no values and every lookup gives null.
    composition.evaluate();
    EXPECT_TRUE(composition.getValues().empty());
    EXPECT_EQ(composition.getTargetValue(bone), nullptr);

    auto disabled = std::make_shared<AnimationTrack>(constantSet(bone, {1, 1, 1}, {1, 0, 0}));
    disabled->setEnabled(false);
    auto silent = std::make_shared<AnimationTrack>(constantSet(bone, {1, 1, 1}, {1, 0, 0}));
    silent->setWeight(0);
    composition.addTrack(disabled);
    composition.addTrack(silent);
    // addTrack skips a null pointer and a track over a null set, so only the two real tracks are
    // kept.
    composition.addTrack(nullptr);
    composition.addTrack(std::make_shared<AnimationTrack>(nullptr));
    EXPECT_EQ(composition.getTracks().size(), 2u);
    // A disabled track and a zero-weight track both add nothing, so no values result.
    composition.evaluate();
    EXPECT_TRUE(composition.getValues().empty());
    // Both ask for the one shared empty value.
    EXPECT_EQ(&composition.getTargetValue(bone), &composition.getTargetValue(other));
}

TEST_F(CompositionTest, NormalisedBlendIsTheWeightedSum)
{
    auto a = std::make_shared<AnimationTrack>(constantSet(bone, {1, 1, 1}, {4, 0, 0}));
    auto b = std::make_shared<AnimationTrack>(constantSet(bone, {3, 3, 3}, {0, 8, 0}));
    a->setWeight(0.25f);
    b->setWeight(0.75f);
    // Blend mode 1 divides the weighted sum by the weight total, here 1: translation 0.25*(4,0,0)
    // + 0.75*(0,8,0) = (1,6,0), and scale 0.25*1 + 0.75*3 = 2.5.
    composition.setBlendMode(1);
    composition.addTrack(a);
    composition.addTrack(b);
    composition.evaluate();
    const auto v = valueOf(composition, bone);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getTranslation(), Vector3(1, 6, 0));
    EXPECT_EQ(v->getScale(), Vector3(2.5f, 2.5f, 2.5f));
    // Two identity rotations weighted 0.25 and 0.75 sum back to (0,0,0,1).
    EXPECT_EQ(v->getRotation(), Vector4(0, 0, 0, 1));
    // Only targets that some track animates receive a value.
    EXPECT_EQ(composition.getTargetValue(other), nullptr);
}

TEST_F(CompositionTest, TinyWeightSumScalesEverythingToZero)
{
    auto a = std::make_shared<AnimationTrack>(constantSet(bone, {1, 1, 1}, {4, 0, 0}));
    auto b = std::make_shared<AnimationTrack>(constantSet(bone, {3, 3, 3}, {0, 8, 0}));
    // The weights sum to 0.000009; a total this small is not divided out, and the blended value
    // comes out scaled to zero.
    a->setWeight(0.000004f);
    b->setWeight(0.000005f);
    composition.setBlendMode(1);
    composition.addTrack(a);
    composition.addTrack(b);
    composition.evaluate();
    const auto v = valueOf(composition, bone);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getScale(), Vector3(0, 0, 0));
    EXPECT_EQ(v->getRotation(), Vector4(0, 0, 0, 0));
}

TEST_F(CompositionTest, PlainBlendScalesByTheWeight)
{
    auto a = std::make_shared<AnimationTrack>(constantSet(bone, {2, 2, 2}, {4, 0, 0}));
    a->setWeight(0.5f);
    composition.addTrack(a);
    // Adding the same track a second time keeps one entry.
    composition.addTrack(a);
    EXPECT_EQ(composition.getTracks().size(), 1u);
    // Outside blend mode 1 each value is simply multiplied by its weight: scale 2*0.5 = 1,
    // translation 4*0.5 = 2, rotation w 1*0.5 = 0.5.
    composition.evaluate();
    const auto v = valueOf(composition, bone);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getScale(), Vector3(1, 1, 1));
    EXPECT_EQ(v->getTranslation(), Vector3(2, 0, 0));
    EXPECT_EQ(v->getRotation(), Vector4(0, 0, 0, 0.5f));
}

TEST_F(CompositionTest, RelativeToRestValueIsCombinedWithTheBindMatrix)
{
    // A minimal Animation whose only value is a matrix flagged relative to rest through the second
    // constructor argument.
    struct RelativeAnimation : Animation {
        std::shared_ptr<AnimationTarget> target;
        bool isLooping() const override { return false; }
        std::shared_ptr<AnimationTarget> getTarget() const override { return target; }
        std::shared_ptr<AnimationValue> evaluate(double, bool, bool) const override
        {
            auto v = std::make_shared<AnimationValueMatrix>(Matrix4::makeScale(2, 2, 2), true);
            return v;
        }
        double getStartTime() const override { return 0; }
        double getLength() const override { return 1; }
    };
    auto anim = std::make_shared<RelativeAnimation>();
    anim->target = bone;
    auto set = std::make_shared<AnimationSet>("rel");
    set->addAnimation(anim);
    composition.addTrack(std::make_shared<AnimationTrack>(set));
    composition.evaluate();
    auto m = std::dynamic_pointer_cast<AnimationValueMatrix>(composition.getTargetValue(bone));
    ASSERT_NE(m, nullptr);
    // A relative-to-rest value is multiplied by the target's bind matrix on the right: scale(2)
    // times translation(0,1,0).
    EXPECT_EQ(m->getMatrix(), nuvo::math::vecmath::mul(Matrix4::makeScale(2, 2, 2), bone->getBindMatrix()));
}

TEST_F(CompositionTest, AdvanceMovesEveryTrackAndKeepsItsRange)
{
    auto set = constantSet(bone, {1, 1, 1}, {0, 0, 0}, 2.0);
    auto back = std::make_shared<AnimationTrack>(set);
    // Negative speed plays backwards; with clamp on and range 0..2, the time stops at the range
    // edges.
    back->setSpeed(-1);
    back->setClamp(true);
    back->setTimeRange(0, set->getLength());
    back->setTime(1.5);
    auto idle = std::make_shared<AnimationTrack>(set);
    idle->setEnabled(false);
    idle->setSpeed(2);
    composition.addTrack(back);
    composition.addTrack(idle);
    // Every track advances by speed * delta, disabled ones included: back goes from 1.5 to 0.5,
    // and idle goes from 0 to 2.
    composition.advanceTime(1.0);
    EXPECT_EQ(back->getTime(), 0.5);
    EXPECT_EQ(idle->getTime(), 2.0);
    composition.advanceTime(1.0);
    // Two more seconds would take back to -1.5, but clamping holds it at 0; the composition time
    // sums all deltas to 3.
    composition.advanceTime(1.0);
    EXPECT_EQ(back->getTime(), 0.0);
    EXPECT_EQ(composition.getTime(), 3.0);

    back->setSpeed(5);
    // Speed 5 from 0 would reach 5, but clamping stops at the range end of 2.
    composition.advanceTime(1.0);
    EXPECT_EQ(back->getTime(), 2.0);
}

TEST_F(CompositionTest, TrackEvaluateStampsWeightAndOrder)
{
    auto track = std::make_shared<AnimationTrack>(constantSet(bone, {1, 1, 1}, {0, 0, 0}));
    track->setWeight(0.3f);
    track->setBlendOrder(4);
    // addWeight adds and then clamps to the given bounds: 0.3 + 0.9 = 1.2 becomes 1, and 1 - 2
    // becomes 0.
    track->addWeight(0.9f, 0.0f, 1.0f);
    EXPECT_EQ(track->getWeight(), 1.0f);
    track->addWeight(-2.0f, 0.0f, 1.0f);
    EXPECT_EQ(track->getWeight(), 0.0f);
    track->setWeight(0.3f);
    // The track stamps its own weight and blend order onto the value it evaluates.
    auto v = track->evaluate(0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getWeight(), 0.3f);
    EXPECT_EQ(v->getBlendOrder(), 4);
    EXPECT_EQ(track->getTarget(0), bone);
    // Index 1 is past the set's single animation, so the target is null.
    EXPECT_EQ(track->getTarget(1), nullptr);
    // A track over a null set evaluates to null and has no targets.
    AnimationTrack empty(nullptr);
    EXPECT_EQ(empty.evaluate(0), nullptr);
    EXPECT_EQ(empty.getTarget(0), nullptr);
}

TEST(Bone, SetParentLeavesTheOldParentFirst)
{
    auto a = std::make_shared<Bone>("a", Matrix4::identity());
    auto b = std::make_shared<Bone>("b", Matrix4::identity());
    auto child = std::make_shared<Bone>("c", Matrix4::identity());
    // Setting a new parent first detaches the child from the old one, so the child appears only
    // under b.
    child->setParent(*a);
    child->setParent(*b);
    EXPECT_TRUE(a->getChildren().empty());
    ASSERT_EQ(b->getChildren().size(), 1u);
    EXPECT_EQ(b->getChildren()[0], child);
    EXPECT_EQ(child->getParent(), b.get());

    a->removeChild(*child); // not a child of a: nothing
    EXPECT_EQ(child->getParent(), b.get());
    b->removeChild(*child);
    // Removing the child from its real parent clears the child's parent pointer.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_TRUE(b->getChildren().empty());
}

TEST(Bone, WorldMatrixChainsCurrentMatricesUpToTheRoot)
{
    auto root = std::make_shared<Bone>("root", Matrix4::makeScale(2, 2, 2));
    auto arm = std::make_shared<Bone>("arm", Matrix4::makeTranslation(1, 0, 0));
    // World matrices chain child first, arm's local matrix times root's world; root has no parent,
    // so its world is its own matrix.
    arm->setParent(*root);
    EXPECT_EQ(root->getWorldMatrix(), Matrix4::makeScale(2, 2, 2));
    EXPECT_EQ(arm->getWorldMatrix(), nuvo::math::vecmath::mul(Matrix4::makeTranslation(1, 0, 0),
                                                              Matrix4::makeScale(2, 2, 2)));
    // With false, the given matrix is applied on top of the bind matrix: translation (1,0,0) then
    // (0,3,0) gives (1,3,0).
    arm->setCurrentMatrix(Matrix4::makeTranslation(0, 3, 0), false);
    EXPECT_EQ(arm->getCurrentMatrix(), Matrix4::makeTranslation(1, 3, 0));
    // With true, the matrix replaces the current one outright; in neither case does the bind
    // matrix change.
    arm->setCurrentMatrix(Matrix4::makeTranslation(0, 3, 0), true);
    EXPECT_EQ(arm->getCurrentMatrix(), Matrix4::makeTranslation(0, 3, 0));
    EXPECT_EQ(arm->getBindMatrix(), Matrix4::makeTranslation(1, 0, 0));

    // The rest value is a full-weight matrix value that holds the bind matrix.
    auto rest = std::dynamic_pointer_cast<AnimationValueMatrix>(arm->createRestValue());
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->getMatrix(), arm->getBindMatrix());
    EXPECT_EQ(rest->getWeight(), 1.0f);
}

TEST(Bone, ParentGoingFirstLeavesNoDanglingParent)
{
    auto child = std::make_shared<Bone>("c", Matrix4::identity());
    {
        auto parent = std::make_shared<Bone>("p", Matrix4::identity());
        child->setParent(*parent);
    }
    // The child keeps no pointer to the destroyed parent, and its world matrix falls back to its
    // own identity matrix.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getWorldMatrix(), Matrix4::identity());
}

} // namespace
