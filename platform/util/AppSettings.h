// Per-user settings of the engine in the registry, under one key
// "SOFTWARE\<manufacturer>\<application>[\<sub-key>]". Failures are silent: a
// read that cannot be satisfied gives the caller's default, and any failed
// read or write sets an error flag that is never cleared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HKEY__;

namespace nuvo::util {

// The problems with the settings files reported since the start of the run
// (or the last call), oldest first, at most 32; clears them.
std::vector<std::string> takeSettingsReports();

class AppSettings {
public:
    // Where the key is looked for: the user's settings, or the machine-wide ones
    // (read only; an installer writes them).
    enum class Root { CurrentUser, LocalMachine };

    // Null names are taken as empty.
    AppSettings(const char* manufacturer, const char* application);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;
    // Closes the key; the values written through it are stored then.
    virtual ~AppSettings();

    // Opens the key (made with its parents when writing). Nothing happens when a
    // key is open already or a name is empty; a failure leaves it closed.
    // Reading asks only for read rights, so machine-wide keys open for anyone.
    void open(const std::string& subKey, bool forWrite, Root root = Root::CurrentUser);
    void close();
    bool isOpen() const { return key_ != nullptr; }
    bool hasError() const { return error_; }

    const std::string& getManufacturer() const { return manufacturer_; }
    const std::string& getApplication() const { return application_; }

    // A value of the name exists, of any type (the error flag is not touched).
    bool hasValue(const std::string& name) const;
    // The names of the key's values; none when the key is closed (the error
    // flag is not touched).
    std::vector<std::string> listValueNames() const;
    // A DWORD value; otherwise the default, and the error flag set.
    int32_t readInt(const std::string& name, int32_t defaultValue);
    // A REG_SZ value whose data, its zero included, fits in kMaxStringBytes;
    // otherwise the default, and the error flag set.
    std::string readString(const std::string& name, const std::string& defaultValue);
    void writeInt(const std::string& name, int32_t value);
    void writeString(const std::string& name, const std::string& text);
    // Removes the value; one that does not exist is no error.
    void deleteValue(const std::string& name);

    static constexpr uint32_t kMaxStringBytes = 4096;

private:
    std::string manufacturer_;
    std::string application_;
    HKEY__* key_ = nullptr;
    bool error_ = false;
};

} // namespace nuvo::util
