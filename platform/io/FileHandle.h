// A thin value wrapper of a file HANDLE (INVALID_HANDLE_VALUE when closed).
#pragma once

#include "compat/win32/types.h"
#include "platform/io/IOException.h"

#include <cstdint>
#include <string>

namespace nuvo::io {

// Open mode bits of FileHandle::open.
enum : uint32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    // Creation field (mask 0x3C).
    kOpenCreationMask = 0x3C,
    kOpenDefault = 0x00,     // CREATE_ALWAYS for write-only, else OPEN_EXISTING
    kOpenTruncate = 0x04,    // CREATE_ALWAYS
    kOpenCreate = 0x08,      // OPEN_ALWAYS
    kOpenExisting = 0x10,    // OPEN_EXISTING
    kOpenTruncateExisting = 0x14,
    kOpenCreateNew = 0x20,   // CREATE_NEW (also 0x24, 0x28)
    kOpenAppend = 0x80,      // move to the end after opening
};

// Share mode of FileHandle::open: bit 2 picks the sharing from the access;
// otherwise bits 0 and 1 are FILE_SHARE_READ and FILE_SHARE_WRITE.
enum : uint32_t {
    kShareRead = 0x01,
    kShareWrite = 0x02,
    kShareAuto = 0x04,
};

class FileHandle {
public:
    FileHandle() = default;

    // Closes first when open; a failure (or an invalid creation field) leaves the
    // handle closed. Never throws. The path is in the ANSI code page.
    void open(const char* path, uint32_t mode, uint32_t share);
    void open(const std::string& path, uint32_t mode, uint32_t share) { open(path.c_str(), mode, share); }
    void close();
    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

    // The count actually read; IOException when closed or failing.
    uint32_t read(void* buffer, uint32_t n);
    // IOFormatException when fewer than n bytes come.
    void readFully(void* buffer, uint32_t n);
    // IOException when closed, failing or short.
    void write(const void* bytes, uint32_t n);
    // origin 1: current, 2: end, otherwise the start. Returns the new position.
    uint64_t seek(int64_t offset, int origin);

    // The Win32 creation disposition for a mode, or 0 when the creation field is invalid.
    static DWORD creationDisposition(uint32_t mode);
    static DWORD shareFlags(uint32_t mode, uint32_t share);

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

} // namespace nuvo::io
