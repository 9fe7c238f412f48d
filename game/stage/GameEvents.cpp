/*
 * Turns each field event of a stage step into a managed event for the scenario and decides which
 * bound handlers take it. The source posts every event of a step and then dispatches; a handler
 * compares the event's kind, object ids, other object's type id and value with its filter, and a
 * holding handler asks the game manager to hold the field once it is bound. Handlers and pending
 * events are written to and read back from save streams by the source, field by field in one fixed
 * order.
 */
#include "game/stage/GameEvents.h"

#include "game/stage/GameManager.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/EventManager.h"
#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

namespace ro2 {

namespace {

// One flag byte, then the raw id bytes only when the id is set; readOptionalGuid reads the same
// layout.
void writeOptionalGuid(nuvo::io::OutputStream& out, const std::optional<nuvo::util::Guid>& id)
{
    out.writeByte(id ? 1 : 0);
    if (id)
        nuvo::io::writeBytes(out, id->bytes, sizeof id->bytes);
}

std::optional<nuvo::util::Guid> readOptionalGuid(nuvo::io::InputStream& in)
{
    // A zero flag means no id; any other flag value is followed by the id bytes.
    if (nuvo::io::readByteChecked(in) == 0)
        return std::nullopt;
    nuvo::util::Guid id;
    nuvo::io::readFully(in, id.bytes, sizeof id.bytes);
    return id;
}

} // namespace

int32_t Ro2GameEvent::getParam(int index) const
{
    if (index == 0)
        return static_cast<int32_t>(event_.kind);
    if (index == 1)
        return static_cast<int32_t>(event_.value);
    return 0;
}

Ro2GameEventHandler::Ro2GameEventHandler(int32_t codePosition, int32_t activationCount, const Filter& filter,
                                         const boost::weak_ptr<Ro2GameEventSource>& source)
    : ManagedEventHandlerBase(codePosition, activationCount), filter_(filter), source_(source)
{
    // Normalising here makes a kind outside 0..64 become -1, which accepts rejects for every
    // event.
    filter_.kind = Ro2GameEventSource::checkedKind(filter_.kind);
}

bool Ro2GameEventHandler::accepts(const qel::ManagedEvent& event) const
{
    if (event.getTypeName() != kRo2GameEventTypeName)
        return false;
    // The name check alone does not prove the class, so the cast is still checked before use.
    const auto* game = dynamic_cast<const Ro2GameEvent*>(&event);
    if (!game || filter_.kind < 0)
        return false;
    const lumo::FieldEvent& e = game->getFieldEvent();
    if (e.kind != static_cast<uint32_t>(filter_.kind))
        return false;
    // Whole ids: two ids may share their hash. The null id (a text that was
    // no id) names no object, not the objects made without an id.
    auto matches = [](const std::optional<nuvo::util::Guid>& wanted, const nuvo::util::Guid& id) {
        // Only called with a set optional, so dereferencing wanted is safe here; a null wanted id
        // never matches anything.
        return !wanted->isNull() && id == *wanted;
    };
    // A set id filter also rejects events that carry no such object.
    if (filter_.subjectId && (!e.subject || !matches(filter_.subjectId, e.subject->getInstanceId())))
        return false;
    if (filter_.otherId && (!e.other || !matches(filter_.otherId, e.other->getInstanceId())))
        return false;
    if (filter_.otherTypeId && (!e.other || !matches(filter_.otherTypeId, e.other->getTypeId())))
        return false;
    if (filter_.value && static_cast<int32_t>(e.value) != *filter_.value)
        return false;
    return true;
}

void Ro2GameEventHandler::bindEvent(const qel::ManagedEventPtr&)
{
    if (!filter_.hold)
        return;
    // If the source or the game manager is already gone, nothing is held and the handler still
    // runs.
    if (const auto source = source_.lock())
        if (const auto manager = source->getGameManager())
            manager->holdField();
}

qel::ManagedEventHandlerPtr Ro2GameEventSource::createHandler(int32_t codePosition, int32_t activationCount,
                                                              Ro2GameEventHandler::Filter filter)
{
    // weak_from_this is empty unless the source is owned by a boost::shared_ptr; such handlers can
    // never hold the field.
    return boost::make_shared<Ro2GameEventHandler>(codePosition, activationCount, filter, weak_from_this());
}

void Ro2GameEventSource::saveEvent(nuvo::io::OutputStream& out, const qel::ManagedEvent& event)
{
    nuvo::io::writeInt32(out, event.getParam(0));
}

qel::ManagedEventPtr Ro2GameEventSource::loadEvent(nuvo::io::InputStream& in)
{
    // A reloaded event has no objects and value 0, so a handler with any id filter, or with a
    // value filter other than 0, will not take it.
    const int32_t kind = checkedKind(nuvo::io::readInt32(in));
    return boost::make_shared<Ro2GameEvent>(
        lumo::FieldEvent(static_cast<uint32_t>(kind), lumo::FieldObjectPtr(), lumo::FieldObjectPtr(), 0));
}

void Ro2GameEventSource::saveHandler(nuvo::io::OutputStream& out, const qel::ManagedEventHandler& handler)
{
    const auto* h = dynamic_cast<const Ro2GameEventHandler*>(&handler);
    // A handler of another class is saved with the default filter and count 0, and so comes back
    // taking nothing.
    const Ro2GameEventHandler::Filter filter = h ? h->getFilter() : Ro2GameEventHandler::Filter();
    scenarioReader_->writeCodePosition(out, handler.getCodePosition());
    nuvo::io::writeInt32(out, h ? h->getActivationCount() : 0);
    nuvo::io::writeInt32(out, filter.kind);
    writeOptionalGuid(out, filter.subjectId);
    writeOptionalGuid(out, filter.otherId);
    writeOptionalGuid(out, filter.otherTypeId);
    // These writes must stay in the same order as the reads in loadHandler.
    out.writeByte(filter.value ? 1 : 0);
    if (filter.value)
        nuvo::io::writeInt32(out, *filter.value);
    out.writeByte(filter.hold ? 1 : 0);
}

qel::ManagedEventHandlerPtr Ro2GameEventSource::loadHandler(nuvo::io::InputStream& in)
{
    const int32_t position = scenarioReader_->readCodePosition(in);
    const int32_t count = nuvo::io::readInt32(in);
    Ro2GameEventHandler::Filter filter;
    filter.kind = checkedKind(nuvo::io::readInt32(in));
    filter.subjectId = readOptionalGuid(in);
    filter.otherId = readOptionalGuid(in);
    filter.otherTypeId = readOptionalGuid(in);
    if (nuvo::io::readByteChecked(in) != 0)
        filter.value = nuvo::io::readInt32(in);
    filter.hold = nuvo::io::readByteChecked(in) != 0;
    return createHandler(position, count, filter);
}

void Ro2GameEventSource::onFieldModelUpdated(lumo::FieldModel* model, float)
{
    if (!eventManager_ || !model)
        return;
    // A missing event manager or model drops the step's events without dispatching.
    for (int i = 0; i < model->getEventCount(); ++i)
        eventManager_->postEvent(boost::make_shared<Ro2GameEvent>(model->getEvent(i)));
    eventManager_->dispatchEvents();
}

} // namespace ro2
