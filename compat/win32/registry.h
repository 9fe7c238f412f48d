// The registry, kept in settings files.
//
// HKEY_CURRENT_USER lives in $XDG_CONFIG_HOME/ro2/registry.ini (default
// ~/.config). HKEY_LOCAL_MACHINE is read from the first ro2/registry.ini along
// $XDG_CONFIG_DIRS (default /etc/xdg) and is never written: creating a key
// there, or opening one with any write right, fails with ERROR_ACCESS_DENIED.
//
// A settings file is UTF-8 text with one section per key:
//
//     [SOFTWARE\\Maker\\Game]
//     "MainWindowPosX"=dword:0000002a
//     "Title"="text"
//
// Section paths, names and texts are the program's strings (ANSI code page)
// converted to UTF-8; a backslash is written "\\", a quote "\"", and a byte
// that has no exact UTF-8 counterpart "\xHH", so every byte string comes back
// as it went in. Key and value names compare ASCII case-insensitively (double-
// byte aware); a key's parents exist whenever the key does. REG_SZ (stored with
// its terminating zero) and REG_DWORD are the types kept. A line that does not
// parse is skipped and reported once per reading of the file.
//
// The values set through a handle are written when the handle is closed: under
// an exclusive lock of registry.ini.lock beside the file, the file is read
// again, the changes applied and the whole file written to a temporary file,
// flushed and renamed over it; two running programs so keep each other's
// values, and a failed write leaves the old file whole. A new key is written
// when it is created. Reads see the file as last read (it is read again when
// it has changed) with the handle's own unwritten changes on top.
//
// The file names its format in its first line and ends with an end line. A
// file that names a format but lacks the end line was cut short: it is kept
// beside it under a name of its own (setDamagedSettingsNamer), reported, and
// the settings start from their defaults. Files written before the format was
// named have neither line and are read as they are. A write goes through a
// temporary file "registry.ini.ro2-writing-XXXXXX.tmp"; those a killed write
// left are removed when the file is first read (no other file beside it is
// touched). A failed write is reported once, unless a write listener is set
// (setSettingsWriteListener), which is told of every write instead.
#pragma once

#include "compat/win32/types.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE 0x00020019u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

// Registry functions answer an error code (ERROR_SUCCESS on success); they also
// set the thread's last error to it.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// Without a data buffer the size is answered; a buffer that is too small gives
// ERROR_MORE_DATA with the size needed.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
// REG_SZ data gets its terminating zero when it lacks one; REG_DWORD takes
// exactly 4 bytes; other types give ERROR_NOT_SUPPORTED.
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
// Value `index` of the key (0, 1, ... until ERROR_NO_MORE_ITEMS), in an order
// that holds while nothing is written through the handle. The name size is
// the buffer's in characters with the zero, answered without it; a name or
// data buffer that is too small gives ERROR_MORE_DATA.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize);
// Writes the handle's changes (see above); the handle is gone whatever the answer.
LSTATUS RegCloseKey(HKEY key);

namespace compat {

// One key of a settings file, as read or to be written.
struct SettingsValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data; // REG_SZ: the text and its zero; REG_DWORD: 4 bytes, little-endian
};

struct SettingsKey {
    std::string path; // components joined by '\', no empty ones
    std::vector<SettingsValue> values;
};

// The text of a settings file. Keys come sorted by their folded paths, values
// by their folded names; a later duplicate replaces an earlier one. Each line
// that does not parse is skipped and described in `broken` (when given). A
// file cut short (see above) gives no keys and one description.
std::vector<SettingsKey> parseSettingsFile(std::string_view text, std::vector<std::string>* broken = nullptr);
std::string formatSettingsFile(const std::vector<SettingsKey>& keys);

// Where the registry's reports of broken lines go (level-3 warnings). The
// default writes them to the debugger output; an empty function restores it.
using RegistryReporter = std::function<void(const std::string& text)>;
void setRegistryReporter(RegistryReporter reporter);

// Told of the outcome of every write of the user's settings file: ERROR_SUCCESS,
// or why it failed (the old file is then whole). Called on the writing thread,
// outside the registry's lock. While one is set, the registry does not report
// failed writes itself: the listener tells them. An empty function restores
// the report.
using SettingsWriteListener = std::function<void(DWORD result)>;
void setSettingsWriteListener(SettingsWriteListener listener);

// How a damaged settings file is named when it is kept beside itself: the
// file's path and the attempt (1, 2, ...: a later attempt when the name of an
// earlier one is taken; a kept copy is never replaced). By default
// "<file>.bak", then "<file>-2.bak" and so on; an empty function restores it.
using DamagedSettingsNamer = std::function<std::string(const std::string& path, int attempt)>;
void setDamagedSettingsNamer(DamagedSettingsNamer namer);

// Whether the user's settings folder takes files (made when missing):
// ERROR_SUCCESS, or why not.
DWORD checkUserSettingsWritable();

// The settings files in use (UTF-8 paths): the user's, and the machine's ("" when none exists).
std::string userSettingsFilePath();
std::string machineSettingsFilePath();

} // namespace compat
