/*
 * Wraps the boost uniform distributions so that a degenerate range returns the lower bound without
 * drawing from the engine.
 */
#include "game/objects/GameRandom.h"

#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

namespace ro2 {

float randomFloat(RandomEngine& engine, float a, float b)
{
    // Also false for a NaN bound.
    if (!(a < b))
        return a;
    boost::random::uniform_real_distribution<float> dist(a, b);
    return dist(engine);
}

int32_t randomInt(RandomEngine& engine, int32_t a, int32_t b)
{
    // A single-value range (b == a) also skips the draw, so the engine state stays unchanged.
    if (b <= a)
        return a;
    boost::random::uniform_int_distribution<int32_t> dist(a, b);
    return dist(engine);
}

} // namespace ro2
