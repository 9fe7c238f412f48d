// Kernel-object handles. Every HANDLE that compat gives out is an entry of one
// process-wide table mapping the handle value to a shared kernel object;
// CloseHandle removes the entry, and the object lives on while other handles
// (DuplicateHandle) or running operations still hold it. Handle values are
// never reused, so a stale handle is refused rather than aliased.
#pragma once

#include "compat/win32/types.h"

#include <memory>

namespace compat {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Enters the object in the table and returns its new handle.
HANDLE registerHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

// Number of live handles (for tests that look for leaks).
size_t liveHandleCount();

} // namespace compat

BOOL CloseHandle(HANDLE handle);
