// The mgf writer, shared with the asset generator, under the names the
// tests use.
#pragma once

#include "tools/writers/mgf_writer.h"

namespace testsupport {
using writers::MgfAnnotation;
using writers::MgfFile;
using writers::MgfMember;
using writers::MgfObject;
using writers::MgfPlain;
namespace mgf = writers::mgf;
namespace mgfenc = writers::mgfenc;
} // namespace testsupport
