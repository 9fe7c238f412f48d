// The 64-bit nanosecond clock built on the millisecond system timer. Only
// differences are meaningful. Callable from any thread.
#pragma once

#include <cstdint>

namespace nuvo::core {

void startClock();
uint64_t getTimeNs();

} // namespace nuvo::core
