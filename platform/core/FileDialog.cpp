/*
 * Shows the common open or save dialog, owned by the main window, with one filter for one
 * extension. Both public calls go through showFileDialog. A save whose dialog fails to initialise
 * falls back to a fresh time-stamped path in the fallback folder, when one is set, and reports
 * that path at level 2.
 */
#include "platform/core/FileDialog.h"

#include "compat/windows.h"
#include "platform/core/MainWindowHandle.h"
#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace nuvo::core {
namespace {

std::string& fallbackFolder()
{
    static std::string folder;
    return folder;
}

// A file name not taken yet in the fallback folder: the local time, then a
// number when that is taken, then the extension.
std::string fallbackPath(const std::string& extension)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be read, the name starts with "file".
    char stamp[32] = "file";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Tries stamp.ext, then stamp-2.ext and onward up to stamp-999.ext, so a second save within
    // the same second gets -2.
    for (int n = 1; n < 1000; ++n) {
        std::string path = fallbackFolder() + stamp;
        if (n > 1)
            path += "-" + std::to_string(n);
        path += "." + extension;
        // A path whose attributes cannot be read counts as free.
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
    // When all 999 names are taken, the caller gets "" and no report.
    return {};
}

constexpr DWORD kFileBufferSize = 260;
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
constexpr DWORD kSaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;

std::string showFileDialog(bool save, const std::string& title, const std::string& description,
                           const std::string& extension, const std::string& initialFile)
{
    // At most 259 bytes leave room for the 0 byte in the 260-byte buffer the dialog writes into.
    if (initialFile.size() > kFileBufferSize - 1)
        return {};
    char file[kFileBufferSize] = {};
    // The buffer is zero-filled, so the copied name is already terminated.
    std::memcpy(file, initialFile.data(), initialFile.size());

    // One filter entry: description, "*." + extension, then the closing 0 byte.
    std::string filter = description;
    // The filter is a list of 0-terminated strings ended by an empty one. std::string keeps the
    // embedded 0 bytes and c_str passes them on whole.
    filter += '\0';
    filter += "*." + extension;
    filter += '\0';
    filter += '\0';

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = getMainWindowHandle();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kFileBufferSize;
    ofn.lpstrTitle = title.c_str();
    BOOL chosen;
    if (save) {
        ofn.Flags = kSaveFlags;
        // Appended to a typed name that has no extension.
        ofn.lpstrDefExt = extension.c_str();
        chosen = GetSaveFileNameA(&ofn);
    } else {
        ofn.Flags = kOpenFlags;
        chosen = GetOpenFileNameA(&ofn);
    }
    // strnlen keeps the copy within the buffer even if no 0 byte was written.
    if (chosen)
        return std::string(file, strnlen(file, kFileBufferSize));
    // Only an initialisation failure falls back; a cancel leaves CommDlgExtendedError at 0 and so
    // gives "".
    if (!save || CommDlgExtendedError() != CDERR_INITIALIZATION || fallbackFolder().empty())
        return {};
    // No dialog can be shown here: the file goes to the fallback folder, and
    // the player is told where.
    const std::string path = fallbackPath(extension);
    if (!path.empty())
        util::report(2, util::translate("No file dialog can be shown (install zenity or kdialog).\nThe file is "
                                        "written to:\n%s"),
                     io::toDisplayPath(path).c_str());
    return path;
}

} // namespace

std::string showOpenFileDialog(const std::string& title, const std::string& description,
                               const std::string& extension, const std::string& initialFile)
{
    return showFileDialog(false, title, description, extension, initialFile);
}

std::string showSaveFileDialog(const std::string& title, const std::string& description,
                               const std::string& extension, const std::string& initialFile)
{
    return showFileDialog(true, title, description, extension, initialFile);
}

void setSaveFileFallbackFolder(const std::string& folder) { fallbackFolder() = folder; }

} // namespace nuvo::core
