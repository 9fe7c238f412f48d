/*
 * Exercises the swept axis-aligned box collision code: per-axis interval tests in SweepInterval,
 * pair sweeps, the search for the earliest hits over many pairs, and resolveSweeps, which advances
 * every body to the first contact time and blocks the axes in contact. Axes are bit masks with x =
 * 1, y = 2 and z = 4. Entry times stop eps / |relative speed| before the touch, so bodies end just
 * short of contact. A SweptBox takes a box in local coordinates, a position and a target, and its
 * displacement is target minus position; blocking an axis sets the target to the position on that
 * axis, and resolveSweeps removes each pair it resolves.
 */
#include "platform/math/SweptBox.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace nuvo::math;
using vecmath::Vector3;

const float kEps = SweepInterval::eps;

// Boxes list min x, y, z then max x, y, z; this is the unit cube placed at the body's position.
AxisAlignedBoxMinMax unitBox() { return {0, 0, 0, 1, 1, 1}; }

TEST(MathSweep, ApproachingBoxStopsEpsShort)
{
    EXPECT_EQ(kEps, 1.0f / 32768.0f);
    const AxisAlignedBoxMinMax a = unitBox();
    const AxisAlignedBoxMinMax b(2, 0, 0, 3, 1, 1);
    float entry = -1, exit = -1;
    int axes = -1, dirs = -1;
    // B moves -4 toward A across a gap of 1, so contact comes at 1/4, pulled back by eps/4; exit
    // comes when B's far side has crossed A, at 3/4.
    ASSERT_TRUE(sweepBoxes(a, b, {0, 0, 0}, {-4, 0, 0}, entry, exit, axes, dirs));
    EXPECT_EQ(entry, 0.25f - kEps / 4);
    EXPECT_EQ(exit, 0.75f);
    EXPECT_EQ(axes, 1);
    EXPECT_EQ(dirs, 0);

    SweptBox sa(unitBox(), {0, 0, 0}, {0, 0, 0});
    SweptBox sb(unitBox(), {2, 0, 0}, {-2, 0, 0});
    // The same motion built as bodies: B goes from 2 to -2, a displacement of -4.
    const SweepHit hit = sweepPair({&sa, &sb});
    EXPECT_EQ(hit.time, 0.25f - kEps / 4);
    EXPECT_EQ(hit.axes, 1);
    EXPECT_EQ(hit.directions, 0);
    EXPECT_EQ(hit.pair, (SweepPair{&sa, &sb}));
}

