// The owner of one FileHandle: whatever it holds is closed when it goes out of
// scope, on every return and every exception. FileHandle itself stays a plain
// value; everything that opens a file keeps it in one of these.
#pragma once

#include "platform/io/FileHandle.h"

#include <utility>

namespace nuvo::io {

class ScopedFileHandle {
public:
    ScopedFileHandle() = default;
    // Opens at once; isOpen tells whether it worked.
    ScopedFileHandle(const char* path, uint32_t mode, uint32_t share) { file_.open(path, mode, share); }
    ScopedFileHandle(const std::string& path, uint32_t mode, uint32_t share) { file_.open(path, mode, share); }
    ~ScopedFileHandle() { file_.close(); }

    ScopedFileHandle(const ScopedFileHandle&) = delete;
    ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;
    ScopedFileHandle(ScopedFileHandle&& other) noexcept : file_(std::exchange(other.file_, FileHandle())) {}
    ScopedFileHandle& operator=(ScopedFileHandle&& other) noexcept
    {
        if (this != &other) {
            file_.close();
            file_ = std::exchange(other.file_, FileHandle());
        }
        return *this;
    }

    bool isOpen() const { return file_.isOpen(); }
    FileHandle& get() { return file_; }
    const FileHandle& get() const { return file_; }
    FileHandle* operator->() { return &file_; }
    const FileHandle* operator->() const { return &file_; }
    FileHandle& operator*() { return file_; }

private:
    FileHandle file_;
};

} // namespace nuvo::io
