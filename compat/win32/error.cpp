/*
 * Keeps a per-thread last-error code behind GetLastError and SetLastError, and turns errno values
 * into Windows error codes through a fixed switch. The setLastErrorFromErrno helpers join the two,
 * so a failing POSIX call can record its cause in one step.
 */
#include "compat/win32/error.h"

#include <cerrno>

namespace {
// thread_local gives each thread its own code, starting at ERROR_SUCCESS, so one thread never
// overwrites another's.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

namespace compat {

// Several errno values share one code, e.g. EACCES, EPERM and EISDIR all give ERROR_ACCESS_DENIED;
// an unlisted value such as EAGAIN gives ERROR_GEN_FAILURE.
DWORD errorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ETXTBSY:
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    // Past the process's file-size limit (SIGXFSZ ignored), not a full disk.
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EILSEQ: return ERROR_INVALID_NAME;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO: return ERROR_IO_DEVICE;
    default: return ERROR_GEN_FAILURE;
    }
}

// Reads errno when called, so it must come right after the failing call, before anything else can
// change errno.
void setLastErrorFromErrno() { SetLastError(errorFromErrno(errno)); }

void setLastErrorFromErrno(int err) { SetLastError(errorFromErrno(err)); }

} // namespace compat
