/*
 * Lookup helpers over the option tree. findChild gives an empty pointer for a missing key. The
 * typed readers return the child's value only when it is of the requested class, and the caller's
 * default otherwise.
 */
#include "script/ZetOption.h"

namespace qel {

void ZetOptionMap::insert(std::string key, ZetOptionPtr child)
{
    children_.emplace(std::move(key), std::move(child));
}

ZetOptionPtr ZetOptionMap::findChild(const std::string& key) const
{
    auto it = children_.find(key);
    return it == children_.end() ? ZetOptionPtr() : it->second;
}

int32_t readIntOption(const ZetOptionMapPtr& map, const std::string& key, int32_t defaultValue)
{
    if (!map)
        return defaultValue;
    // dynamic_pointer_cast yields null both for a missing child and for one of another class, so
    // this one check covers both cases.
    auto value = std::dynamic_pointer_cast<const ZetOptionInteger>(map->findChild(key));
    return value ? value->getValue() : defaultValue;
}

std::string readStringOption(const ZetOptionMapPtr& map, const std::string& key,
                             const std::string& defaultValue)
{
    if (!map)
        return defaultValue;
    auto value = std::dynamic_pointer_cast<const ZetOptionString>(map->findChild(key));
    return value ? value->getValue() : defaultValue;
}

} // namespace qel
