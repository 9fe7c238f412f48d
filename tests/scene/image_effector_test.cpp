// The screen transition effector: step counts, its states on the manual
// clock, and its frames against the slow model.
#include "scene/ImageEffector.h"

#include "image/ImageMemory.h"
#include "platform/core/Clock.h"
#include "ui/compo/Component.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/transition_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

using nuvo::imagecompo::Component;
using testsupport::RgbFrame;

// Runs one pass of the global timer tasks at the current clock time, so the effector moves only
// when a test calls this.
void tick()
{
    nuvo::core::GlobalTimerTaskManager::getInstance().tick(nuvo::core::getTimeNs());
}

// Copies an image pixel by pixel into an RgbFrame and masks off the top byte, so frames are
// compared on colour alone and alpha never causes a mismatch.
RgbFrame frameOf(const nuvo::image::Image& image)
{
    RgbFrame f(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            f.set(x, y, image.getPixel(x, y) & 0xFFFFFF);
    return f;
}

// The generator is seeded, so every run draws the same pictures. Stage uses seeds 1 and 2, which
// gives old and new pictures that differ. The mask keeps 24 bits of colour, matching what frameOf
// compares.
void fillRandom(nuvo::image::Image& image, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.setPixel(x, y, rng() & 0xFFFFFF);
}

::testing::AssertionResult sameFrame(const RgbFrame& a, const RgbFrame& b)
{
    // b is read at a's size, so both frames must have the same dimensions. The loop stops at the
    // first differing pixel and reports its coordinates and both colours in hex.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): " << std::hex << a.at(x, y) << " vs " << b.at(x, y);
    return ::testing::AssertionSuccess();
}

// An effector of the screen size with an owner of its own size, ready to
// begin: random old and new pictures, the old one shown and frozen.
struct Stage {
    // The order matters: the clock is switched to manual first, then the owner is sized and given
    // a visible child, acquired, and captured twice. The random fill then overwrites both captured
    // pictures, and only after that are the old picture shown and the owner frozen. With
    // randomPictures false the captured contents stay as they are.
    Stage(int screenW, int screenH, int ownerW, int ownerH, bool randomPictures = true) : effector(screenW, screenH)
    {
        testsupport::DecoderRig::useManualClock();
        owner.visible = true;
        owner.setPositionAndSize(0, 0, ownerW, ownerH);
        owner.addChild(&child);
        child.visible = true;
        effector.acquire(&owner);
        effector.captureBefore();
        effector.captureAfter();
        if (randomPictures) {
            fillRandom(*effector.getBeforeImage(), 1);
            fillRandom(*effector.getAfterImage(), 2);
        }
        effector.showBefore();
        effector.freeze();
    }
    // finish runs before the child is removed, so the effector ends its work while the owner still
    // has its child.
    ~Stage()
    {
        effector.finish();
        owner.removeChild(&child);
    }

    qel::ImageEffector effector;
    Component owner;
    Component child;
    int finished = 0;
};

// For these kinds a count of -1 marks a time-based transition and 0 marks a kind with no frames.
// An owner only 2 pixels wide leaves kind 5 with no steps, so begin ends at once: the state
// returns to idle, the callback fires once and the owner is released.
TEST(ImageEffectorTest, StepCounts)
{
    Stage st(800, 600, 800, 600);
    // Each pair is (kind, expected step count), read at the 800 x 600 owner size.
    const std::pair<int32_t, int32_t> cases[] = {
        {1, 15}, {101, 15}, {5, 399}, {6, 299}, {9, 64}, {33, 65}, {35, 52}, {202, 6}, {200, 2},
        {4, -1}, {300, -1}, {10, -1}, {132, -1}, {203, -1}, {7, 0}, {0, 0}, {100, 0}, {37, 0}, {-5, 0}, {999, 0},
    };
    for (auto [kind, steps] : cases)
        EXPECT_EQ(st.effector.getFixedStepCount(kind), steps) << kind;
    Stage narrow(800, 600, 2, 600);
    EXPECT_EQ(narrow.effector.getFixedStepCount(5), 0);
    int calls = 0;
    narrow.effector.setOnFinished([&] { ++calls; });
    narrow.effector.begin(5, 1000);
    EXPECT_EQ(narrow.effector.getState(), qel::ImageEffector::kIdle);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(narrow.effector.getComponent(), nullptr);
}

// A zero or negative duration makes begin finish at once. The callback fires once, the owner is
// unfrozen with its children visible, and the new picture is on display. A later finish does not
// fire the callback again.
TEST(ImageEffectorTest, ShortDurationsRunKindZeroAndEndAtOnce)
{
    for (int32_t duration : {0, -7}) {
        Stage st(32, 16, 32, 16);
        int calls = 0;
        st.effector.setOnFinished([&] { ++calls; });
        st.effector.begin(25, duration);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(st.effector.getState(), qel::ImageEffector::kIdle);
        EXPECT_FALSE(st.effector.isFrozen());
        EXPECT_TRUE(st.owner.isChildrenVisible());
        // The new picture is shown.
        EXPECT_TRUE(sameFrame(frameOf(*st.effector.getDisplayImage()), frameOf(*st.effector.getAfterImage())));
        st.effector.finish();
        EXPECT_EQ(calls, 1);
    }
}

// A finish before begin fires nothing and keeps the owner. A begin while running or paused is
// ignored, so the kind stays 25. A finish from the paused state fires the callback once and
// releases the owner, and a second finish does nothing.
TEST(ImageEffectorTest, FinishWhenIdleCallsNothingAndBeginWhileBusyIsIgnored)
{
    Stage st(32, 16, 32, 16);
    int calls = 0;
    st.effector.setOnFinished([&] { ++calls; });
    st.effector.finish();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(st.effector.getComponent(), &st.owner);

    st.effector.begin(25, 100);
    EXPECT_EQ(st.effector.getState(), qel::ImageEffector::kRunning);
    st.effector.begin(1, 100);
    EXPECT_EQ(st.effector.getKind(), 25);
    st.effector.pause();
    st.effector.begin(1, 100);
    EXPECT_EQ(st.effector.getKind(), 25);
    EXPECT_EQ(st.effector.getState(), qel::ImageEffector::kPaused);
    st.effector.finish();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(st.effector.getComponent(), nullptr);
    st.effector.finish();
    EXPECT_EQ(calls, 1);
}

// Kind 9 has 64 steps, and at 50 ms the interval comes to 0, so each tick advances exactly one
// step and never jumps ahead. After 5 checked ticks plus 70 more, the 64 steps are done and the
// effector is idle.
TEST(ImageEffectorTest, ManyStepsInLittleTimeRunOncePerPass)
{
    Stage st(32, 16, 32, 16);
    st.effector.begin(9, 50);
    EXPECT_EQ(st.effector.getIntervalMs(), 0);
    EXPECT_EQ(st.effector.getCurrentStep(), 0);
    for (int i = 1; i <= 5; ++i) {
        tick();
        EXPECT_EQ(st.effector.getCurrentStep(), i);
    }
    for (int i = 0; i < 70; ++i)
        tick();
    EXPECT_EQ(st.effector.getState(), qel::ImageEffector::kIdle);
}

// Kind 1 has 15 steps, so 150 ms / 15 gives a 10 ms interval. Each 10 ms advance plus a tick moves
// exactly one step. The callback fires only at the fifteenth, when the display holds the new
// picture.
TEST(ImageEffectorTest, StepBasedIntervalsAndTheEnd)
{
    Stage st(32, 16, 32, 16);
    int calls = 0;
    st.effector.setOnFinished([&] { ++calls; });
    st.effector.begin(1, 150); // 15 steps: every 10 ms
    EXPECT_EQ(st.effector.getIntervalMs(), 10);
    // The rig's advance moves the manual clock that tick reads.
    testsupport::DecoderRig rigClock{testsupport::ZetBuilder().code(std::string(4, '\0'))};
    for (int i = 1; i < 15; ++i) {
        rigClock.advance(10);
        tick();
        EXPECT_EQ(st.effector.getCurrentStep(), i);
    }
    EXPECT_EQ(calls, 0);
    rigClock.advance(10);
    tick();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sameFrame(frameOf(*st.effector.getDisplayImage()), frameOf(*st.effector.getAfterImage())));
}

