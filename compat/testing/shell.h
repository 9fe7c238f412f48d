// Test hooks of ShellExecuteA.
#pragma once

#include <string>
#include <vector>

namespace compat::testing {

struct ShellOpenRecord {
    std::string utf8File;
    int showCommand;
};

// The documents headless runs were asked to open since the last call, oldest
// first; clears the record.
std::vector<ShellOpenRecord> takeShellOpens();

// While set, ShellExecuteA starts the handler program even in headless runs.
void setShellOpenUsesPrograms(bool use);

} // namespace compat::testing
