// The image containers' LZ writer, shared with the demo generator, under the
// names the tests use.
#pragma once

#include "tools/writers/lz_encoder.h"

namespace testsupport {
using writers::imageLikeBytes;
using writers::lzCompress;
using writers::LzWriter;
} // namespace testsupport
