/*
 * Handles ANSI paths byte by byte, asking IsDBCSLeadByte at each byte so the trail byte of a
 * double-byte character is stepped over and never taken for a separator. getDirectoryLength and
 * joinPath build on findLastSeparator and getLastPathCharacter; the remaining functions wrap the
 * Win32 A-variant calls for attributes, deletion and full paths, the latter with a 4096-byte
 * buffer.
 */
#include "platform/io/Path.h"

#include "compat/windows.h"

#include <vector>

namespace nuvo::io {
namespace {

bool isSeparator(unsigned char c) { return c == '\\' || c == '/'; }

} // namespace

int findLastSeparator(std::string_view path)
{
    int last = -1;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(c)) {
            // A lead byte with no trail ends the scan; it is not treated as a character of its
            // own.
            if (i + 1 >= path.size())
                break;
            ++i;
            continue;
        }
        if (isSeparator(c))
            last = static_cast<int>(i);
    }
    return last;
}

std::string toDisplayPath(std::string_view path)
{
    std::string out(path);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsDBCSLeadByte(c)) {
            // Steps over the trail byte; a lead byte at the very end simply ends the loop.
            ++i;
            continue;
        }
        if (c == '\\')
            out[i] = '/';
    }
    return out;
}

int getLastPathCharacter(std::string_view path)
{
    int last = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(c)) {
            if (i + 1 >= path.size())
                return c * 256;
            last = c * 256 + static_cast<unsigned char>(path[i + 1]);
            ++i;
        } else {
            last = c;
        }
    }
    return last;
}

int getDirectoryLength(std::string_view path)
{
    int i = findLastSeparator(path);
    int n = static_cast<int>(path.size());
    if (i + 1 >= n)
        return n;
    // A second separator right after a first one, as in \\server, leaves no folder part.
    if (i == 1 && isSeparator(static_cast<unsigned char>(path[0])))
        return 0;
    // With no separator a drive prefix is the folder: C:file gives 2.
    if (i == -1 && n > 2 && path[1] == ':')
        return 2;
    // Up to and including the last separator: a/b.txt gives 2.
    return i + 1;
}

std::string getDirectory(std::string_view path)
{
    return std::string(path.substr(0, static_cast<size_t>(getDirectoryLength(path))));
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    if (name.empty())
        return std::string(folder);
    std::string out(folder);
    int last = getLastPathCharacter(folder);
    // The last character is read DBCS-aware, so a trail byte equal to a backslash yields lead *
    // 256 + trail and does not count as an ending separator.
    if (last != '\\' && last != '/' && last != ':')
        out += '\\';
    out += name;
    return out;
}

bool fileExists(const std::string& path)
{
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    // A failed lookup means absent only for these errors; any other, such as access denied, means
    // something is there.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
        return false;
    default:
        return true;
    }
}

bool deleteFileOrDirectory(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Directories need RemoveDirectoryA, which removes only empty ones; unreadable attributes fall
    // through to DeleteFileA.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return RemoveDirectoryA(path.c_str()) != FALSE;
    return DeleteFileA(path.c_str()) != FALSE;
}

std::string getFullPath(const std::string& path)
{
    std::vector<char> buffer(kFullPathBufferSize);
    DWORD n = GetFullPathNameA(path.c_str(), kFullPathBufferSize, buffer.data(), nullptr);
    // A result at least the buffer size is the size GetFullPathNameA would need, so an over-long
    // path gives an empty result.
    if (n == 0 || n >= kFullPathBufferSize)
        return {};
    return std::string(buffer.data(), n);
}

std::string getFullPathDirectory(const std::string& path)
{
    std::vector<char> buffer(kFullPathBufferSize);
    LPSTR filePart = nullptr;
    DWORD n = GetFullPathNameA(path.c_str(), kFullPathBufferSize, buffer.data(), &filePart);
    if (n == 0 || n >= kFullPathBufferSize)
        return {};
    if (filePart == nullptr)
        return std::string(buffer.data(), n);
    // filePart points at the name inside buffer, so the kept prefix ends with its separator; a
    // null filePart keeps the whole full path.
    return std::string(buffer.data(), static_cast<size_t>(filePart - buffer.data()));
}

} // namespace nuvo::io
