/*
 * Runs one action stage at a time: the manager builds a scene on startGame or startReplay,
 * forwards the scenario's calls to it and destroys it on endGame. A live scene stamps each
 * scenario-driven change (prepare, place player, start play, end request, object command) with the
 * model's frame count and the player's frame log size, appends it to its log and then applies it.
 * A scene built from a replay with a stage block ignores those calls and instead applies the
 * logged changes itself. It applies the ones before the start mark once, then on every model
 * update each change whose step the frame count has reached. On destruction, an ended live play is
 * recorded and its missing thumbnails are saved.
 */
#include "game/stage/GameManager.h"

#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "game/stage/FieldThumbnail.h"
#include "game/stage/GameEvents.h"
#include "game/stage/SoundView.h"
#include "game/stage/GameUserCmds.h"
#include "game/stage/HitPointGauge.h"
#include "platform/io/Path.h"
#include "platform/util/ContentContext.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "script/ContextManager.h"

#include <boost/make_shared.hpp>

#include <cstdio>

namespace ro2 {

namespace {

// Empty when the model is null or its player is not a PlayerToken; callers treat the empty result
// as "skip the player-specific work".
boost::shared_ptr<PlayerToken> playerToken(const lumo::FieldModel* model)
{
    return model ? boost::dynamic_pointer_cast<PlayerToken>(model->getPlayer()) : boost::shared_ptr<PlayerToken>();
}

// Flattens a FieldExit into the log's plain record so an end request can be stored and later
// rebuilt by makeChange; a null exit becomes nullopt, which makeChange turns back into a null
// pointer.
std::optional<ReplayChange::Exit> toChangeExit(const lumo::FieldExit* exit)
{
    if (!exit)
        return std::nullopt;
    return ReplayChange::Exit{exit->getIndex(),         exit->getPosition(), exit->getDestinationField(),
                              exit->getDestinationEntrance(), exit->isClosed(), exit->getFacing()};
}

// The player commands of the story that a stage disables while it lives.
constexpr const char* kStoryOnlyCmds[] = {"HideFrames", "MessageHistory"};

} // namespace

// ---- scene ----

Ro2GameScene::Ro2GameScene(const Params& params)
    : fieldNumber_(params.fieldNumber), playRecords_(params.playRecords), contextManager_(params.contextManager),
      screenArea_(params.screenArea), replay_(params.replay), fieldManager_(std::make_unique<lumo::FieldManager>()),
      eventSource_(params.eventSource)
{
    // Set first so that a failed construction always has text to report; only the field-file
    // mismatch below replaces it.
    failureText_ = nuvo::util::translate("Failed to construct a action game scene.");
    lumo::FieldManager::OpenParams open;
    open.fieldNumber = params.fieldNumber;
    // A replay reuses the recorded random seed and its own invincibility flag, so the manager's
    // current setting has no effect on a replay.
    if (replay_)
        open.randomSeed = replay_->randomSeed;
    open.invincible = replay_ ? replay_->invincible : params.invincible;
    open.defaultThemeName = params.defaultThemeName;
    open.resourceBase = params.scenarioFolder;
    open.renderDevice = params.renderDevice;
    open.renderManager = params.renderManager;
    if (!fieldManager_->open(open)) {
        failed_ = true;
        return;
    }

    uint64_t size = 0;
    uint64_t hash = 0;
    // A scripted replay must run on the same field file: a missing file, or a size or hash
    // differing from the stage block, fails the scene. A replay without a stage block skips this
    // check.
    const bool hashed = hashFieldFile(size, hash);
    if (isScripted() && (!hashed || size != replay_->stage->fieldFileSize || hash != replay_->stage->fieldFileHash)) {
        failed_ = true;
        char text[256];
        std::snprintf(text, sizeof text,
                      nuvo::util::translate("The replay was recorded on another field file %03d."),
                      params.fieldNumber);
        failureText_ = text;
        return;
    }
    // Stored in the live log so that a later replay of it can make the check above.
    log_.fieldFileSize = size;
    log_.fieldFileHash = hash;

    // The event source and the sound view hear each step before this scene.
    listenedModel_ = fieldManager_->getModel();
    if (eventSource_)
        listenedModel_->addDirectListener(eventSource_.get());
    if (params.audioManager && params.scenarioReader) {
        soundView_ = std::make_unique<SoundView>(params.audioManager, params.scenarioReader);
        listenedModel_->addDirectListener(soundView_.get());
    }
    listenedModel_->addDirectListener(this);
    // Only live scenes get play records (startGame leaves them empty for a replay), so only live
    // play is counted and has thumbnails requested.
    if (playRecords_) {
        playRecords_->countPlay(fieldNumber_);
        requestThumbnails();
    }
}

Ro2GameScene::~Ro2GameScene()
{
    // Gives up the stage commands and the story commands' blocks before the field is closed.
    disableUserCmds();
    unblockUserCmds();
    const boost::shared_ptr<lumo::FieldModel>& model = fieldManager_->getModel();
    // Only a play that ended is recorded; a scene dropped before its model ends leaves no record
    // and saves no thumbnails.
    if (playRecords_ && model && model->isEnded()) {
        playRecords_->recordPlay(fieldNumber_, model.get(), &log_);
        saveThumbnails();
    }
    fieldManager_->close();
    // listenedModel_ is a separate shared pointer to the model, so the listeners can still be
    // removed after the field manager has closed.
    if (listenedModel_) {
        listenedModel_->removeDirectListener(this);
        if (eventSource_)
            listenedModel_->removeDirectListener(eventSource_.get());
        if (soundView_)
            listenedModel_->removeDirectListener(soundView_.get());
    }
    // Explicit teardown order: sound view, then recorder, then field manager.
    soundView_.reset();
    recorder_.reset();
    fieldManager_.reset();
}

bool Ro2GameScene::hashFieldFile(uint64_t& size, uint64_t& hash) const
{
    char name[32];
    // Field 7 gives "fields/007", which is looked up with the ".mgf" extension in the field's
    // resource load path.
    std::snprintf(name, sizeof name, "fields/%03d", fieldNumber_);
    const std::string path =
        nuvo::util::findFileInLoadPath(".mgf", name, fieldManager_->getResources().get());
    // An empty path means the file was not found; false is returned without hashing.
    return !path.empty() && hashFile(path, size, hash);
}

// Taken by value so it can be stamped. Without a model the change is dropped. Example: a change
// made at frame 120 while the player's frame log holds 240 words gets step 120 and wordCount 240.
// With no PlayerToken, wordCount stays as given.
void Ro2GameScene::logChange(ReplayChange change)
{
    const boost::shared_ptr<lumo::FieldModel>& model = fieldManager_->getModel();
    if (!model)
        return;
    if (const auto player = playerToken(model.get()))
        change.wordCount = static_cast<uint32_t>(player->getFrameLog().size());
    change.step = model->getFrameCount();
    log_.changes.push_back(std::move(change));
}

bool Ro2GameScene::startPlay()
{
    if (fieldManager_->isStarted())
        return false;
    // Scripted: the pre-play changes are applied first (once), the start mark is skipped, play
    // starts, and then any changes already due at the current frame count are applied.
    if (isScripted()) {
        makePrePlayChanges();
        // Past the start mark: the changes that came before the first step.
        if (nextChange_ < replay_->stage->changes.size() &&
            replay_->stage->changes[nextChange_].kind == ReplayChange::kStartPlay)
            ++nextChange_;
        doStartPlay();
        makeDueChanges();
        return true;
    }
    // The start mark is logged before play starts; everything logged ahead of it counts as
    // pre-play, which is what makePrePlayChanges replays.
    ReplayChange change;
    change.kind = ReplayChange::kStartPlay;
    logChange(change);
    return doStartPlay();
}

bool Ro2GameScene::doStartPlay()
{
    if (replay_) {
        // Every replay gets replay input, even one without a stage block. The early start step is
        // passed on only when attaching succeeded, a stage block exists and the player's device is
        // a PlayerInputDeviceReplay.
        if (fieldManager_->attachReplayInput(replay_->frameWords) && replay_->stage) {
            const auto player = playerToken(fieldManager_->getModel().get());
            const auto device = player ? boost::dynamic_pointer_cast<PlayerInputDeviceReplay>(player->getInputDevice())
                                       : boost::shared_ptr<PlayerInputDeviceReplay>();
            if (device)
                device->setEarlyStartStep(replay_->stage->earlyStartStep);
        }
    } else {
        fieldManager_->attachLiveInput(screenArea_.get());
    }
    fieldManager_->start();
    // Seeds the clock for the first update's early-start test; with no model it is 0.0, which
    // cannot pass that test.
    lastClock_ = fieldManager_->getModel() ? fieldManager_->getModel()->getClockSeconds() : 0.0;
    return true;
}

void Ro2GameScene::prepare()
{
    // In a scripted scene the scenario's call only triggers the one-time replay of the pre-play
    // changes.
    if (isScripted()) {
        makePrePlayChanges();
        return;
    }
    ReplayChange change;
    change.kind = ReplayChange::kPrepareField;
    logChange(change);
    doPrepare();
}

void Ro2GameScene::placePlayer(int32_t entrance)
{
    // The entrance argument is ignored here; the logged entrance is used by makeChange.
    if (isScripted()) {
        makePrePlayChanges();
        return;
    }
    ReplayChange change;
    change.kind = ReplayChange::kPlacePlayer;
    change.entrance = entrance;
    logChange(change);
    doPlacePlayer(entrance);
}

void Ro2GameScene::requestEnd(bool flag, const lumo::FieldExit* exit)
{
    // Scripted replays ignore the scenario's end requests; the logged ones arrive through
    // makeChange at their step.
    if (isScripted())
        return;
    ReplayChange change;
    change.kind = ReplayChange::kEndRequest;
    change.flag = flag;
    change.exit = toChangeExit(exit);
    logChange(change);
    doRequestEnd(flag, exit);
}

bool Ro2GameScene::sendObjectCommand(const nuvo::util::Guid& instanceId, int32_t command,
                                     const std::vector<int32_t>& args)
{
    const boost::shared_ptr<lumo::FieldModel>& model = fieldManager_->getModel();
    // The id is checked before the scripted return, so a replay answers false for a missing object
    // just as live play does. A found object gets true without acting, because makeChange applies
    // the logged command.
    if (!model || !model->findObjectById(instanceId))
        return false;
    if (isScripted())
        return true;
    ReplayChange change;
    change.kind = ReplayChange::kObjectCommand;
    change.instanceId = instanceId;
    change.command = command;
    change.args = args;
    logChange(change);
    return doObjectCommand(instanceId, command, args);
}

void Ro2GameScene::doRequestEnd(bool flag, const lumo::FieldExit* exit)
{
    if (const boost::shared_ptr<lumo::FieldModel>& model = fieldManager_->getModel())
        model->requestEnd(flag, exit);
}

bool Ro2GameScene::doObjectCommand(const nuvo::util::Guid& instanceId, int32_t command,
                                   const std::vector<int32_t>& args)
{
    const boost::shared_ptr<lumo::FieldModel>& model = fieldManager_->getModel();
    const lumo::FieldObjectPtr object = model ? model->findObjectById(instanceId) : lumo::FieldObjectPtr();
    if (!object)
        return false;
    // A copy: the object may keep the pointer only for the call.
    std::vector<int32_t> values = args;
    // An empty argument list is passed as nullptr with a count of 0.
    object->receiveScriptCommand(command, values.empty() ? nullptr : values.data(),
                                 static_cast<int32_t>(values.size()));
    return true;
}

void Ro2GameScene::makePrePlayChanges()
{
    // Runs once per scene, on the first of prepare, placePlayer or startPlay. It stops on the
    // first kStartPlay without consuming it, so nextChange_ is left on the mark for startPlay to
    // skip.
    if (prePlayDone_)
        return;
    prePlayDone_ = true;
    // Only reached from scripted paths, so the stage block is present.
    const std::vector<ReplayChange>& changes = replay_->stage->changes;
    while (nextChange_ < changes.size() && changes[nextChange_].kind != ReplayChange::kStartPlay)
        makeChange(changes[nextChange_++]);
}

void Ro2GameScene::makeDueChanges()
{
    const boost::shared_ptr<lumo::FieldModel>& model = fieldManager_->getModel();
    if (!model)
        return;
    const std::vector<ReplayChange>& changes = replay_->stage->changes;
    // Example: with pending steps 30, 30 and 90 and a frame count of 30, the first two changes are
    // applied and the one at 90 waits for a later update.
    while (nextChange_ < changes.size() && changes[nextChange_].step <= model->getFrameCount())
        makeChange(changes[nextChange_++]);
}

void Ro2GameScene::makeChange(const ReplayChange& change)
{
    // kStartPlay and any unknown kind do nothing here; startPlay handles the start mark itself.
    switch (change.kind) {
    case ReplayChange::kPlacePlayer:
        doPlacePlayer(change.entrance);
        break;
    case ReplayChange::kPrepareField:
        doPrepare();
        break;
    case ReplayChange::kEndRequest:
        if (change.exit) {
            // The rebuilt exit is a local that lives only for the doRequestEnd call.
            const lumo::FieldExit exit(change.exit->index, change.exit->position, change.exit->destinationField,
                                       change.exit->destinationEntrance, change.exit->closed, change.exit->facing);
            doRequestEnd(change.flag, &exit);
        } else {
            doRequestEnd(change.flag, nullptr);
        }
        break;
    case ReplayChange::kObjectCommand:
        doObjectCommand(change.instanceId, change.command, change.args);
        break;
    default:
        break;
    }
}

void Ro2GameScene::onFieldModelUpdated(lumo::FieldModel* model, float dt)
{
    // Scripted scenes apply due changes on every step instead of watching for an early start.
    if (isScripted()) {
        makeDueChanges();
        return;
    }
    // Play began in this step before the countdown ran out: the player
    // started it, in countdown step frame count.
    if (log_.earlyStartStep == 0 && !model->isWaitingForStart() && lastClock_ < 0.0 &&
        lastClock_ + static_cast<double>(dt) < 0.0 && model->getFrameCount() > 0 &&
        playerToken(model) != nullptr) {
        log_.earlyStartStep = model->getFrameCount();
    }
    // While waiting, the countdown clock is kept; once play runs it becomes 0.0, so the test above
    // cannot fire again.
    lastClock_ = model->isWaitingForStart() ? model->getClockSeconds() : 0.0;
}

void Ro2GameScene::addUserCmd(const qel::UserCmdPtr& cmd)
{
    if (!cmd)
        return;
    userCmds_.push_back(cmd);
    // Remembered so that disableUserCmds can disable it when the scene goes.
    cmd->enable();
}

void Ro2GameScene::disableUserCmds()
{
    for (const qel::UserCmdPtr& cmd : userCmds_)
        cmd->disable();
    userCmds_.clear();
}

void Ro2GameScene::blockUserCmd(const qel::UserCmdPtr& cmd)
{
    if (!cmd)
        return;
    blockedCmds_.push_back(cmd);
    // Each call holds one disable; a command blocked twice is listed twice and is enabled twice by
    // unblockUserCmds.
    cmd->disable();
}

void Ro2GameScene::unblockUserCmds()
{
    std::vector<qel::UserCmdPtr> blocked;
    // The list is emptied before anything is enabled, so blockedCmds_ is already clear while the
    // commands run.
    blocked.swap(blockedCmds_);
    for (const qel::UserCmdPtr& cmd : blocked)
        cmd->enable();
}

void Ro2GameScene::requestThumbnails()
{
    const boost::shared_ptr<lumo::FieldModel>& model = fieldManager_->getModel();
    const std::shared_ptr<lumo::FieldView>& view = fieldManager_->getView();
    if (!model || !view)
        return;
    recorder_ = std::make_shared<lumo::FieldScreenShotRecorder>(model, view);
    const qel::ContextManager* contexts = contextManager_.get();
    // Only pictures missing from storage are requested: the entrance under index 0, and each exit
    // under its own index rather than its position in the loop.
    if (!fieldThumbnailExists(contexts, fieldNumber_, kFieldThumbnailEntrance, 0))
        recorder_->addRequest(lumo::FieldScreenShotRecorder::kEntrance, 0);
    for (int i = 0; i < model->getExitCount(); ++i) {
        const int32_t index = model->getExit(i)->getIndex();
        if (!fieldThumbnailExists(contexts, fieldNumber_, kFieldThumbnailExit, index))
            recorder_->addRequest(lumo::FieldScreenShotRecorder::kExit, index);
    }
}

void Ro2GameScene::saveThumbnails()
{
    if (!recorder_)
        return;
    for (const lumo::FieldScreenShotRecorder::Request& r : recorder_->getRequests()) {
        // Requests that never captured a picture are skipped.
        if (!r.picture)
            continue;
        // Maps the recorder's kinds to the thumbnail kinds used in storage.
        const int kind = r.kind == lumo::FieldScreenShotRecorder::kEntrance ? kFieldThumbnailEntrance
                                                                            : kFieldThumbnailExit;
        saveFieldThumbnail(contextManager_.get(), fieldNumber_, kind, r.exitIndex, r.picture.get());
    }
}

// ---- manager ----

Ro2GameManager::Ro2GameManager(Ro2GameEnvironment environment) : env_(std::move(environment))
{
    // Paired with the unregistration in the destructor.
    registerHitPointGauges();
}

Ro2GameManager::~Ro2GameManager()
{
    // The scene goes first, so it is destroyed while the gauges are still registered.
    destroyScene();
    unregisterHitPointGauges();
}

void Ro2GameManager::createUserCommands()
{
    // Each command is created once and reused by every later scene; startGame adds them to each
    // scene, where null ones are ignored.
    if (!giveup_)
        giveup_ = boost::make_shared<Ro2GameUserCmdGiveup>(this);
    if (!help_)
        help_ = boost::make_shared<Ro2GameUserCmdHelp>(this);
    if (!recordMovie_)
        recordMovie_ = boost::make_shared<Ro2GameUserCmdRecordMovie>(this);
    if (env_.userCmdManager) {
        env_.userCmdManager->addCommand(giveup_);
        env_.userCmdManager->addCommand(help_);
        env_.userCmdManager->addCommand(recordMovie_);
    }
}

bool Ro2GameManager::startGame(int32_t fieldNumber, const std::string& defaultThemeName,
                               const Ro2GameReplayDataPtr& replay)
{
    // Refuses a second scene; the existing scene is left untouched.
    if (scene_)
        return false;
    Ro2GameScene::Params params;
    params.fieldNumber = fieldNumber;
    params.defaultThemeName = defaultThemeName;
    // Replay scenes get no play records, so they are neither counted nor recorded.
    if (!replay)
        params.playRecords = env_.playRecords;
    params.replay = replay;
    // Only affects live play; a replay's own flag wins in the scene constructor.
    params.invincible = invincible_;
    params.scenarioFolder = env_.scenarioFolder;
    params.renderDevice = env_.renderDevice;
    params.renderManager = env_.renderManager;
    params.contextManager = env_.contextManager;
    params.screenArea = env_.screenArea;
    params.eventSource = env_.eventSource;
    params.audioManager = env_.audioManager;
    params.scenarioReader = env_.scenarioReader;
    scene_ = std::make_unique<Ro2GameScene>(params);
    // Commands are enabled and blocked only for a scene that opened; a name that find does not
    // resolve is ignored by blockUserCmd.
    if (!scene_->isFailed()) {
        scene_->addUserCmd(giveup_);
        scene_->addUserCmd(help_);
        scene_->addUserCmd(recordMovie_);
        if (env_.userCmdManager)
            for (const char* name : kStoryOnlyCmds)
                scene_->blockUserCmd(env_.userCmdManager->find(name));
        return true;
    }
    // The failed scene is reported and dropped, so scene_ is empty again and a later startGame can
    // retry.
    nuvo::util::report(3, "%s", scene_->getFailureText().c_str());
    scene_.reset();
    return false;
}

bool isDamagedReplay(ReplayReadFailure failure)
{
    // Only the listed causes count as damage; any other cause, None included, does not.
    switch (failure) {
    case ReplayReadFailure::EmptyFile:
    case ReplayReadFailure::NotAReplay:
    case ReplayReadFailure::CutShort:
    case ReplayReadFailure::Damaged:
    case ReplayReadFailure::TooLarge:
        return true;
    default:
        return false;
    }
}

bool Ro2GameManager::startReplay(const std::string& name, const std::string& defaultThemeName)
{
    auto replay = std::make_shared<Ro2GameReplayData>();
    // Example: "stage1" becomes "stage1.rep", made absolute by the context manager when one
    // exists; otherwise it is used as given.
    const std::string path =
        env_.contextManager ? env_.contextManager->makeAbsolutePath(name + ".rep") : name + ".rep";
    // Reset so that getReplayFailure describes only this call.
    replayFailure_ = ReplayReadFailure::None;
    if (!replay->read(path, &replayFailure_)) {
        const std::string file = nuvo::io::toDisplayPath(path);
        const char* format = isDamagedReplay(replayFailure_)
                                 ? nuvo::util::translate("The replay file %s is damaged and cannot be played: %s")
                                 : nuvo::util::translate("The replay file %s cannot be played: %s");
        nuvo::util::reportOnce(3, format, file.c_str(), describeReplayReadFailure(replayFailure_));
        return false;
    }
    // The field comes from the replay file itself, not from the caller.
    return startGame(replay->fieldNumber, defaultThemeName, replay);
}

bool Ro2GameManager::endGame()
{
    destroyScene();
    return true;
}

void Ro2GameManager::destroyScene()
{
    // Taken out first: what the scene's end calls sees no scene.
    std::unique_ptr<Ro2GameScene> scene = std::move(scene_);
    // Destroying the scene here runs its end work (record, thumbnails, command release) while
    // scene_ is already empty.
    scene.reset();
}

void Ro2GameManager::prepareField()
{
    if (scene_)
        scene_->prepare();
}

// False when there is no scene, or when the scene had already started play.
bool Ro2GameManager::startPlay() { return scene_ && scene_->startPlay(); }

void Ro2GameManager::holdField()
{
    if (scene_)
        scene_->hold();
}

void Ro2GameManager::releaseField()
{
    if (scene_)
        scene_->release();
}

void Ro2GameManager::pause()
{
    if (scene_)
        scene_->pause();
}

void Ro2GameManager::resume()
{
    if (scene_)
        scene_->resume();
}

void Ro2GameManager::requestEnd(bool flag, const std::optional<lumo::FieldExit>& exit)
{
    if (scene_)
        scene_->requestEnd(flag, exit ? &*exit : nullptr);
}

void Ro2GameManager::placePlayer(int32_t entrance)
{
    if (scene_)
        scene_->placePlayer(entrance);
}

void Ro2GameManager::preloadObjectView(const nuvo::util::Guid& typeId)
{
    if (scene_)
        scene_->getFieldManager().preloadObjectView(typeId);
}

void Ro2GameManager::showTargetGauge(const lumo::FieldObjectPtr& object)
{
    if (scene_ && scene_->getFieldManager().getView())
        scene_->getFieldManager().getView()->setTopGaugeTarget(object);
}

void Ro2GameManager::setCameraTarget(const lumo::FieldObjectPtr& object, const nuvo::math::vecmath::Vector3& offset,
                                     std::optional<float> maximum)
{
    if (scene_ && scene_->getFieldManager().getView())
        scene_->getFieldManager().getView()->setCameraSubTarget(object, offset, maximum);
}

lumo::FieldModel* Ro2GameManager::model() const
{
    // Every query below goes through this; it is null when there is no scene.
    return scene_ ? scene_->getFieldManager().getModel().get() : nullptr;
}

lumo::FieldObjectPtr Ro2GameManager::findObject(const nuvo::util::Guid& instanceId) const
{
    lumo::FieldModel* m = model();
    return m ? m->findObjectById(instanceId) : lumo::FieldObjectPtr();
}

bool Ro2GameManager::sendObjectCommand(const nuvo::util::Guid& instanceId, int32_t command,
                                       const std::vector<int32_t>& args)
{
    return scene_ && scene_->sendObjectCommand(instanceId, command, args);
}

void Ro2GameManager::resetPlayerInput()
{
    // Does nothing when there is no scene, no PlayerToken or no input device.
    if (const auto player = playerToken(model()))
        if (player->getInputDevice())
            player->getInputDevice()->reset();
}

void Ro2GameManager::pressGiveup()
{
    // Ignored during any replay, with or without a stage block, so a replay cannot be given up or
    // helped by a key press.
    if (scene_ && !scene_->isReplay())
        scene_->getFieldManager().pressGiveUp();
}

void Ro2GameManager::pressHelp()
{
    if (scene_ && !scene_->isReplay())
        scene_->getFieldManager().pressHelp();
}

void Ro2GameManager::toggleMovieRecording()
{
    if (!scene_)
        return;
    lumo::FieldManager& field = scene_->getFieldManager();
    // Recording is toggled on the field manager of the current scene; with no scene nothing
    // happens.
    if (field.isRecordingMovie())
        field.stopMovieRecording();
    else
        field.startMovieRecording();
}

nuvo::image::ImagePtr Ro2GameManager::captureFieldImage() const
{
    // Returns an empty image when there is no scene or no view.
    if (!scene_ || !scene_->getFieldManager().getView())
        return {};
    return scene_->getFieldManager().getView()->getScreenShot();
}

bool Ro2GameManager::isPlaying() const
{
    lumo::FieldModel* m = model();
    return m && !m->isEnded();
}

uint32_t Ro2GameManager::getEndReason() const
{
    lumo::FieldModel* m = model();
    // 0 when there is no scene.
    return m ? m->getEndReason() : 0;
}

bool Ro2GameManager::hasEndExit() const
{
    lumo::FieldModel* m = model();
    return m && m->getEndExit() != nullptr;
}

int32_t Ro2GameManager::getEndExitDestField() const
{
    lumo::FieldModel* m = model();
    // -1 when there is no scene or the model has no end exit.
    return m && m->getEndExit() ? m->getEndExit()->getDestinationField() : -1;
}

int32_t Ro2GameManager::getEndExitDestEntrance() const
{
    lumo::FieldModel* m = model();
    return m && m->getEndExit() ? m->getEndExit()->getDestinationEntrance() : -1;
}

nuvo::math::vecmath::Vector3 Ro2GameManager::getPlayerPosition() const
{
    lumo::FieldModel* m = model();
    const lumo::FieldObjectPtr player = m ? m->getPlayer() : lumo::FieldObjectPtr();
    // A default-constructed vector when there is no scene or no player.
    return player ? player->getPosition() : nuvo::math::vecmath::Vector3();
}

const lumo::FieldExit* Ro2GameManager::playerExit() const
{
    const auto player = playerToken(model());
    // The exit the player token has reached, as distinct from the model's end exit used above.
    return player ? player->getReachedExit() : nullptr;
}

bool Ro2GameManager::isPlayerAtExit() const { return playerExit() != nullptr; }

int32_t Ro2GameManager::getPlayerExitDestField() const
{
    const lumo::FieldExit* exit = playerExit();
    return exit ? exit->getDestinationField() : -1;
}

int32_t Ro2GameManager::getPlayerExitDestEntrance() const
{
    const lumo::FieldExit* exit = playerExit();
    return exit ? exit->getDestinationEntrance() : -1;
}

} // namespace ro2
