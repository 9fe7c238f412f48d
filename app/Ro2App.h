// The game's application object: opens and checks the scenario, applies the
// command line and the registry's full-screen values, opens the user log,
// guards against a second copy, makes the main window, lets the engine
// assembly make and start every component and starts the scenario code. When
// the code stops, the main window goes and with it the main loop.
#pragma once

#include "app/EngineAssembly.h"
#include "platform/core/App.h"
#include "script/Decoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ro2 {

class Ro2App : public nuvo::core::App, public qel::DecoderListener {
public:
    Ro2App();
    // The assembly goes before the application's base (its destruction
    // writes the settings and the system context).
    ~Ro2App() override;

    bool onInit() override;
    void onMainWindowDestroy() override;
    void onDecoderStopped(qel::Decoder& decoder, bool reachedEnd) override;

    // Parts of the start-up, in the order onInit runs them.
    void loadDefaultScenarioPath();
    void parseCommandLine();
    void parseLogLevelArg(const std::string& word);
    void applyFullscreenSettings();
    void openUserLog();
    void applyPendingLogLevels();

    // Whether onInit has run and failed (the exit code is then 1 unless a quit
    // message carried another one).
    bool hasInitFailed() const { return initFailed_; }
    // Whether the scenario code stopped on a script error (the exit code is
    // then 1 unless a quit message said otherwise).
    bool hasStoppedOnScriptError() const { return stoppedOnScriptError_; }

    EngineAssembly& getAssembly() { return *assembly_; }
    const std::string& getScenarioPath() const { return scenarioPath_; }
    const std::string& getStyleSheetPath() const { return styleSheetPath_; }
    const std::vector<std::pair<std::string, int32_t>>& getPendingLogLevels() const { return pendingLogLevels_; }

private:
    bool initSteps();
    // The single-instance guard, by name and in the save folder; false (after
    // saying so) when another copy runs.
    bool guardSingleInstance(const std::string& mutexName);
    // After the first script error's report: stops the script and ends the run.
    void endOnScriptError();
    // Tells, once the log is open, why saves go elsewhere and what was wrong
    // with the settings files.
    void tellStartupProblems(const std::string& saveFolder, const std::string& unusableFolder);

    std::unique_ptr<EngineAssembly> assembly_;
    std::string scenarioPath_;
    std::string styleSheetPath_;
    std::vector<std::pair<std::string, int32_t>> pendingLogLevels_;
    // Where the saves, the records and the log go (set when the log opens).
    std::string saveFolder_;
    // Held while this copy may write there.
    HANDLE saveFolderLock_ = nullptr;
    bool initFailed_ = false;
    int scriptErrorsAtStart_ = 0;
    bool stoppedOnScriptError_ = false;
};

// Builds the application, runs it and answers the process exit code: the
// value of the quit message, or 1 when the start-up failed and no quit
// message said otherwise. The platform must have been initialised.
int runRo2App();

} // namespace ro2
