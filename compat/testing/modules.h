// Test control of the built-in modules of LoadLibraryA.
#pragma once

namespace compat::testing {

// While hidden, GetProcAddress does not find the export of the module
// (file names compare case-insensitively).
void setExportHidden(const char* moduleName, const char* exportName, bool hidden);

} // namespace compat::testing
