// Test control of GetUserNameA.
#pragma once

#include <string>

namespace compat::testing {

// GetUserNameA answers this name (UTF-8) until reset.
void setUserName(const std::string& utf8Name);
// GetUserNameA fails until reset.
void setUserNameFails();
// Back to the system's name.
void resetUserName();

} // namespace compat::testing
