// The process-wide registry of open hob archives: each archive is read once,
// its file closed, and every later lookup answered from memory. Failures give
// an empty result and are not remembered. Main thread only.
#pragma once

#include "platform/hob/HobFile.h"

#include <map>
#include <memory>
#include <string>

namespace hob {

// Keyed by the archive's full path (bytewise).
std::map<std::string, std::shared_ptr<HobFile>>& getArchiveRegistry();

// The archive, read and closed; empty on any failure.
std::shared_ptr<HobFile> getArchive(const std::string& archivePath);

// The file and byte range of an in-archive resource; {"", 0, 0} on any failure.
ResourceLocation openResource(const std::string& archivePath, const std::string& inArchivePath);

} // namespace hob
