// The game manager runs the action stages the scenario asks for: it builds a
// game scene for a field number (or from a replay file), starts play, holds
// and pauses it, answers the game commands' queries and drops the scene,
// which records an ended play. The scene owns the field manager of its stage.
//
// A live scene logs the changes it makes to the model on the scenario's
// command (placing the player, preparing the field, starting play, end
// requests, object commands) with the step they came after, the countdown
// step of an early start and the field file's size and hash; the replay file
// carries them, and a replay scene makes the same changes after the same
// steps instead of the scenario's own, so the replay repeats the play.
#pragma once

#include "field/FieldManager.h"
#include "field/FieldScreenShotRecorder.h"
#include "game/stage/PlayRecords.h"
#include "game/stage/ReplayFile.h"
#include "player/UserCmdManager.h"
#include "scene/ScreenArea.h"
#include "script/ContextHolder.h"
#include "script/PauseState.h"
#include "ui/compo/Component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel {
class AudioManager;
class ContextManager;
class ZetReader;
} // namespace qel

namespace ro2 {

class Ro2GameEventSource;
class SoundView;

struct Ro2GameEnvironment {
    // Field files and the "sysres" folders are found below it; ends with a
    // separator.
    std::string scenarioFolder;
    qel::ScreenArea* screenArea = nullptr;
    std::shared_ptr<nuvo::d3d::RenderDevice> renderDevice;
    std::shared_ptr<nuvo::d3d::RenderManager> renderManager;
    Ro2GamePlayingRecordPtr playRecords;
    std::shared_ptr<qel::AudioManager> audioManager;
    std::shared_ptr<qel::ZetReader> scenarioReader;
    std::shared_ptr<qel::ContextManager> contextManager;
    std::shared_ptr<qel::UserCmdManager> userCmdManager;
    // Each scene's model tells it of every step.
    boost::shared_ptr<Ro2GameEventSource> eventSource;
};

class Ro2GameScene : public lumo::FieldModelDirectListener {
public:
    struct Params {
        int32_t fieldNumber = 0;
        std::string defaultThemeName;
        // Empty for a replay scene: a replay is never recorded.
        Ro2GamePlayingRecordPtr playRecords;
        Ro2GameReplayDataPtr replay;
        bool invincible = false;
        std::string scenarioFolder;
        std::shared_ptr<nuvo::d3d::RenderDevice> renderDevice;
        std::shared_ptr<nuvo::d3d::RenderManager> renderManager;
        std::shared_ptr<qel::ContextManager> contextManager;
        qel::ScreenArea* screenArea = nullptr;
        boost::shared_ptr<Ro2GameEventSource> eventSource;
        // The sound view plays through both when they are given.
        std::shared_ptr<qel::AudioManager> audioManager;
        std::shared_ptr<qel::ZetReader> scenarioReader;
    };

    // Opens the field; isFailed tells whether that worked.
    explicit Ro2GameScene(const Params& params);
    // Disables the commands; an ended live play writes its replay, its record
    // and the captured thumbnails; then the field manager goes.
    ~Ro2GameScene() override;
    Ro2GameScene(const Ro2GameScene&) = delete;
    Ro2GameScene& operator=(const Ro2GameScene&) = delete;

    bool isFailed() const { return failed_; }
    // The report of a failed construction.
    const std::string& getFailureText() const { return failureText_; }
    int32_t getFieldNumber() const { return fieldNumber_; }
    bool isReplay() const { return static_cast<bool>(replay_); }

    // False when play has started already.
    bool startPlay();
    void prepare();
    void placePlayer(int32_t entrance);
    void requestEnd(bool flag, const lumo::FieldExit* exit);
    // False when no object has the id.
    bool sendObjectCommand(const nuvo::util::Guid& instanceId, int32_t command, const std::vector<int32_t>& args);
    void hold() { fieldManager_->setScriptHold(); }
    void release() { fieldManager_->clearScriptHold(); }
    void pause() { fieldManager_->setPauseHold(); }
    void resume() { fieldManager_->clearPauseHold(); }

    // Ignores an empty pointer; otherwise remembers and enables the command.
    void addUserCmd(const qel::UserCmdPtr& cmd);
    // Disables every remembered command and forgets them.
    void disableUserCmds();
    // Ignores an empty pointer; otherwise holds one disable of the command
    // while the scene lives (the scene gives it up when it goes).
    void blockUserCmd(const qel::UserCmdPtr& cmd);
    void unblockUserCmds();
    void requestThumbnails();
    void saveThumbnails();

    lumo::FieldManager& getFieldManager() { return *fieldManager_; }
    const lumo::FieldManager& getFieldManager() const { return *fieldManager_; }
    const std::shared_ptr<lumo::FieldScreenShotRecorder>& getScreenShotRecorder() const { return recorder_; }
    // What a live scene logged so far.
    const ReplayStageBlock& getStageLog() const { return log_; }
    const std::vector<qel::UserCmdPtr>& getUserCmds() const { return userCmds_; }
    const std::vector<qel::UserCmdPtr>& getBlockedUserCmds() const { return blockedCmds_; }
    SoundView* getSoundView() const { return soundView_.get(); }

    void onFieldModelUpdated(lumo::FieldModel* model, float dt) override;

private:
    // The field file the field manager read; false when it is not found.
    bool hashFieldFile(uint64_t& size, uint64_t& hash) const;
    // Logs a change of a live scene.
    void logChange(ReplayChange change);
    // A replay scene with the stage block makes the changes itself.
    bool isScripted() const { return replay_ && replay_->stage.has_value(); }
    void makePrePlayChanges();
    void makeDueChanges();
    void makeChange(const ReplayChange& change);
    void doPlacePlayer(int32_t entrance) { fieldManager_->placePlayer(entrance); }
    void doPrepare() { fieldManager_->prepareView(); }
    void doRequestEnd(bool flag, const lumo::FieldExit* exit);
    bool doObjectCommand(const nuvo::util::Guid& instanceId, int32_t command, const std::vector<int32_t>& args);
    bool doStartPlay();

