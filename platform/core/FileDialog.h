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

} // namespace nuvo::core
