/*
 * Supplies the user's application-data folder and the user's name. SHGetFolderPathA takes the
 * folder from XDG_DATA_HOME, HOME or the passwd entry, converts it to the ANSI code page and makes
 * any missing component unless told not to; SHGetSpecialFolderPathA forwards to it. GetUserNameA
 * takes a name set by tests, else the passwd entry's, else $USER, and converts it to ANSI. The
 * test mode is shared state under nameLock.
 */
#include "compat/win32/shell.h"

#include "compat/testing/user_name.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only absolute values are taken; a relative XDG_DATA_HOME or HOME is skipped, and an empty answer
// means no folder.
std::string dataHome()
{
    const char* v = std::getenv("XDG_DATA_HOME");
    if (v && v[0] == '/')
        return v;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share";
    if (passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return std::string(pw->pw_dir) + "/.local/share";
    return {};
}

bool makeFolders(const std::string& path)
{
    // Makes each prefix ending at a '/' and the whole path, each with mode 0700: "/a/b" tries "/a"
    // then "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st {};
    // EEXIST also comes from a file in the way, so the final stat confirms a directory.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class NameMode { System, Given, Fails };
std::mutex nameLock;
NameMode nameMode = NameMode::System;
std::string givenName;

// The lock is released before the passwd lookup; if the 4096-byte buffer is too small, getpwuid_r
// fails and $USER is tried.
bool userNameUtf8(std::string& name)
{
    {
        std::lock_guard<std::mutex> guard(nameLock);
        if (nameMode == NameMode::Fails)
            return false;
        if (nameMode == NameMode::Given) {
            name = givenName;
            return true;
        }
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name &&
        found->pw_name[0]) {
        name = found->pw_name;
        return true;
    }
    const char* user = std::getenv("USER");
    if (user && user[0]) {
        name = user;
        return true;
    }
    return false;
}

} // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    // Strips flag bits, so CSIDL_APPDATA | CSIDL_FLAG_CREATE (0x801A) gives 0x1A.
    int which = folder & ~CSIDL_FLAG_MASK;
    if (path == nullptr || (which != CSIDL_APPDATA && which != CSIDL_LOCAL_APPDATA))
        return E_INVALIDARG;
    path[0] = '\0';
    std::string utf8 = dataHome();
    std::string ansi;
    // The ANSI path plus its zero must fit in MAX_PATH bytes.
    if (utf8.empty() || !compat::utf8ToAnsi(utf8, ansi) || ansi.size() >= MAX_PATH)
        return E_FAIL;
    // Folders are made whenever CSIDL_FLAG_DONT_VERIFY is absent.
    if ((folder & CSIDL_FLAG_DONT_VERIFY) == 0 && !makeFolders(utf8)) {
        // A path in the way gives EEXIST or ENOTDIR: the folder cannot be made there.
        compat::setLastErrorFromErrno(errno == EEXIST ? ENOTDIR : errno);
        return E_FAIL;
    }
    std::memcpy(path, ansi.c_str(), ansi.size() + 1);
    return S_OK;
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create)
{
    return SHGetFolderPathA(owner, folder | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path) ==
                   S_OK
               ? TRUE
               : FALSE;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string utf8;
    std::string ansi;
    if (!userNameUtf8(utf8)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    if (!compat::utf8ToAnsi(utf8, ansi)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return FALSE;
    }
    // A name "abc" needs 4; a size of 3 fails with *size set to 4.
    DWORD needed = static_cast<DWORD>(ansi.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, ansi.c_str(), needed);
    *size = needed;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace compat::testing {

void setUserName(const std::string& utf8Name)
{
    std::lock_guard<std::mutex> guard(nameLock);
    nameMode = NameMode::Given;
    givenName = utf8Name;
}

void setUserNameFails()
{
    std::lock_guard<std::mutex> guard(nameLock);
    nameMode = NameMode::Fails;
}

void resetUserName()
{
    std::lock_guard<std::mutex> guard(nameLock);
    nameMode = NameMode::System;
    givenName.clear();
}

} // namespace compat::testing
