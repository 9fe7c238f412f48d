/*
 * Finds when moving axis-aligned boxes first touch and stops them there. sweepBoxes intersects
 * per-axis time intervals of b's motion relative to a, and sweepPair wraps the result as a
 * SweepHit. findEarliestHits keeps every hit tied at the earliest time. resolveSweeps advances all
 * bodies to that time and stops the contacting axes through blockAxes by pulling targets back to
 * positions. It then drops those pairs, so each pair is resolved at most once.
 */
#include "platform/math/SweptBox.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace nuvo::math {

AxisAlignedBoxMinMax SweptBox::sweptBounds() const
{
    if (box.isEmpty())
        return {};
    // The space the local box covers between position and target, per axis.
    return {box.min + vecmath::Vector3(nuvo::math::min(position.x, target.x), nuvo::math::min(position.y, target.y),
                                       nuvo::math::min(position.z, target.z)),
            box.max + vecmath::Vector3(nuvo::math::max(position.x, target.x), nuvo::math::max(position.y, target.y),
                                       nuvo::math::max(position.z, target.z))};
}

float SweepInterval::entryTime(float gap, float v)
{
    // A gap within eps counts as touching now; otherwise the closing time is moved earlier by the
    // time to travel eps and clamped at 0. Example: gap -2 and v -4 give 0.5 - eps / 4.
    if (std::fabs(gap) <= eps)
        return 0.0f;
    const float t = gap / v - eps / std::fabs(v);
    return t > 0.0f ? t : 0.0f;
}

void SweepInterval::offerEntry(float t, int bit)
{
    // The latest axis entry wins, since the boxes touch only once every axis overlaps; an exact
    // tie adds the bit, giving edge or corner contacts.
    if (t > entry) {
        entry = t;
        entryAxes = bit;
    } else if (t == entry) {
        entryAxes |= bit;
    }
}

void SweepInterval::offerExit(float t)
{
    if (t < exit)
        exit = t;
}

bool SweepInterval::testAxis(float aMin, float aMax, float bMin, float bMax, float v, int axisBit)
{
    // v is b's velocity relative to a. Moving down, b never meets a when already below it, and
    // leaves once bMax passes aMin. Example: aMin -1, bMax 3, v -4 give exit 1. With v 0, a
    // separated axis never meets and an overlapping one sets no limit.
    if (v < 0.0f) {
        if (aMin >= bMax)
            return false;
        if (aMax <= bMin)
            offerEntry(entryTime(aMax - bMin, v), axisBit);
        offerExit((aMin - bMax) / v);
    } else if (v > 0.0f) {
        if (aMax <= bMin)
            return false;
        if (aMin >= bMax)
            offerEntry(entryTime(aMin - bMax, v), axisBit);
        offerExit((aMax - bMin) / v);
    } else if (aMin >= bMax || aMax <= bMin) {
        return false;
    }
    return entry <= exit;
}

bool sweepBoxes(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b, const vecmath::Vector3& dispA,
                const vecmath::Vector3& dispB, float& entry, float& exit, int& entryAxes, int& directions)
{
    const vecmath::Vector3 r = dispB - dispA;
    directions = (r.x > 0.0f ? 1 : 0) | (r.y > 0.0f ? 2 : 0) | (r.z > 0.0f ? 4 : 0);
    if (AxisAlignedBoxMinMax::intersects(a, b)) {
        entry = 0.0f;
        exit = 1.0f;
        // With no relative motion the axes are 0, and findEarliestHits skips such a pair.
        entryAxes = (r.x != 0.0f ? 1 : 0) | (r.y != 0.0f ? 2 : 0) | (r.z != 0.0f ? 4 : 0);
        return true;
    }
    SweepInterval in;
    if (!in.testAxis(a.min.x, a.max.x, b.min.x, b.max.x, r.x, 1) ||
        !in.testAxis(a.min.y, a.max.y, b.min.y, b.max.y, r.y, 2) ||
        !in.testAxis(a.min.z, a.max.z, b.min.z, b.max.z, r.z, 4))
        return false;
    entry = in.entry;
    exit = in.exit;
    entryAxes = in.entryAxes;
    return true;
}

SweepHit sweepPair(const SweepPair& pair)
{
    SweepHit hit;
    float entry = 0.0f;
    float exit = 1.0f;
    int axes = 0;
    int directions = 0;
    if (sweepBoxes(pair.first->worldBox(), pair.second->worldBox(), pair.first->displacement(),
                   pair.second->displacement(), entry, exit, axes, directions) &&
        entry >= 0.0f && entry <= 1.0f) {
        hit.pair = pair;
        hit.time = entry;
        hit.axes = axes;
        hit.directions = directions;
    }
    return hit;
}