// Kind 25 is time-based: its current step is the elapsed time in milliseconds, and it runs every 4
// ms. After 4 ms the step is 4. After 8 more, two runs are due, and the step jumps to 12 while the
// previous step stays at 4.
TEST(ImageEffectorTest, LateTimeBasedRunsDrawNothingButCountTheirTime)
{
    Stage st(32, 16, 32, 16);
    testsupport::DecoderRig rig{testsupport::ZetBuilder().code(std::string(4, '\0'))};
    st.effector.begin(25, 100);
    EXPECT_FALSE(st.effector.isStepBased());
    EXPECT_EQ(st.effector.getIntervalMs(), 4);
    rig.advance(4);
    tick();
    EXPECT_EQ(st.effector.getCurrentStep(), 4);
    // Two runs are due: the one at 8 ms is 4 ms late and draws nothing.
    rig.advance(8);
    tick();
    EXPECT_EQ(st.effector.getElapsedMs(), 12);
    EXPECT_EQ(st.effector.getCurrentStep(), 12);
    EXPECT_EQ(st.effector.getPreviousStep(), 4);
    // Far behind: the end still comes.
    rig.advance(500);
    tick();
    EXPECT_EQ(st.effector.getState(), qel::ImageEffector::kIdle);
}

// The paused effector ignores 200 ms of clock time and keeps its step and elapsed time. After
// resume it counts on from the kept elapsed time, so 4 more ms gives elapsed + 4. Because the kind
// is time-based, the step equals that value.
TEST(ImageEffectorTest, PauseAndResumeKeepStepAndTime)
{
    Stage st(32, 16, 32, 16);
    testsupport::DecoderRig rig{testsupport::ZetBuilder().code(std::string(4, '\0'))};
    st.effector.begin(25, 100);
    rig.advance(20);
    tick();
    const int32_t step = st.effector.getCurrentStep(), elapsed = st.effector.getElapsedMs();
    st.effector.pause();
    rig.advance(200);
    tick();
    EXPECT_EQ(st.effector.getState(), qel::ImageEffector::kPaused);
    EXPECT_EQ(st.effector.getCurrentStep(), step);
    EXPECT_EQ(st.effector.getElapsedMs(), elapsed);
    st.effector.resume();
    EXPECT_EQ(st.effector.getState(), qel::ImageEffector::kRunning);
    rig.advance(4);
    tick();
    EXPECT_EQ(st.effector.getElapsedMs(), elapsed + 4);
    EXPECT_EQ(st.effector.getCurrentStep(), elapsed + 4);
}

