// The number of file descriptors the process holds open, counted in
// /proc/self/fd. Leak checks compare it before and after many loads.
#pragma once

#include <cstddef>

namespace testsupport {

size_t openDescriptorCount();

} // namespace testsupport
