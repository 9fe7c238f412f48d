/*
 * Keeps field object view creators in a function-local map keyed by type id, filled and searched
 * like the object factory's map.
 */
#include "field/FieldObjectView.h"

namespace lumo {

std::map<nuvo::util::Guid, FieldObjectViewFactory::Creator>& FieldObjectViewFactory::creators()
{
    static std::map<nuvo::util::Guid, Creator> map;
    return map;
}

void FieldObjectViewFactory::registerCreator(const nuvo::util::Guid& typeId, Creator creator)
{
    if (creator)
        creators().emplace(typeId, creator);
}

FieldObjectViewPtr FieldObjectViewFactory::create(const nuvo::util::Guid& typeId)
{
    const auto& map = creators();
    const auto it = map.find(typeId);
    // An unknown id yields a null view with no report.
    return it == map.end() ? nullptr : it->second();
}

} // namespace lumo
