/*
 * Runs the game's script commands 0x300 to 0x370. Each handler reads tagged parameters through
 * readParams until the 0xFF tag, skipping tags it does not know. It then calls the game manager,
 * the play records or the event manager, or stores results in script variables by slot number.
 * When a required parameter is missing, or an id matches nothing, the command does nothing. The
 * play-record commands share readRecordParams and resolve field, exit, list and play in turn, with
 * each step giving null when not found. A bad index therefore writes default values or changes
 * nothing, and nothing fails.
 */
#include "game/stage/GameCmdExecutor.h"

#include "compat/win32/shell.h"
#include "compat/win32/window.h"
#include "game/objects/Switch.h"
#include "game/stage/GameEvents.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "script/EventManager.h"
#include "script/VariableManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ro2 {

namespace {

using Vector3 = nuvo::math::vecmath::Vector3;

// Ends every command's parameter list.
constexpr uint8_t kEndTag = 0xFF;
// The highest exit clear count reported to scripts.
constexpr int32_t kMaxClearCount = 99999999;

// Text that does not parse, or that parses to the null Guid, gives no value, so both mean "no
// object".
std::optional<nuvo::util::Guid> guidOf(const std::string& text)
{
    const nuvo::util::Guid id = nuvo::util::parseGuidText(text.c_str());
    return id.isNull() ? std::nullopt : std::optional<nuvo::util::Guid>(id);
}

} // namespace

Ro2GameCmdExecutor::Ro2GameCmdExecutor(Ro2GameManager* manager, Ro2GamePlayingRecord* records,
                                       Ro2GameEventSource* eventSource, qel::EventManager* eventManager,
                                       qel::VariableManager* variables)
    : manager_(manager), records_(records), eventSource_(eventSource), eventManager_(eventManager),
      variables_(variables)
{
}

const qel::CommandTableEntry<Ro2GameCmdExecutor>* Ro2GameCmdExecutor::commandTable()
{
    using E = Ro2GameCmdExecutor;
    // The zero entry with a null handler ends the table.
    static const qel::CommandTableEntry<E> table[] = {
        {0x300, 1, &E::cmdEndGame},
        {0x301, 0, &E::cmdOpenDocument},
        {0x310, 0, &E::cmdStartField},
        {0x311, 1, &E::cmdPrepareField},
        {0x312, 1, &E::cmdStartPlay},
        {0x313, 1, &E::cmdHoldField},
        {0x314, 1, &E::cmdReleaseField},
        {0x315, 1, &E::cmdDestroyScene},
        {0x316, 0, &E::cmdShowTargetGauge},
        {0x317, 0, &E::cmdPreloadObjectView},
        {0x318, 0, &E::cmdSetCameraTarget},
        {0x320, 0, &E::cmdBindGameEventHandler},
        {0x330, 0, &E::cmdGetGameState},
        {0x331, 0, &E::cmdRequestEnd},
        {0x340, 0, &E::cmdGetFieldRecord},
        {0x341, 0, &E::cmdGetExitClearCount},
        {0x342, 0, &E::cmdGetFieldPlay},
        {0x343, 0, &E::cmdGetExitPlay},
        {0x344, 0, &E::cmdKeepFieldPlay},
        {0x345, 0, &E::cmdKeepExitPlay},
        {0x346, 0, &E::cmdRemoveFieldPlay},
        {0x347, 0, &E::cmdRemoveExitPlay},
        {0x348, 0, &E::cmdCountFieldPlay},
        {0x349, 0, &E::cmdAddPlayRecord},
        {0x34a, 0, &E::cmdStartReplay},
        {0x350, 0, &E::cmdPlacePlayer},
        {0x351, 0, &E::cmdGetPlayerState},
        {0x352, 1, &E::cmdResetPlayerInput},
        {0x360, 0, &E::cmdSendObjectCommand},
        {0x370, 0, &E::cmdGetSwitchState},
        {0, 1, nullptr},
    };
    return table;
}

