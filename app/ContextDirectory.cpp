/*
 * Picks the folder that save data goes into on Windows and makes it when needed.
 * resolveContextDirectory starts from the kind set in the scenario's option and lets a registry
 * value override it, first under the current user and then under the local machine. It then tries
 * the kinds in the order 1, 2, 3, and each failure passes on to the next kind. appDataFolder and
 * userDataFolder build their paths one level at a time through descend, which turns any failure
 * into an empty string that the later steps carry along.
 */
#include "app/ContextDirectory.h"

#include "compat/windows.h"
#include "platform/core/AppStartup.h"
#include "platform/io/Path.h"
#include "platform/util/AppSettings.h"
#include "player/AppSettings.h"
#include "player/SaveFailure.h"
#include "script/ZetReader.h"

#include <vector>

namespace ro2 {
namespace {

using nuvo::util::AppSettings;

// True only for a directory that exists; a missing path and a plain file both give false.
bool isFolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Appends "\" + name and makes the folder when it does not exist; "" on failure.
std::string descend(const std::string& folder, const std::string& name)
{
    // An empty folder stands for a failure in an earlier step, so a chain of descend calls stays
    // empty once any step fails.
    if (folder.empty())
        return {};
    std::string path = folder + "\\" + name;
    // CreateDirectoryA makes only one level, so the folder above must already exist. A folder that
    // already exists is used as it is.
    if (isFolder(path) || CreateDirectoryA(path.c_str(), nullptr))
        return path;
    return {};
}

// The user's name as a single folder name; a name that could step out of the
// folder (a separator, "." or "..") is not used.
std::string userFolderName()
{
    // Room for a name of 256 characters plus the terminating null.
    std::vector<char> buffer(257, '\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    // Any failed call, including one where the name does not fit the buffer, gives the fixed
    // fallback name.
    if (!GetUserNameA(buffer.data(), &size))
        return "UnknownUserName";
    std::string name(buffer.data());
    bool unsafe = name.empty() || name == "." || name == "..";
    for (size_t i = 0; i < name.size() && !unsafe; ++i) {
        // A lead byte takes the next byte with it, so a trail byte with the value of '\\' is not
        // taken for a separator.
        if (IsDBCSLeadByte(static_cast<BYTE>(name[i])) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        // ':' is refused as well, because it would name a drive or a stream.
        unsafe = name[i] == '\\' || name[i] == '/' || name[i] == ':';
    }
    return unsafe ? "UnknownUserName" : name;
}

// `unusable` (when given) names the folder that could not be made, and why.
std::string appDataFolder(const qel::RegistryNames& names, std::string* unusable)
{
    if (names.manufacturer.empty() || names.application.empty())
        return {};
    // The folder wanted, named in the report when it cannot be made.
    auto tell = [&](DWORD error) {
        // The report path is built only when a caller asked for it. CSIDL_FLAG_DONT_VERIFY gives
        // the path even when that folder does not exist.
        char base[MAX_PATH] = {};
        if (!unusable ||
            SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK)
            return;
        std::string wanted = removeTrailingSeparator(base) + "\\" + names.manufacturer + "\\" + names.application;
        if (!names.category.empty())
            wanted += "\\" + names.category;
        // The cause is added in parentheses only when describeWriteError gives some text.
        const std::string cause = qel::describeWriteError(error);
        *unusable = wanted + (cause.empty() ? std::string() : " (" + cause + ")");
    };
    char buffer[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) {
        tell(GetLastError());
        return {};
    }
    std::string folder = removeTrailingSeparator(buffer);
    folder = descend(folder, names.manufacturer);
    if (!folder.empty())
        folder = descend(folder, names.application);
    if (!folder.empty() && !names.category.empty())
        folder = descend(folder, names.category);
    // GetLastError here gives the error of the descend call that failed, because no other call
    // comes in between.
    if (folder.empty())
        tell(GetLastError());
    return folder;
}

std::string userDataFolder(const std::string& defaultFolder)
{
    // When the scenario gives no folder, the module's own folder is the base.
    std::string base = defaultFolder.empty() ? nuvo::core::getModuleDirectory() : defaultFolder;
    base = removeTrailingSeparator(base);
    if (base.empty())
        return {};
    // When "UserData" cannot be made, the empty result makes the second descend return empty too.
    std::string folder = descend(base, "UserData");
    return descend(folder, userFolderName());
}

} // namespace

std::string removeTrailingSeparator(const std::string& path)
{
    // Only one separator is dropped: "C:\\Saves\\\\" keeps one of its two.
    int last = nuvo::io::getLastPathCharacter(path);
    if (last == '\\' || last == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

std::string resolveContextDirectory(const qel::ZetReader& reader, std::string* unusable)
{
    qel::RegistryNames names = qel::readRegistryNames(reader);
    // A scenario kind outside 1 to 3 is treated as 2.
    int kind = reader.readIntOption("ContextDirTypeDefault", 2);
    if (kind < 1 || kind > 3)
        kind = 2;
    const std::string& defaultFolder = reader.getFolder();

    // The user's choice, then the machine-wide one.
    std::string named;
    AppSettings settings(names.manufacturer.c_str(), names.application.c_str());
    // The first root whose value lies between 1 and 3 wins, and its "UserDataDirStr" comes with
    // it. A value out of range leaves the choice to the next root.
    for (AppSettings::Root root : {AppSettings::Root::CurrentUser, AppSettings::Root::LocalMachine}) {
        settings.open(names.category, false, root);
        if (settings.isOpen() && settings.hasValue("UserDataDirType")) {
            int chosen = settings.readInt("UserDataDirType", 0);
            std::string text = settings.readString("UserDataDirStr", "");
            if (chosen >= 1 && chosen <= 3) {
                kind = chosen;
                named = text;
                settings.close();
                break;
            }
        }
        settings.close();
    }

    std::string folder;
    // Kind 1 needs a non-empty name that resolves to an existing folder. For "D:\\Saves\\" the
    // separator is dropped and then added again, so the result is "D:\\Saves\\".
    if (kind == 1) {
        std::string full = named.empty() ? std::string() : nuvo::io::getFullPath(named);
        if (!full.empty() && isFolder(full))
            folder = removeTrailingSeparator(full);
        else
            kind = 2;
    }
    // Only kind 2 tries the application data folder, so `unusable` is written only on this path.
    if (kind != 1 && kind != 3) {
        folder = appDataFolder(names, unusable);
        if (folder.empty())
            kind = 3;
    }
    if (kind == 3)
        folder = userDataFolder(defaultFolder);
    // The scenario folder is returned unchanged, with no separator added.
    return folder.empty() ? defaultFolder : folder + "\\";
}

} // namespace ro2
