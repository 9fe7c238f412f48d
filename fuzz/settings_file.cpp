// Settings file: arbitrary bytes as the user's and the machine's registry file;
// every key the parser finds must open, every value must read back as parsed,
// and formatting what was parsed must parse to the same keys.
#include "compat/testing/codepage.h"
#include "compat/testing/registry.h"
#include "compat/windows.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Temporary root for both registry files; it stays empty until the first input runs setUp, and the
// entry point uses that emptiness as its run-once test.
std::filesystem::path folder;

// Creates a unique temporary tree and points XDG_CONFIG_HOME and XDG_CONFIG_DIRS at its two
// halves, so the per-user and machine registry files land under it. It also fixes the code page at
// 932, silences registry reports and removes the tree at process exit.
void setUp()
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the array must be writable and the final
    // path is read back from name.
    char name[] = "/tmp/ro2-fuzz-settings-XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    folder = name;
    std::filesystem::create_directories(folder / "config" / "ro2");
    std::filesystem::create_directories(folder / "xdg" / "ro2");
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (folder / "xdg").c_str(), 1);
    compat::testing::setCodePage(932);
    compat::setRegistryReporter([](const std::string&) {});
    // The error_code overload of remove_all keeps a failed removal at exit from throwing.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
}

// Writes the bytes verbatim over any earlier contents; the stream closes at the end of scope, so
// the file is complete before the registry reads it.
void put(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Order-sensitive comparison: two keys or values in swapped order compare unequal even when they
// hold the same data.
bool sameKeys(const std::vector<compat::SettingsKey>& a, const std::vector<compat::SettingsKey>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].path != b[i].path || a[i].values.size() != b[i].values.size())
            return false;
        for (size_t j = 0; j < a[i].values.size(); ++j) {
            const auto& x = a[i].values[j];
            const auto& y = b[i].values[j];
            if (x.name != y.name || x.type != y.type || x.data != y.data)
                return false;
        }
    }
    return true;
}

// For each key, opens its path under root and then queries each value three times: a size probe, a
// deliberately short buffer that must report ERROR_MORE_DATA, and a full buffer whose bytes must
// equal the parsed data.
void check(HKEY root, const std::vector<compat::SettingsKey>& keys)
{
    for (const auto& k : keys) {
        if (k.path.find('\0') != std::string::npos)
            continue; // not reachable through a C string
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, k.path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            __builtin_trap();
        for (const auto& v : k.values) {
            if (v.name.find('\0') != std::string::npos)
                continue; // not reachable through a C string
            DWORD type = 0;
            DWORD size = 0;
            if (RegQueryValueExA(key, v.name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
                type != v.type || size != v.data.size())
                __builtin_trap();
            std::vector<BYTE> buffer(size + 1);
            // Half the size is always short for size 1 or more; for example, size 5 gives 2 and
            // size 1 gives 0. Size 0 skips this probe.
            DWORD small = size / 2;
            if (size > 0 && RegQueryValueExA(key, v.name.c_str(), nullptr, nullptr, buffer.data(), &small) !=
                                ERROR_MORE_DATA)
                __builtin_trap();
            // The buffer has one spare byte; full comes back as the count written and must equal
            // the parsed length.
            DWORD full = size + 1;
            if (RegQueryValueExA(key, v.name.c_str(), nullptr, nullptr, buffer.data(), &full) != ERROR_SUCCESS ||
                std::string(reinterpret_cast<char*>(buffer.data()), full) != v.data)
                __builtin_trap();
        }
        RegCloseKey(key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (folder.empty())
        setUp();
    // Both files get the same bytes, so the user and machine roots are checked against one parse.
    put(folder / "config" / "ro2" / "registry.ini", data, size);
    put(folder / "xdg" / "ro2" / "registry.ini", data, size);
    compat::testing::forgetSettings();

    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<compat::SettingsKey> keys = compat::parseSettingsFile(text);
    std::vector<std::string> broken;
    // Formats the parse and parses the result again; any broken entry or any difference in keys
    // traps.
    std::vector<compat::SettingsKey> again = compat::parseSettingsFile(compat::formatSettingsFile(keys), &broken);
    if (!broken.empty() || !sameKeys(keys, again))
        __builtin_trap();

    check(HKEY_CURRENT_USER, keys);
    check(HKEY_LOCAL_MACHINE, keys);
    HKEY key = nullptr;
    // Opens a fixed path whose existence depends on the input; the result is ignored and the key
    // is closed only if it opened.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_READ, &key) == ERROR_SUCCESS)
        RegCloseKey(key);
    return 0;
}
