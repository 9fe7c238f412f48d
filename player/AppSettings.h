// The engine's registry key, named by the scenario's "Registry" options
// ("Manufacturer", "Application", "Category"): the one way engine components
// read and write per-user values. A scenario without those names has no key:
// reads give their defaults and writes only set the error flag.
#pragma once

#include "platform/util/AppSettings.h"

#include <string>

namespace qel {

class ZetReader;

class AppSettingsBase : public nuvo::util::AppSettings {
public:
    // The key is "SOFTWARE\M\A", then "\" + Category when there is one, then
    // "\" + the sub-path when it is given.
    AppSettingsBase(const ZetReader& reader, const std::string& subPath, bool forWrite);
    ~AppSettingsBase() override = default;
};

class AppSettingsReader : public AppSettingsBase {
public:
    AppSettingsReader(const ZetReader& reader, const std::string& subPath) : AppSettingsBase(reader, subPath, false)
    {
    }
    ~AppSettingsReader() override = default;
};

class AppSettingsWriter : public AppSettingsBase {
public:
    AppSettingsWriter(const ZetReader& reader, const std::string& subPath) : AppSettingsBase(reader, subPath, true) {}
    ~AppSettingsWriter() override = default;
};

// The scenario's registry names (each "" when absent).
struct RegistryNames {
    std::string manufacturer;
    std::string application;
    std::string category;
};
RegistryNames readRegistryNames(const ZetReader& reader);

} // namespace qel
