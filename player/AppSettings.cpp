/*
 * Opens the engine's settings key, named from the scenario's "Registry" options plus an optional
 * sub-path, for reading or writing. The first construction also installs, once per process, a
 * namer that gives a damaged settings file a dated copy name.
 */
#include "player/AppSettings.h"

#include "compat/windows.h"
#include "platform/util/DateTime.h"
#include "script/DatedCopy.h"
#include "script/ZetReader.h"

#include <mutex>

namespace qel {
namespace {

// Joins with a backslash and leaves out empty parts. Example: "Audio" and "" give "Audio"; "Audio"
// and "Volumes" give "Audio\Volumes".
std::string subKeyOf(const std::string& category, const std::string& subPath)
{
    if (subPath.empty())
        return category;
    if (category.empty())
        return subPath;
    return category + "\\" + subPath;
}

// A damaged settings file is kept beside it under a dated name, as any other
// damaged file of the game is, never over an earlier copy.
void keepDamagedSettingsWithDate()
{
    static std::once_flag once;
    // call_once installs the namer a single time, even when several settings objects are built at
    // once.
    std::call_once(once, [] {
        compat::setDamagedSettingsNamer([](const std::string& path, int attempt) {
            return datedCopyName(path, nuvo::util::getCurrentTime(), attempt);
        });
    });
}

} // namespace

RegistryNames readRegistryNames(const ZetReader& reader)
{
    ZetOptionMapPtr registry = reader.readMapOption("Registry");
    return RegistryNames{readStringOption(registry, "Manufacturer", ""), readStringOption(registry, "Application", ""),
                         readStringOption(registry, "Category", "")};
}

// The base class is built before the body runs, so the names are read here again; each is "" when
// absent.
AppSettingsBase::AppSettingsBase(const ZetReader& reader, const std::string& subPath, bool forWrite)
    : AppSettings(readStringOption(reader.readMapOption("Registry"), "Manufacturer", "").c_str(),
                  readStringOption(reader.readMapOption("Registry"), "Application", "").c_str())
{
    keepDamagedSettingsWithDate();
    std::string category = readStringOption(reader.readMapOption("Registry"), "Category", "");
    open(subKeyOf(category, subPath), forWrite);
}

} // namespace qel
