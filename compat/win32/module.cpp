/*
 * Serves LoadLibraryA and GetProcAddress from a table of modules compiled into the program, not
 * from files. LoadLibraryA matches a bare or system-folder file name against the table and answers
 * a handle that encodes the table index. GetProcAddress decodes that handle and finds the export
 * by its exact name. It refuses any export a test has hidden through setExportHidden, whose set
 * hiddenLock guards.
 */
#include "compat/win32/module.h"

#include "compat/d3d9/d3d9.h"
#include "compat/testing/modules.h"
#include "compat/win32/error.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

// Nineteen characters, so GetSystemDirectoryA needs a buffer of at least 20 bytes to copy it with
// its terminator; a buffer of 19 gets the answer 20 and nothing is written.
constexpr const char kSystemDirectory[] = "C:\\Windows\\system32";

struct Export {
    const char* name;
    FARPROC address;
};

struct BuiltInModule {
    const char* fileName;
    const Export* exports;
    size_t exportCount;
};

const Export d3d9Exports[] = {
    // Through void (*)(), the type every function pointer may pass through.
    {"Direct3DCreate9", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Direct3DCreate9))},
};

const BuiltInModule modules[] = {
    {"d3d9.dll", d3d9Exports, sizeof(d3d9Exports) / sizeof(d3d9Exports[0])},
};

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::mutex hiddenLock;
std::set<std::pair<std::string, std::string>>& hiddenExports()
{
    static auto* s = new std::set<std::pair<std::string, std::string>>;
    return *s;
}

// Handles are the module's index + 1, shifted so they never look like
// small integers the program might pass by mistake.
HMODULE toHandle(size_t index) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7D000 + index * 0x10)); }

const BuiltInModule* fromHandle(HMODULE module)
{
    auto v = reinterpret_cast<uintptr_t>(module);
    // Only values that toHandle can produce pass. 0x7D000 gives index 0. 0x7D010 gives index 1,
    // which lies past the one-entry table and so yields null. 0x7D008 fails the step check.
    if (v < 0x7D000 || (v - 0x7D000) % 0x10 != 0)
        return nullptr;
    size_t index = (v - 0x7D000) / 0x10;
    return index < sizeof(modules) / sizeof(modules[0]) ? &modules[index] : nullptr;
}

} // namespace

namespace compat::testing {

void setExportHidden(const char* moduleName, const char* exportName, bool hidden)
{
    if (!moduleName || !exportName)
        return;
    std::lock_guard<std::mutex> guard(hiddenLock);
    // The module name is lower-cased to match the table's lower-case file names. The export name
    // keeps its case because GetProcAddress compares it exactly.
    auto key = std::make_pair(lower(moduleName), std::string(exportName));
    if (hidden)
        hiddenExports().insert(key);
    else
        hiddenExports().erase(key);
}

} // namespace compat::testing

UINT GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    const UINT length = sizeof(kSystemDirectory) - 1;
    if (!buffer || size <= length)
        return length + 1;
    std::memcpy(buffer, kSystemDirectory, length + 1);
    return length;
}

LPSTR lstrcatA(LPSTR text, LPCSTR more)
{
    if (!text || !more)
        return nullptr;
    std::memmove(text + std::strlen(text), more, std::strlen(more) + 1);
    return text;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string path = lower(fileName);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // Example: C:/Windows/System32/D3D9 becomes c:\windows\system32\d3d9. It splits into the
    // system folder and d3d9, gains .dll and matches index 0; sub\d3d9.dll fails on its folder.
    std::string folder, name = path;
    size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos) {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    // Built-in modules live in the system folder only.
    if (!folder.empty() && folder != lower(kSystemDirectory)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (name.find('.') == std::string::npos)
        name += ".dll";
    for (size_t i = 0; i < sizeof(modules) / sizeof(modules[0]); ++i) {
        if (name == modules[i].fileName) {
            SetLastError(ERROR_SUCCESS);
            return toHandle(i);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    const BuiltInModule* m = fromHandle(module);
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Exports by ordinal are not offered.
    if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    for (size_t i = 0; i < m->exportCount; ++i) {
        if (std::strcmp(m->exports[i].name, procName) != 0)
            continue;
        {
            std::lock_guard<std::mutex> guard(hiddenLock);
            // A hidden export ends the search and falls through to ERROR_PROC_NOT_FOUND, as if the
            // module lacked it.
            if (hiddenExports().count({m->fileName, procName}))
                break;
        }
        SetLastError(ERROR_SUCCESS);
        return m->exports[i].address;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// No reference count is kept: any handle LoadLibraryA can return succeeds, any other fails, and
// nothing is unloaded.
BOOL FreeLibrary(HMODULE module) { return fromHandle(module) ? TRUE : FALSE; }
