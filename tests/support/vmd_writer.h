// The vmd writer, shared with the asset generator, under the names the
// tests use, and a small complete model.
#pragma once

#include "tools/writers/vmd_writer.h"

namespace testsupport {
using writers::kVmdNone;
using writers::VmdBody;
using writers::VmdNode;
namespace vmdobj = writers::vmdobj;

// A complete valid model: bones "root" (id 10) and "arm" (11, child of root),
// material "skin" (20, texture "texture/rainbow"), one mesh "body" (30) of four
// position+diffuse vertices (stride 16, ids 40/41) and six 16-bit indices
// (42/43) in two triangle subsets, and the animation sets "Stand" and "Walk".
std::string sampleVmdModel();
} // namespace testsupport
