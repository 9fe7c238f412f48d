#include "tests/support/open_files.h"

#include <filesystem>
#include <stdexcept>

namespace testsupport {

size_t openDescriptorCount()
{
    std::error_code ec;
    size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++count;
    if (ec)
        throw std::runtime_error("cannot list /proc/self/fd: " + ec.message());
    // The listing's own descriptor is among the entries while it is read, and
    // is closed again when the iterator ends; it counts the same every time.
    return count;
}

} // namespace testsupport
