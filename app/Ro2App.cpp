#include "app/Ro2App.h"

#include "app/MainWindow.h"
#include "compat/windows.h"
#include "platform/core/AppStartup.h"
#include "platform/core/FileDialog.h"
#include "platform/core/SystemOption.h"
#include "platform/core/Window.h"
#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "player/AppSettings.h"
#include "platform/util/AppSettings.h"
#include "player/SaveFailure.h"
#include "player/UiStyleSheet.h"
#include "script/ScriptError.h"
#include "script/ZetReader.h"

#include <algorithm>

namespace ro2 {

namespace {

constexpr const char* kUserLog = "UserLog";
constexpr int kUserLogLevel = 4;
constexpr int kScenarioPathResource = 1;

void removeReportOutput(const std::string& name)
{
    auto& outputs = nuvo::util::getReportOutputs();
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [&](const nuvo::util::ReportOutputEntry& e) { return e.name == name; }),
                  outputs.end());
}

} // namespace

Ro2App::Ro2App() : nuvo::core::App("ro2"), assembly_(std::make_unique<EngineAssembly>()) {}

Ro2App::~Ro2App()
{
    qel::setScriptErrorHandler(nullptr);
    pendingLogLevels_.clear();
    styleSheetPath_.clear();
    scenarioPath_.clear();
    // The assembly writes the records and settings as it goes, before the
    // save folder is free for another copy.
    assembly_.reset();
    if (saveFolderLock_ != nullptr) {
        ReleaseMutex(saveFolderLock_);
        CloseHandle(saveFolderLock_);
    }
    // The log file belongs to this run.
    removeReportOutput(kUserLog);
}

bool Ro2App::onInit()
{
    bool ok = initSteps();
    initFailed_ = !ok;
    // A start that failed leaves the window unhooked: no position is saved
    // and no quit message comes when it goes.
    if (!ok) {
        if (nuvo::core::WindowWin32Raw* raw = qel::rawWindowOf(getMainWindow().get()))
            raw->removeListener(&nuvo::core::getAppWin32());
    }
    return ok;
}

bool Ro2App::initSteps()
{
    nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS");
    nuvo::util::selectMessageCatalog("RO2SYS");

    // Without any font every text would be blank.
    compat::setMissingFontReporter([] {
        nuvo::util::report(2, "%s",
                           nuvo::util::translate("No font is installed: the game cannot show any text. "
                                                 "Install a Japanese font (fonts-ipafont-gothic)."));
    });

    // Without a display nobody would see the game, and the copy running
    // unseen would keep the next start from running: say so and stop first.
    std::string displayProblem;
    if (!compat::openDisplay(displayProblem)) {
        const std::string text = std::string(nuvo::util::translate("No display could be opened.")) + " (" +
                                 displayProblem + ")\n" +
                                 nuvo::util::translate("The game shows its window on an X11 or Wayland desktop: "
                                                       "start it from one, or set RO2_HEADLESS=1 to run it "
                                                       "without a window.");
        compat::printToStandardError(text.c_str());
        return false;
    }

    loadDefaultScenarioPath();
    parseCommandLine();

    if (!assembly_->openScenario(scenarioPath_, EngineAssembly::kSystemName, EngineAssembly::kCompatibleVersion,
                                 EngineAssembly::kExtensionVersion))
        return false;
    const qel::ZetReader& reader = *assembly_->getScenarioReader();

    applyFullscreenSettings();
    openUserLog();

    const std::string mutexName = qel::makeSingleAppMutexName(reader);
    if (!mutexName.empty() && !guardSingleInstance(mutexName))
        return false;

    std::shared_ptr<nuvo::core::Window> window = qel::createMainWindow(reader);
    if (!window)
        return false;
    // The application keeps the window in its own kind of shared pointer.
    setMainWindow(boost::shared_ptr<nuvo::core::Window>(window.get(), [window](nuvo::core::Window*) {}));
    // The platform's hook goes on the window before the engine's own listeners,
    // so that the window's end reaches the application whatever they answer.
    nuvo::core::getAppWin32().attachMainWindow();

    // The toolkit's style sheet, from "-k" or else the built-in one; a sheet
    // that cannot be read has been shown to the player and the start goes on.
    qel::loadUiStyleSheet(assembly_->getScenarioReader().get(), styleSheetPath_);

    assembly_->setOwner(this);
    if (!assembly_->createAndStart())
        return false;
    assembly_->getDecoder()->addListener(this);
    scriptErrorsAtStart_ = qel::getScriptErrorCount();
    qel::setScriptErrorHandler([this] { endOnScriptError(); });
    return assembly_->startScenarioCode();
}

