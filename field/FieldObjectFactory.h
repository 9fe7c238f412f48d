// The process-wide factory of field objects keyed by type id. Every object
// class registers its creator from a static initialiser of its source file (a
// FieldObjectRegistrar); the field-file reader creates the placed objects
// through it. Libraries holding registrars are linked whole, so a registration
// needs no other reference to its file.
#pragma once

#include "field/FieldObject.h"
#include "platform/util/Guid.h"

#include <boost/make_shared.hpp>

#include <map>

namespace lumo {

class FieldObjectFactory {
public:
    // A new object in a shared pointer (its self pointer set up).
    using Creator = FieldObjectPtr (*)();

    // The first creator registered for an id stays; a null creator is ignored.
    static void registerCreator(const nuvo::util::Guid& typeId, Creator creator);
    // A new object from the id's creator; for an unknown id a level-3 report
    // and an empty pointer.
    static FieldObjectPtr create(const nuvo::util::Guid& typeId);
    static bool isRegistered(const nuvo::util::Guid& typeId);
    // The id's creator; null, without a report, for an unknown id.
    static Creator findCreator(const nuvo::util::Guid& typeId);

private:
    // Created on first use, so the order of registration across files does
    // not matter.
    static std::map<nuvo::util::Guid, Creator>& creatorMap();
};

// Registers a creator when constructed; meant for namespace-scope statics:
//   static const lumo::FieldObjectRegistrar registrar(MyToken::typeId(), lumo::makeFieldObject<MyToken>);
class FieldObjectRegistrar {
public:
    FieldObjectRegistrar(const nuvo::util::Guid& typeId, FieldObjectFactory::Creator creator)
    {
        FieldObjectFactory::registerCreator(typeId, creator);
    }
};

// The creator of a default-constructible object class.
template <class T>
FieldObjectPtr makeFieldObject()
{
    return boost::make_shared<T>();
}

} // namespace lumo
