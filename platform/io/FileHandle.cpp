/*
 * Wraps a Win32 file handle: open() turns the mode and share bit sets into CreateFileA arguments,
 * and read, write and seek throw IOException when the handle is closed or a call fails. A failed
 * open throws nothing and leaves the handle closed, so callers check isOpen().
 */
#include "platform/io/FileHandle.h"

#include "compat/windows.h"

namespace nuvo::io {

DWORD FileHandle::creationDisposition(uint32_t mode)
{
    // Each creation value in the mode picks one Win32 disposition, and values with no case give 0,
    // which open() treats as failure. When no creation value is given, a write-only mode creates
    // or truncates, and any other mode needs an existing file.
    switch (mode & kOpenCreationMask) {
    case 0x00: return (mode & (kOpenRead | kOpenWrite)) == kOpenWrite ? CREATE_ALWAYS : OPEN_EXISTING;
    case 0x04: return CREATE_ALWAYS;
    case 0x08: return OPEN_ALWAYS;
    case 0x10: return OPEN_EXISTING;
    case 0x14: return TRUNCATE_EXISTING;
    case 0x18: return OPEN_EXISTING;
    case 0x20:
    case 0x24:
    case 0x28: return CREATE_NEW;
    default: return 0;
    }
}

DWORD FileHandle::shareFlags(uint32_t mode, uint32_t share)
{
    // Without the auto bit, only the read and write share bits of share are used. With it, a
    // writer shares nothing, a reader shares reading, and a handle that does neither shares both.
    if ((share & kShareAuto) == 0)
        return share & (FILE_SHARE_READ | FILE_SHARE_WRITE);
    if ((mode & kOpenWrite) != 0)
        return 0;
    if ((mode & kOpenRead) != 0)
        return FILE_SHARE_READ;
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

void FileHandle::open(const char* path, uint32_t mode, uint32_t share)
{
    // Any handle already held is closed first, even when the new open then fails.
    close();
    DWORD disposition = creationDisposition(mode);
    if (disposition == 0 || path == nullptr)
        return;
    DWORD access = ((mode & kOpenRead) != 0 ? GENERIC_READ : 0) | ((mode & kOpenWrite) != 0 ? GENERIC_WRITE : 0);
    HANDLE h = CreateFileA(path, access, shareFlags(mode, share), nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    handle_ = h;
    // Append moves the pointer to the end only once, at open; later writes go wherever seek()
    // leaves the pointer.
    if ((mode & kOpenAppend) != 0)
        SetFilePointer(handle_, 0, nullptr, FILE_END);
}

void FileHandle::close()
{
    if (isOpen()) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}

uint32_t FileHandle::read(void* buffer, uint32_t n)
{
    if (!isOpen())
        throw IOException();
    DWORD count = 0;
    // At end of file, ReadFile succeeds with a count of 0, so 0 means end rather than error.
    if (!ReadFile(handle_, buffer, n, &count, nullptr))
        throw IOException();
    return count;
}

void FileHandle::readFully(void* buffer, uint32_t n)
{
    // A short read means the data ended early, and is reported as a format error.
    if (read(buffer, n) != n)
        throw IOFormatException();
}

void FileHandle::write(const void* bytes, uint32_t n)
{
    if (!isOpen())
        throw IOException();
    DWORD count = 0;
    // A partial write counts as a failure.
    if (!WriteFile(handle_, bytes, n, &count, nullptr) || count != n)
        throw IOException();
}

uint64_t FileHandle::seek(int64_t offset, int origin)
{
    if (!isOpen())
        throw IOException();
    DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
    // The 64-bit offset is split into halves; for example, 0x100000010 gives high 1 and low 0x10.
    LONG high = static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(offset) >> 32));
    DWORD low = SetFilePointer(handle_, static_cast<LONG>(static_cast<uint32_t>(offset)), &high, method);
    // INVALID_SET_FILE_POINTER can also be a valid low half of a large position, so it counts as
    // an error only when the last error says so.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        throw IOException();
    return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
}

} // namespace nuvo::io
