// A copy of a damaged file kept beside it before anything is written over it,
// named with the local date and time of the copy.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

// The name of the copy: the file's own name, a point, the local date and time
// as "YYYYMMDD-hhmmss", and ".bak"; a counter ("-2", "-3", ...) follows the
// time when that name is taken.
std::string datedCopyName(const std::string& path, int64_t time, int counter);

// Copies the file, as it is, to the first free dated name beside it (the copy
// goes through a temporary file that is flushed and renamed, and never
// replaces a file). The copy's path, or "" when the file cannot be read or no
// copy can be written.
std::string keepDatedCopy(const std::string& path);

} // namespace qel
