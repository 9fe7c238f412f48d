// Test hook: resources served from memory beside the embedded table, for the
// lifetime of a ScopedResource. They are found first (any language).
#pragma once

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

} // namespace compat::testing
