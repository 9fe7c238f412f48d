/*
 * Looks up field object creators by type id in one function-local map; registrars fill it during
 * static initialisation, and create or findCreator later read it.
 */
#include "field/FieldObjectFactory.h"

#include "platform/util/Report.h"

namespace lumo {

std::map<nuvo::util::Guid, FieldObjectFactory::Creator>& FieldObjectFactory::creatorMap()
{
    static std::map<nuvo::util::Guid, Creator> creators;
    return creators;
}

void FieldObjectFactory::registerCreator(const nuvo::util::Guid& typeId, Creator creator)
{
    // emplace leaves an existing entry untouched, which is how the first creator for an id stays.
    if (creator)
        creatorMap().emplace(typeId, creator);
}

FieldObjectPtr FieldObjectFactory::create(const nuvo::util::Guid& typeId)
{
    const auto& creators = creatorMap();
    const auto it = creators.find(typeId);
    if (it == creators.end()) {
        nuvo::util::report(3, "Unknown object type id specified. Cannot create a field object.");
        return {};
    }
    // No check is needed here, because registerCreator never stores a null creator.
    return it->second();
}

FieldObjectFactory::Creator FieldObjectFactory::findCreator(const nuvo::util::Guid& typeId)
{
    const auto& creators = creatorMap();
    const auto it = creators.find(typeId);
    return it == creators.end() ? nullptr : it->second;
}

bool FieldObjectFactory::isRegistered(const nuvo::util::Guid& typeId)
{
    return creatorMap().count(typeId) != 0;
}

} // namespace lumo
