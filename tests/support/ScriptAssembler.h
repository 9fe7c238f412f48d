// The scenario code writer, shared with the demo generator, under the names
// the tests use.
#pragma once

#include "tools/writers/ScriptAssembler.h"

namespace testsupport {
using writers::Expr;
using writers::Op;
using writers::Param;
using writers::ScriptAssembler;
} // namespace testsupport
