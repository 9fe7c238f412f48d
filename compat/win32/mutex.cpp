#include "compat/win32/error.h"
#include "compat/win32/file.h"
#include "compat/win32/kernel.h"
#include "compat/win32/window_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class NamedMutex : public compat::KernelObject {
public:
    ~NamedMutex() override
    {
        if (fd >= 0)
            ::close(fd); // drops the lock
    }
    std::mutex lock;
    int fd = -1;
    bool owned = false;
};

uint64_t hashName(const char* name)
{
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h ^= *p;
        h *= 1099511628211ull;
    }
    return h;
}

std::string lockPath(const char* name)
{
    char file[64];
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::snprintf(file, sizeof(file), "/ro2-mutex-%016llx.lock", static_cast<unsigned long long>(hashName(name)));
        return std::string(runtime) + file;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::snprintf(file, sizeof(file), "/ro2-mutex-%u-%016llx.lock", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(hashName(name)));
    return dir + file;
}

} // namespace

namespace {

// A mutex named by its lock file (see CreateMutexA).
HANDLE createAt(const std::string& lockFile, BOOL initialOwner)
{
    auto mutex = std::make_shared<NamedMutex>();
    // Private to the user, never through a planted link.
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        compat::setLastErrorFromErrno();
        return nullptr;
    }
    mutex->fd = fd;
    bool exists = false;
    if (initialOwner) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            mutex->owned = true;
            // The holder answers raise requests of a copy that finds the name
            // taken; its process id in the file says where to send them.
            compat::detail::listenForRaiseRequests();
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) == 0) {
                [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
            }
        } else if (errno == EWOULDBLOCK) {
            exists = true;
        } else {
            compat::setLastErrorFromErrno();
            return nullptr;
        }
    } else {
        // Only probing: a holder elsewhere refuses even a shared lock.
        exists = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        if (!exists)
            ::flock(fd, LOCK_UN);
    }
    HANDLE h = compat::registerHandle(mutex);
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// The lock file of a name inside a folder given in the ANSI code page; false
// when the folder cannot be named on this system.
bool folderLockPath(LPCSTR folder, LPCSTR name, std::string& path)
{
    if (folder == nullptr || folder[0] == '\0' || name == nullptr || name[0] == '\0' ||
        !compat::hostPath(folder, false, path))
        return false;
    char file[64];
    std::snprintf(file, sizeof(file), "ro2-running-%016llx.lock", static_cast<unsigned long long>(hashName(name)));
    if (path.empty() || path.back() != '/')
        path += '/';
    path += file;
    return true;
}

// Asks the process whose id a held lock file names to raise its windows.
bool askLockHolderToRaise(const std::string& lockFile)
{
    int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    // Only a holder still holds the lock: a stale file names no one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    if (n <= 0 || !held)
        return false;
    const long pid = std::strtol(text, nullptr, 10);
    if (pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGUSR1) == 0;
}

} // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    if (name == nullptr || name[0] == '\0') {
        auto mutex = std::make_shared<NamedMutex>();
        mutex->owned = initialOwner != FALSE;
        SetLastError(ERROR_SUCCESS);
        return compat::registerHandle(mutex);
    }
    return createAt(lockPath(name), initialOwner);
}

BOOL ReleaseMutex(HANDLE handle)
{
    auto mutex = compat::lookupHandleAs<NamedMutex>(handle);
    if (!mutex)
        return FALSE;
    std::lock_guard<std::mutex> guard(mutex->lock);
    if (!mutex->owned) {
        SetLastError(288u); // ERROR_NOT_OWNER
        return FALSE;
    }
    if (mutex->fd >= 0)
        ::flock(mutex->fd, LOCK_UN);
    mutex->owned = false;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace compat {

bool askMutexOwnerToRaise(LPCSTR name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    return askLockHolderToRaise(lockPath(name));
}

HANDLE createFolderMutex(LPCSTR folder, LPCSTR name)
{
    std::string path;
    if (!folderLockPath(folder, name, path)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createAt(path, TRUE);
}

bool askFolderMutexOwnerToRaise(LPCSTR folder, LPCSTR name)
{
    std::string path;
    return folderLockPath(folder, name, path) && askLockHolderToRaise(path);
}

} // namespace compat