// Floors, then saturates: -1.5 gives -2, 3e9 gives INT32_MAX, and NaN gives 0. The bounds are
// compared as doubles, which hold both int limits exactly.
int32_t Ro2GameCmdExecutor::floorToInt(float value)
{
    if (std::isnan(value))
        return 0;
    const double floored = std::floor(static_cast<double>(value));
    if (floored >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (floored <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(floored);
}

lumo::FieldObjectPtr Ro2GameCmdExecutor::findObject(const std::string& idText) const
{
    const std::optional<nuvo::util::Guid> id = guidOf(idText);
    // An unparsable id gives an empty pointer without asking the manager.
    return id ? manager_->findObject(*id) : lumo::FieldObjectPtr();
}

// The callback returns true when it consumed the tag's value. On false the value expression is
// skipped so the next read starts at a tag.
void Ro2GameCmdExecutor::readParams(const std::function<bool(uint8_t)>& read)
{
    for (uint8_t tag; (tag = reader_->readByte()) != kEndTag;)
        if (!read(tag))
            reader_->skipExpression();
}

// ---- stage commands ----

void Ro2GameCmdExecutor::cmdEndGame() { manager_->endGame(); }

void Ro2GameCmdExecutor::cmdDestroyScene() { manager_->destroyScene(); }

void Ro2GameCmdExecutor::cmdOpenDocument()
{
    std::string document;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: document = reader_->readString(); return true;
        default: return false;
        }
    });
    // Only tag 0 gives the name; without it nothing is opened.
    if (document.empty())
        return;
    // The desktop would read it as an option.
    if (document[0] == '-') {
        nuvo::util::report(3, nuvo::util::translate("A document whose name begins with \"-\" is not opened: %s"),
                           document.c_str());
        return;
    }
    // Opens the name with its default action; the shell's result is not checked.
    ShellExecuteA(nullptr, nullptr, document.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Ro2GameCmdExecutor::cmdStartField()
{
    int32_t field = 0;
    std::optional<uint32_t> result;
    std::string theme;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: field = reader_->readInt(); return true;
        case 1: result = static_cast<uint32_t>(reader_->readInt()); return true;
        case 2: theme = reader_->readString(); return true;
        default: return false;
        }
    });
    // The flag slot is written only when tag 1 was given.
    const bool built = manager_->startGame(field, theme, nullptr);
    if (result)
        variables_->setFlag(*result, built);
}

void Ro2GameCmdExecutor::cmdStartReplay()
{
    std::string name;
    std::optional<uint32_t> result;
    std::string theme;
    std::optional<uint32_t> fileState;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: name = reader_->readString(); return true;
        case 1: result = static_cast<uint32_t>(reader_->readInt()); return true;
        case 2: theme = reader_->readString(); return true;
        case 3: fileState = static_cast<uint32_t>(reader_->readInt()); return true;
        default: return false;
        }
    });
    // The stage result and the file state are written independently; either slot may be absent.
    const bool built = manager_->startReplay(name, theme);
    if (result)
        variables_->setFlag(*result, built);
    // What became of the file, so that the scenario can tell a damaged replay
    // from a stage that does not open: 0 read, 1 missing or unreadable, 2 damaged.
    if (fileState) {
        // For example, a failure that isDamagedReplay recognises stores kReplayFileDamaged, and
        // any other non-None failure stores kReplayFileNotRead.
        const ReplayReadFailure failure = manager_->getReplayFailure();
        variables_->setInt(*fileState, failure == ReplayReadFailure::None ? kReplayFileRead
                                       : isDamagedReplay(failure)       ? kReplayFileDamaged
                                                                        : kReplayFileNotRead);
    }
}

void Ro2GameCmdExecutor::cmdPrepareField() { manager_->prepareField(); }

void Ro2GameCmdExecutor::cmdStartPlay() { manager_->startPlay(); }

void Ro2GameCmdExecutor::cmdHoldField() { manager_->holdField(); }

void Ro2GameCmdExecutor::cmdReleaseField() { manager_->releaseField(); }

