/*
 * open builds a layered load path and resource context, reads the field file and creates the view
 * that is added to the render manager. placePlayer and the attach calls go through the registered
 * player side. start, stop and the two holds each change one flag and then call updateSchedule,
 * which cancels or schedules the timer task. That task's run steps the model once per call. While
 * a movie is recorded, each step is preceded by a frame copied from the view's screenshot, and
 * stepping waits until the view has drawn the latest step.
 */
#include "field/FieldManager.h"

#include "compat/winmm/mmtime.h"
#include "field/FieldFileReader.h"
#include "platform/core/FileDialog.h"
#include "platform/util/MessageCatalog.h"

#include <cstdio>

namespace lumo {

namespace {

// Used by placePlayer when the field has no entrance of the asked number.
const FieldManager::Vector3 kDefaultPlayerPosition(3.0f, 8.0f, 0.5f);
const FieldManager::Vector3 kDefaultPlayerDirection(1.0f, 0.0f, 0.0f);

} // namespace

// Stops the task and unregisters the view, releases the writer and input, and detaches the model
// from the view before both are released.
FieldManager::~FieldManager()
{
    close();
    movieWriter_.reset();
    liveInput_.reset();
    if (view_)
        view_->setFieldModel(nullptr, -1, std::string());
    view_.reset();
    model_.reset();
}

bool FieldManager::open(const OpenParams& params)
{
    renderDevice_ = params.renderDevice;
    renderManager_ = params.renderManager;

    auto loader = std::make_shared<nuvo::util::ContentContext>();
    const std::string& base = params.resourceBase;
    // The search paths are the resource base's folders, then those in the program folder, then
    // plain relative "sysres" folders, and last the base itself.
    nuvo::util::addLoadPath(loader.get(), base + "sysres");
    nuvo::util::addLoadPath(loader.get(), base + "sysres/texture");
    nuvo::util::addLoadPathInProgramDir(loader.get(), "sysres");
    nuvo::util::addLoadPathInProgramDir(loader.get(), "sysres/texture");
    nuvo::util::addLoadPath(loader.get(), "sysres");
    nuvo::util::addLoadPath(loader.get(), "sysres/texture");
    nuvo::util::addLoadPath(loader.get(), base);
    // resources_ is built on this loader context, which carries the device under "RenderDevice".
    loader->set("RenderDevice", renderDevice_);
    resources_ = std::make_shared<nuvo::util::ContentContext>(loader);

    // loadField searches resources_, so it has to come after the context setup above.
    boost::shared_ptr<FieldModel> model = loadField(params.fieldNumber);
    if (!model)
        return false;
    model_ = model;
    // A replay passes its recorded seed so that the model's random sequence repeats. Otherwise the
    // millisecond clock of timeGetTime seeds it.
    model_->setRandomSeed(params.randomSeed ? *params.randomSeed : timeGetTime());
    model_->setInvincible(params.invincible);

    auto view = std::make_shared<FieldView>(renderManager_.get(), resources_);
    view->setFieldModel(model_, params.fieldNumber, params.defaultThemeName);
    // Without a device, or when loading fails, the new view lets go of the model and is dropped,
    // but model_ stays set.
    if (!renderDevice_ || !view->loadResources(*renderDevice_)) {
        view->setFieldModel(nullptr, -1, std::string());
        return false;
    }
    if (renderManager_)
        renderManager_->addElement(view, FieldView::kRenderOrder);
    view_ = view;
    return true;
}

boost::shared_ptr<FieldModel> FieldManager::loadField(int fieldNumber)
{
    char name[32];
    // Field 7 gives "fields/007". Numbers of more than three digits print in full.
    std::snprintf(name, sizeof name, "fields/%03d", fieldNumber);
    const std::string path = nuvo::util::findFileInLoadPath(".mgf", name, resources_.get());
    try {
        return openFieldFile(path);
    } catch (const nuvo::io::IOException&) {
        // An I/O exception while reading gives an empty model instead of propagating.
        return {};
    }
}

void FieldManager::placePlayer(int entranceNumber)
{
    FieldPlayerSide* side = getFieldPlayerSide();
    // A model that already has a player keeps it.
    if (!model_ || model_->getPlayer() || !side)
        return;
    Vector3 position = kDefaultPlayerPosition;
    Vector3 direction = kDefaultPlayerDirection;
    if (const FieldEntrance* entrance = model_->findEntrance(entranceNumber)) {
        position = entrance->position;
        direction = entrance->direction;
    }
    const FieldObjectPtr player = side->createPlayer(direction);
    if (!player)
        return;
    player->setPosition(position);
    // addObject puts the player in the pending list, so it becomes active at the next merge.
    model_->addObject(player);
    model_->setPlayer(player);
}

void FieldManager::attachLiveInput(nuvo::imagecompo::Component* component)
{
    FieldPlayerSide* side = getFieldPlayerSide();
    const FieldObjectPtr player = model_ ? model_->getPlayer() : FieldObjectPtr();
    if (!player || !side)
        return;
    liveInput_ = side->attachLiveInput(player, component);
}

bool FieldManager::attachReplayInput(const std::vector<uint32_t>& words)
{
    FieldPlayerSide* side = getFieldPlayerSide();
    const FieldObjectPtr player = model_ ? model_->getPlayer() : FieldObjectPtr();
    // The live input is dropped only when the replay attach succeeds. After that, pressHelp and
    // pressGiveUp do nothing.
    if (!player || !side || !side->attachReplayInput(player, words))
        return false;
    liveInput_.reset();
    return true;
}

void FieldManager::pressHelp()
{
    if (liveInput_)
        liveInput_->pressHelp();
}

void FieldManager::pressGiveUp()
{
    if (liveInput_)
        liveInput_->pressGiveUp();
}

void FieldManager::prepareView()
{
    if (started_ || !model_)
        return;
    // Merged here so that loadObjectViews covers every object before the first step.
    model_->mergePendingObjects();
    if (view_) {
        if (renderDevice_)
            view_->loadObjectViews(*renderDevice_, true);
        view_->updateCameraTarget();
    }
}

void FieldManager::preloadObjectView(const nuvo::util::Guid& typeId)
{
    if (view_ && renderDevice_)
        view_->loadObjectView(*renderDevice_, typeId);
}

void FieldManager::start()
{
    if (started_)
        return;
    // Objects added during setup become active before the first scheduled run.
    if (model_)
        model_->mergePendingObjects();
    started_ = true;
    updateSchedule();
}

void FieldManager::stop()
{
    if (!started_)
        return;
    started_ = false;
    updateSchedule();
}

void FieldManager::setPauseHold()
{
    // Each hold setter and clearer returns early when the flag already has that value, so the
    // schedule is touched only on a real change.
    if (pauseHold_)
        return;
    pauseHold_ = true;
    updateSchedule();
}

void FieldManager::clearPauseHold()
{
    if (!pauseHold_)
        return;
    pauseHold_ = false;
    updateSchedule();
}

void FieldManager::setScriptHold()
{
    if (scriptHold_)
        return;
    scriptHold_ = true;
    updateSchedule();
}

void FieldManager::clearScriptHold()
{
    if (!scriptHold_)
        return;
    scriptHold_ = false;
    updateSchedule();
}

void FieldManager::startMovieRecording()
{
    // Nothing starts while a recording is running or when the manager has no view.
    if (movieWriter_ || !view_)
        return;
    const std::string path =
        nuvo::core::showSaveFileDialog(nuvo::util::translate("Please specify a avi file writing a play movie."),
                                       nuvo::util::translate("Movie files(*.avi)"), "avi", "");
    if (path.empty())
        return;
    FieldMovieWriterPtr writer =
        createFieldMovieWriter(path, static_cast<int>(view_->getScreenWidth()),
                               static_cast<int>(view_->getScreenHeight()), kMovieFramesPerSecond);
    // A null writer, or one that has already failed, is dropped, so isRecordingMovie stays false.
    if (writer && !writer->failed())
        movieWriter_ = std::move(writer);
}

void FieldManager::stopMovieRecording() { movieWriter_.reset(); }

void FieldManager::close()
{
    stop();
    // Only the registration is undone; view_ and model_ stay until destruction.
    if (view_ && renderManager_)
        renderManager_->removeElement(view_);
}

void FieldManager::updateSchedule()
{
    // Any one of not started, paused or script-held cancels the task. Only when all three are
    // clear is it rescheduled, with both the first delay and the period set to one step period
    // (about 60 runs per second).
    if (!started_ || pauseHold_ || scriptHold_)
        nuvo::core::cancelTimerTask(this);
    else
        nuvo::core::scheduleTimerTaskFixedRateNs(this, kStepPeriodNs, kStepPeriodNs, 0);
}

void FieldManager::writeMovieFrame()
{
    // Reached only from run, and only while movieWriter_ and view_ are set.
    const nuvo::image::ImagePtr shot = view_->getScreenShot();
    if (!shot)
        return;
    const nuvo::image::ImagePtr frame = movieWriter_->getFrameImage();
    if (!frame)
        return;
    // The screenshot is drawn into the writer's own image at its top-left corner, and that image
    // is then appended as the next frame.
    nuvo::image::Image::drawImageAt(*frame, shot.get(), 0, 0);
    movieWriter_->writeFrame();
}

void FieldManager::run()
{
    // A run that arrives more than ten step periods late is skipped without stepping.
    if (getElapsedTicks() > kLatenessLimitNs)
        return;
    if (!model_)
        return;
    if (movieWriter_ && view_) {
        // While recording, stepping waits until the view has drawn every step so far, so each step
        // gets one frame. For example, with a frame count of 120 and 119 drawn steps, the run
        // returns without stepping.
        if (static_cast<int64_t>(view_->getDrawnStepCount()) < static_cast<int64_t>(model_->getFrameCount()))
            return;
        // A writer whose write failed (it reported that) is kept, writing
        // nothing, until the next RecordMovie or the stage's end, so that the
        // next press closes it instead of asking for a new file.
        if (!movieWriter_->failed())
            writeMovieFrame();
    }
    // The step comes after the frame is written, so the frame shows the step the view drew.
    model_->step();
}

} // namespace lumo
