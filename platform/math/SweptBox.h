// Swept (continuous) collision of moving axis-aligned boxes and the loop that
// moves a set of boxes along their paths, stopping them at the earliest
// contacts. Axis bits: 1 x, 2 y, 4 z.
#pragma once

#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Vector.h"

#include <limits>
#include <vector>

namespace nuvo::math {

// A body that wants to travel from position to target in one step.
struct SweptBox {
    AxisAlignedBoxMinMax box; // in the body's own frame
    vecmath::Vector3 position;
    vecmath::Vector3 target;
    int blockedAxes = 0; // axes on which the body has been stopped this step

    SweptBox() = default;
    SweptBox(const AxisAlignedBoxMinMax& b, const vecmath::Vector3& pos, const vecmath::Vector3& tgt)
        : box(b), position(pos), target(tgt)
    {
    }

    AxisAlignedBoxMinMax worldBox() const { return box.translated(position); }
    vecmath::Vector3 displacement() const { return target - position; }
    bool isEmpty() const { return box.isEmpty(); }
    // The region the body can touch during the step; empty for an empty box.
    AxisAlignedBoxMinMax sweptBounds() const;
};

struct SweepPair {
    SweptBox* first = nullptr;
    SweptBox* second = nullptr;

    friend bool operator==(const SweepPair&, const SweepPair&) = default;
};

struct SweepHit {
    SweepPair pair;
    float time = std::numeric_limits<float>::infinity(); // fraction of the remaining displacements
    int axes = 0;                                         // faces that meet; a hit counts only when not 0
    int directions = 0; // axes on which the second moves positive relative to the first
};

// Per-axis interval of one pair test.
struct SweepInterval {
    // Margin kept between boxes that meet: 256 * FLT_EPSILON = 2^-15.
    static constexpr float eps = 256.0f * std::numeric_limits<float>::epsilon();

    float entry = 0.0f;
    float exit = 1.0f;
    int entryAxes = 0;
    int exitAxes = 0;

    // One axis: [aMin, aMax] of the first box, [bMin, bMax] of the second, v
    // the second's motion relative to the first. False when the boxes cannot
    // meet on this axis or the interval has become empty.
    bool testAxis(float aMin, float aMax, float bMin, float bMax, float v, int axisBit);

    // 0 when |gap| <= eps, else max(0, gap / v - eps / |v|): a moving box stops
    // eps short of the face it meets.
    static float entryTime(float gap, float v);

private:
    void offerEntry(float t, int bit);
    void offerExit(float t);
};

// Sweep of two world boxes with their displacements. On true, entry, exit and
// entryAxes describe the contact interval; directions is set either way.
bool sweepBoxes(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b, const vecmath::Vector3& dispA,
                const vecmath::Vector3& dispB, float& entry, float& exit, int& entryAxes, int& directions);

// The pair's hit within this step, or the empty hit.
SweepHit sweepPair(const SweepPair& pair);

// Smallest hit time over the pairs (+infinity when none) and, in pair order,
// every hit that has it.
float findEarliestHits(const std::vector<SweepPair>& pairs, std::vector<SweepHit>& hits);

// position += t * displacement.
void advance(SweptBox& body, float t);

// Stops the body on those of the axes where it is still on the near side of
// the other's face in its direction of travel.
void blockAxes(SweptBox& body, int axes, const SweptBox& other);

// Moves every body of the pairs along its path, stopping at contacts; resolved
// pairs are removed from pairs, and the hits appended to contacts when given.
void resolveSweeps(std::vector<SweepPair>& pairs, std::vector<SweepHit>* contacts);

} // namespace nuvo::math