// Every kind is stepped in both the effector and the reference model, and the display must match
// the model after each step. Time-based kinds are sampled every 7 steps and step-based kinds at
// every step. Step 0 is the frame begin draws itself.
TEST(ImageEffectorTest, FramesEqualTheModel)
{
    const int W = 32, H = 16;
    for (int kind : {1, 2, 5, 9, 21, 25, 110, 200, 202, 101, 109}) {
        Stage st(W, H, W, H);
        const RgbFrame before = frameOf(*st.effector.getBeforeImage());
        const RgbFrame after = frameOf(*st.effector.getAfterImage());
        RgbFrame model = before;
        // A negative fixed step count marks a time-based kind, which is the case that gets the
        // wider sampling stride.
        const bool timed = st.effector.getFixedStepCount(kind) < 0;
        // Kinds that use rand must see the same sequence in the effector and the model. Seed 7
        // therefore goes before begin and before the model's step 0, and 7 + s goes before each
        // later step on both sides.
        std::srand(7);
        st.effector.begin(kind, 60);
        const int n = st.effector.getStepCount();
        ASSERT_GT(n, 0) << kind;
        int previous = 0;
        for (int s = 0; s < n; s += timed ? 7 : 1) {
            if (s > 0) {
                std::srand(7 + s);
                st.effector.step(s);
            }
            std::srand(s == 0 ? 7 : 7 + s);
            // The model is also given the previous step drawn, because a step may draw only the
            // change since that step.
            testsupport::referenceTransitionStep(kind, before, after, model, W, H, s, previous, n);
            previous = s;
            ASSERT_TRUE(sameFrame(frameOf(*st.effector.getDisplayImage()), model)) << "kind " << kind << " step " << s;
        }
    }
}

