#include "platform/core/FileDialog.h"

#include "compat/windows.h"
#include "platform/core/MainWindowHandle.h"

#include <cstring>

namespace nuvo::core {
namespace {

constexpr DWORD kFileBufferSize = 260;
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
constexpr DWORD kSaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;

std::string showFileDialog(bool save, const std::string& title, const std::string& description,
                           const std::string& extension, const std::string& initialFile)
{
    if (initialFile.size() > kFileBufferSize - 1)
        return {};
    char file[kFileBufferSize] = {};
    std::memcpy(file, initialFile.data(), initialFile.size());

    // One filter entry: description, "*." + extension, then the closing 0 byte.
    std::string filter = description;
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
        ofn.lpstrDefExt = extension.c_str();
        chosen = GetSaveFileNameA(&ofn);
    } else {
        ofn.Flags = kOpenFlags;
        chosen = GetOpenFileNameA(&ofn);
    }
    if (!chosen)
        return {};
    return std::string(file, strnlen(file, kFileBufferSize));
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

} // namespace nuvo::core
