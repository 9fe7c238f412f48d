// The two draws of the game objects from the field model's engine. Every
// random choice of an object is one call here, in the order its behaviour
// states, so that a replay with the same seed repeats the play.
#pragma once

#include <boost/random/mersenne_twister.hpp>

#include <cstdint>

namespace ro2 {

using RandomEngine = boost::random::mt19937;

// Uniform on [a, b). An empty or undefined interval (b <= a, or a NaN bound)
// answers a and leaves the engine as it was.
float randomFloat(RandomEngine& engine, float a, float b);

// Uniform on [a, b]. For b <= a the answer is a, and the engine is left as
// it was.
int32_t randomInt(RandomEngine& engine, int32_t a, int32_t b);

} // namespace ro2