// Kinds 29 to 32 compose their frame while painting instead of in the display image. Each target
// is prefilled with the same background as the model, and steps 0, 9, 18, 27 and 36 of 40 are
// checked.
TEST(ImageEffectorTest, PaintTimeFramesEqualTheModel)
{
    const int W = 32, H = 16;
    for (int kind : {29, 30, 31, 32}) {
        Stage st(W, H, W, H);
        const RgbFrame before = frameOf(*st.effector.getBeforeImage());
        const RgbFrame after = frameOf(*st.effector.getAfterImage());
        st.effector.begin(kind, 40);
        for (int s = 0; s < 40; s += 9) {
            st.effector.step(s);
            ASSERT_TRUE(st.effector.isPaintTime());
            auto target = nuvo::image::createImageBRGB(W, H);
            target->fillRectOpaque(0, 0, W, H, 0x123456);
            RgbFrame model(W, H, 0x123456);
            st.effector.paint(*target);
            testsupport::referenceTransitionPaint(kind, before, after, model, W, H, s, 40);
            ASSERT_TRUE(sameFrame(frameOf(*target), model)) << "kind " << kind << " step " << s;
        }
    }
}

// Black crossfades to white with kind 4. At step 50 of 100, each channel should be near 255 / 2,
// so 127 within 1.
TEST(ImageEffectorTest, CrossfadeHalfwayIsAnEvenMix)
{
    Stage st(32, 16, 32, 16);
    st.effector.getBeforeImage()->fillRectOpaque(0, 0, 32, 16, 0x000000);
    st.effector.getAfterImage()->fillRectOpaque(0, 0, 32, 16, 0xFFFFFF);
    st.effector.begin(4, 100);
    st.effector.step(50);
    auto target = nuvo::image::createImageBRGB(32, 16);
    // The owner's drawing hands the frame to the effector at paint time.
    EXPECT_TRUE(st.effector.paintOwner(*target));
    for (uint32_t shift : {0u, 8u, 16u})
        EXPECT_NEAR(int((target->getPixel(9, 9) >> shift) & 0xFF), 127, 1);
}

