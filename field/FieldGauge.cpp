/*
 * Keeps the game's gauge creator in a function-local static and calls it on demand, giving null
 * while none is set.
 */
#include "field/FieldGauge.h"

namespace lumo {

namespace {

FieldGaugeCreator& creator()
{
    static FieldGaugeCreator c;
    return c;
}

} // namespace

void setFieldGaugeCreator(FieldGaugeCreator c) { creator() = std::move(c); }

FieldGaugePtr createFieldGauge()
{
    const FieldGaugeCreator& c = creator();
    return c ? c() : nullptr;
}

} // namespace lumo
