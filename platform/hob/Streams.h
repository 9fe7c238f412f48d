// The archive reader's streams: absolute seeks and whole reads or writes that
// throw hob::IOException.
#pragma once

#include "platform/hob/IOException.h"
#include "platform/io/ScopedFileHandle.h"

#include <cstdint>
#include <string>

namespace hob {

class InputStream {
public:
    virtual ~InputStream();
    // To a position from the start.
    virtual void seek(uint64_t position) = 0;
    // Exactly size bytes, or an exception.
    virtual void read(void* buffer, uint64_t size) = 0;
    // The stream's length in bytes, so that lengths read from it can be checked.
    virtual uint64_t length() = 0;
};

class OutputStream {
public:
    virtual ~OutputStream();
    virtual void seek(uint64_t position) = 0;
    virtual void write(const void* buffer, uint64_t size) = 0;
};

// Both streams over one nuvo::io::FileHandle.
class BinaryFileStreamNuvo : public InputStream, public OutputStream {
public:
    BinaryFileStreamNuvo() = default;
    ~BinaryFileStreamNuvo() override;
    BinaryFileStreamNuvo(const BinaryFileStreamNuvo&) = delete;
    BinaryFileStreamNuvo& operator=(const BinaryFileStreamNuvo&) = delete;

    nuvo::io::FileHandle& handle() { return file_.get(); }

    void seek(uint64_t position) override;
    void read(void* buffer, uint64_t size) override;
    void write(const void* buffer, uint64_t size) override;
    uint64_t length() override;

private:
    nuvo::io::ScopedFileHandle file_;
};

// An input stream over bytes it does not own (tests and the fuzz target).
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const void* data, uint64_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    void seek(uint64_t position) override;
    void read(void* buffer, uint64_t size) override;
    uint64_t length() override { return size_; }

private:
    const uint8_t* data_;
    uint64_t size_;
    uint64_t position_ = 0;
};

} // namespace hob
