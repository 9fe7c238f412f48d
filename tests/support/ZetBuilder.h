// The scenario file writer, shared with the demo generator, under the names
// the tests use (a TempDir stands for its folder when writing).
#pragma once

#include "tests/support/ScriptAssembler.h"
#include "tests/support/temp_dir.h"
#include "tools/writers/ZetBuilder.h"

namespace testsupport {
using writers::FrameInfo;
using writers::FrameMember;
using writers::OptionValue;
using writers::ZetBuilder;
} // namespace testsupport
