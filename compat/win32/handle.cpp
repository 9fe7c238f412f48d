/*
 * Keeps one process-wide map from handle values to shared kernel objects, guarded by a single
 * mutex. registerHandle hands out values from a counter starting at 0x100 and stepping by 4.
 * lookupHandle returns a copy of the shared pointer, so the caller keeps the object alive after
 * the lock is released. CloseHandle erases the entry.
 */
#include "compat/win32/handle.h"

#include "compat/win32/error.h"

#include <mutex>
#include <unordered_map>

namespace compat {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries;
    // The next value to hand out; it only ever grows.
    uintptr_t next = 0x100;
};

HandleTable& table()
{
    // Never destroyed: handles may be closed by static destructors of other units.
    static HandleTable* instance = new HandleTable;
    return *instance;
}

} // namespace

HANDLE registerHandle(std::shared_ptr<KernelObject> object)
{
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.entries.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle)
{
    HandleTable& t = table();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
        if (it != t.entries.end())
            return it->second;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

size_t liveHandleCount()
{
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.size();
}

} // namespace compat

BOOL CloseHandle(HANDLE handle)
{
    compat::HandleTable& t = compat::table();
    std::shared_ptr<compat::KernelObject> object;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.entries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        t.entries.erase(it);
    }
    // The object may be destroyed here, outside the table's lock.
    object.reset();
    // A successful close also clears the last error.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
