// Test control over the movie playback graph (compat/dshow).
#pragma once

#include <string>
#include <vector>

struct IGraphBuilder;

namespace compat::testing {

// While set, graphs made from then on run without a clock: renderers
// present every sample as soon as it arrives (fuzzing, benchmarks).
void setMovieGraphWithoutClock(bool on);
bool movieGraphWithoutClock();

// While set, the audio decoder refuses every input type: the audio branch
// of a graph cannot be connected.
void setMovieAudioDecoderRefuses(bool on);

// How many times a graph's state wait ended at its time-out with a filter
// still changing state (a pause whose renderers never got their first
// sample, say), counted over the whole process.
int movieGraphStateTimeouts();

// The names of the filters in a graph (UTF-8), in the order they were added.
std::vector<std::string> movieGraphFilterNames(IGraphBuilder* graph);

} // namespace compat::testing
