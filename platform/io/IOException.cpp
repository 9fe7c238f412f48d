/*
 * Defines the out-of-line virtual destructors of both exception classes.
 */
#include "platform/io/IOException.h"

namespace nuvo::io {

IOException::~IOException() = default;
IOFormatException::~IOFormatException() = default;

} // namespace nuvo::io
