/*
 * Adapts InputStream to a ScopedFileHandle opened once for reading, with sharing picked from the
 * access; each call forwards to that handle.
 */
#include "platform/io/FileInputStream.h"

namespace nuvo::io {

FileInputStream::FileInputStream(const char* path) { file_->open(path, kOpenRead, kShareAuto); }

FileInputStream::~FileInputStream() = default;

uint32_t FileInputStream::read(void* buffer, uint32_t n) { return file_->read(buffer, n); }

int FileInputStream::readByte()
{
    uint8_t b;
    // A read of zero bytes means end of file and becomes -1; a closed handle throws IOException
    // instead.
    return file_->read(&b, 1) == 1 ? b : -1;
}

void FileInputStream::close() { file_->close(); }

bool FileInputStream::isOpen() const { return file_.isOpen(); }

} // namespace nuvo::io
