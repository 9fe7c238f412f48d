/*
 * Adapts OutputStream to a ScopedFileHandle opened for writing; writes go straight to the handle
 * with no buffer, so flush has nothing to do.
 */
#include "platform/io/FileOutputStream.h"

namespace nuvo::io {

FileOutputStream::FileOutputStream(const char* path) { file_->open(path, kOpenWrite, kShareAuto); }

FileOutputStream::~FileOutputStream() = default;

void FileOutputStream::write(const void* bytes, uint32_t n) { file_->write(bytes, n); }

void FileOutputStream::writeByte(int b)
{
    // Only the low 8 bits of b are written: 0x1FF writes 0xFF.
    uint8_t byte = static_cast<uint8_t>(b);
    file_->write(&byte, 1);
}

void FileOutputStream::flush() {}

void FileOutputStream::close() { file_->close(); }

bool FileOutputStream::isOpen() const { return file_.isOpen(); }

} // namespace nuvo::io