void Ro2App::endOnScriptError()
{
    // The script goes no further: an error it would meet again is not shown
    // again, and the program ends with a failure once this pass of the main
    // loop is over, writing what a normal end writes.
    stoppedOnScriptError_ = true;
    if (const boost::shared_ptr<qel::Decoder>& decoder = assembly_->getDecoder())
        decoder->halt();
    PostQuitMessage(1);
}

bool Ro2App::guardSingleInstance(const std::string& mutexName)
{
    bool raised = false;
    bool running = !checkSingleInstance(mutexName.c_str());
    if (running) {
        raised = compat::askMutexOwnerToRaise(mutexName.c_str());
    } else {
        // A copy started in another session (another runtime folder, or
        // none) still shares the save folder: the records and saves there
        // have one writer.
        saveFolderLock_ = compat::createFolderMutex(saveFolder_.c_str(), mutexName.c_str());
        if (saveFolderLock_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(saveFolderLock_);
            saveFolderLock_ = nullptr;
            running = true;
            raised = compat::askFolderMutexOwnerToRaise(saveFolder_.c_str(), mutexName.c_str());
        }
    }
    if (!running)
        return true;
    std::string text = nuvo::util::translate("The game is already running.");
    if (raised)
        text += std::string(" ") + nuvo::util::translate("Its window is brought to the front.");
    compat::printToStandardError(text.c_str());
    return false;
}

void Ro2App::loadDefaultScenarioPath()
{
    char buffer[260];
    int length = LoadStringA(nuvo::core::getAppInstance(), kScenarioPathResource, buffer, sizeof(buffer));
    if (length <= 0)
        return;
    std::string text(buffer, static_cast<size_t>(length));
    if (text == "NULL")
        return;
    std::string folder = nuvo::core::getModuleDirectory();
    if (folder.empty())
        return;
    scenarioPath_ = folder + text;
}

void Ro2App::parseCommandLine()
{
    using nuvo::core::setSystemOption;
    const int count = getArgCount();
    for (int i = 0; i < count; ++i) {
        const std::string word = getArg(i);
        if (word == "-s") {
            scenarioPath_ = getArg(++i);
        } else if (word == "-k") {
            styleSheetPath_ = getArg(++i);
        } else if (word == "--directdraw") {
            setSystemOption(nuvo::core::kOptionDirectDraw, 1);
        } else if (word == "--fullscr-nochange") {
            setSystemOption(nuvo::core::kOptionFullscreenNoChange, getArgInt(++i) != 0 ? 1 : 0);
        } else if (word == "--fullscr-w") {
            setSystemOption(nuvo::core::kOptionFullscreenWidth, getArgInt(++i));
        } else if (word == "--fullscr-h") {
            setSystemOption(nuvo::core::kOptionFullscreenHeight, getArgInt(++i));
        } else if (word == "--fullscr-bpp") {
            setSystemOption(nuvo::core::kOptionFullscreenBits, getArgInt(++i));
        } else if (word == "--fullscr-freq") {
            setSystemOption(nuvo::core::kOptionFullscreenFrequency, getArgInt(++i));
        } else if (word == "--fullscr-stretch") {
            setSystemOption(nuvo::core::kOptionFullscreenStretch, 1);
        } else if (word == "--log-level") {
            parseLogLevelArg(getArg(++i));
        }
    }
}

void Ro2App::parseLogLevelArg(const std::string& word)
{
    const size_t colon = word.find(':');
    if (colon == std::string::npos)
        return;
    const std::string name = word.substr(0, colon);
    const std::string levelText = word.substr(colon + 1);
    const int level = levelText.empty() ? 0 : nuvo::core::parseArgInt(levelText);
    if (level < 1 || level > 6)
        return;
    if (!nuvo::util::setReportLevel(name, level))
        pendingLogLevels_.emplace_back(name, level);
}

void Ro2App::applyPendingLogLevels()
{
    std::vector<std::pair<std::string, int32_t>> waiting;
    for (const auto& [name, level] : pendingLogLevels_) {
        if (!nuvo::util::setReportLevel(name, level))
            waiting.emplace_back(name, level);
    }
    pendingLogLevels_ = std::move(waiting);
}

