// Test control of the registry's settings files.
#pragma once

namespace compat::testing {

// While set, writing a settings file fails after its temporary file has been
// written and flushed, before the rename (as a full disk or a crash would).
void setSettingsWriteFails(bool fail);

// Forgets the settings as last read, as a new run of the program would start.
void forgetSettings();

} // namespace compat::testing
