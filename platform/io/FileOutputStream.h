// An output stream over a file created (or emptied) for writing, not shared.
#pragma once

#include "platform/io/ScopedFileHandle.h"
#include "platform/io/OutputStream.h"

namespace nuvo::io {

class FileOutputStream : public OutputStream {
public:
    // A failed open gives a stream whose isOpen is false; its writes then throw IOException.
    explicit FileOutputStream(const char* path);
    explicit FileOutputStream(const std::string& path) : FileOutputStream(path.c_str()) {}
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    void write(const void* bytes, uint32_t n) override;
    void writeByte(int b) override;
    void flush() override;
    void close() override;
    virtual bool isOpen() const;

    FileHandle& handle() { return file_.get(); }

private:
    ScopedFileHandle file_;
};

} // namespace nuvo::io
