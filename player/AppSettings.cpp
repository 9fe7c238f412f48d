#include "player/AppSettings.h"

#include "script/ZetReader.h"

namespace qel {
namespace {

std::string subKeyOf(const std::string& category, const std::string& subPath)
{
    if (subPath.empty())
        return category;
    if (category.empty())
        return subPath;
    return category + "\\" + subPath;
}

} // namespace

RegistryNames readRegistryNames(const ZetReader& reader)
{
    ZetOptionMapPtr registry = reader.readMapOption("Registry");
    return RegistryNames{readStringOption(registry, "Manufacturer", ""), readStringOption(registry, "Application", ""),
                         readStringOption(registry, "Category", "")};
}

AppSettingsBase::AppSettingsBase(const ZetReader& reader, const std::string& subPath, bool forWrite)
    : AppSettings(readStringOption(reader.readMapOption("Registry"), "Manufacturer", "").c_str(),
                  readStringOption(reader.readMapOption("Registry"), "Application", "").c_str())
{
    std::string category = readStringOption(reader.readMapOption("Registry"), "Category", "");
    open(subKeyOf(category, subPath), forWrite);
}

} // namespace qel
