/*
 * Holds each thread's COM initialisation depth and a process-wide table from class id to factory
 * function, and creates objects through that table. CoCreateInstance finds a factory through
 * findFactory, which runs registerBuiltinClasses once before its first lookup, then calls the
 * factory after the registry lock is released. registerClass and unregisterClass edit the same
 * table under its mutex.
 */
#include "compat/com/com.h"

#include "compat/testing/faults.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::atomic<bool> failCoInitialize{false};
std::atomic<int> coInitializeCalls{0};
thread_local int initCount = 0;
} // namespace

namespace compat::testing {
void setCoInitializeFails(bool fail) { failCoInitialize.store(fail); }
int coInitializeCallCount() { return coInitializeCalls.load(); }
} // namespace compat::testing

HRESULT CoInitialize(LPVOID)
{
    // Counted before the failure switch is read, so failed calls are counted too.
    coInitializeCalls.fetch_add(1);
    if (failCoInitialize.load())
        return E_FAIL;
    // A failed call leaves the depth alone; the first success on a thread sees 0 and returns S_OK,
    // and every later one returns S_FALSE.
    return initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // An unbalanced CoUninitialize leaves the depth at 0 instead of taking it below zero.
    if (initCount > 0)
        --initCount;
}

namespace compat::com {

void registerBuiltinClasses();

namespace {

struct ClassEntry {
    CLSID clsid;
    ClassFactory factory;
};

struct Registry {
    std::mutex lock;
    std::vector<ClassEntry> classes;
};

Registry& registry()
{
    // Heap-allocated and never deleted, so the table is not destroyed at program exit.
    static Registry* instance = new Registry;
    return *instance;
}

// With the registry lock held.
void enterClass(Registry& r, REFCLSID clsid, ClassFactory factory)
{
    for (ClassEntry& e : r.classes) {
        if (e.clsid == clsid) {
            e.factory = factory;
            return;
        }
    }
    r.classes.push_back({clsid, factory});
}

ClassFactory findFactory(REFCLSID clsid)
{
    static std::once_flag builtins;
    // Runs before the lock below is taken: std::mutex is not recursive, so a registration through
    // registerClass made while this thread held the lock would block.
    std::call_once(builtins, registerBuiltinClasses);
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const ClassEntry& e : r.classes)
        if (e.clsid == clsid)
            return e.factory;
    return nullptr;
}

} // namespace

void registerClass(REFCLSID clsid, ClassFactory factory)
{
    if (factory == nullptr)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    enterClass(r, clsid, factory);
}

void unregisterClass(REFCLSID clsid)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::erase_if(r.classes, [&](const ClassEntry& e) { return e.clsid == clsid; });
}

} // namespace compat::com

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    compat::com::ClassFactory factory = compat::com::findFactory(clsid);
    if (factory == nullptr || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = factory(riid, object);
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}
