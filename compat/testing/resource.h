// Test hook: how often FindResourceA has been called in this process.
#pragma once

#include <cstdint>

namespace compat::testing {

uint64_t findResourceCallCount();

} // namespace compat::testing