    bool failed_ = false;
    std::string failureText_;
    int32_t fieldNumber_ = 0;
    Ro2GamePlayingRecordPtr playRecords_;
    std::shared_ptr<qel::ContextManager> contextManager_;
    nuvo::imagecompo::ComponentRef<qel::ScreenArea> screenArea_;
    Ro2GameReplayDataPtr replay_;
    std::unique_ptr<lumo::FieldManager> fieldManager_;
    std::shared_ptr<lumo::FieldScreenShotRecorder> recorder_;
    std::vector<qel::UserCmdPtr> userCmds_;
    std::vector<qel::UserCmdPtr> blockedCmds_;
    boost::shared_ptr<lumo::FieldModel> listenedModel_;
    boost::shared_ptr<Ro2GameEventSource> eventSource_;
    std::unique_ptr<SoundView> soundView_;

    // Live: the log, and the clock after the last step (an early start is
    // one that came before the countdown ran out).
    ReplayStageBlock log_;
    double lastClock_ = -2.0;
    // Replay: the next change to make.
    size_t nextChange_ = 0;
    bool prePlayDone_ = false;
};

class Ro2GameManager : public qel::ContextHolder, public qel::PauseListener {
public:
    explicit Ro2GameManager(Ro2GameEnvironment environment);
    // Drops the scene.
    ~Ro2GameManager() override;
    Ro2GameManager(const Ro2GameManager&) = delete;
    Ro2GameManager& operator=(const Ro2GameManager&) = delete;

    // A context reset ends a running stage; nothing of the manager is saved.
    bool resetContext() override { return endGame(); }
    void saveContext(nuvo::io::OutputStream&) override {}
    bool loadContext(nuvo::io::InputStream&) override { return true; }
    bool afterLoadContext() override { return true; }

    // The engine's pause state.
    void pause(const qel::PauseEvent&) override { pause(); }
    void resume(const qel::PauseEvent&) override { resume(); }

    // Creates Giveup, Help and RecordMovie where missing and adds them to the
    // user-command manager.
    void createUserCommands();

    // False when a scene exists (which stays), or when the scene cannot be
    // built (reported at level 3). While the scene lives, the player commands
    // of the story that have no place in a stage are disabled: hiding the
    // message frames (which would stop the play behind an empty screen and
    // bring no frame of the stage back) and the story's message history.
    bool startGame(int32_t fieldNumber, const std::string& defaultThemeName, const Ro2GameReplayDataPtr& replay);
    // Name + ".rep" in the save folder. A file that cannot be read is told
    // in the log (once for each file and cause), as a damaged replay where it
    // is one, and getReplayFailure says why; false then.
    bool startReplay(const std::string& name, const std::string& defaultThemeName);
    // Why the last startReplay could not read its file (None when it could).
    ReplayReadFailure getReplayFailure() const { return replayFailure_; }
    bool endGame();
    void destroyScene();

    void prepareField();
    bool startPlay();
    void holdField();
    void releaseField();
    void pause();
    void resume();
    void requestEnd(bool flag, const std::optional<lumo::FieldExit>& exit);
    void placePlayer(int32_t entrance);
    void preloadObjectView(const nuvo::util::Guid& typeId);
    void showTargetGauge(const lumo::FieldObjectPtr& object);
    void setCameraTarget(const lumo::FieldObjectPtr& object, const nuvo::math::vecmath::Vector3& offset,
                         std::optional<float> maximum);
    lumo::FieldObjectPtr findObject(const nuvo::util::Guid& instanceId) const;
    // The object's script command, logged for the replay; false when no
    // scene or no such object.
    bool sendObjectCommand(const nuvo::util::Guid& instanceId, int32_t command, const std::vector<int32_t>& args);
    void resetPlayerInput();
    void pressGiveup();
    void pressHelp();
    void toggleMovieRecording();
    nuvo::image::ImagePtr captureFieldImage() const;
    void setInvincibleMode(bool flag) { invincible_ = flag; }
    bool isInvincibleMode() const { return invincible_; }

    bool isPlaying() const;
    uint32_t getEndReason() const;
    bool hasEndExit() const;
    int32_t getEndExitDestField() const;
    int32_t getEndExitDestEntrance() const;
    nuvo::math::vecmath::Vector3 getPlayerPosition() const;
    bool isPlayerAtExit() const;
    int32_t getPlayerExitDestField() const;
    int32_t getPlayerExitDestEntrance() const;

    Ro2GameScene* getScene() const { return scene_.get(); }
    const Ro2GameEnvironment& getEnvironment() const { return env_; }
    const qel::UserCmdPtr& getGiveupCmd() const { return giveup_; }
    const qel::UserCmdPtr& getHelpCmd() const { return help_; }
    const qel::UserCmdPtr& getRecordMovieCmd() const { return recordMovie_; }

private:
    lumo::FieldModel* model() const;
    const lumo::FieldExit* playerExit() const;

    Ro2GameEnvironment env_;
    std::unique_ptr<Ro2GameScene> scene_;
    qel::UserCmdPtr giveup_;
    qel::UserCmdPtr help_;
    qel::UserCmdPtr recordMovie_;
    bool invincible_ = false;
    ReplayReadFailure replayFailure_ = ReplayReadFailure::None;
};

// True when the cause says the replay file is damaged (rather than absent or
// unreadable).
bool isDamagedReplay(ReplayReadFailure failure);

} // namespace ro2