void Ro2GameCmdExecutor::cmdResetPlayerInput() { manager_->resetPlayerInput(); }

void Ro2GameCmdExecutor::cmdShowTargetGauge()
{
    std::optional<std::string> id;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: id = reader_->readString(); return true;
        default: return false;
        }
    });
    if (!id)
        return;
    // An id that matches no object shows nothing.
    if (const lumo::FieldObjectPtr object = findObject(*id))
        manager_->showTargetGauge(object);
}

void Ro2GameCmdExecutor::cmdPreloadObjectView()
{
    std::optional<std::string> type;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: type = reader_->readString(); return true;
        default: return false;
        }
    });
    if (type)
        manager_->preloadObjectView(nuvo::util::parseGuidText(type->c_str()));
}

void Ro2GameCmdExecutor::cmdSetCameraTarget()
{
    std::optional<std::string> id;
    int32_t offset[3] = {0, 0, 0};
    std::optional<float> maximum;
    readParams([&](uint8_t tag) {
        if (tag == 0) {
            id = reader_->readString();
            return true;
        }
        // Tags 1 to 3 set the x, y and z offsets as whole numbers; absent ones stay 0.
        if (tag >= 1 && tag <= 3) {
            offset[tag - 1] = reader_->readInt();
            return true;
        }
        // Without tag 4 the manager gets an empty maximum.
        if (tag == 4) {
            maximum = static_cast<float>(reader_->readInt());
            return true;
        }
        return false;
    });
    if (!id)
        return;
    if (const lumo::FieldObjectPtr object = findObject(*id))
        manager_->setCameraTarget(object,
                                  Vector3(static_cast<float>(offset[0]), static_cast<float>(offset[1]),
                                          static_cast<float>(offset[2])),
                                  maximum);
}

void Ro2GameCmdExecutor::cmdRequestEnd()
{
    bool flag = false;
    // With no tags the request carries exit -1, destination field -1 and entrance 0.
    int32_t exitIndex = -1;
    int32_t destinationField = -1;
    int32_t destinationEntrance = 0;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: flag = reader_->readBool(); return true;
        case 1: exitIndex = reader_->readInt(); return true;
        case 2: destinationField = reader_->readInt(); return true;
        case 3: destinationEntrance = reader_->readInt(); return true;
        default: return false;
        }
    });
    // The exit is built with zero vectors and false, so only the index and destination come from
    // the script.
    manager_->requestEnd(flag,
                         lumo::FieldExit(exitIndex, Vector3(), destinationField, destinationEntrance, false, Vector3()));
}

void Ro2GameCmdExecutor::cmdPlacePlayer()
{
    int32_t entrance = 0;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: entrance = reader_->readInt(); return true;
        default: return false;
        }
    });
    // Entrance 0 is used when tag 0 is absent.
    manager_->placePlayer(entrance);
}

void Ro2GameCmdExecutor::cmdSendObjectCommand()
{
    std::optional<std::string> id;
    std::optional<int32_t> command;
    std::vector<int32_t> args;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: id = reader_->readString(); return true;
        case 1: command = reader_->readInt(); return true;
        case 2: args.push_back(reader_->readInt()); return true;
        default: return false;
        }
    });
    if (!id || !command)
        return;
    // An id that is not a Guid sends nothing; the arguments are passed in tag order.
    if (const std::optional<nuvo::util::Guid> guid = guidOf(*id))
        manager_->sendObjectCommand(*guid, *command, args);
}

// ---- events and queries ----

