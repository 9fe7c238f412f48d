/*
 * Reads a window [begin, end) of a file as a stream of its own. Positions are relative to begin,
 * reads stop at end, and the length is end minus begin. The constructor opens the file read-only
 * and seeks to 0; if that seek fails, the handle is closed so every later call fails.
 */
#include "media/movie/MovieEvent.h"

namespace nuvo::movie {

InputStreamFileRanged::InputStreamFileRanged(const char* path, uint64_t begin, uint64_t end)
    : begin_(begin), end_(end < begin ? begin : end)
{
    file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ != INVALID_HANDLE_VALUE && !seek(0)) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

InputStreamFileRanged::~InputStreamFileRanged()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

bool InputStreamFileRanged::seek(uint64_t position)
{
    // The signed cast rejects positions of 2^63 and above. A position equal to the length is
    // allowed and puts the stream at its end.
    if (file_ == INVALID_HANDLE_VALUE || static_cast<int64_t>(position) < 0 || position > end_ - begin_)
        return false;
    uint64_t target = begin_ + position;
    LONG high = static_cast<LONG>(target >> 32);
    DWORD low = SetFilePointer(file_, static_cast<LONG>(static_cast<uint32_t>(target)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    // current_ is the absolute file offset, not the offset within the window.
    current_ = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    return true;
}

bool InputStreamFileRanged::read(void* buffer, uint32_t size, uint32_t* bytesRead)
{
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    // Past the window, a read succeeds with zero bytes, which is how the end of the stream shows.
    if (current_ >= end_) {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return true;
    }
    uint64_t left = end_ - current_;
    // The read is cut to the window: with end_ 1000, current_ 990 and size 64, only 10 bytes are
    // asked for.
    DWORD want = left < size ? static_cast<DWORD>(left) : size;
    DWORD got = 0;
    if (!ReadFile(file_, buffer, want, &got, nullptr))
        return false;
    current_ += got;
    if (bytesRead != nullptr)
        *bytesRead = got;
    return true;
}

bool InputStreamFileRanged::getLength(uint64_t* length)
{
    if (length != nullptr)
        *length = end_ - begin_;
    return true;
}

} // namespace nuvo::movie
