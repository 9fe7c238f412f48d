// The script commands 0x300 to 0x370 of the action game: building, preparing,
// starting, holding and ending a stage, placing the player, pointing the
// camera and the target gauge, object commands, game-event handlers, the
// state of the stage, the player and switches, and the play records. Every
// command ends at once; the stage runs on the field manager's timer.
#pragma once

#include "field/FieldObject.h"
#include "script/CodeCmdExecutor.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel {
class EventManager;
class VariableManager;
} // namespace qel

namespace ro2 {

// What 0x34a's tag 3 receives of the replay file.
constexpr int32_t kReplayFileRead = 0;
constexpr int32_t kReplayFileNotRead = 1;
constexpr int32_t kReplayFileDamaged = 2;

class Ro2GameManager;
class Ro2GamePlayingRecord;
class Ro2GameEventSource;
class Ro2FieldRecord;
class Ro2FieldExitRecord;
class Ro2FieldPlayRecord;

class Ro2GameCmdExecutor : public qel::NoBlockCodeCmdExecutorImpl<Ro2GameCmdExecutor> {
public:
    // Every pointer outlives the executor.
    Ro2GameCmdExecutor(Ro2GameManager* manager, Ro2GamePlayingRecord* records, Ro2GameEventSource* eventSource,
                       qel::EventManager* eventManager, qel::VariableManager* variables);

    static const qel::CommandTableEntry<Ro2GameCmdExecutor>* commandTable();

    // Position x scale floored into an int; out-of-range values saturate and
    // NaN gives 0.
    static int32_t floorToInt(float value);

    void cmdEndGame();
    void cmdOpenDocument();
    void cmdStartField();
    void cmdPrepareField();
    void cmdStartPlay();
    void cmdHoldField();
    void cmdReleaseField();
    void cmdDestroyScene();
    void cmdShowTargetGauge();
    void cmdPreloadObjectView();
    void cmdSetCameraTarget();
    void cmdBindGameEventHandler();
    void cmdGetGameState();
    void cmdRequestEnd();
    void cmdGetFieldRecord();
    void cmdGetExitClearCount();
    void cmdGetFieldPlay();
    void cmdGetExitPlay();
    void cmdKeepFieldPlay();
    void cmdKeepExitPlay();
    void cmdRemoveFieldPlay();
    void cmdRemoveExitPlay();
    void cmdCountFieldPlay();
    void cmdAddPlayRecord();
    void cmdStartReplay();
    void cmdPlacePlayer();
    void cmdGetPlayerState();
    void cmdResetPlayerInput();
    void cmdSendObjectCommand();
    void cmdGetSwitchState();

private:
    // Reads a command's parameters up to their end: read takes the value of a
    // tag it knows and answers true, or answers false and the value is skipped.
    void readParams(const std::function<bool(uint8_t)>& read);
    // The parameters of a record command, read whole.
    struct RecordParams {
        int32_t field = -1;
        std::optional<int32_t> exitIndex;
        std::optional<int32_t> exitPosition;
        int32_t list = 0;
        int32_t position = 0;
        std::optional<uint32_t> outputs[12];
    };
    // Reads every pair; the listed tags are outputs, the others of 1..4 the
    // selection (exit tags only when withExit).
    RecordParams readRecordParams(bool withExit, std::initializer_list<int> outputTags);
    std::shared_ptr<Ro2FieldRecord> findField(const RecordParams& p) const;
    std::shared_ptr<Ro2FieldExitRecord> findExit(const Ro2FieldRecord* field, const RecordParams& p) const;
    // The list of the selection, or null.
    std::vector<std::shared_ptr<Ro2FieldPlayRecord>>* fieldList(Ro2FieldRecord* field, int32_t list) const;
    std::vector<std::shared_ptr<Ro2FieldPlayRecord>>* exitList(Ro2FieldExitRecord* exit, int32_t list) const;
    static std::shared_ptr<Ro2FieldPlayRecord> playAt(const std::vector<std::shared_ptr<Ro2FieldPlayRecord>>* list,
                                                      int32_t position);
    void writePlay(const RecordParams& p, const Ro2FieldRecord* field,
                   const std::shared_ptr<Ro2FieldPlayRecord>& play);
    // The object of an id text in the running field, or empty.
    lumo::FieldObjectPtr findObject(const std::string& idText) const;

    Ro2GameManager* manager_;
    Ro2GamePlayingRecord* records_;
    Ro2GameEventSource* eventSource_;
    qel::EventManager* eventManager_;
    qel::VariableManager* variables_;
};

} // namespace ro2