void Ro2GameCmdExecutor::cmdBindGameEventHandler()
{
    std::optional<int32_t> id;
    std::optional<int32_t> position;
    int32_t count = 0;
    std::optional<int32_t> kind;
    Ro2GameEventHandler::Filter filter;
    // Hold is on unless tag 16 turns it off.
    filter.hold = true;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0:
            id = reader_->readInt();
            return true;
        case 1:
            position = reader_->readInt();
            return true;
        case 2:
            count = reader_->readInt();
            return true;
        case 3:
            kind = reader_->readInt();
            return true;
        case 4:
            filter.subjectId = nuvo::util::parseGuidText(reader_->readString().c_str());
            return true;
        case 5:
            filter.otherId = nuvo::util::parseGuidText(reader_->readString().c_str());
            return true;
        case 6:
            filter.value = reader_->readInt();
            return true;
        case 7:
            filter.otherTypeId = nuvo::util::parseGuidText(reader_->readString().c_str());
            return true;
        case 16:
            filter.hold = reader_->readBool();
            return true;
        default:
            return false;
        }
    });
    // A position and a kind are required, and both the event source and the event manager must be
    // present.
    if (!position || !kind || !eventSource_ || !eventManager_)
        return;
    // The script's kind is passed through Ro2GameEventSource::checkedKind before it reaches the
    // filter.
    filter.kind = Ro2GameEventSource::checkedKind(*kind);
    const qel::ManagedEventHandlerPtr handler = eventSource_->createHandler(*position, count, filter);
    // Without tag 0 the handler gets the event manager's next free id.
    eventManager_->addHandler(handler, id ? *id : eventManager_->nextHandlerId());
}

void Ro2GameCmdExecutor::cmdGetGameState()
{
    readParams([&](uint8_t tag) {
        // Tags 0 to 4 each name a result slot, and one command may request several. Larger tags
        // are skipped.
        if (tag > 4)
            return false;
        const auto slot = static_cast<uint32_t>(reader_->readInt());
        switch (tag) {
        case 0:
            variables_->setFlag(slot, manager_->isPlaying());
            break;
        case 1:
            variables_->setInt(slot, static_cast<int32_t>(manager_->getEndReason()));
            break;
        case 2:
            variables_->setFlag(slot, manager_->hasEndExit());
            break;
        case 3:
            variables_->setInt(slot, manager_->getEndExitDestField());
            break;
        default:
            variables_->setInt(slot, manager_->getEndExitDestEntrance());
            break;
        }
        return true;
    });
}

void Ro2GameCmdExecutor::cmdGetPlayerState()
{
    float scale = 1.0f;
    // The position is read once, before parsing, so every coordinate comes from the same moment.
    const Vector3 position = manager_->getPlayerPosition();
    const float coordinates[3] = {position.x, position.y, position.z};
    readParams([&](uint8_t tag) {
        // Tag 3 sets the scale for coordinate tags read after it. With tags 4 then 3 = 10, x is
        // stored unscaled.
        if (tag == 3) {
            scale = static_cast<float>(reader_->readInt());
            return true;
        }
        if (tag > 6)
            return false;
        const auto slot = static_cast<uint32_t>(reader_->readInt());
        if (tag == 0)
            variables_->setFlag(slot, manager_->isPlayerAtExit());
        else if (tag == 1)
            variables_->setInt(slot, manager_->getPlayerExitDestField());
        else if (tag == 2)
            variables_->setInt(slot, manager_->getPlayerExitDestEntrance());
        else
            variables_->setInt(slot, floorToInt(coordinates[tag - 4] * scale));
        return true;
    });
}

void Ro2GameCmdExecutor::cmdGetSwitchState()
{
    std::optional<std::string> id;
    std::optional<uint32_t> slot;
    readParams([&](uint8_t tag) {
        switch (tag) {
        case 0: id = reader_->readString(); return true;
        case 1: slot = static_cast<uint32_t>(reader_->readInt()); return true;
        default: return false;
        }
    });
    if (!id || !slot)
        return;
    const lumo::FieldObjectPtr object = findObject(*id);
    // An object that is not a Switch, or no object at all, leaves the slot untouched.
    if (auto* sw = dynamic_cast<Switch*>(object.get()))
        variables_->setFlag(*slot, sw->isOn());
}

// ---- play records ----

