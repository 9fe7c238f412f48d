// An input stream over a file opened for reading (OPEN_EXISTING, shared for reading).
#pragma once

#include "platform/io/ScopedFileHandle.h"
#include "platform/io/InputStream.h"

namespace nuvo::io {

class FileInputStream : public InputStream {
public:
    // A missing file gives a stream whose isOpen is false; its reads then throw IOException.
    explicit FileInputStream(const char* path);
    explicit FileInputStream(const std::string& path) : FileInputStream(path.c_str()) {}
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    uint32_t read(void* buffer, uint32_t n) override;
    int readByte() override;
    void close() override;
    virtual bool isOpen() const;

    FileHandle& handle() { return file_.get(); }

private:
    ScopedFileHandle file_;
};

} // namespace nuvo::io
