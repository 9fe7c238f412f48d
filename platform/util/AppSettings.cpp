/*
 * Registry-backed settings, where each object holds at most one open key: open() sets it, and
 * close() or the destructor releases it. Every read and write goes through that handle. Failed
 * reads give the caller's default, and failed reads or writes set the sticky error flag. The first
 * construction installs one process-wide reporter for registry problems. That reporter passes each
 * text to report() and also keeps it, and takeSettingsReports later hands the kept texts over
 * under the same mutex.
 */
#include "platform/util/AppSettings.h"

#include "compat/windows.h"
#include "platform/util/Report.h"

#include <mutex>
#include <vector>

namespace nuvo::util {
namespace {

// Later texts still go to report() but are not kept, so a flood of problems cannot grow the list
// without bound.
constexpr size_t kMaxKeptReports = 32;

// Guards kept, which the reporter callback and takeSettingsReports may touch from different
// threads.
std::mutex keptLock;
std::vector<std::string> kept;

// Problems of the settings files reach the reports as warnings, and are kept
// for the program to tell once its log is open.
void routeRegistryReports()
{
    // call_once installs the reporter once per process, however many AppSettings are built, even
    // when they are built concurrently.
    static std::once_flag once;
    std::call_once(once, [] {
        compat::setRegistryReporter([](const std::string& text) {
            {
                // The lock covers only the push, so report() runs without holding keptLock.
                std::lock_guard<std::mutex> guard(keptLock);
                if (kept.size() < kMaxKeptReports)
                    kept.push_back(text);
            }
            report(3, "%s", text.c_str());
        });
    });
}

} // namespace

std::vector<std::string> takeSettingsReports()
{
    std::lock_guard<std::mutex> guard(keptLock);
    std::vector<std::string> out;
    // Swapping with an empty vector takes every kept text and empties the list in one locked step,
    // so a concurrent report lands in this batch or the next, never in neither.
    out.swap(kept);
    return out;
}

// An object built with a null or empty name never opens a key, because open() returns early for
// either, so every read then gives its default.
AppSettings::AppSettings(const char* manufacturer, const char* application)
    : manufacturer_(manufacturer ? manufacturer : ""), application_(application ? application : "")
{
    routeRegistryReports();
}

AppSettings::~AppSettings() { close(); }

void AppSettings::open(const std::string& subKey, bool forWrite, Root root)
{
    // Returning while a key is open keeps one handle per object; a second open with another
    // sub-key is ignored until close(). Names M and A with sub-key Prefs give SOFTWARE\M\A\Prefs.
    if (key_ != nullptr || manufacturer_.empty() || application_.empty())
        return;
    std::string path = "SOFTWARE\\" + manufacturer_ + "\\" + application_;
    // Any root other than CurrentUser means HKEY_LOCAL_MACHINE.
    HKEY rootKey = root == Root::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    HKEY key = nullptr;
    LSTATUS status;
    if (forWrite) {
        // The separator also before an empty sub-key: the same key as for reading.
        path += "\\" + subKey;
        status = RegCreateKeyExA(rootKey, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
    } else {
        if (!subKey.empty())
            path += "\\" + subKey;
        status = RegOpenKeyExA(rootKey, path.c_str(), 0, KEY_READ, &key);
    }
    // On failure key_ stays null, so later reads give defaults and set the error flag.
    if (status == ERROR_SUCCESS)
        key_ = key;
}

void AppSettings::close()
{
    if (key_ == nullptr)
        return;
    RegCloseKey(key_);
    key_ = nullptr;
}

bool AppSettings::hasValue(const std::string& name) const
{
    if (key_ == nullptr)
        return false;
    // A null data pointer asks only for the size, so a value of any type or length counts as
    // present without being copied.
    DWORD size = 0;
    return RegQueryValueExA(key_, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

std::vector<std::string> AppSettings::listValueNames() const
{
    std::vector<std::string> names;
    if (key_ == nullptr)
        return names;
    std::vector<char> buffer(256);
    for (DWORD index = 0;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const LSTATUS status = RegEnumValueA(key_, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
        // ERROR_MORE_DATA with a reported size at least the buffer's grows it to size + 1 and
        // retries the same index. Any other failure, ERROR_NO_MORE_ITEMS included, ends the list.
        if (status == ERROR_MORE_DATA && size >= buffer.size()) {
            buffer.resize(size + 1);
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        // size is the name's length without its terminator, so exactly those characters are taken.
        names.emplace_back(buffer.data(), size);
        ++index;
    }
    return names;
}

int32_t AppSettings::readInt(const std::string& name, int32_t defaultValue)
{
    if (key_ != nullptr) {
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        // Only a REG_DWORD of exactly four bytes counts. The unsigned bits are reinterpreted, so
        // 0xFFFFFFFF reads as -1.
        if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof value)
            return static_cast<int32_t>(value);
    }
    error_ = true;
    return defaultValue;
}

std::string AppSettings::readString(const std::string& name, const std::string& defaultValue)
{
    if (key_ != nullptr) {
        // The buffer is zero-filled and one byte longer than the size offered, so data stored
        // without a terminator still ends in a 0 byte. The copy stops at the first 0.
        std::vector<char> buffer(kMaxStringBytes + 1, '\0');
        DWORD type = 0;
        DWORD size = kMaxStringBytes;
        if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            return std::string(buffer.data());
    }
    error_ = true;
    return defaultValue;
}

void AppSettings::writeInt(const std::string& name, int32_t value)
{
    // A negative value is stored as its two's-complement bits, which readInt's cast turns back
    // into the same number.
    DWORD v = static_cast<DWORD>(value);
    if (key_ == nullptr ||
        RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) != ERROR_SUCCESS)
        error_ = true;
}

void AppSettings::writeString(const std::string& name, const std::string& text)
{
    // The size counts the terminating zero, so the stored string carries it.
    if (key_ == nullptr || RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS)
        error_ = true;
}

void AppSettings::deleteValue(const std::string& name)
{
    // Deleting with no key open is an error, unlike deleting a value that is absent.
    if (key_ == nullptr) {
        error_ = true;
        return;
    }
    LSTATUS status = RegDeleteValueA(key_, name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        error_ = true;
}

} // namespace nuvo::util
