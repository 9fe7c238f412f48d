/*
 * Parses the tagged parameters of commands 448-450. When the required ones are present, it asks
 * the mouse or key event source to build a handler and registers that handler with the
 * EventManager under an explicit or generated id. Parameters are read until tag 0xFF, and unknown
 * tags have their expression skipped so later tags still parse.
 */
#include "scene/LayerEventCmdExecutor.h"

#include "script/EventManager.h"

#include <optional>
#include <string>

namespace qel {

const CommandTableEntry<LayerEventCmdExecutor>* LayerEventCmdExecutor::commandTable()
{
    using E = LayerEventCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {448, 0, &E::addMouseHandler}, {449, 0, &E::addRawKeyHandler}, {450, 0, &E::addCmdKeyHandler},
        {0, 1, nullptr},
    };
    return table;
}

namespace {

// A parameter that may be given several times: the first value counts.
void first(std::optional<int32_t>& slot, int32_t value)
{
    // Later repeats of a tag are still read but discarded. This differs from the count and layer
    // tags, where the last value wins.
    if (!slot)
        slot = value;
}

} // namespace

int32_t LayerEventCmdExecutor::handlerId(bool given, int32_t id)
{
    // When no id was given, the passed value is ignored and a fresh id comes from the event
    // manager.
    return given ? id : eventManager_->nextHandlerId();
}

void LayerEventCmdExecutor::addMouseHandler()
{
    std::optional<int32_t> id, position, layerId, action;
    int32_t count = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: first(id, reader_->readInt()); break;
        case 1: first(position, reader_->readInt()); break;
        case 2: count = reader_->readInt(); break;
        case 3: first(layerId, reader_->readInt()); break;
        case 4: first(action, reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Position, layer and action are required; if any is missing, or the manager or source is
    // absent, the command does nothing.
    if (!position || !layerId || !action || !eventManager_ || !mouseSource_)
        return;
    ManagedEventHandlerPtr handler = mouseSource_->createHandler(*position, count, *layerId, *action);
    eventManager_->addHandler(handler, handlerId(id.has_value(), id.value_or(0)));
}

void LayerEventCmdExecutor::addRawKeyHandler()
{
    std::optional<int32_t> id, position, keyCode;
    // Count, layer and up have defaults here; only position and key code are required.
    int32_t count = 0, layerId = -1, up = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: first(id, reader_->readInt()); break;
        case 1: first(position, reader_->readInt()); break;
        case 2: count = reader_->readInt(); break;
        case 3: layerId = reader_->readInt(); break;
        case 4: first(keyCode, reader_->readInt()); break;
        case 5: up = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!position || !keyCode || !eventManager_ || !keySource_)
        return;
    ManagedEventHandlerPtr handler = keySource_->createRawHandler(*position, count, layerId, *keyCode, up);
    eventManager_->addHandler(handler, handlerId(id.has_value(), id.value_or(0)));
}

void LayerEventCmdExecutor::addCmdKeyHandler()
{
    std::optional<int32_t> id, position;
    int32_t count = 0, layerId = -1;
    std::string name;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: first(id, reader_->readInt()); break;
        case 1: first(position, reader_->readInt()); break;
        case 2: count = reader_->readInt(); break;
        case 3: layerId = reader_->readInt(); break;
        // A later name tag replaces the earlier one, and an empty name makes the command do
        // nothing.
        case 4: name = reader_->readString(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!position || name.empty() || !eventManager_ || !keySource_)
        return;
    ManagedEventHandlerPtr handler = keySource_->createCmdHandler(*position, count, layerId, name);
    // The source may return no handler for the name, and then nothing is registered and no id is
    // taken.
    if (handler)
        eventManager_->addHandler(handler, handlerId(id.has_value(), id.value_or(0)));
}

} // namespace qel
