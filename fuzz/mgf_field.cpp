// Input as an mgf field file: read into a model (Apple is registered by the
// field library itself), then a few steps and grid queries over what loaded.
#include "field/FieldFileReader.h"
#include "platform/io/MemoryInputStream.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nuvo::io::MemoryInputStream in(data, size);
    boost::shared_ptr<lumo::FieldModel> model;
    try {
        model = lumo::FieldFileReader().read(in);
    } catch (const nuvo::io::IOException&) {
        return 0;
    }
    if (!model)
        __builtin_trap();
    const auto& grid = model->getGrid();
    for (const auto& plain : grid->getPlains()) {
        const auto bounds = plain->getBounds();
        grid->isSolidAt(bounds.getCenter());
        plain->hasSolidCellInBox(bounds);
    }
    for (int i = 0; i < model->getExitCount(); ++i)
        model->findExit(model->getExit(i)->getTriggerBox());
    for (int i = 0; i < 3; ++i)
        model->step();
    return 0;
}