// The rule image level at column x is x * 8, giving 0 to 248. Kind 300 is run with softness 0. At
// step 50 of 100, only levels below 127 have changed, so x = 15 (level 120) is white and x = 16
// (level 128) is still black, with no blended pixels in between.
TEST(ImageEffectorTest, RuleTransitionWithoutSoftnessHasAHardEdge)
{
    Stage st(32, 16, 32, 16);
    st.effector.getBeforeImage()->fillRectOpaque(0, 0, 32, 16, 0x000000);
    st.effector.getAfterImage()->fillRectOpaque(0, 0, 32, 16, 0xFFFFFF);
    auto rule = nuvo::image::createImageBS(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            *rule->getPixelAddress(x, y) = uint8_t(x * 8);
    st.effector.setRuleImage(rule, 0);
    st.effector.begin(300, 100);
    st.effector.step(50); // levels up to 127 have changed
    auto target = nuvo::image::createImageBRGB(32, 16);
    EXPECT_TRUE(st.effector.paintOwner(*target));
    for (int x = 0; x < 32; ++x) {
        const uint32_t expected = x * 8 < 127 ? 0xFFFFFF : 0x000000;
        EXPECT_EQ(target->getPixel(x, 5), expected) << x;
    }
}

TEST(ImageEffectorTest, OwnersLargerThanThePicturesStayInside)
{
    // Every kind with frames, through its steps to the end, with a 1000 x 800
    // owner over 800 x 600 pictures.
    std::vector<int> kinds = {200, 201, 202, 203, 300};
    // Kinds 1 to 36 and 101 to 136 are added, together with 200 to 203 and 300 from the list
    // above.
    for (int k = 1; k <= 36; ++k) {
        kinds.push_back(k);
        kinds.push_back(100 + k);
    }
    for (int kind : kinds) {
        // Owner 1000 x 800, pictures 800 x 600. The rule image is given the owner's size and
        // softness 16, so kind 300 also runs.
        Stage st(800, 600, 1000, 800, false);
        auto rule = nuvo::image::createImageBS(1000, 800);
        st.effector.setRuleImage(rule, 16);
        st.effector.begin(kind, 200);
        const int n = st.effector.getStepCount();
        auto target = nuvo::image::createImageBRGB(1000, 800);
        // The stride samples about 12 steps: n = 15 gives a stride of 1 and n = 64 gives 5. Steps
        // are capped at n - 1 so that the final step(n) is checked on its own, and the loop stops
        // early if a step reports the end.
        for (int s = 1; s <= n; s += std::max(1, n / 12)) {
            if (st.effector.step(std::min(s, n - 1)))
                break;
            st.effector.paintOwner(*target);
        }
        EXPECT_TRUE(st.effector.step(n)) << kind;
        st.effector.finish();
        EXPECT_EQ(st.effector.getComponent(), nullptr) << kind;
    }
}

TEST(ImageEffectorTest, HugeAndNegativeOwnersEndQuickly)
{
    // Sizes only a corrupt save gives: no step reaches past the pictures or
    // loops over rows they do not hold.
    for (auto [w, h] : {std::pair{INT32_MAX, INT32_MAX}, std::pair{-7, 40}, std::pair{INT32_MIN, INT32_MIN}}) {
        // The same kinds are run at each of the three owner sizes. Every step between 1 and n - 1
        // is sampled, with a stride of about n / 8.
        for (int kind : {2, 3, 8, 21, 22, 23, 24, 33, 36, 108, 110, 121, 122, 203}) {
            Stage st(64, 48, w, h, false);
            st.effector.begin(kind, 100);
            const int n = st.effector.getStepCount();
            for (int s = 1; s < n; s += std::max(1, n / 8))
                st.effector.step(s);
            st.effector.finish();
            EXPECT_EQ(st.effector.getComponent(), nullptr) << kind;
        }
    }
}

// Freezing makes the owner opaque and hides its children, yet captureAfter still draws the hidden
// child. Its red shows at (3, 3), inside the child's 2..5 box, while (7, 7) stays 0 and the
// display still holds the black old picture. Release restores visibility and opacity and drops the
// owner.
TEST(ImageEffectorTest, CaptureSeesTheHiddenChildrenOfAFrozenOwner)
{
    struct Painted : Component {
        void drawSelf(nuvo::image::Image& image) override { image.fillRectOpaque(0, 0, 4, 4, 0xFF0000); }
    };
    qel::ImageEffector effector(16, 16);
    Component owner;
    Painted child;
    owner.visible = child.visible = true;
    owner.setPositionAndSize(0, 0, 16, 16);
    child.setPositionAndSize(2, 2, 4, 4);
    owner.addChild(&child);
    EXPECT_FALSE(effector.captureBefore()); // no owner
    ASSERT_TRUE(effector.acquire(&owner));
    // With no before capture, the old picture is cleared to black, which is why the display reads
    // 0 at (3, 3) after freezing.
    effector.clearBeforeToBlack();
    effector.showBefore();
    effector.freeze();
    EXPECT_TRUE(owner.opaque);
    EXPECT_FALSE(owner.isChildrenVisible());
    effector.captureAfter();
    EXPECT_FALSE(owner.isChildrenVisible());
    EXPECT_EQ(effector.getAfterImage()->getPixel(3, 3), 0xFF0000u);
    EXPECT_EQ(effector.getAfterImage()->getPixel(7, 7), 0u);
    EXPECT_EQ(effector.getDisplayImage()->getPixel(3, 3), 0u);
    effector.release(&owner);
    EXPECT_TRUE(owner.isChildrenVisible());
    EXPECT_FALSE(owner.opaque);
    EXPECT_EQ(effector.getComponent(), nullptr);
    owner.removeChild(&child);
}

} // namespace
