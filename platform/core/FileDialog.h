// The open and save dialogs for save data. Texts and paths are in the ANSI
// code page; the result is the chosen path, or "" on cancel or failure.
#pragma once

#include <string>

namespace nuvo::core {

// An initial file longer than 259 bytes gives "" without a dialog.
std::string showOpenFileDialog(const std::string& title, const std::string& description,
                               const std::string& extension, const std::string& initialFile);
std::string showSaveFileDialog(const std::string& title, const std::string& description,
                               const std::string& extension, const std::string& initialFile);

// Where a save dialog that cannot be shown at all (the desktop has no dialog
// program) puts its file: showSaveFileDialog then answers a new file in this
// folder (ending in a separator), named by the local time and the extension,
// and reports the path at level 2. Empty (the default): it answers "" then.
void setSaveFileFallbackFolder(const std::string& folder);

} // namespace nuvo::core
