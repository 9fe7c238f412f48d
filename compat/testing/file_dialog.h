// Test hooks of GetOpenFileNameA and GetSaveFileNameA in headless runs.
#pragma once

#include "compat/win32/commdlg.h"

#include <optional>
#include <string>
#include <vector>

namespace compat::testing {

struct FileDialogRecord {
    bool save;
    DWORD structSize;
    HWND owner;
    std::string filter;           // the filter bytes up to and including its closing 0 byte
    DWORD filterIndex;
    DWORD maxFile;
    std::string initialFile;      // ANSI bytes
    std::string initialDir;
    std::string title;
    DWORD flags;
    std::string defaultExtension;
};

// The dialogs asked for since the last call, oldest first; clears the record.
std::vector<FileDialogRecord> takeFileDialogs();

// The next headless dialog answers with this path (UTF-8, as a real dialog gives
// it), or cancels for std::nullopt. First in, first out; empty queue: cancel.
void queueFileDialogAnswer(std::optional<std::string> utf8Path);
void clearFileDialogAnswers();

// While set, dialogs run zenity or kdialog (found on PATH) even in headless runs.
void setFileDialogUsesPrograms(bool use);

} // namespace compat::testing
