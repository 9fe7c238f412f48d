// The field library's own placeable objects.
#include "field/BasicToken.h"
#include "field/FieldObjectFactory.h"

namespace {

const lumo::FieldObjectRegistrar appleRegistrar(lumo::Apple::typeId(), lumo::makeFieldObject<lumo::Apple>);

} // namespace
