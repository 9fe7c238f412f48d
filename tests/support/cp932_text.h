// Code page 932 text for tests and benchmarks: UTF-8 converted by compat,
// and the character codes of a cp932 string (a byte, or lead << 8 | trail).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Empty when the text has no cp932 form.
std::string toCp932(const std::string& utf8);
std::vector<uint32_t> cp932Codes(const std::string& cp932);

} // namespace testsupport
