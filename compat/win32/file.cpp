/*
 * Implements Windows-style file, folder and listing calls on POSIX descriptors and directory
 * reads. Names pass through toHost and hostPath: they are converted from the ANSI code page to
 * UTF-8, backslashes become slashes, and each component that does not exist as written is searched
 * for case-insensitively in its folder. Open files and listings become KernelObjects registered as
 * handles, and later calls look them up by type, so a handle of the wrong kind fails with
 * ERROR_INVALID_HANDLE. The calls set the thread's last error on their own paths, ERROR_SUCCESS
 * included. A test hook can make write or create opens fail for names with a chosen ending.
 */
#include "compat/win32/file.h"

#include "compat/testing/faults.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace compat {
namespace {

// Counts successful CreateFileA opens; it is atomic so concurrent opens all count, and it never
// goes down when a file is closed.
std::atomic<uint64_t> openCount{0};

// The test hook's failing name ending and its error.
std::mutex createFailsLock;
// An empty ending turns the hook off; the ending and its error are read and written only under
// createFailsLock.
std::string createFailsEnding;
DWORD createFailsError = ERROR_SUCCESS;

// Byte-exact, case-sensitive suffix test on the raw ANSI name, e.g. ending ".tmp" against
// "a/b.tmp" (length 7) compares from offset 3. On a match it fills `error` and returns true.
bool createFails(LPCSTR fileName, DWORD& error)
{
    std::lock_guard<std::mutex> lock(createFailsLock);
    if (createFailsEnding.empty() || fileName == nullptr)
        return false;
    const size_t length = std::strlen(fileName);
    if (length < createFailsEnding.size() ||
        createFailsEnding.compare(0, std::string::npos, fileName + length - createFailsEnding.size()) != 0)
        return false;
    error = createFailsError;
    return true;
}

// Owns the descriptor and closes it in its destructor, which runs when the last shared_ptr drops,
// so a call still holding the object keeps the fd valid.
class FileObject : public KernelObject {
public:
    explicit FileObject(int fd) : fd(fd) {}
    ~FileObject() override { ::close(fd); }
    const int fd;
};

// Folds only A–Z; bytes of 0x80 and above must match exactly, so the UTF-8 forms of "É" and "é"
// differ.
bool asciiEqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// lstat, so a dangling symbolic link still counts as present and is used as written rather than
// replaced by a case-insensitive match.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a folder counts as a folder.
bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first entry of `folder` (sorted) equal to `name` apart from ASCII letter case.
bool findNoCase(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return false;
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        if (entry != "." && entry != ".." && asciiEqualNoCase(entry, name))
            matches.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (matches.empty())
        return false;
    // The byte-wise smallest match wins whatever order readdir gives, e.g. "README" over "readme"
    // for "Readme", because 'R' sorts before 'r'.
    found = *std::min_element(matches.begin(), matches.end());
    return true;
}


// Sets ERROR_INVALID_HANDLE when the lookup yields nothing, e.g. for a listing handle passed where
// a file is expected.
std::shared_ptr<FileObject> fileObject(HANDLE file)
{
    auto object = lookupHandleAs<FileObject>(file);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// A null name fails with ERROR_INVALID_PARAMETER before any conversion.
bool toHost(LPCSTR name, bool creating, std::string& path)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return hostPath(name, creating, path);
}

// For names handed back to the caller; a name with no ANSI form fails with ERROR_INVALID_NAME.
bool toAnsiOut(const std::string& utf8, std::string& ansi)
{
    if (!utf8ToAnsi(utf8, ansi)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

} // namespace

// Example: "Data\Save.DAT" with a folder "data" holding "save.dat" gives parts Data and Save.DAT;
// neither exists as written, so findNoCase in "." finds "data", then in "data" finds "save.dat",
// giving "data/save.dat".
bool hostPathUtf8(const std::string& utf8Name, bool creating, std::string& utf8Path)
{
    std::string name = utf8Name;
    std::replace(name.begin(), name.end(), '\\', '/');
    utf8Path.clear();
    bool absolute = !name.empty() && name[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    // `<=` lets the last component be taken when there is no final separator; empty pieces, as in
    // "a//b", are dropped.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (end > start)
            parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    // The trailing separator is remembered only when there are components, so "/" alone comes out
    // as "/" through `absolute`.
    bool trailing = !name.empty() && name.back() == '/' && !parts.empty();

    std::string current = absolute ? "/" : "";
    bool missingFolder = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        std::string next = current;
        // Adds a separator except after the root "/", which already ends in one.
        if (!next.empty() && next.back() != '/')
            next += '/';
        // "." and ".." are copied as written, not folded. After a missing folder nothing more is
        // searched, since that folder cannot be listed.
        if (part == "." || part == ".." || missingFolder) {
            current = next + part;
            continue;
        }
        std::string candidate = next + part;
        // The exact name is tried first, so it wins over any case variant; the folder is only
        // listed on a miss.
        if (!exists(candidate)) {
            std::string found;
            if (findNoCase(current, part, found))
                candidate = next + found;
            else if (!last)
                missingFolder = true;
        }
        current = std::move(candidate);
    }
    if (trailing)
        current += '/';
    if (current.empty() && !name.empty())
        current = std::string(1, '.');
    // The path is filled in even when a missing folder makes the call fail.
    utf8Path = current;
    if (missingFolder) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// The output is cleared first, so a name that does not convert leaves it empty.
bool hostPath(LPCSTR ansiName, bool creating, std::string& utf8Path)
{
    utf8Path.clear();
    std::string utf8;
    if (!ansiToUtf8(ansiName, utf8)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return hostPathUtf8(utf8, creating, utf8Path);
}

int fileDescriptor(HANDLE file)
{
    auto object = fileObject(file);
    return object ? object->fd : -1;
}

uint64_t fileOpenCount() { return openCount.load(); }

} // namespace compat

using compat::FileObject;

// GENERIC_ALL counts as both read and write. Example: GENERIC_WRITE with CREATE_ALWAYS gives
// O_CLOEXEC|O_WRONLY|O_CREAT|O_TRUNC. Share mode, security, flags and template are not read.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
    int flags = O_CLOEXEC;
    bool read = (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool write = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    bool creating = false;
    switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; creating = true; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; creating = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; creating = true; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // The hook applies only to writing or creating opens; a read-only open of a matching name goes
    // ahead.
    if (DWORD forced = ERROR_SUCCESS; (write || creating) && compat::createFails(fileName, forced)) {
        SetLastError(forced);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!compat::toHost(fileName, creating, path))
        return INVALID_HANDLE_VALUE;

    // This stat both refuses folders up front (CREATE_NEW on a folder gives ERROR_FILE_EXISTS) and
    // records whether the file existed, for ERROR_ALREADY_EXISTS below.
    struct stat before;
    bool existed = ::stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(creationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd;
    // Retried while a signal interrupts the open.
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        compat::setLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Checked again on the opened descriptor, since a read-only open succeeds on a folder and the
    // name may have changed after the stat.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The handle table takes shared ownership; the count goes up only once the handle exists.
    HANDLE handle = compat::registerHandle(std::make_shared<FileObject>(fd));
    compat::openCount.fetch_add(1);
    // Windows reports an existing file that CREATE_ALWAYS or OPEN_ALWAYS opened.
    bool reportExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    // A valid handle can come back with ERROR_ALREADY_EXISTS, so callers must test the handle, not
    // the last error, for success.
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Loops until the request is filled or end of file, so short reads from pipes are joined;
// `overlapped` is not read. *bytesRead is zeroed first so early failures report 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    auto object = compat::fileObject(file);
    if (!object)
        return FALSE;
    if (buffer == nullptr && bytesToRead != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < bytesToRead) {
        ssize_t n = ::read(object->fd, out + total, bytesToRead - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            compat::setLastErrorFromErrno();
            if (bytesRead != nullptr)
                *bytesRead = total;
            return FALSE;
        }
        // End of file stops the loop with TRUE, e.g. 100 bytes asked with 40 left gives 40.
        if (n == 0)
            break;
        total += static_cast<DWORD>(n);
    }
    if (bytesRead != nullptr)
        *bytesRead = total;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A failure partway reports the bytes already written in *bytesWritten; `overlapped` is not read.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    auto object = compat::fileObject(file);
    if (!object)
        return FALSE;
    if (buffer == nullptr && bytesToWrite != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (total < bytesToWrite) {
        ssize_t n = ::write(object->fd, in + total, bytesToWrite - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            compat::setLastErrorFromErrno();
            if (bytesWritten != nullptr)
                *bytesWritten = total;
            return FALSE;
        }
        // A write of zero bytes is taken as ERROR_DISK_FULL so the loop cannot spin forever.
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            if (bytesWritten != nullptr)
                *bytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (bytesWritten != nullptr)
        *bytesWritten = total;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    auto object = compat::fileObject(file);
    if (!object)
        return INVALID_SET_FILE_POINTER;
    // With distanceHigh the low part is unsigned: high 1, low 0x10 gives 0x100000010. Without it
    // the LONG is sign-extended, so -5 moves back 5 bytes.
    int64_t offset = distanceHigh != nullptr
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                static_cast<uint32_t>(distance))
                         : static_cast<int64_t>(distance);
    int whence;
    switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    off_t pos = ::lseek(object->fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        // lseek's EINVAL, as for a position before the start, becomes ERROR_NEGATIVE_SEEK.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : compat::errorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    uint64_t upos = static_cast<uint64_t>(pos);
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(static_cast<uint32_t>(upos >> 32));
    } else if (upos > 0xFFFFFFFFu) {
        // The position does not fit the 32-bit answer.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(upos);
}

// Returns the low 32 bits and stores the rest in *fileSizeHigh: 0x100000005 bytes gives 5 with
// high 1. A low part of 0xFFFFFFFF equals INVALID_FILE_SIZE, so the last error ERROR_SUCCESS tells
// success apart.
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh)
{
    auto object = compat::fileObject(file);
    if (!object)
        return INVALID_FILE_SIZE;
    struct stat st;
    if (::fstat(object->fd, &st) != 0) {
        compat::setLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (fileSizeHigh != nullptr)
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

// stat follows links, so a link reports its target's kind.
DWORD GetFileAttributesA(LPCSTR fileName)
{
    std::string path;
    if (!compat::toHost(fileName, false, path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        compat::setLastErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DEVICE;
}

namespace compat {
namespace {

// Snapshot of the matching names taken by FindFirstFileA; `next` is the index of the next name to
// hand out, and `folder` is joined to each name for stat.
class FindObject : public KernelObject {
public:
    std::string folder;
    std::vector<std::string> names; // UTF-8, sorted
    size_t next = 0;
};

// '*' any run, '?' one byte; ASCII letter case ignored.
bool wildcardMatch(const char* pattern, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "a*" matches "a".
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Fills the entry from the next listed name; false when none is left.
bool fillNext(FindObject& find, LPWIN32_FIND_DATAA data)
{
    while (find.next < find.names.size()) {
        const std::string& name = find.names[find.next++];
        std::string ansi;
        if (!utf8ToAnsi(name, ansi) || ansi.size() >= MAX_PATH)
            continue;
        const std::string full = find.folder + "/" + name;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0)
            continue;
        std::memset(data, 0, sizeof *data);
        // Anything that is not a folder is reported as a normal file here, pipes and devices
        // included.
        data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
        std::memcpy(data->cFileName, ansi.c_str(), ansi.size() + 1);
        return true;
    }
    return false;
}

} // namespace
} // namespace compat

// Example: "saves\*.sav" splits into folder "saves\" (resolved case-insensitively) and pattern
// "*.sav"; a name without a separator lists ".". The folder is read once, so later changes are not
// seen, and a handle is registered only when a first entry was filled.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData)
{
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string utf8;
    if (!compat::ansiToUtf8(fileName, utf8)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const size_t cut = utf8.find_last_of("\\/");
    const std::string pattern = cut == std::string::npos ? utf8 : utf8.substr(cut + 1);
    std::string folder;
    if (!compat::hostPathUtf8(cut == std::string::npos ? std::string(".") : utf8.substr(0, cut + 1), false, folder))
        return INVALID_HANDLE_VALUE;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        compat::setLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<compat::FindObject>();
    // "." stands in for an empty folder, so fillNext stats "./name".
    find->folder = folder.empty() ? "." : folder;
    while (dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry != "." && entry != ".." && compat::wildcardMatch(pattern.c_str(), entry.c_str()))
            find->names.push_back(entry);
    }
    ::closedir(dir);
    // Plain byte order, so uppercase names come before lowercase ones.
    std::sort(find->names.begin(), find->names.end());
    if (!compat::fillNext(*find, findData)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = compat::registerHandle(find);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData)
{
    const auto object = compat::lookupHandleAs<compat::FindObject>(find);
    if (!object || findData == nullptr) {
        // A known handle with a null buffer is ERROR_INVALID_PARAMETER; an unknown or non-listing
        // handle is ERROR_INVALID_HANDLE.
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!compat::fillNext(*object, findData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    // The type is checked first, so a file handle passed here is not closed.
    if (!compat::lookupHandleAs<compat::FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}

BOOL DeleteFileA(LPCSTR fileName)
{
    std::string path;
    if (!compat::toHost(fileName, false, path))
        return FALSE;
    // Folders, and links to folders since stat follows them, are refused with ERROR_ACCESS_DENIED
    // before unlink.
    if (compat::isDirectory(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        compat::setLastErrorFromErrno();
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags)
{
    std::string from;
    std::string to;
    if (!compat::toHost(existingFileName, false, from) || !compat::toHost(newFileName, true, to))
        return FALSE;
    // The rename decides about an existing target itself, so nothing can
    // appear at the target between a check and the move.
    struct stat source;
    // lstat, so a link to a folder counts as a file and is moved itself.
    const bool sourceIsFolder = ::lstat(from.c_str(), &source) == 0 && S_ISDIR(source.st_mode);
    // A folder source always takes the no-replace path, even with MOVEFILE_REPLACE_EXISTING.
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0 && !sourceIsFolder;
    int result = replace ? ::rename(from.c_str(), to.c_str())
                         : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // Only for files, since folders cannot be hard-linked; after the link succeeds the old name is
    // removed.
    if (result != 0 && !replace && (errno == EINVAL || errno == ENOSYS) && !sourceIsFolder) {
        // A file system without the no-replace rename: a hard link fails
        // just as atomically on an existing target.
        result = ::link(from.c_str(), to.c_str());
        if (result == 0)
            ::unlink(from.c_str());
    }
    if (result != 0) {
        const int err = errno;
        if (err == EEXIST || err == ENOTEMPTY) {
            // A folder is never replaced; any other target only when asked.
            const bool askedToReplace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
            SetLastError(askedToReplace ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
        } else if (err == EISDIR) {
            SetLastError(ERROR_ACCESS_DENIED);
        } else {
            compat::setLastErrorFromErrno();
        }
        return FALSE;
    }
    // Example: "saves/slot1.dat" syncs "saves", so the new entry reaches the disk whatever the
    // flags; a folder that cannot be opened is not synced and the move still succeeds.
    std::string folder = to.substr(0, to.find_last_of('/') == std::string::npos ? 0 : to.find_last_of('/'));
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    // A bad handle fails with ERROR_INVALID_HANDLE, set by fileDescriptor.
    int fd = compat::fileDescriptor(file);
    if (fd < 0)
        return FALSE;
    if (::fsync(fd) != 0) {
        compat::setLastErrorFromErrno();
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName)
{
    std::string path;
    if (!compat::toHost(pathName, false, path))
        return FALSE;
    // rmdir removes only empty folders; ENOTEMPTY maps to ERROR_DIR_NOT_EMPTY.
    if (::rmdir(path.c_str()) != 0) {
        compat::setLastErrorFromErrno();
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    std::string path;
    if (!compat::toHost(pathName, true, path))
        return FALSE;
    // ENOENT becomes ERROR_PATH_NOT_FOUND here rather than the table's ERROR_FILE_NOT_FOUND; a
    // deeper missing folder already failed in toHost.
    if (::mkdir(path.c_str(), 0777) != 0) {
        int err = errno;
        SetLastError(err == EEXIST   ? ERROR_ALREADY_EXISTS
                     : err == ENOENT ? ERROR_PATH_NOT_FOUND
                                     : compat::errorFromErrno(err));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// No links are resolved and no case lookup is done, and ".." at the root stays there. Example:
// working folder "/home/u" with "..\x\.\y" gives "/home/u/../x/./y", then parts home, x, y, then
// "/home/x/y".
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    if (filePart != nullptr)
        *filePart = nullptr;
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string name;
    if (!compat::ansiToUtf8(fileName, name)) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string joined;
    if (name[0] == '/') {
        joined = name;
    } else {
        // The buffer doubles while getcwd reports ERANGE.
        std::vector<char> cwd(4096);
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) {
                compat::setLastErrorFromErrno();
                return 0;
            }
            cwd.resize(cwd.size() * 2);
        }
        joined = std::string(cwd.data()) + "/" + name;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string full = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            full += '/';
        full += parts[i];
    }
    // A trailing separator is kept, except for the root itself.
    if (joined.back() == '/' && full.size() > 1)
        full += '/';
    std::string ansi;
    if (!compat::toAnsiOut(full, ansi))
        return 0;
    // Too small: returns the size with terminator and sets ERROR_SUCCESS, so callers compare the
    // result with bufferLength.
    if (bufferLength < ansi.size() + 1 || buffer == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(ansi.size() + 1);
    }
    std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
    if (filePart != nullptr && ansi.back() != '/') {
        size_t slash = ansi.rfind('/');
        // A trail byte 0x2F does not occur in cp932, so the last '/' is a separator.
        *filePart = buffer + slash + 1;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(ansi.size());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::vector<char> link(4096);
    ssize_t n;
    for (;;) {
        // readlink writes no terminator, and a result that fills the buffer may be cut short, so
        // the buffer doubles until the answer is shorter than it; `module` is not read.
        n = ::readlink("/proc/self/exe", link.data(), link.size());
        if (n < 0) {
            compat::setLastErrorFromErrno();
            return 0;
        }
        if (static_cast<size_t>(n) < link.size())
            break;
        link.resize(link.size() * 2);
    }
    std::string ansi;
    if (!compat::toAnsiOut(std::string(link.data(), static_cast<size_t>(n)), ansi))
        return 0;
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Truncation: size 10 for a 20-byte path copies 9 bytes plus terminator and returns 10 with
    // ERROR_INSUFFICIENT_BUFFER.
    if (ansi.size() + 1 > size) {
        std::memcpy(fileName, ansi.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, ansi.c_str(), ansi.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(ansi.size());
}

namespace compat::testing {

// An empty ending turns the hook off; the lock keeps CreateFileA from seeing an ending with the
// wrong error.
void setFileCreateFails(const std::string& nameEnding, uint32_t error)
{
    std::lock_guard<std::mutex> lock(createFailsLock);
    createFailsEnding = nameEnding;
    createFailsError = error;
}

} // namespace compat::testing
