// Runs one field while the action game is on screen: sets up the resource
// load path, loads the field file, creates the view and adds it to the render
// manager, places the player and connects its input, then steps the model at
// 60 steps per second as a timer task. Stepping can be held (pause, script
// hold), and the play recorded as a movie with one frame per step. The game
// scene owns the manager and decides when a stage begins and ends.
#pragma once

#include "field/FieldGameSide.h"
#include "field/FieldModel.h"
#include "field/FieldView.h"
#include "platform/core/TimerTask.h"
#include "platform/util/ContentContext.h"
#include "platform/util/Guid.h"
#include "render3d/RenderDevice.h"
#include "render3d/RenderManager.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class FieldManager : public nuvo::core::TimerTask {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;

    static constexpr uint64_t kStepPeriodNs = 16666667;
    // Ten step periods: a run later than this does not step.
    static constexpr uint64_t kLatenessLimitNs = 166666670;
    static constexpr int kMovieFramesPerSecond = 60;

    struct OpenParams {
        int fieldNumber = 0;
        // Present when a replay is played.
        std::optional<uint32_t> randomSeed;
        bool invincible = false;
        // Used when the field names no theme.
        std::string defaultThemeName;
        // Ends with a folder separator; a plain prefix of the folders.
        std::string resourceBase;
        std::shared_ptr<nuvo::d3d::RenderDevice> renderDevice;
        std::shared_ptr<nuvo::d3d::RenderManager> renderManager;
    };

    FieldManager() = default;
    // Closes and releases everything; the task base cancels the schedule.
    ~FieldManager() override;

    // False when the field file is missing or broken (no model) or the view
    // cannot load its resources (the model stays, no view).
    bool open(const OpenParams& params);
    // "fields/%03d" + ".mgf" found in the load path and read; empty when it
    // cannot be opened or read.
    boost::shared_ptr<FieldModel> loadField(int fieldNumber);

    // Only while the model has no player: at the entrance of that number,
    // else at (3, 8, 0.5) facing +x.
    void placePlayer(int entranceNumber);
    // The component is handed on to the player side as it is.
    void attachLiveInput(nuvo::imagecompo::Component* component);
    // The live input is released when the replay attached.
    bool attachReplayInput(const std::vector<uint32_t>& words);
    void pressHelp();
    void pressGiveUp();

    // Before the start only: the pending objects join the model, the views
    // of every object load and the camera takes its first place.
    void prepareView();
    void preloadObjectView(const nuvo::util::Guid& typeId);

    void start();
    void stop();
    bool isStarted() const { return started_; }
    void setPauseHold();
    void clearPauseHold();
    void setScriptHold();
    void clearScriptHold();
    bool hasPauseHold() const { return pauseHold_; }
    bool hasScriptHold() const { return scriptHold_; }

    // Asks for the file with the save dialog; a cancelled dialog or a writer
    // that fails at once records nothing.
    void startMovieRecording();
    void stopMovieRecording();
    bool isRecordingMovie() const { return static_cast<bool>(movieWriter_); }

    // Stops, and takes the view off the render manager.
    void close();

    // Cancelled while not started or held, else at a fixed rate of one step
    // period.
    void updateSchedule();
    // One step, unless the run is too late or, while recording, the view has
    // not drawn the model's current step yet.
    void run() override;

    const boost::shared_ptr<FieldModel>& getModel() const { return model_; }
    const std::shared_ptr<FieldView>& getView() const { return view_; }
    const nuvo::util::ContentContextPtr& getResources() const { return resources_; }
    const FieldLiveInputPtr& getLiveInput() const { return liveInput_; }

private:
    void writeMovieFrame();

    std::shared_ptr<nuvo::d3d::RenderDevice> renderDevice_;
    std::shared_ptr<nuvo::d3d::RenderManager> renderManager_;
    nuvo::util::ContentContextPtr resources_;
    boost::shared_ptr<FieldModel> model_;
    std::shared_ptr<FieldView> view_;
    FieldLiveInputPtr liveInput_;
    bool started_ = false;
    bool pauseHold_ = false;
    bool scriptHold_ = false;
    FieldMovieWriterPtr movieWriter_;
};

} // namespace lumo
