// Test control of the registry's settings files.
#pragma once

#include <cstdint>

namespace compat::testing {

// While set, writing a settings file fails after its temporary file has been
// written and flushed, before the rename (as a full disk or a crash would).
void setSettingsWriteFails(bool fail);
// The same with a cause of the test's choosing (a Windows error code, as a
// read-only folder or a file-size limit would give); ERROR_SUCCESS ends it.
void setSettingsWriteError(uint32_t error);

// Forgets the settings as last read, as a new run of the program would start.
void forgetSettings();

} // namespace compat::testing
