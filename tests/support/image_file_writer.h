// The iar and pxg writers, shared with the demo generator, under the names
// the tests use.
#pragma once

#include "tools/writers/image_file_writer.h"

namespace testsupport {
using writers::iarBitmap;
using writers::iarDifferenceData;
using writers::IarArchive;
using writers::IarEntry;
using writers::IarPatch;
using writers::iarRuns;
using writers::PxgRecord;
using writers::writeFileBytes;
using writers::writeIar;
using writers::writePxg;
} // namespace testsupport