TEST(MathSweep, PairTestCases)
{
    struct Case {
        const char* name;
        AxisAlignedBoxMinMax b;
        Vector3 dispA, dispB;
        bool hit;
        float time;
        int axes, directions;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // In these cases directions sets the bit of an axis where B moves toward + relative to A: (1,
    // 0, 2) gives 5, while approaches along -x give 0.
    const Case cases[] = {
        {"overlapping", {0.5f, 0, 0, 1.5f, 1, 1}, {0, 0, 0}, {1, 0, 2}, true, 0, 5, 5},
        {"above on x moving further up", {2, 0, 0, 3, 1, 1}, {0, 0, 0}, {1, -5, 0}, false, inf, 0, 0},
        {"equal displacements apart", {2, 0, 0, 3, 1, 1}, {1, 1, 0}, {1, 1, 0}, false, inf, 0, 0},
        // Overlapping with r = 0: a sweep at time 0 without axes, which is no hit.
        {"equal displacements overlapping", {0.5f, 0, 0, 1.5f, 1, 1}, {1, 0, 0}, {1, 0, 0}, false, 0, 0, 0},
        {"touching face moving in", {1, 0, 0, 2, 1, 1}, {0, 0, 0}, {-1, 0, 0}, true, 0, 1, 0},
        {"touching corner moving in", {1, 1, 1, 2, 2, 2}, {0, 0, 0}, {-1, -1, -1}, true, 0, 7, 0},
        {"apart on a still axis", {2, 0, 2, 3, 1, 3}, {0, 0, 0}, {-4, 0, 0}, false, inf, 0, 0},
        {"moving away on y", {2, 1.5f, 0, 3, 2.5f, 1}, {0, 0, 0}, {-4, 1, 0}, false, inf, 0, 0},
        {"too far this step", {5, 0, 0, 6, 1, 1}, {0, 0, 0}, {-2, 0, 0}, false, inf, 0, 0},
        {"first moves into second", {2, 0, 0, 3, 1, 1}, {4, 0, 0}, {0, 0, 0}, true, 0.25f - kEps / 4, 1, 0},
    };
    for (const Case& c : cases) {
        SweptBox a(unitBox(), {0, 0, 0}, c.dispA);
        SweptBox b(c.b, {0, 0, 0}, c.dispB);
        const SweepHit hit = sweepPair({&a, &b});
        // A hit is any result with a non-zero axes mask; misses report an infinite time, except
        // the still overlap, which reports 0.
        EXPECT_EQ(hit.axes != 0, c.hit) << c.name;
        EXPECT_EQ(hit.time, c.time) << c.name;
        EXPECT_EQ(hit.axes, c.axes) << c.name;
        if (c.hit) {
            EXPECT_EQ(hit.directions, c.directions) << c.name;
        }
    }
}

TEST(MathSweep, SweepIntervalOffersTiesAsExtraAxes)
{
    SweepInterval in;
    // Intervals [0, 1] and [3, 4] close at speed 4: entry (2 - eps) / 4 and exit 4 / 4 = 1; the
    // same numbers on axis 2 tie and add that bit to entryAxes.
    EXPECT_TRUE(in.testAxis(0, 1, 3, 4, -4, 1));
    EXPECT_TRUE(in.testAxis(0, 1, 3, 4, -4, 2));
    EXPECT_EQ(in.entryAxes, 3);
    EXPECT_EQ(in.entry, 0.5f - kEps / 4);
    EXPECT_EQ(in.exit, 1.0f);
    // entryTime(gap, speed) is gap / speed minus eps / |speed|, clamped below at 0: a gap of 2 *
    // eps at speed 4 gives eps / 4.
    EXPECT_EQ(SweepInterval::entryTime(kEps, 1), 0.0f);
    EXPECT_EQ(SweepInterval::entryTime(-kEps, -1), 0.0f);
    EXPECT_EQ(SweepInterval::entryTime(2 * kEps, 4), kEps / 4);
    EXPECT_EQ(SweepInterval::entryTime(-1, 0.5f), 0.0f); // negative times clamp to 0
}

TEST(MathSweep, FindEarliestHitsKeepsTiesInPairOrder)
{
    SweptBox still(unitBox(), {0, 0, 0}, {0, 0, 0});
    SweptBox fromRight(unitBox(), {3, 0, 0}, {-3, 0, 0});
    SweptBox fromAbove(unitBox(), {0, 3, 0}, {0, -3, 0});
    SweptBox farAway(unitBox(), {0, 0, 9}, {0, 0, 8});
    std::vector<SweepHit> hits;
    const std::vector<SweepPair> pairs = {
        {&still, &farAway}, {&still, &fromAbove}, {&still, &fromRight}};
    const float best = findEarliestHits(pairs, hits);
    EXPECT_EQ(best, SweepInterval::entryTime(-2, -6));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].pair.second, &fromAbove);
    EXPECT_EQ(hits[1].pair.second, &fromRight);
    EXPECT_EQ(hits[0].time, best);

    // none starts non-empty to show findEarliestHits clears the output even when nothing hits.
    std::vector<SweepHit> none = hits;
    EXPECT_EQ(findEarliestHits({{&still, &farAway}}, none), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(none.empty());
}

TEST(MathSweep, AllBodiesAdvanceToTheFirstContactBeforeBlocking)
{
    // B approaches A with a gap of 1 + eps at speed 2: contact at exactly 0.5.
    SweptBox a(unitBox(), {0, 0, 0}, {0, 0, 0});
    // Gap 1 + eps closed at speed 2: (1 + eps - eps) / 2 = 0.5 exactly.
    SweptBox b(unitBox(), {2 + kEps, 0, 0}, {kEps, 0, 0});
    // c never meets b, since they are 5 apart on y; it moves half its displacement, to the contact
    // time, and keeps its target.
    SweptBox c(unitBox(), {0, 5, 0}, {4, 5, 2});
    std::vector<SweepPair> pairs = {{&a, &b}, {&b, &c}};
    std::vector<SweepHit> contacts;
    resolveSweeps(pairs, &contacts);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].time, 0.5f);
    EXPECT_EQ(contacts[0].axes, 1);
    EXPECT_EQ(a.position, Vector3(0, 0, 0));
    // 2 + eps plus half of -2 leaves b at 1 + eps, one eps short of touching a.
    EXPECT_EQ(b.position, Vector3(1 + kEps, 0, 0));
    EXPECT_EQ(b.target, b.position);
    EXPECT_EQ(b.blockedAxes, 1);
    EXPECT_EQ(c.position, Vector3(2, 5, 1)); // moved halfway, not blocked
    EXPECT_EQ(c.target, Vector3(4, 5, 2));
    EXPECT_EQ(c.blockedAxes, 0);
    EXPECT_EQ(a.blockedAxes, 0);
    // The resolved pair is consumed; the other stays.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], (SweepPair{&b, &c}));
}

TEST(MathSweep, OverlappingBoxesAreNotBlocked)
{
    SweptBox a(unitBox(), {0, 0, 0}, {0, 0, 0});
    // b starts overlapping a and moves further along +x, so the contact is at time 0 on x but
    // nothing is blocked and b's target stays.
    SweptBox b(unitBox(), {0.5f, 0, 0}, {1.5f, 0, 0});
    std::vector<SweepPair> pairs = {{&a, &b}};
    std::vector<SweepHit> contacts;
    resolveSweeps(pairs, &contacts);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].time, 0.0f);
    EXPECT_EQ(contacts[0].axes, 1);
    EXPECT_EQ(b.blockedAxes, 0);
    EXPECT_EQ(b.target, Vector3(1.5f, 0, 0));
    EXPECT_EQ(b.position, Vector3(0.5f, 0, 0));
    EXPECT_TRUE(pairs.empty());
}