void Ro2App::applyFullscreenSettings()
{
    using nuvo::core::setSystemOption;
    qel::AppSettingsReader settings(*assembly_->getScenarioReader(), "");
    if (!settings.isOpen())
        return;
    const int32_t noChange = settings.readInt("FullscreenNoChange", -1);
    const int32_t width = settings.readInt("FullscreenWidth", 0);
    const int32_t height = settings.readInt("FullscreenHeight", 0);
    const int32_t bits = settings.readInt("FullscreenBits", 0);
    const int32_t frequency = settings.readInt("FullscreenFreq", 0);
    if (noChange >= 0)
        setSystemOption(nuvo::core::kOptionFullscreenNoChange, noChange != 0 ? 1 : 0);
    if (width != 0 && height != 0) {
        setSystemOption(nuvo::core::kOptionFullscreenWidth, width);
        setSystemOption(nuvo::core::kOptionFullscreenHeight, height);
    }
    if (bits != 0)
        setSystemOption(nuvo::core::kOptionFullscreenBits, bits);
    if (frequency != 0)
        setSystemOption(nuvo::core::kOptionFullscreenFrequency, frequency);
    const int32_t stretch = settings.readInt("FullscreenStretch", -1);
    if (stretch >= 0)
        setSystemOption(nuvo::core::kOptionFullscreenStretch, stretch != 0 ? 1 : 0);
}

void Ro2App::openUserLog()
{
    std::string unusable;
    const std::string folder = assembly_->resolveContextDirectory(&unusable);
    saveFolder_ = folder;
    const std::string path = folder + "user.log";
    nuvo::util::addReportFileOutput(kUserLog, kUserLogLevel, path, true);
    // A movie or save file asked for where no dialog can be shown goes beside the saves.
    nuvo::core::setSaveFileFallbackFolder(folder);
    applyPendingLogLevels();
    tellStartupProblems(folder, unusable);
}

void Ro2App::tellStartupProblems(const std::string& saveFolder, const std::string& unusableFolder)
{
    using nuvo::util::translate;
    if (!unusableFolder.empty()) {
        const std::string text = std::string(translate("Saves cannot go to the data folder:")) + "\n" +
                                 nuvo::io::toDisplayPath(unusableFolder) + "\n" +
                                 translate("They go to this folder instead:") + "\n" +
                                 nuvo::io::toDisplayPath(saveFolder);
        nuvo::util::report(2, "%s", text.c_str());
    }
    // What the settings files showed before the log was open reaches it now;
    // the player hears of it once.
    const std::vector<std::string> settingsReports = nuvo::util::takeSettingsReports();
    for (const std::string& line : settingsReports)
        nuvo::util::report(4, "%s", line.c_str());
    std::string settingsText;
    constexpr size_t kShown = 4;
    for (size_t i = 0; i < settingsReports.size() && i < kShown; ++i)
        settingsText += "\n" + settingsReports[i];
    if (settingsReports.size() > kShown)
        settingsText += "\n...";
    const DWORD writable = compat::checkUserSettingsWritable();
    if (writable != ERROR_SUCCESS) {
        // Told here: the writes that fail later in the run are this failure.
        assembly_->getSettingsWriteTeller().noteToldAtStart();
        const std::string cause = qel::describeWriteError(writable);
        settingsText += "\n" + std::string(translate("The settings cannot be saved: changes made now are lost "
                                                      "when the game ends.")) +
                        (cause.empty() ? std::string() : " (" + cause + ")") + "\n[" +
                        compat::userSettingsFilePath() + "]";
    }
    if (!settingsText.empty())
        nuvo::util::report(2, "%s%s", translate("There is a problem with the settings file:"), settingsText.c_str());
}

void Ro2App::onMainWindowDestroy()
{
    if (const auto& reader = assembly_->getScenarioReader())
        qel::saveMainWindowPos(*reader, getMainWindow().get());
}

void Ro2App::onDecoderStopped(qel::Decoder&, bool reachedEnd)
{
    // A script that stopped on an error ends the program with a failure.
    if (!reachedEnd && qel::getScriptErrorCount() > scriptErrorsAtStart_)
        stoppedOnScriptError_ = true;
    if (boost::shared_ptr<nuvo::core::Window> window = getMainWindow())
        window->destroy();
}

int runRo2App()
{
    Ro2App app;
    app.start();
    int exitCode = app.getExitCode();
    if ((app.hasInitFailed() || app.hasStoppedOnScriptError()) && exitCode == 0)
        exitCode = 1;
    return exitCode;
}

} // namespace ro2