float findEarliestHits(const std::vector<SweepPair>& pairs, std::vector<SweepHit>& hits)
{
    hits.clear();
    float best = std::numeric_limits<float>::infinity();
    for (const SweepPair& pair : pairs) {
        const SweepHit hit = sweepPair(pair);
        // Ties are kept and a strictly earlier time restarts the list. Example: times 0.5, 0.3,
        // 0.3 give 0.3 with two hits; no hit returns infinity.
        if (hit.axes == 0 || hit.time > best)
            continue;
        if (hit.time < best) {
            best = hit.time;
            hits.clear();
        }
        hits.push_back(hit);
    }
    return best;
}

void advance(SweptBox& body, float t)
{
    body.position += body.displacement() * t;
}

void blockAxes(SweptBox& body, int axes, const SweptBox& other)
{
    const AxisAlignedBoxMinMax mine = body.worldBox();
    const AxisAlignedBoxMinMax theirs = other.worldBox();
    const float pos[3] = {body.position.x, body.position.y, body.position.z};
    const float tgt[3] = {body.target.x, body.target.y, body.target.z};
    const float myMin[3] = {mine.min.x, mine.min.y, mine.min.z};
    const float myMax[3] = {mine.max.x, mine.max.y, mine.max.z};
    const float otherMin[3] = {theirs.min.x, theirs.min.y, theirs.min.z};
    const float otherMax[3] = {theirs.max.x, theirs.max.y, theirs.max.z};
    // An axis on which the body has already been stopped counts as kept: the
    // body stays against the face that stopped it, so an edge or corner
    // contact that includes that axis changes nothing (face contacts, blocked
    // first, win).
    int kept = axes & body.blockedAxes;
    for (int i = 0; i < 3; ++i) {
        const int bit = 1 << i;
        if (!(axes & bit) || (kept & bit))
            continue;
        // An axis is stopped only when the body moves towards the other box and still lies at or
        // before its near face.
        if (pos[i] < tgt[i]) {
            if (myMax[i] <= otherMin[i])
                kept |= bit;
        } else if (pos[i] > tgt[i]) {
            if (myMin[i] >= otherMax[i])
                kept |= bit;
        }
    }
    // A kept axis that is already blocked means the contact is answered. Example: blocked x and a
    // corner hit on x and y leave y moving.
    if (kept & body.blockedAxes)
        return;
    if (kept & 1)
        body.target.x = body.position.x;
    if (kept & 2)
        body.target.y = body.position.y;
    if (kept & 4)
        body.target.z = body.position.z;
    body.blockedAxes |= kept;
}

namespace {

int bitCount(int axes) { return (axes & 1) + ((axes >> 1) & 1) + ((axes >> 2) & 1); }

} // namespace

void resolveSweeps(std::vector<SweepPair>& pairs, std::vector<SweepHit>* contacts)
{
    std::vector<SweptBox*> bodies;
    {
        // Each body is listed once, so a pass advances it once.
        std::unordered_set<SweptBox*> seen;
        for (const SweepPair& pair : pairs) {
            if (seen.insert(pair.first).second)
                bodies.push_back(pair.first);
            if (seen.insert(pair.second).second)
                bodies.push_back(pair.second);
        }
    }
    std::vector<SweepHit> hits;
    // Each pass erases at least one pair, so this bound is enough.
    const size_t passes = pairs.size();
    for (size_t pass = 0; pass < passes; ++pass) {
        const float u = findEarliestHits(pairs, hits);
        // No hit gives infinity, which ends the loop, as NaN does.
        if (!(u >= 0.0f && u <= 1.0f))
            break;
        if (u != 0.0f) {
            for (SweptBox* body : bodies)
                advance(*body, u);
        }
        auto blockGroup = [&hits](int axisCount) {
            for (const SweepHit& hit : hits) {
                if (bitCount(hit.axes) != axisCount)
                    continue;
                blockAxes(*hit.pair.first, hit.axes, *hit.pair.second);
                blockAxes(*hit.pair.second, hit.axes, *hit.pair.first);
            }
        };
        // Face stops come first so that edge and corner contacts defer to them. At time 0,
        // three-axis hits, which an overlapping pair moving on all axes reports, stop nothing.
        blockGroup(1);
        blockGroup(2);
        if (u != 0.0f)
            blockGroup(3);
        if (contacts)
            contacts->insert(contacts->end(), hits.begin(), hits.end());
        for (const SweepHit& hit : hits) {
            auto it = std::find(pairs.begin(), pairs.end(), hit.pair);
            if (it != pairs.end())
                pairs.erase(it);
        }
    }
}

} // namespace nuvo::math
