// Game events for the scenario: after every step of a stage's field model the
// event source copies each field event into a "RO2GAME_EVENT" managed event,
// queues it with the event manager and lets the manager dispatch. Handlers,
// bound by the game commands, take the events of one field-event kind,
// narrowed by the subject's and the other object's ids, the other object's
// type and the value; a handler may hold the field when it is chosen, so the
// stage stands still while its script runs.
#pragma once

#include "field/FieldModel.h"
#include "platform/util/Guid.h"
#include "script/ManagedEvent.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qel {
class EventManager;
class ZetReader;
} // namespace qel

namespace ro2 {

class Ro2GameManager;
class Ro2GameEventSource;

inline constexpr const char* kRo2GameEventTypeName = "RO2GAME_EVENT";

class Ro2GameEvent : public qel::ManagedEvent {
public:
    explicit Ro2GameEvent(const lumo::FieldEvent& event) : event_(event) {}
    std::string getTypeName() const override { return kRo2GameEventTypeName; }
    // 0 the kind, 1 the value, else 0.
    int32_t getParam(int index) const override;
    const lumo::FieldEvent& getFieldEvent() const { return event_; }

private:
    // The copy keeps the objects alive while the event waits.
    lumo::FieldEvent event_;
};

class Ro2GameEventHandler : public qel::ManagedEventHandlerBase {
public:
    struct Filter {
        // Outside 0..64 (kept as -1): takes nothing.
        int32_t kind = -1;
        std::optional<nuvo::util::Guid> subjectId;
        std::optional<nuvo::util::Guid> otherId;
        std::optional<nuvo::util::Guid> otherTypeId;
        std::optional<int32_t> value;
        bool hold = false;
    };

    Ro2GameEventHandler(int32_t codePosition, int32_t activationCount, const Filter& filter,
                        const boost::weak_ptr<Ro2GameEventSource>& source);

    std::string getTypeName() const override { return kRo2GameEventTypeName; }
    bool accepts(const qel::ManagedEvent& event) const override;
    // A holding handler holds the field before its code runs.
    void bindEvent(const qel::ManagedEventPtr& event) override;
    const Filter& getFilter() const { return filter_; }

private:
    Filter filter_;
    boost::weak_ptr<Ro2GameEventSource> source_;
};

class Ro2GameEventSource : public qel::ManagedEventType,
                           public lumo::FieldModelDirectListener,
                           public boost::enable_shared_from_this<Ro2GameEventSource> {
public:
    static constexpr int32_t kMaxKind = 64;

    explicit Ro2GameEventSource(qel::ZetReader* scenarioReader) : scenarioReader_(scenarioReader) {}

    void setEventManager(qel::EventManager* manager) { eventManager_ = manager; }
    qel::EventManager* getEventManager() const { return eventManager_; }
    void setGameManager(const std::weak_ptr<Ro2GameManager>& manager) { gameManager_ = manager; }
    std::shared_ptr<Ro2GameManager> getGameManager() const { return gameManager_.lock(); }

    // A kind outside 0..64 becomes -1.
    static int32_t checkedKind(int32_t kind) { return kind >= 0 && kind <= kMaxKind ? kind : -1; }
    qel::ManagedEventHandlerPtr createHandler(int32_t codePosition, int32_t activationCount,
                                              Ro2GameEventHandler::Filter filter);

    std::string getTypeName() const override { return kRo2GameEventTypeName; }
    // Events are kept by kind only: they come back without objects and value.
    void saveEvent(nuvo::io::OutputStream& out, const qel::ManagedEvent& event) override;
    qel::ManagedEventPtr loadEvent(nuvo::io::InputStream& in) override;
    void saveHandler(nuvo::io::OutputStream& out, const qel::ManagedEventHandler& handler) override;
    qel::ManagedEventHandlerPtr loadHandler(nuvo::io::InputStream& in) override;

    // Queues the step's events and dispatches, even after a step without any.
    void onFieldModelUpdated(lumo::FieldModel* model, float dt) override;

private:
    qel::ZetReader* scenarioReader_;
    qel::EventManager* eventManager_ = nullptr;
    std::weak_ptr<Ro2GameManager> gameManager_;
};

} // namespace ro2