Ro2GameCmdExecutor::RecordParams Ro2GameCmdExecutor::readRecordParams(bool withExit,
                                                                      std::initializer_list<int> outputTags)
{
    // The command's output tags are matched first, so such a tag is read as a result slot even
    // where it would otherwise mean exit or list. cmdGetFieldRecord's tag 3 is therefore a slot,
    // not a list.
    RecordParams p;
    readParams([&](uint8_t tag) {
        if (std::find(outputTags.begin(), outputTags.end(), tag) != outputTags.end()) {
            p.outputs[tag] = static_cast<uint32_t>(reader_->readInt());
            return true;
        }
        if (tag == 0) {
            p.field = reader_->readInt();
            return true;
        }
        // Without withExit, tags 1 and 2 not listed as outputs are skipped.
        if (tag == 1 && withExit) {
            p.exitIndex = reader_->readInt();
            return true;
        }
        if (tag == 2 && withExit) {
            p.exitPosition = reader_->readInt();
            return true;
        }
        if (tag == 3) {
            p.list = reader_->readInt();
            return true;
        }
        if (tag == 4) {
            p.position = reader_->readInt();
            return true;
        }
        return false;
    });
    return p;
}

std::shared_ptr<Ro2FieldRecord> Ro2GameCmdExecutor::findField(const RecordParams& p) const
{
    // Without play records every lookup finds nothing.
    return records_ ? records_->findFieldRecord(p.field) : nullptr;
}

std::shared_ptr<Ro2FieldExitRecord> Ro2GameCmdExecutor::findExit(const Ro2FieldRecord* field,
                                                                 const RecordParams& p) const
{
    if (!field)
        return nullptr;
    // An exit index takes precedence over a position in the exit list.
    if (p.exitIndex)
        return field->findExitRecord(*p.exitIndex);
    if (p.exitPosition && *p.exitPosition >= 0 &&
        static_cast<size_t>(*p.exitPosition) < field->exitRecords.size())
        return field->exitRecords[static_cast<size_t>(*p.exitPosition)];
    return nullptr;
}

PlayList* Ro2GameCmdExecutor::fieldList(Ro2FieldRecord* field, int32_t list) const
{
    if (!field)
        return nullptr;
    // For a field, list 0 is recent and 1 is kept; any other number gives no list.
    return list == 0 ? &field->recent : list == 1 ? &field->kept : nullptr;
}

PlayList* Ro2GameCmdExecutor::exitList(Ro2FieldExitRecord* exit, int32_t list) const
{
    if (!exit)
        return nullptr;
    // For an exit, list 0 is best and 1 is history.
    return list == 0 ? &exit->best : list == 1 ? &exit->history : nullptr;
}

Ro2FieldPlayRecordPtr Ro2GameCmdExecutor::playAt(const PlayList* list, int32_t position)
{
    // Null for a missing list or a position outside 0 to size-1.
    if (!list || position < 0 || static_cast<size_t>(position) >= list->size())
        return nullptr;
    return (*list)[static_cast<size_t>(position)];
}

void Ro2GameCmdExecutor::writePlay(const RecordParams& p, const Ro2FieldRecord* field,
                                   const Ro2FieldPlayRecordPtr& play)
{
    // Each value is written only to a slot the script gave. A missing play stores an empty string,
    // 0 or false, so the slots always get a defined value.
    if (p.outputs[5])
        variables_->setString(*p.outputs[5], play ? formatPlayTime(play->playTime) : std::string());
    if (p.outputs[6])
        variables_->setString(*p.outputs[6], play ? formatPlayDate(*play) : std::string());
    if (p.outputs[7])
        variables_->setFlag(*p.outputs[7], play && play->cleared);
    if (p.outputs[9])
        variables_->setInt(*p.outputs[9], play ? play->endExitIndex : 0);
    if (p.outputs[10])
        variables_->setString(*p.outputs[10], play ? play->replayName : std::string());
    // Needs the field as well as the play, because keeping is recorded on the field.
    if (p.outputs[11])
        variables_->setFlag(*p.outputs[11], play && field && field->isKept(play));
}

