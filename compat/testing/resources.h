// Test hook: resources served from memory beside the embedded table, for the
// lifetime of a ScopedResource. They are found first (any language).
#pragma once

#include "compat/win32/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace compat::testing {

class ScopedResource {
public:
    ScopedResource(const std::string& type, const std::string& name, std::vector<uint8_t> bytes);
    ~ScopedResource();
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;

private:
    void* entry_;
};

// A string-table entry served by LoadStringA in place of the embedded one
// (any language) for the lifetime of the object.
class ScopedStringResource {
public:
    ScopedStringResource(UINT id, std::string text);
    ~ScopedStringResource();
    ScopedStringResource(const ScopedStringResource&) = delete;
    ScopedStringResource& operator=(const ScopedStringResource&) = delete;

private:
    void* entry_;
};

} // namespace compat::testing