TEST(MathSweep, ContactsAtTimeZero)
{
    // A face contact at u = 0 stops the body at once; a corner contact blocks nothing.
    SweptBox a(unitBox(), {0, 0, 0}, {0, 0, 0});
    // face sits against a on x and moves -1 toward it.
    SweptBox face(unitBox(), {1, 0, 0}, {0, 0, 0});
    std::vector<SweepPair> pairs = {{&a, &face}};
    resolveSweeps(pairs, nullptr);
    EXPECT_EQ(face.blockedAxes, 1);
    EXPECT_EQ(face.target, Vector3(1, 0, 0));

    // corner touches a only at one corner, so the contact has all three axes but blocks none and
    // the target is left as it was.
    SweptBox corner(unitBox(), {1, 1, 1}, {0, 0, 0});
    pairs = {{&a, &corner}};
    std::vector<SweepHit> contacts;
    resolveSweeps(pairs, &contacts);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].axes, 7);
    EXPECT_EQ(corner.blockedAxes, 0);
    EXPECT_EQ(corner.target, Vector3(0, 0, 0));
}

TEST(MathSweep, FaceContactWinsOverEdgeContactOnTheSameAxis)
{
    // B slides down-left against the wall of A (face, x) and meets C at an
    // edge (x and y) at the same moment; the edge pair comes first in the list.
    SweptBox wallA({0, 1, 0, 1, 2, 1}, {0, 0, 0}, {0, 0, 0});
    // wallC is the box under wallA; b's corner meets wallC's edge while its face slides down
    // wallA.
    SweptBox wallC({0, 0, 0, 1, 1, 1}, {0, 0, 0}, {0, 0, 0});
    SweptBox b({1, 1, 0, 2, 2, 1}, {0, 0, 0}, {-1, -1, 0});
    std::vector<SweepPair> pairs = {{&wallC, &b}, {&wallA, &b}};
    std::vector<SweepHit> contacts;
    resolveSweeps(pairs, &contacts);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].axes, 3);
    EXPECT_EQ(contacts[1].axes, 1);
    EXPECT_EQ(b.blockedAxes, 1);
    EXPECT_EQ(b.target, Vector3(0, -1, 0)); // still slides along y

    // Without the face contact the edge contact stops both axes.
    SweptBox b2({1, 1, 0, 2, 2, 1}, {0, 0, 0}, {-1, -1, 0});
    // Only the edge pair is given this time.
    pairs = {{&wallC, &b2}};
    resolveSweeps(pairs, nullptr);
    EXPECT_EQ(b2.blockedAxes, 3);
    EXPECT_EQ(b2.target, Vector3(0, 0, 0));
}

TEST(MathSweep, AdvanceAndBlockAxes)
{
    // Moves (4, -2, 0) per step; a quarter of that is (1, -0.5, 0).
    SweptBox body(unitBox(), {0, 0, 0}, {4, -2, 0});
    advance(body, 0.25f);
    EXPECT_EQ(body.position, Vector3(1, -0.5f, 0));
    // Other body ahead on x and below on y: both kept; z is not moving.
    const SweptBox other({2, -5, 0, 3, -4, 1}, {0, 0, 0}, {0, 0, 0});
    // Of the offered axes, x is kept because other lies ahead on x, y because it lies below while
    // body moves down, and z is dropped because body is not moving on z.
    blockAxes(body, 7, other);
    EXPECT_EQ(body.blockedAxes, 3);
    EXPECT_EQ(body.target, Vector3(1, -0.5f, 0));
    // Behind on the axis of travel: dropped.
    SweptBox past(unitBox(), {5, 0, 0}, {6, 0, 0});
    // past moves +x but other lies behind it on x, so the axis is not blocked.
    blockAxes(past, 1, other);
    EXPECT_EQ(past.blockedAxes, 0);
}

TEST(MathSweep, SweptBoundsAndEmptiness)
{
    const SweptBox s(unitBox(), {0, 0, 0}, {2, -1, 0});
    // The swept bounds cover the start box and the box at the target: x 0..3 and y -1..1.
    EXPECT_EQ(s.sweptBounds(), AxisAlignedBoxMinMax(0, -1, 0, 3, 1, 1));
    EXPECT_FALSE(s.isEmpty());
    const SweptBox empty(AxisAlignedBoxMinMax(), {1, 1, 1}, {5, 5, 5});
    // A default box is empty, and moving it still gives empty swept bounds.
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.sweptBounds().isEmpty());
    EXPECT_EQ(s.displacement(), Vector3(2, -1, 0));
    EXPECT_EQ(SweptBox().blockedAxes, 0);
}

} // namespace