void Ro2GameCmdExecutor::cmdGetFieldRecord()
{
    const RecordParams p = readRecordParams(false, {1, 2, 3});
    const auto field = findField(p);
    if (p.outputs[1])
        variables_->setInt(*p.outputs[1], field ? field->playCount : 0);
    if (p.outputs[2])
        variables_->setInt(*p.outputs[2], field ? field->clearCount : 0);
    // The number of exit records the field holds, or 0 for an unknown field.
    if (p.outputs[3])
        variables_->setInt(*p.outputs[3], field ? static_cast<int32_t>(field->exitRecords.size()) : 0);
}

void Ro2GameCmdExecutor::cmdGetExitClearCount()
{
    const RecordParams p = readRecordParams(true, {3});
    const auto field = findField(p);
    const auto exit = findExit(field.get(), p);
    if (p.outputs[3])
        variables_->setInt(*p.outputs[3], exit ? std::clamp(exit->clearCount, 0, kMaxClearCount) : 0);
}

void Ro2GameCmdExecutor::cmdGetFieldPlay()
{
    const RecordParams p = readRecordParams(false, {5, 6, 7, 9, 10, 11});
    const auto field = findField(p);
    writePlay(p, field.get(), playAt(fieldList(field.get(), p.list), p.position));
}

void Ro2GameCmdExecutor::cmdGetExitPlay()
{
    const RecordParams p = readRecordParams(true, {5, 6, 7, 9, 10, 11});
    const auto field = findField(p);
    const auto exit = findExit(field.get(), p);
    writePlay(p, field.get(), playAt(exitList(exit.get(), p.list), p.position));
}

void Ro2GameCmdExecutor::cmdKeepFieldPlay()
{
    const RecordParams p = readRecordParams(false, {});
    const auto field = findField(p);
    // A play is found only when the field was found, so field is not null here.
    if (const auto play = playAt(fieldList(field.get(), p.list), p.position))
        field->keepPlay(play);
}

void Ro2GameCmdExecutor::cmdKeepExitPlay()
{
    const RecordParams p = readRecordParams(true, {});
    const auto field = findField(p);
    const auto exit = findExit(field.get(), p);
    // The exit's play is kept through its field; a play is found only when both field and exit
    // were found.
    if (const auto play = playAt(exitList(exit.get(), p.list), p.position))
        field->keepPlay(play);
}

void Ro2GameCmdExecutor::cmdRemoveFieldPlay()
{
    const RecordParams p = readRecordParams(false, {});
    const auto field = findField(p);
    PlayList* list = fieldList(field.get(), p.list);
    // Negative positions are rejected here; the position is otherwise passed on to removePlayAt as
    // given.
    if (list && p.position >= 0)
        removePlayAt(*list, static_cast<size_t>(p.position));
}

void Ro2GameCmdExecutor::cmdRemoveExitPlay()
{
    const RecordParams p = readRecordParams(true, {});
    const auto field = findField(p);
    const auto exit = findExit(field.get(), p);
    PlayList* list = exitList(exit.get(), p.list);
    if (list && p.position >= 0)
        removePlayAt(*list, static_cast<size_t>(p.position));
}

void Ro2GameCmdExecutor::cmdCountFieldPlay()
{
    const RecordParams p = readRecordParams(false, {});
    // Negative field numbers are not counted.
    if (p.field >= 0 && records_)
        records_->countPlay(p.field);
}

void Ro2GameCmdExecutor::cmdAddPlayRecord()
{
    // Tags 0 to 4 overwrite these defaults in order. The first value is the field, and the record
    // is added only for a field that already has a record.
    int32_t values[5] = {-1, -1, -1, 0, 359999};
    readParams([&](uint8_t tag) {
        if (tag <= 4) {
            values[tag] = reader_->readInt();
            return true;
        }
        return false;
    });
    if (values[0] >= 0 && records_ && records_->findFieldRecord(values[0]))
        records_->addScriptPlay(values[0], values[1], values[2], values[3], values[4]);
}

} // namespace ro2
