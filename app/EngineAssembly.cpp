/*
 * Builds, starts and tears down the engine that runs one scenario. openScenario must run first,
 * because every creation step uses the reader it keeps. createComponents runs the creation steps
 * from entry kEntryCount - 1 down to 0, so each step can use what higher entries made, and
 * startComponents then runs the load work of a few entries in the same order. The destructor runs
 * the save work of entries from 0 upward, then releases them from 0 upward, which is the reverse
 * of creation. Most components register with the decoder as command executors and with the context
 * manager as game or system context holders.
 */
#include "app/EngineAssembly.h"

#include "app/ContextDirectory.h"
#include "app/MainWindow.h"
#include "app/SettingsAutoSave.h"
#include "compat/windows.h"
#include "game/stage/FieldThumbnailLayer.h"
#include "game/stage/GameCmdExecutor.h"
#include "game/stage/GameEvents.h"
#include "game/stage/GameManager.h"
#include "game/stage/GameUserCmds.h"
#include "game/stage/PlayRecords.h"
#include "game/stage/SaveThumbnail.h"
#include "image/ImageMemory.h"
#include "media/sound/AudioCmdExecutor.h"
#include "media/sound/AudioManager.h"
#include "media/sound/AudioPlayer.h"
#include "platform/core/App.h"
#include "platform/core/MainLoop.h"
#include "platform/core/TimerTask.h"
#include "platform/core/Window.h"
#include "platform/keys/KeyMap.h"
#include "platform/util/DateTime.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "player/AutoClickManager.h"
#include "player/ClickCmdExecutor.h"
#include "player/ConfigWindow.h"
#include "player/ContextSummarizerThumbnail.h"
#include "player/EngineSettingItems.h"
#include "player/FrameHider.h"
#include "player/InputString.h"
#include "player/KeyCmdSender.h"
#include "player/KeyMapConfigPanel.h"
#include "player/MainMenu.h"
#include "player/MessageBoxWui.h"
#include "player/QuickSaveLoad.h"
#include "player/RuntimeFileCheckerWindow.h"
#include "player/SaveFailure.h"
#include "player/SaveWindow.h"
#include "player/SelectCmdExecutor.h"
#include "player/SettingItem.h"
#include "player/SettingItemLayerCursorEnabled.h"
#include "player/SimpleUserCmds.h"
#include "player/UserCmdCmdExecutor.h"
#include "player/UserCmdFastForward.h"
#include "player/UserCmdLayer.h"
#include "player/UserCmdManager.h"
#include "player/UserSettingCmdExecutor.h"
#include "player/UserSettingManager.h"
#include "player/VirtualFontMapping.h"
#include "player/VirtualFontNameTable.h"
#include "render3d/RenderDevice.h"
#include "render3d/RenderManager.h"
#include "render3d/Screen2DByRenderElement.h"
#include "scene/AdjustmentLayer.h"
#include "scene/Camera3D.h"
#include "scene/Camera3DLayer.h"
#include "scene/ClearRenderElement.h"
#include "scene/ColorLayer.h"
#include "scene/CompositeLayer.h"
#include "scene/DynamicLayerController.h"
#include "scene/DynamicLayerControllerCmdExecutor.h"
#include "scene/GraphArea.h"
#include "scene/ImageEffector.h"
#include "scene/ImageLayer.h"
#include "scene/ImageResourceCmdExecutor.h"
#include "scene/LayerCursorManager.h"
#include "scene/LayerEventCmdExecutor.h"
#include "scene/LayerKeyEvent.h"
#include "scene/LayerManager.h"
#include "scene/LayerManagerCmdExecutor.h"
#include "scene/LayerMouseEvent.h"
#include "scene/MovieLayer.h"
#include "scene/MovieLayerCmdExecutor.h"
#include "scene/ScreenArea.h"
#include "scene/TextLayer.h"
#include "scene/stage/StageCmdExecutor.h"
#include "script/BitSet.h"
#include "script/CalcCmdExecutor.h"
#include "script/CmdParamCmdExecutor.h"
#include "script/ContextCmdExecutor.h"
#include "script/ContextManager.h"
#include "script/ContextSummarizers.h"
#include "script/DatedCopy.h"
#include "script/Decoder.h"
#include "script/DecoderCmdExecutor.h"
#include "script/EventManager.h"
#include "script/EventManagerCmdExecutor.h"
#include "script/ExecSpeed.h"
#include "script/ExecSpeedCmdExecutor.h"
#include "script/PauseState.h"
#include "script/RandomGenerator.h"
#include "script/ResourceCmdExecutor.h"
#include "script/ResourceReadCheckList.h"
#include "script/TimerEventCmdExecutor.h"
#include "script/TimerEventSource.h"
#include "script/UserSaveLoadProxy.h"
#include "script/VariableManager.h"
#include "script/WaitCmdExecutor.h"
#include "script/ZetReader.h"
#include "text/TextAreaLayer.h"
#include "text/TextAreaLayerCmdExecutor.h"
#include "text/TextAreaLayerSelector.h"
#include "text/TextHistoryBuffer.h"
#include "text/TextHistoryWindow.h"
#include "text/TextWaitMark.h"
#include "text/UserMessageSpeed.h"
#include "ui/compo/ScreenInputComponent.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>

namespace qel {

// The save windows, the quick save and load commands and the read-through of older saves all take
// the quick save name from here, so they agree on it. The name is "quick.kzd" when the scenario
// gives none.
std::string getQuickSaveLoadFileName(const ZetReader& reader)
{
    return reader.readStringOption("QuickSaveLoadFileName", "quick.kzd");
}

} // namespace qel

namespace ro2 {

namespace {

using nuvo::util::translate;

// The text is passed through "%s", so a '%' inside a path or message is printed as it is and not
// read as a format.
void reportError(const std::string& text) { nuvo::util::report(2, "%s", text.c_str()); }

// The game's classes share these components through the standard library's
// shared pointer; the copy keeps the assembly's owner alive with it.
template <class T>
std::shared_ptr<T> shareStd(const boost::shared_ptr<T>& object)
{
    // An empty boost pointer gives an empty standard pointer rather than one that holds null.
    if (!object)
        return nullptr;
    // The deleter does nothing. The boost copy captured in it keeps the object alive, and that
    // copy goes away when the last standard copy does.
    return std::shared_ptr<T>(object.get(), [object](T*) {});
}

bool isExistingFile(const std::string& path)
{
    // A directory with that name does not count as a file.
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Keeps an unreadable system context file beside it under a name of its own
// with the date, never over an earlier one, and tells the player.
void keepDamagedSystemContext(const std::string& path)
{
    // The time is read once, so every candidate name carries the same date.
    const int64_t now = nuvo::util::getCurrentTime();
    std::string kept;
    bool moved = false;
    // At most 99 numbered names are tried, moving on only past names where a file already exists.
    for (int n = 1; n <= 99 && !moved; ++n) {
        kept = qel::datedCopyName(path, now, n);
        // With no flags, MoveFileExA does not replace an existing file. A name already in use
        // therefore fails with an "exists" error, and the next number is tried.
        moved = MoveFileExA(path.c_str(), kept.c_str(), 0) != FALSE;
        // Any other error ends the search, because it does not depend on the name. `moved` then
        // stays false and the report says the file will be replaced.
        if (!moved && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    const char* headline = nuvo::util::translate(
        "The records of play (cleared stages, read text) could not be read: they start anew.");
    if (moved) {
        nuvo::util::report(2, "%s\n%s\n[%s]", headline, nuvo::util::translate("The damaged file is kept as:"),
                           kept.c_str());
    } else {
        nuvo::util::report(2, "%s\n%s\n[%s]", headline,
                           nuvo::util::translate("The damaged file could not be kept and will be replaced:"),
                           path.c_str());
    }
}

// The runtime file checker dialog, without an owner: the main window does not
// exist yet when the scenario is opened.
int askAboutMissingFiles(const std::vector<std::string>& lines)
{
    // openScenario compares the result with kAbort and kContinue. Any other value is handled as a
    // dialog that could not be shown.
    qel::RuntimeFileCheckerWindow window(lines);
    return window.showModal(nullptr);
}

} // namespace

// openScenario calls this prompt with the list of missing files. When the prompt is empty, the
// answer there is -1.
EngineAssembly::EngineAssembly() : runtimeFilePrompt_(askAboutMissingFiles) {}

EngineAssembly::~EngineAssembly()
{
    // Autosave stops first, so it cannot write through components while they are being saved or
    // released.
    if (settingsAutoSave_)
        settingsAutoSave_->stop();
    // All save work runs before anything is released, so each save still finds the components it
    // reads. Going upward, entry 2 ends the game before entry 62 saves the system context that
    // holds the play records.
    for (int entry = 0; entry < kEntryCount; ++entry)
        runShutdownWork(entry);
    tell("release");
    // Release runs from entry 0 upward, the reverse of creation, so each component goes before the
    // components of higher entries that it was built on.
    for (int entry = 0; entry < kEntryCount; ++entry)
        releaseEntry(entry);
}

void EngineAssembly::tell(const char* work)
{
    // The observer is optional. It receives the name of each load, save and release step as that
    // step begins.
    if (workObserver_)
        workObserver_(work);
}

boost::shared_ptr<nuvo::core::Window> EngineAssembly::getMainWindow() const
{
    // Without an owner there is no main window, and the pointer comes back empty.
    return owner_ ? owner_->getMainWindow() : boost::shared_ptr<nuvo::core::Window>();
}

std::shared_ptr<nuvo::core::Window> EngineAssembly::getMainWindowShared() const
{
    boost::shared_ptr<nuvo::core::Window> window = getMainWindow();
    if (!window)
        return nullptr;
    // This uses the same do-nothing deleter as shareStd: the captured boost copy keeps the window
    // alive for as long as the standard pointer lives.
    return std::shared_ptr<nuvo::core::Window>(window.get(), [window](nuvo::core::Window*) {});
}

// Null when there is no owner. The steps that add objects to the loop then skip that and leave
// their "in loop" flags false, so release does not try to remove them.
nuvo::core::MainLoop* EngineAssembly::getMainLoop() const { return owner_ ? &owner_->getMainLoop() : nullptr; }

// ---- opening the scenario ----

bool EngineAssembly::openScenario(const std::string& path, const std::string& systemName, int32_t compatibleVersion,
                                  int32_t extensionVersion)
{
    // The reader is stored only once the file has been read, so a failed open leaves zetReader_ as
    // it was.
    auto reader = boost::make_shared<qel::ZetReader>();
    if (!reader->readFile(path)) {
        char text[1024];
        // snprintf cuts a message that is longer than the buffer instead of writing past it.
        std::snprintf(text, sizeof(text), translate("Cannot open the scenario file.\n[%s]"), path.c_str());
        reportError(text);
        return false;
    }
    zetReader_ = reader;

    // The check reads the new reader through zetReader_, which is why the reader is stored first.
    if (!checkScenarioVersion(systemName, compatibleVersion, extensionVersion)) {
        reportError(translate("Unsupported scenario file."));
        return false;
    }

    // A CodePage of 0, or no such option at all, accepts any code page.
    const int32_t codePage = zetReader_->readIntOption("CodePage", 0);
    const UINT current = GetACP();
    // The scenario's texts need one ANSI code page. A scenario that asks for 932 on a machine
    // whose ACP is 1252 is refused.
    if (codePage != 0 && static_cast<UINT>(codePage) != current) {
        char text[1024];
        std::snprintf(text, sizeof(text),
                      translate("Scenario file requires Code Page %d.\nThe current Code Page(ACP) in this computer is %d."),
                      static_cast<int>(codePage), static_cast<int>(current));
        reportError(text);
        return false;
    }

    std::vector<std::string> missing;
    if (!checkResourceArchives(&missing)) {
        // When no prompt is set, the answer is -1.
        const int answer = runtimeFilePrompt_ ? runtimeFilePrompt_(missing) : -1;
        // Abort ends the open. zetReader_ stays set to the new reader.
        if (answer == qel::RuntimeFileCheckerWindow::kAbort)
            return false;
        if (answer != qel::RuntimeFileCheckerWindow::kContinue) {
            // The dialog could not be shown: the player still learns what is
            // missing, and the start goes on as after "continue".
            std::string text = translate("The following files needed to run were not found.");
            for (const std::string& line : missing)
                text += "\n" + line;
            reportError(text);
        }
    }
    // Missing files alone never make the open fail; only the player's abort does.
    return true;
}

bool EngineAssembly::checkScenarioVersion(const std::string& systemName, int32_t compatibleVersion,
                                          int32_t extensionVersion) const
{
    if (!zetReader_)
        return false;
    // Missing options read as "" and -1. Those fail the match unless the caller passes the same
    // values.
    const std::string name = zetReader_->readStringOption("CODE_CMD_SYSTEM_NAME", "");
    const int32_t compatible = zetReader_->readIntOption("CODE_CMD_COMPATIBLE_VER", -1);
    const int32_t extension = zetReader_->readIntOption("CODE_CMD_EXTENSION_VER", -1);
    // The system name and the compatible version must match exactly, while the extension version
    // may be lower. A scenario of extension 3 runs on an engine of 5 but not on one of 2.
    return name == systemName && compatible == compatibleVersion && extension <= extensionVersion;
}

bool EngineAssembly::checkResourceArchives(std::vector<std::string>* missing) const
{
    // With no scenario there is nothing to check, and the check passes.
    if (!zetReader_)
        return true;
    bool allThere = true;
    const std::string folder = getScenarioDirectory();
    for (uint32_t i = 0; i < zetReader_->getRequiredFileCount(); ++i) {
        const std::string* name = zetReader_->getRequiredFile(i);
        // An index with no name is skipped and does not count as missing.
        if (name == nullptr)
            continue;
        // The file name is joined to the folder text without adding a separator.
        const std::string path = folder + *name;
        // The loop goes on after a miss, so `missing` lists every absent file as "name (full
        // path)".
        if (!isExistingFile(path)) {
            allThere = false;
            if (missing)
                missing->push_back(*name + " (" + path + ")");
        }
    }
    return allThere;
}

std::string EngineAssembly::getScenarioDirectory() const { return zetReader_ ? zetReader_->getFolder() : std::string(); }

std::string EngineAssembly::resolveContextDirectory(std::string* unusable) const
{
    // Empty when there is no scenario. Otherwise the result ends with a separator, unless it is
    // the scenario folder returned as it is.
    return zetReader_ ? ro2::resolveContextDirectory(*zetReader_, unusable) : std::string();
}

// ---- phases ----

bool EngineAssembly::createAndStart() { return createComponents() && startComponents(); }

bool EngineAssembly::createComponents()
{
    // Creation stops at the first step that fails or throws. Whatever was already made stays in
    // its members, and the destructor releases it.
    for (int entry = kEntryCount - 1; entry >= 0; --entry) {
        try {
            if (!runCreationStep(entry))
                return false;
        } catch (const std::exception& e) {
            char text[512];
            // The message names the entry number, which is the case number in runCreationStep.
            std::snprintf(text, sizeof(text), translate("Engine component %d could not be made: %s"), entry, e.what());
            reportError(text);
            return false;
        }
    }
    return true;
}

bool EngineAssembly::startComponents()
{
    // Load work runs in the same order as creation, from the highest entry down.
    for (int entry = kEntryCount - 1; entry >= 0; --entry) {
        if (!runStartupWork(entry))
            return false;
    }
    // Autosave starts only after all startup work, because it needs the flags set by the loads at
    // entries 54 and 9.
    startSettingsAutoSave();
    return true;
}

bool EngineAssembly::startScenarioCode()
{
    // Fails when the script core was never made.
    if (!decoder_ || !decoder_->start(0))
        return false;
    // The scenario's first step comes from the main loop: until then nothing
    // runs on the game context, and a save loads as it would at the title.
    readThroughOlderSaves();
    return true;
}

bool EngineAssembly::runCreationStep(int entry)
{
    // Entry numbers run from 63, which is made first, down to 0, which is made last. A step may
    // use any component made by a higher number.
    switch (entry) {
    case 63: return createRenderDevice();
    case 62: return createScriptCore();
    case 61: return createRandomGenerator();
    case 60: return createCmdParam();
    case 59: return createResourceCommands();
    case 58: return createImageResource();
    case 57: return createTextHistory();
    case 56: return createUserCmdManager();
    case 55: return createUserCmdExecutor();
    case 54: return createUserSettingManager();
    case 53: return createUserSettingExecutor();
    case 52: return createUserSettingItems();
    case 51: return createScreenModeSetting();
    case 50: return createGameControllerSetting();
    case 49: return createMouseHidingSetting();
    case 48: return createExecSpeed();
    case 47: return createAudioPlayer();
    case 46: return createAudioManager();
    case 45: return createMessageSpeed();
    case 44: return createVirtualFonts();
    case 43: return createCameraManager();
    case 42: return createLayerManager();
    case 41: return createScreenTree();
    case 40: return createFrameHider();
    case 39: return createImageLayers();
    case 38: return createColorLayers();
    case 37: return createAdjustmentLayers();
    case 36: return createTextLayers();
    case 35: return createTextAreas();
    case 34: return createCompositeLayers();
    case 33: return createUserCmdLayers();
    case 32: return createMovieLayers();
    case 31: return createCamera3DLayers();
    case 30: return createDynamicLayers();
    case 29: return createLayerCursors();
    case 28: return createClickWait();
    case 27: return createAutoClick();
    case 26: return createInputString();
    case 25: return createWaitCommand();
    case 24: return createTimerEvents();
    case 23: return createEventManager();
    case 22: return createLayerEvents();
    case 21: return createTimerEventCommands();
    case 20: return createSummarizers();
    case 19: return createSaveLoadProxy();
    case 18: return createMessageBoxFactory();
    case 17: return createKeySender();
    case 16: return createMainMenu();
    case 15: return createSkipCommand();
    case 14: return createSkipFeed();
    case 13: return createExit();
    case 12: return createRestart();
    case 11: return createRewind();
    case 10: return createReloadZet();
    case 9: return createSaveLoadWindows();
    case 8: return createQuickSaveLoad();
    case 7: return createConfig();
    case 6: return createMessageHistory();
    case 5: return createReplayLastVoice();
    case 4: return createDefaultSaveLoad();
    case 3: return createFieldThumbnailComponents();
    case 2: return createGameComponents();
    case 1: return createSaveThumbnailSummarizer();
    case 0: return createStageCommands();
    // Any other entry has no creation step and counts as made.
    default: return true;
    }
}

bool EngineAssembly::runStartupWork(int entry)
{
    switch (entry) {
    // Highest entry first: the system context loads before the user settings at 54. The key map
    // set there is already in place when entry 17 registers the scenario keys over it.
    case 62: return loadSystemContext();
    case 54: return loadUserSettings();
    case 17:
        tell("registerScenarioKeys");
        // There is no key sender when entry 17's creation was never reached; the step still
        // succeeds.
        if (keySender_)
            keySender_->registerScenarioKeysOverCurrentMap();
        return true;
    case 9: return loadSaveWindowSettings();
    default: return true;
    }
}

void EngineAssembly::runShutdownWork(int entry)
{
    // The destructor calls this for entries from 0 upward, so the game ends before the save
    // window, user settings and system context are saved.
    switch (entry) {
    case 2:
        // A stage still open files its ended play now, before the system
        // context with the play records is saved.
        if (gameManager_)
            gameManager_->endGame();
        break;
    // Each save function checks its own "loaded" flag and skips when its load never ran.
    case 9: saveSaveWindowSettings(); break;
    case 54: saveUserSettings(); break;
    case 62: saveSystemContext(); break;
    default: break;
    }
}

void EngineAssembly::releaseEntry(int entry)
{
    // Entries with no case here (4 to 16 and 49 to 52) hold their objects only in the command and
    // setting managers, which entries 56 and 54 release.
    switch (entry) {
    case 0: stageExecutor_.reset(); break;
    case 1: thumbnail_.reset(); break;
    case 2:
        // The playing record, events and executor are dropped before the game manager they were
        // handed.
        playingRecord_.reset();
        gameEvents_.reset();
        gameExecutor_.reset();
        gameManager_.reset();
        break;
    case 3: fieldThumbnailExecutor_.reset(); break;
    case 17: keySender_.reset(); break;
    case 18: messageBoxFactory_.reset(); break;
    case 19:
        // The executor goes before the proxy it was given.
        contextExecutor_.reset();
        saveLoadProxy_.reset();
        break;
    case 20:
        date_.reset();
        comment_.reset();
        chapter_.reset();
        break;
    case 21: timerEventExecutor_.reset(); break;
    case 22:
        layerEventExecutor_.reset();
        layerKeyEvents_.reset();
        layerMouseEvents_.reset();
        break;
    case 23:
        eventManagerExecutor_.reset();
        eventManager_.reset();
        break;
    case 24: timerEvents_.reset(); break;
    case 25: waitExecutor_.reset(); break;
    case 26: inputStringExecutor_.reset(); break;
    case 27:
        // The player commands and setting items keep the manager until their
        // managers go; it forgets the components released before them.
        if (autoClick_) {
            // The timer task is cancelled first, so it cannot run on the manager after release.
            nuvo::core::cancelTimerTask(autoClick_.get());
            autoClick_->setTextWaitMarkManager(nullptr);
            autoClick_->setLayerManager(nullptr);
            autoClick_->setAudioManager(nullptr);
        }
        autoClickExecutor_.reset();
        autoClick_.reset();
        break;
    case 28: clickExecutor_.reset(); break;
    case 29:
        layerCursorExecutor_.reset();
        layerCursors_.reset();
        break;
    case 30:
        dynamicLayersExecutor_.reset();
        dynamicLayers_.reset();
        break;
    case 31: camera3DLayerExecutor_.reset(); break;
    case 32: movieLayerExecutor_.reset(); break;
    case 33: userCmdLayerExecutor_.reset(); break;
    case 34: compositeLayerExecutor_.reset(); break;
    case 35:
        selectExecutor_.reset();
        textAreaExecutor_.reset();
        waitMarks_.reset();
        textAreaSelector_.reset();
        defaultTextArea_.reset();
        break;
    case 36: textLayerExecutor_.reset(); break;
    case 37: adjustmentLayerExecutor_.reset(); break;
    case 38: colorLayerExecutor_.reset(); break;
    case 39: imageLayerExecutor_.reset(); break;
    case 40:
        frameHiderExecutor_.reset();
        hideFrames_.reset();
        frameHider_.reset();
        break;
    case 41:
        graphExecutor_.reset();
        screenExecutor_.reset();
        graphArea_.reset();
        screenArea_.reset();
        // The fliper leaves the main loop before it is freed, and only when it was added there.
        if (screenFliperInLoop_) {
            if (nuvo::core::MainLoop* loop = getMainLoop())
                loop->removeTimeWaitObject(screenFliper_.get());
            screenFliperInLoop_ = false;
        }
        screenFliper_.reset();
        screenInput_.reset();
        imageEffector_.reset();
        break;
    case 42:
        layerManagerExecutor_.reset();
        layerManager_.reset();
        break;
    case 43:
        cameraExecutor_.reset();
        cameraManager_.reset();
        break;
    case 44: virtualFonts_.reset(); break;
    case 45: messageSpeed_.reset(); break;
    case 46:
        audioExecutor_.reset();
        audioManager_.reset();
        break;
    case 47: audioPlayer_.reset(); break;
    case 48:
        execSpeedExecutor_.reset();
        execSpeed_.reset();
        readTexts_.reset();
        break;
    case 53: userSettingExecutor_.reset(); break;
    case 54: userSettingManager_.reset(); break;
    case 55: userCmdExecutor_.reset(); break;
    case 56: userCmdManager_.reset(); break;
    case 57:
        textHistoryExecutor_.reset();
        textHistory_.reset();
        break;
    case 58: imageResourceExecutor_.reset(); break;
    case 59: resourceExecutor_.reset(); break;
    case 60: cmdParamExecutor_.reset(); break;
    case 61:
        calcExecutor_.reset();
        randomGenerator_.reset();
        break;
    case 62:
        decoderExecutor_.reset();
        // The reader holds a raw pointer to the check list, so that pointer is cleared before the
        // list goes.
        if (zetReader_)
            zetReader_->setResourceReadCheckList(nullptr);
        readCheckList_.reset();
        decoder_.reset();
        variableManager_.reset();
        pauseState_.reset();
        contextManager_.reset();
        // The reader goes last in this entry, after every part of the script core that was made
        // with its pointer.
        zetReader_.reset();
        break;
    case 63:
        screen_.reset();
        screenElement_.reset();
        // The render manager leaves both wait lists before it is freed. The device is freed after
        // the manager, which was given its raw pointer.
        if (renderManagerInLoop_) {
            if (nuvo::core::MainLoop* loop = getMainLoop()) {
                loop->removeSignalWaitObject(renderManager_.get());
                loop->removeTimeWaitObject(renderManager_.get());
            }
            renderManagerInLoop_ = false;
        }
        renderManager_.reset();
        renderDevice_.reset();
        break;
    default: break;
    }
}

// ---- entry 63: the render device ----

bool EngineAssembly::createRenderDevice()
{
    // Without a main window, the screen size keeps whatever screenWidth_ and screenHeight_ already
    // hold.
    std::shared_ptr<nuvo::core::Window> window = getMainWindowShared();
    if (window) {
        nuvo::math::Size size = window->getContentSize();
        screenWidth_ = size.width;
        screenHeight_ = size.height;
    }

    renderDevice_ = std::make_shared<nuvo::d3d::RenderDeviceD3D>(window);
    if (!renderDevice_->create()) {
        // The device's own error text is shown in a message box that has no owner window.
        MessageBoxA(nullptr, renderDevice_->getErrorText().c_str(), "Error Report", MB_OK);
        return false;
    }

    renderManager_ = std::make_shared<nuvo::d3d::RenderManager>(renderDevice_.get());
    // The manager is added to the loop's time and signal waits. The flag tells release to take it
    // out again.
    if (nuvo::core::MainLoop* loop = getMainLoop()) {
        loop->addTimeWaitObject(renderManager_.get());
        loop->addSignalWaitObject(renderManager_.get());
        renderManagerInLoop_ = true;
    }

    // The screen element covers the whole content area, at the size taken above.
    screenElement_ = std::make_shared<nuvo::d3d::Screen2DByRenderElement>(
        nuvo::math::Rect(0, 0, screenWidth_, screenHeight_), renderManager_.get(), 0, true);
    std::shared_ptr<nuvo::d3d::Screen2DByRenderElement> element = screenElement_;
    // screen_ shares the element as a boost pointer with a do-nothing deleter. The captured
    // standard copy keeps the element alive.
    screen_ = boost::shared_ptr<nuvo::screen2d::Screen2D>(element.get(), [element](nuvo::screen2d::Screen2D*) {});
    if (!screenElement_->createTexture(*renderDevice_))
        return false;
    // The screen is drawn at order 10000, and the clear element sits at -9999999, far below it.
    renderManager_->addElement(screenElement_, 10000);
    // Every frame starts from opaque black and a cleared depth buffer.
    auto clear = std::make_shared<qel5d3d::ClearRenderElement>(true, true, nuvo::image::Color(255, 0, 0, 0));
    renderManager_->addElement(clear, -9999999);
    clearElement_ = clear;
    return true;
}

// ---- entry 62: the script core ----

void EngineAssembly::createContextManager()
{
    contextManager_ = boost::make_shared<qel::ContextManager>();
    // The directory is set before anything reads it. Files left over from an interrupted save are
    // removed from that same folder.
    contextManager_->setContextDirectory(resolveContextDirectory());
    // What a save or replay killed half way left behind.
    qel::removeLeftoverTemporaryFiles(contextManager_->getContextDirectory());
    // The title comes from "ContextTitle", else from "Title", and is empty when neither is set.
    const std::string title =
        zetReader_->readStringOption("ContextTitle", zetReader_->readStringOption("Title", std::string()));
    const std::string version = zetReader_->readStringOption("ContextVersion", std::string());
    const int32_t key = zetReader_->readIntOption("ContextKey", 0);
    // With title "T" and version "2", the game header is "QEL5 GAME CONTEXT FILE:T:2" and the
    // system header has the same ending.
    contextManager_->setGameFileHeader("QEL5 GAME CONTEXT FILE:" + title + ":" + version);
    contextManager_->setSystemFileHeader("QEL5 SYSTEM CONTEXT FILE:" + title + ":" + version);
    contextManager_->setKey(key);
}

bool EngineAssembly::createScriptCore()
{
    // The context manager comes first, because every later holder registers with it.
    createContextManager();
    pauseState_ = boost::make_shared<qel::PauseState>();

    variableManager_ = boost::make_shared<qel::VariableManager>(zetReader_.get());
    // The variable manager gives separate serializers for game saves and the system context, and
    // the auto variables are saved with the game.
    contextManager_->addGameContextHolder(&variableManager_->getGameSerializer());
    contextManager_->addSystemContextHolder(&variableManager_->getSystemSerializer());
    contextManager_->addGameContextHolder(&variableManager_->getAutoVariables());

    decoder_ = boost::make_shared<qel::Decoder>(variableManager_.get(), zetReader_.get());
    // The decoder is told about pauses through the pause state.
    pauseState_->addListener(decoder_.get());
    contextManager_->addGameContextHolder(decoder_.get());

    readCheckList_ = boost::make_shared<qel::ResourceReadCheckList>(zetReader_.get());
    contextManager_->addSystemContextHolder(readCheckList_.get());
    // The reader gets a raw pointer to the list. releaseEntry clears it again before the list
    // goes.
    zetReader_->setResourceReadCheckList(readCheckList_.get());

    decoderExecutor_ = boost::make_shared<qel::DecoderCmdExecutor>();
    decoder_->addExecutor(decoderExecutor_.get());
    return true;
}

bool EngineAssembly::loadSystemContext()
{
    tell("loadSystemContext");
    // The file is loaded only once. A later call only takes a new snapshot.
    if (!systemContextLoaded_ && contextManager_) {
        // The file is "persists.cfg" unless the scenario names another one.
        contextManager_->setSystemContextPath(
            zetReader_->readStringOption("SystemContextFileName", "persists.cfg"));
        if (!contextManager_->loadSystemContextOrReset()) {
            // A file that is there but unreadable is kept aside before the
            // first write over it, so its persistent data is not lost for good.
            const std::string& path = contextManager_->getSystemContextPath();
            if (isExistingFile(path))
                keepDamagedSystemContext(path);
        }
        // The flag is set even after a failed load, so the reset context is written at exit.
        systemContextLoaded_ = true;
    }
    if (contextManager_)
        contextManager_->takeSnapshot();
    return true;
}

void EngineAssembly::saveSystemContext()
{
    // Before the load has run nothing is written, so the file is not replaced by a context that
    // never read it.
    if (!systemContextLoaded_ || !contextManager_)
        return;
    tell("saveSystemContext");
    // The error is cleared first, so a failure that sets no error code reads as ERROR_SUCCESS
    // rather than an earlier error.
    SetLastError(ERROR_SUCCESS);
    if (contextManager_->saveSystemContext())
        return;
    const DWORD error = GetLastError();
    // A failure that the end of a stage told already is not told again.
    if (!contextManager_->takeUntoldSystemContextFailure(error))
        return;
    const std::string text = qel::describeSaveFailure(
        "The records of play (cleared stages, read text) could not be saved.", contextManager_->getSystemContextPath(),
        error);
    nuvo::util::report(2, "%s", text.c_str());
}

// ---- entries 61 to 53 ----

bool EngineAssembly::createRandomGenerator()
{
    randomGenerator_ = boost::make_shared<qel::RandomGenerator>();
    // The generator is a game context holder, so a save keeps its state with the game.
    contextManager_->addGameContextHolder(randomGenerator_.get());
    // Calculation commands draw their random numbers from this generator.
    calcExecutor_ = boost::make_shared<qel::CalcCmdExecutor>(variableManager_.get(), randomGenerator_.get());
    decoder_->addExecutor(calcExecutor_.get());
    return true;
}

bool EngineAssembly::createCmdParam()
{
    cmdParamExecutor_ = boost::make_shared<qel::CmdParamCmdExecutor>(zetReader_.get(), variableManager_.get());
    decoder_->addExecutor(cmdParamExecutor_.get());
    // Command parameters are saved with the game as well.
    contextManager_->addGameContextHolder(cmdParamExecutor_.get());
    return true;
}

bool EngineAssembly::createResourceCommands()
{
    resourceExecutor_ = boost::make_shared<qel::ResourceCmdExecutor>(variableManager_.get(), readCheckList_.get());
    decoder_->addExecutor(resourceExecutor_.get());
    return true;
}

bool EngineAssembly::createImageResource()
{
    imageResourceExecutor_ =
        boost::make_shared<qel::ImageResourceCmdExecutor>(zetReader_.get(), variableManager_.get());
    decoder_->addExecutor(imageResourceExecutor_.get());
    return true;
}

bool EngineAssembly::createTextHistory()
{
    textHistory_ = boost::make_shared<qel::TextHistoryBuffer>();
    contextManager_->addGameContextHolder(textHistory_.get());
    // The executor shares ownership of the history buffer.
    textHistoryExecutor_ = boost::make_shared<qel::TextHistCmdExecutor>(textHistory_);
    decoder_->addExecutor(textHistoryExecutor_.get());
    return true;
}

bool EngineAssembly::createUserCmdManager()
{
    userCmdManager_ = boost::make_shared<qel::UserCmdManager>();
    return true;
}

bool EngineAssembly::createUserCmdExecutor()
{
    // The executor shares the manager made at entry 56 and is saved with the game.
    userCmdExecutor_ = boost::make_shared<qel::UserCmdCmdExecutor>(userCmdManager_);
    decoder_->addExecutor(userCmdExecutor_.get());
    contextManager_->addGameContextHolder(userCmdExecutor_.get());
    return true;
}

bool EngineAssembly::createUserSettingManager()
{
    userSettingManager_ = boost::make_shared<qel::UserSettingManager>();
    return true;
}

namespace {

// An action as the key page names it. The commands' texts are set only when
// every command exists, after the bindings are loaded: they are made here
// the same way.
std::string keyActionText(const std::string& action)
{
    const std::string prefix = qel::KeyCmdSender::kScenarioPrefix;
    // An action that starts with the scenario prefix has the prefix and the rest translated
    // separately: prefix P followed by "Jump" reads as translate(P) + translate("Jump").
    if (action.compare(0, prefix.size(), prefix) == 0)
        return std::string(nuvo::util::translate(prefix.c_str())) +
               nuvo::util::translate(action.substr(prefix.size()).c_str());
    // Any other action uses the key page's own row text.
    return qel::keyCommandRowText(action);
}

// Stored bindings that were missing or could not be read may have left
// actions without a key: those have their default keys again, and the player
// hears once which bindings went and which commands were given their keys.
void tellSkippedKeyBindings(const std::vector<std::string>& skipped, const std::vector<std::string>& restored)
{
    // At most eight skipped names are listed. With ten skipped, the first eight appear and then ",
    // ...".
    constexpr size_t kNamed = 8;
    std::string text = nuvo::util::translate("Some key bindings in the settings file are missing or cannot be read "
                                             "and are skipped:");
    for (size_t i = 0; i < skipped.size() && i < kNamed; ++i)
        text += (i == 0 ? " " : ", ") + skipped[i];
    if (skipped.size() > kNamed)
        text += ", ...";
    text += "\n";
    if (restored.empty()) {
        text += nuvo::util::translate("Every command still has a key.");
    } else {
        text += nuvo::util::translate("These commands have their default keys again:");
        for (size_t i = 0; i < restored.size(); ++i)
            text += (i == 0 ? "\n" : ", ") + keyActionText(restored[i]);
    }
    nuvo::util::report(2, "%s", text.c_str());
}

std::string describeBindings(const nuvo::wui::KeyMap& map)
{
    std::string text;
    // One "action:stroke" line for each binding, so any change in the map changes the text.
    for (const auto& [action, stroke] : map.getBindings()) {
        text += action;
        text += ':';
        text += stroke.toString();
        text += '\n';
    }
    return text;
}

} // namespace

bool EngineAssembly::loadUserSettings()
{
    tell("loadUserSettings");
    // Registry values are loaded only when the setting manager exists.
    if (userSettingManager_)
        userSettingManager_->loadFromRegistry(*zetReader_);
    std::vector<std::string> skipped;
    const nuvo::wui::KeyMap& defaults = nuvo::wui::getDefaultKeyMap();
    // The names of bindings that could not be read are collected in `skipped`.
    nuvo::wui::KeyMap stored = qel::loadKeyBindings(*zetReader_, defaults, &skipped);
    // Without stored bindings the player gets the default keys, the
    // scenario's initial bindings among them. (The current map may have been
    // copied before those were added, when the key sender was made.) Stored
    // bindings that went missing give their actions the default keys when
    // nothing else binds them.
    if (!skipped.empty()) {
        const std::vector<std::string> restored = qel::restoreUnboundActions(stored, defaults);
        tellSkippedKeyBindings(skipped, restored);
        nuvo::wui::setKeyMap(stored);
    } else if (stored.getBindings().empty()) {
        nuvo::wui::setKeyMap(defaults);
    } else {
        nuvo::wui::setKeyMap(stored);
    }
    // saveUserSettings and the autosave both wait for this flag, so nothing is stored before the
    // stored values have been read.
    userSettingsLoaded_ = true;
    return true;
}

void EngineAssembly::saveUserSettings()
{
    // Skipped when the load never ran, or when the reader or manager is gone.
    if (!userSettingsLoaded_ || !zetReader_ || !userSettingManager_)
        return;
    tell("saveUserSettings");
    userSettingManager_->saveToRegistry(*zetReader_);
    qel::saveKeyBindings(*zetReader_, nuvo::wui::getKeyMap());
}

void EngineAssembly::startSettingsAutoSave()
{
    if (!userSettingsLoaded_ || !zetReader_ || !userSettingManager_)
        return;
    // A running autosave is stopped before it is replaced.
    if (settingsAutoSave_)
        settingsAutoSave_->stop();
    settingsAutoSave_ = std::make_unique<SettingsAutoSave>();
    // Each part pairs a text of the current values with the work that stores them. This part
    // covers the registry settings.
    settingsAutoSave_->addPart({[this] { return std::optional<std::string>(userSettingManager_->describeStoredValues()); },
                                [this] { userSettingManager_->saveToRegistry(*zetReader_); }});
    // This part covers the key map, described one line per binding.
    settingsAutoSave_->addPart({[] { return std::optional<std::string>(describeBindings(nuvo::wui::getKeyMap())); },
                                [this] { qel::saveKeyBindings(*zetReader_, nuvo::wui::getKeyMap()); }});
    // The slot part is added only when the slot id was loaded at entry 9.
    if (latestSaveSlotLoaded_)
        settingsAutoSave_->addPart({[] { return std::optional<std::string>(std::to_string(qel::getLatestSlotId())); },
                                    [this] { qel::saveLatestSlotId(*zetReader_); }});
    // The window's place only while it has one: the exit destroys the window,
    // storing its place, and the main loop may run this look once more after that.
    settingsAutoSave_->addPart({[this]() -> std::optional<std::string> {
                                    const std::optional<nuvo::math::Point> p =
                                        qel::mainWindowPosToKeep(getMainWindow().get());
                                    // With no position to keep, the part gives no text.
                                    if (!p)
                                        return std::nullopt;
                                    return std::to_string(p->x) + "," + std::to_string(p->y);
                                },
                                [this] { qel::saveMainWindowPos(*zetReader_, getMainWindow().get()); }});
    settingsAutoSave_->start();
}

bool EngineAssembly::createUserSettingExecutor()
{
    // The executor shares the manager, and its commands read and write scenario variables.
    userSettingExecutor_ = boost::make_shared<qel::UserSettingCmdExecutor>(userSettingManager_, variableManager_.get());
    decoder_->addExecutor(userSettingExecutor_.get());
    return true;
}

// ---- entries 52 to 21 ----

bool EngineAssembly::createUserSettingItems()
{
    // Adds the setting items the scenario declares, in its order.
    for (const qel::SettingItemPtr& item : qel::readSettingItemAny(*zetReader_))
        userSettingManager_->addItem(item);
    return true;
}

bool EngineAssembly::createScreenModeSetting()
{
    // The screen mode item gets the window as a standard pointer; that pointer is empty when there
    // is no owner.
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemScreenMode>(getMainWindowShared()));
    return true;
}

bool EngineAssembly::createGameControllerSetting()
{
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemGameController>(getMainWindowShared()));
    return true;
}

bool EngineAssembly::createMouseHidingSetting()
{
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemMouseHiding>(getMainWindowShared()));
    return true;
}

bool EngineAssembly::createExecSpeed()
{
    // One bit for each of "CPM_COUNT" entries, and 0 bits when the option is missing. As a system
    // context holder, the read marks outlast any game save.
    readTexts_ = boost::make_shared<qel::BitSet>(zetReader_->readIntOption("CPM_COUNT", 0));
    contextManager_->addSystemContextHolder(readTexts_.get());
    execSpeed_ = boost::make_shared<qel::ExecSpeed>(readTexts_.get());
    // The speed state itself is saved with the game.
    contextManager_->addGameContextHolder(execSpeed_.get());
    execSpeedExecutor_ = boost::make_shared<qel::ExecSpeedCmdExecutor>(execSpeed_.get(), variableManager_.get());
    decoder_->addExecutor(execSpeedExecutor_.get());
    // Each follows the execution speed from the moment it is made.
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdFastForwardOn>(decoder_.get(), execSpeed_));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdFastForwardOnForced>(decoder_.get(), execSpeed_));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdFastForwardOff>(execSpeed_));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdFastForwardOffExclusive>(execSpeed_));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdFastForwardToggle>(decoder_.get(), execSpeed_));
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemFastForwardAlways>(execSpeed_.get()));
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemFastForwardAuto>(execSpeed_.get()));
    // The commands take the state of "no text read yet" now rather than at the
    // first change of the read state, which an unread first page never makes:
    // the skip stays off there, and a skip button shows it.
    execSpeed_->resetContext();
    return true;
}

bool EngineAssembly::createAudioPlayer()
{
    const std::string folder = zetReader_->resolvePath(zetReader_->readStringOption("AudioPath", std::string()));
    // The audio player uses the main window and the folder from "AudioPath", resolved through the
    // reader.
    audioPlayer_ = boost::make_shared<qel::AudioPlayerDirectSound>(getMainWindow(), folder);
    return true;
}

bool EngineAssembly::createAudioManager()
{
    audioManager_ = boost::make_shared<qel::AudioManager>(zetReader_.get());
    audioManager_->setPlayer(audioPlayer_);
    // The audio state is saved with the game.
    contextManager_->addGameContextHolder(audioManager_.get());

    // Only map entries with integer "Id" and "Parent" are used: {Id: 3, Parent: 1} makes class 1
    // the parent of class 3. Other entries are skipped without a report.
    if (qel::ZetOptionTuplePtr classes = zetReader_->readTupleOption("AudioClasses")) {
        for (const qel::ZetOptionPtr& element : *classes) {
            auto entry = std::dynamic_pointer_cast<const qel::ZetOptionMap>(element);
            if (!entry)
                continue;
            auto id = std::dynamic_pointer_cast<const qel::ZetOptionInteger>(entry->findChild("Id"));
            auto parent = std::dynamic_pointer_cast<const qel::ZetOptionInteger>(entry->findChild("Parent"));
            if (id && parent)
                audioManager_->setClassParent(id->getValue(), parent->getValue());
        }
    }

    // The executor gets the speed from entry 48.
    audioExecutor_ = boost::make_shared<qel::AudioCmdExecutor>(execSpeed_, audioManager_);
    decoder_->addExecutor(audioExecutor_.get());
    // An enabled and a volume item for each named class.
    for (const qel::SettingItemPtr& item :
         qel::makeAudioSettingItems(audioManager_, zetReader_->readTupleOption("AudioClasses")))
        userSettingManager_->addItem(item);
    return true;
}

bool EngineAssembly::createMessageSpeed()
{
    messageSpeed_ = boost::make_shared<qel::UserMessageSpeed>();
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemUserMessageSpeed>(messageSpeed_, 200, 20));
    return true;
}

bool EngineAssembly::createVirtualFonts()
{
    virtualFonts_ = boost::make_shared<qel::VirtualFontNameTable>();
    const qel::ZetOptionTuplePtr mappings = zetReader_->readTupleOption("VirtualFontMappings");
    // The name table is filled from the same "VirtualFontMappings" that the setting items are made
    // from.
    qel::fillVirtualFontNameTable(*virtualFonts_, mappings);
    // The player chooses the face of each mapped font.
    for (const qel::SettingItemPtr& item : qel::makeVirtualFontSettingItems(virtualFonts_, mappings))
        userSettingManager_->addItem(item);
    return true;
}

bool EngineAssembly::createCameraManager()
{
    // The camera takes the screen size found at entry 63.
    cameraManager_ = boost::make_shared<qel::Camera3DManager>(screenWidth_, screenHeight_);
    contextManager_->addGameContextHolder(cameraManager_.get());
    cameraExecutor_ = boost::make_shared<qel::Camera3DCmdExecutor>(cameraManager_.get(), variableManager_.get());
    decoder_->addExecutor(cameraExecutor_.get());
    return true;
}

bool EngineAssembly::createLayerManager()
{
    layerManager_ = boost::make_shared<qel::LayerManager>();
    contextManager_->addGameContextHolder(layerManager_.get());
    layerManagerExecutor_ = boost::make_shared<qel::LayerManagerCmdExecutor>(layerManager_, variableManager_.get());
    decoder_->addExecutor(layerManagerExecutor_.get());
    return true;
}

bool EngineAssembly::createScreenTree()
{
    // The tree hangs on the screen; without one there is nothing to show it on.
    if (!screen_)
        return true;
    const int32_t width = screen_->getWidth();
    const int32_t height = screen_->getHeight();
    // Each part is made only when it is missing, so running the step again adds no second copy.
    if (!imageEffector_)
        imageEffector_ = boost::make_shared<qel::ImageEffector>(width, height);
    if (!screenInput_) {
        screenInput_ = boost::make_shared<nuvo::imagecompo::ScreenInputComponent>(screen_);
        screenInput_->setVisible(true);
        screenInput_->setKeyEnabled(true);
        // The fliper joins the loop's time waits, and the flag tells release to take it out.
        screenFliper_ = boost::make_shared<nuvo::imagecompo::ScreenComponentFliper>(screenInput_.get());
        if (nuvo::core::MainLoop* loop = getMainLoop()) {
            loop->addTimeWaitObject(screenFliper_.get());
            screenFliperInLoop_ = true;
        }
    }
    if (!screenArea_) {
        screenArea_ = boost::make_shared<qel::ScreenArea>(imageEffector_, width, height);
        screenArea_->setSize(width, height);
        screenArea_->setVisible(true);
        // The screen area hangs under the input component, and the graph area hangs under the
        // screen area.
        screenInput_->addChild(screenArea_.get());
        contextManager_->addGameContextHolder(screenArea_.get());
    }
    if (!graphArea_) {
        graphArea_ = boost::make_shared<qel::GraphArea>(zetReader_.get(), imageEffector_);
        // The graph area takes z-order 1000, above the default text area at 0.
        graphArea_->setZOrder(1000);
        graphArea_->setVisible(true);
        screenArea_->addChild(graphArea_.get());
        contextManager_->addGameContextHolder(graphArea_.get());
    }
    // Focus goes to the screen area, where the key sender from entry 17 listens.
    screenArea_->requestFocus();

    // Global layer -1 wraps the screen area, and the graph area takes its own id.
    layerManager_->addGlobalLayer(-1, boost::make_shared<qel::ManagedGlobalLayer>(screenArea_));
    layerManager_->addGlobalLayer(qel::GraphArea::kLayerId, graphArea_);

    screenExecutor_ = boost::make_shared<qel::ScreenCmdExecutor>(screenArea_, execSpeed_);
    decoder_->addExecutor(screenExecutor_.get());
    graphExecutor_ = boost::make_shared<qel::GraphCmdExecutor>(graphArea_, execSpeed_, layerManager_);
    decoder_->addExecutor(graphExecutor_.get());
    contextManager_->addGameContextHolder(graphExecutor_.get());
    // The visual effect setting acts through the graph executor.
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemVisualEffect>(graphExecutor_.get()));
    return true;
}

bool EngineAssembly::createFrameHider()
{
    // "FrameHiderMessageVisible" defaults to 1, so the message stays visible unless the option is
    // 0.
    const bool messageVisible = zetReader_->readIntOption("FrameHiderMessageVisible", 1) != 0;
    frameHider_ = boost::make_shared<qel::QelFrameHider>();
    hideFrames_ =
        boost::make_shared<qel::UserCmdHideFrames>(frameHider_, screenInput_.get(), pauseState_.get(), messageVisible);
    // The hide command is a player command and is also handed to the executor below.
    userCmdManager_->addCommand(hideFrames_);
    frameHiderExecutor_ =
        boost::make_shared<qel::FrameHiderCmdExecutor>(frameHider_, hideFrames_, execSpeed_.get(), layerManager_);
    decoder_->addExecutor(frameHiderExecutor_.get());
    contextManager_->addGameContextHolder(frameHiderExecutor_.get());
    return true;
}

bool EngineAssembly::createImageLayers()
{
    // Each layer kind registers its type with the layer manager and then its executor with the
    // decoder.
    layerManager_->registerLayerType(boost::make_shared<qel::ImageLayerType>(zetReader_.get(), cameraManager_.get()));
    imageLayerExecutor_ = boost::make_shared<qel::ImageLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(imageLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createColorLayers()
{
    layerManager_->registerLayerType(boost::make_shared<qel::ColorLayerType>());
    colorLayerExecutor_ = boost::make_shared<qel::ColorLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(colorLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createAdjustmentLayers()
{
    layerManager_->registerLayerType(boost::make_shared<qel::AdjustmentLayerType>());
    adjustmentLayerExecutor_ = boost::make_shared<qel::AdjustmentLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(adjustmentLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createTextLayers()
{
    layerManager_->registerLayerType(
        boost::make_shared<qel::TextLayerType>(zetReader_.get(), cameraManager_.get(), virtualFonts_));
    textLayerExecutor_ = boost::make_shared<qel::TextLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(textLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createTextAreas()
{
    layerManager_->registerLayerType(boost::make_shared<qel::textarealayer::TextAreaLayerType>(
        zetReader_.get(), cameraManager_.get(), messageSpeed_, textHistory_, virtualFonts_));

    // The default text area: global layer -2 on the screen area, under the
    // graph area.
    defaultTextArea_ = boost::make_shared<qel::textarealayer::TextAreaLayer>(
        zetReader_.get(), cameraManager_.get(), messageSpeed_, textHistory_, virtualFonts_);
    defaultTextArea_->setZOrder(0);
    // Without a screen area, the default text area is registered but is not attached to any
    // parent.
    if (screenArea_)
        screenArea_->addChild(defaultTextArea_.get());
    contextManager_->addGameContextHolder(defaultTextArea_.get());
    layerManager_->addGlobalLayer(qel::TextAreaLayerSelector::kDefaultLayerId, defaultTextArea_);
    // The frame hider from entry 40 also hides the default text area.
    frameHider_->addFrame(defaultTextArea_.get());

    textAreaSelector_ = boost::make_shared<qel::TextAreaLayerSelector>(layerManager_.get());
    contextManager_->addGameContextHolder(textAreaSelector_.get());
    // Wait marks follow the text area that the selector currently picks.
    waitMarks_ = boost::make_shared<qel::TextWaitMarkManager>(zetReader_.get(), layerManager_.get(),
                                                              textAreaSelector_.get());
    textAreaExecutor_ = boost::make_shared<qel::TextAreaLayerCmdExecutor>(
        layerManager_.get(), textAreaSelector_.get(), execSpeed_.get(), contextManager_.get());
    decoder_->addExecutor(textAreaExecutor_.get());

    // Choices appear in the selected text area over the screen area, and the choice state is saved
    // with the game.
    selectExecutor_ = boost::make_shared<qel::SelectCmdExecutor>(textAreaSelector_.get(), layerManager_.get(),
                                                                 screenArea_.get(), execSpeed_.get(),
                                                                 waitMarks_.get(), zetReader_.get());
    decoder_->addExecutor(selectExecutor_.get());
    contextManager_->addGameContextHolder(selectExecutor_.get());
    return true;
}

bool EngineAssembly::createCompositeLayers()
{
    layerManager_->registerLayerType(
        boost::make_shared<qel::CompositeLayerType>(zetReader_.get(), cameraManager_.get()));
    compositeLayerExecutor_ = boost::make_shared<qel::CompositeLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(compositeLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createUserCmdLayers()
{
    layerManager_->registerLayerType(boost::make_shared<qel::UserCmdLayerType>(
        zetReader_.get(), cameraManager_.get(), userCmdManager_.get()));
    userCmdLayerExecutor_ = boost::make_shared<qel::UserCmdLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(userCmdLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createMovieLayers()
{
    layerManager_->registerLayerType(
        boost::make_shared<qel::MovieLayerType>(zetReader_.get(), cameraManager_.get(), audioManager_.get()));
    movieLayerExecutor_ = boost::make_shared<qel::MovieLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(movieLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createCamera3DLayers()
{
    layerManager_->registerLayerType(boost::make_shared<qel::Camera3DLayerType>(cameraManager_.get()));
    camera3DLayerExecutor_ = boost::make_shared<qel::Camera3DLayerCmdExecutor>(cameraManager_.get(), layerManager_);
    decoder_->addExecutor(camera3DLayerExecutor_.get());
    return true;
}

bool EngineAssembly::createDynamicLayers()
{
    // The controller shares the layer manager and is saved with the game.
    dynamicLayers_ = boost::make_shared<qel::DynamicLayerController>(layerManager_, zetReader_.get());
    contextManager_->addGameContextHolder(dynamicLayers_.get());
    dynamicLayersExecutor_ =
        boost::make_shared<qel::DynamicLayerControllerCmdExecutor>(dynamicLayers_, execSpeed_, zetReader_.get());
    decoder_->addExecutor(dynamicLayersExecutor_.get());
    return true;
}

bool EngineAssembly::createLayerCursors()
{
    // The cursor manager gets the raw main window, the input component and the layer manager.
    layerCursors_ = boost::make_shared<qel::LayerCursorManager>(qel::rawWindowOf(getMainWindow().get()),
                                                                screenInput_.get(), layerManager_);
    contextManager_->addGameContextHolder(layerCursors_.get());
    layerCursorExecutor_ = boost::make_shared<qel::LayerCursorCmdExecutor>(layerCursors_);
    decoder_->addExecutor(layerCursorExecutor_.get());
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemLayerCursorEnabled>(layerCursors_));
    return true;
}

bool EngineAssembly::createClickWait()
{
    // Click waits watch the screen area and show the wait marks from entry 35.
    clickExecutor_ = boost::make_shared<qel::ClickCmdExecutor>(screenArea_.get(), execSpeed_.get(), waitMarks_.get());
    decoder_->addExecutor(clickExecutor_.get());
    contextManager_->addGameContextHolder(clickExecutor_.get());
    return true;
}

bool EngineAssembly::createAutoClick()
{
    autoClick_ = boost::make_shared<qel::AutoClickManager>();
    // Entry 27's release clears these links again before the manager goes.
    autoClick_->setAudioManager(audioManager_.get());
    autoClick_->setLayerManager(layerManager_.get());
    autoClick_->setClickCmdExecutor(clickExecutor_.get());
    autoClick_->setTextWaitMarkManager(waitMarks_.get());
    contextManager_->addGameContextHolder(autoClick_.get());
    autoClickExecutor_ = boost::make_shared<qel::AutoClickCmdExecutor>(autoClick_);
    decoder_->addExecutor(autoClickExecutor_.get());
    // The four auto-click commands share the manager with its executor.
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdAutoClickOn>(autoClick_));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdAutoClickOff>(autoClick_));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdAutoClickOffExclusive>(autoClick_));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdAutoClickToggle>(autoClick_));
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemAutoClickWait>(autoClick_, 11));
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemAutoClickVoiceEnabled>(autoClick_));
    return true;
}

bool EngineAssembly::createInputString()
{
    // The window opens in the screen area; it is saved as a running command,
    // not as a context holder.
    inputStringExecutor_ = boost::make_shared<qel::InputStringCmdExecutorWui>(variableManager_.get(), screenArea_.get());
    decoder_->addExecutor(inputStringExecutor_.get());
    return true;
}

bool EngineAssembly::createWaitCommand()
{
    waitExecutor_ = boost::make_shared<qel::WaitCmdExecutor>(execSpeed_);
    decoder_->addExecutor(waitExecutor_.get());
    return true;
}

bool EngineAssembly::createTimerEvents()
{
    timerEvents_ = boost::make_shared<qel::TimerEventSource>(zetReader_.get());
    // Timer events are told about pauses. They are tied to the event manager only at entry 21,
    // after entry 23 has made it.
    pauseState_->addListener(timerEvents_.get());
    contextManager_->addGameContextHolder(timerEvents_.get());
    return true;
}

bool EngineAssembly::createEventManager()
{
    eventManager_ = boost::make_shared<qel::EventManager>(zetReader_.get(), variableManager_.get(), decoder_.get());
    contextManager_->addGameContextHolder(eventManager_.get());
    eventManagerExecutor_ = boost::make_shared<qel::EventManagerCmdExecutor>(eventManager_.get());
    decoder_->addExecutor(eventManagerExecutor_.get());
    return true;
}

bool EngineAssembly::createLayerEvents()
{
    layerMouseEvents_ = boost::make_shared<qel::LayerMouseEventSource>(eventManager_.get(), layerManager_,
                                                                       zetReader_.get(), pauseState_.get());
    // Mouse and key events on layers each register as an event type.
    eventManager_->registerEventType(layerMouseEvents_);
    layerKeyEvents_ =
        boost::make_shared<qel::LayerKeyEventSource>(eventManager_.get(), layerManager_, zetReader_.get());
    eventManager_->registerEventType(layerKeyEvents_);
    layerEventExecutor_ =
        boost::make_shared<qel::LayerEventCmdExecutor>(eventManager_.get(), layerMouseEvents_, layerKeyEvents_);
    decoder_->addExecutor(layerEventExecutor_.get());
    return true;
}

bool EngineAssembly::createTimerEventCommands()
{
    // Links the timer source from entry 24 to the manager from entry 23.
    timerEvents_->setEventManager(eventManager_.get());
    eventManager_->registerEventType(timerEvents_);
    timerEventExecutor_ = boost::make_shared<qel::TimerEventCmdExecutor>(eventManager_.get(), timerEvents_);
    decoder_->addExecutor(timerEventExecutor_.get());
    return true;
}

// ---- entries 20 to 0 ----

bool EngineAssembly::createSummarizers()
{
    chapter_ = boost::make_shared<qel::ContextSummarizerChapter>();
    comment_ = boost::make_shared<qel::ContextSummarizerComment>();
    date_ = boost::make_shared<qel::ContextSummarizerDate>();
    // Summarizers are added in the order date, chapter, comment. Only the chapter is also a game
    // context holder.
    contextManager_->addSummarizer(date_.get());
    contextManager_->addSummarizer(chapter_.get());
    contextManager_->addSummarizer(comment_.get());
    contextManager_->addGameContextHolder(chapter_.get());
    return true;
}

bool EngineAssembly::createSaveLoadProxy()
{
    saveLoadProxy_ = boost::make_shared<qel::UserSaveLoadProxy>(contextManager_);
    contextManager_->addGameContextHolder(saveLoadProxy_.get());
    // Context commands get the chapter summarizer and the proxy.
    contextExecutor_ = boost::make_shared<qel::ContextCmdExecutor>(userCmdManager_.get(), contextManager_,
                                                                   chapter_.get(), saveLoadProxy_);
    decoder_->addExecutor(contextExecutor_.get());
    return true;
}

bool EngineAssembly::createMessageBoxFactory()
{
    // Message boxes open on the screen input component.
    messageBoxFactory_ = boost::make_shared<qel::MessageBoxFactoryWui>(screenInput_.get());
    return true;
}

bool EngineAssembly::createKeySender()
{
    keySender_ = boost::make_shared<qel::KeyCmdSender>(userCmdManager_.get());
    // Listens on the screen area only when one exists.
    if (screenArea_)
        keySender_->listenOn(screenArea_.get());
    // The scenario keys and the initial map are set now. The startup work of entry 17 registers
    // the keys again over the map loaded at entry 54.
    keySender_->registerScenarioKeys();
    keySender_->applyInitialKeyMap(*zetReader_);
    return true;
}

bool EngineAssembly::createMainMenu()
{
    auto menu = boost::make_shared<qel::UserCmdMainMenuWui>(screenInput_.get(), pauseState_.get(),
                                                             userCmdManager_.get());
    // The menu is added as a command even when the scenario lists no items.
    userCmdManager_->addCommand(menu);
    qel::ZetOptionMapPtr options = zetReader_->readMapOption("MainMenu");
    auto items = options ? std::dynamic_pointer_cast<const qel::ZetOptionTuple>(options->findChild("Items"))
                         : qel::ZetOptionTuplePtr();
    if (!items)
        return true;
    for (const qel::ZetOptionPtr& element : *items) {
        std::string name;
        std::string secondName;
        // An item is either a string, or a map whose "On" and "Off" give its two names. An item
        // with no name is skipped.
        if (auto text = std::dynamic_pointer_cast<const qel::ZetOptionString>(element)) {
            name = text->getValue();
        } else if (auto pair = std::dynamic_pointer_cast<const qel::ZetOptionMap>(element)) {
            name = qel::readStringOption(pair, "On", "");
            secondName = qel::readStringOption(pair, "Off", "");
        }
        if (!name.empty())
            menu->addItem(name, secondName);
    }
    return true;
}

bool EngineAssembly::createSkipCommand()
{
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdSkipCommand>(decoder_.get()));
    return true;
}

bool EngineAssembly::createSkipFeed()
{
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdSkipFeed>(decoder_.get()));
    return true;
}

bool EngineAssembly::createExit()
{
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdExit>(getMainWindow(), messageBoxFactory_.get()));
    return true;
}

bool EngineAssembly::createRestart()
{
    userCmdManager_->addCommand(
        boost::make_shared<qel::UserCmdRestart>(contextManager_.get(), messageBoxFactory_.get()));
    return true;
}

bool EngineAssembly::createRewind()
{
    const qel::ZetOptionMapPtr options = zetReader_->readMapOption("UserCmdRewind");
    const int32_t limit = qel::readIntOption(options, "MaxCount", 0);
    // A negative "MaxCount" is taken as 0, and so is a missing one.
    contextManager_->setRewindLimit(limit < 0 ? 0 : limit);
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdRewind>(contextManager_.get(), pauseState_.get(),
                                                                       messageBoxFactory_.get()));
    return true;
}

bool EngineAssembly::createReloadZet()
{
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdReloadZet>(zetReader_.get(), contextManager_.get(),
                                                                          messageBoxFactory_.get()));
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdQuickLoadWithReloadZet>(
        zetReader_.get(), contextManager_.get(), messageBoxFactory_.get()));
    return true;
}

bool EngineAssembly::createSaveLoadWindows()
{
    const std::string quickFile = qel::getQuickSaveLoadFileName(*zetReader_);
    auto save = boost::make_shared<qel::UserCmdSaveWui>(saveLoadProxy_.get(), screenInput_.get(), pauseState_.get(),
                                                        messageBoxFactory_.get(), quickFile);
    userCmdManager_->addCommand(save);
    // The proxy learns of each save and load command registered here.
    saveLoadProxy_->addSaveCommand(save);
    auto load = boost::make_shared<qel::UserCmdLoadWui>(saveLoadProxy_.get(), screenInput_.get(), pauseState_.get(),
                                                        messageBoxFactory_.get(), quickFile);
    userCmdManager_->addCommand(load);
    saveLoadProxy_->addLoadCommand(load);
    return true;
}

bool EngineAssembly::loadSaveWindowSettings()
{
    tell("loadSaveWindowSettings");
    // Setting the flag lets saveSaveWindowSettings and the autosave store the slot id.
    qel::loadLatestSlotId(*zetReader_);
    latestSaveSlotLoaded_ = true;
    return true;
}

// A save without the digest block (of the earlier form, or cut inside its
// body) can be told whole only by loading it: that is done once, as the
// scenario starts, so that the save and load windows offer only those that
// load.
bool EngineAssembly::readThroughOlderSaves()
{
    // Without the context manager or the reader it does nothing, and it still reports success.
    if (contextManager_ && zetReader_)
        contextManager_->readThroughUndigestedSaves({qel::getQuickSaveLoadFileName(*zetReader_)});
    return true;
}

void EngineAssembly::saveSaveWindowSettings()
{
    // Skipped when the slot id was never loaded.
    if (!latestSaveSlotLoaded_ || !zetReader_)
        return;
    tell("saveSaveWindowSettings");
    qel::saveLatestSlotId(*zetReader_);
}

bool EngineAssembly::createQuickSaveLoad()
{
    const std::string quickFile = qel::getQuickSaveLoadFileName(*zetReader_);
    auto save = boost::make_shared<qel::UserCmdQuickSaveWui>(quickFile, saveLoadProxy_.get(), screenInput_.get(),
                                                             pauseState_.get(), messageBoxFactory_.get());
    userCmdManager_->addCommand(save);
    // The quick commands also register with the proxy, like the save window commands.
    saveLoadProxy_->addSaveCommand(save);
    auto load = boost::make_shared<qel::UserCmdQuickLoadWui>(quickFile, saveLoadProxy_.get(), screenInput_.get(),
                                                             pauseState_.get(), messageBoxFactory_.get());
    userCmdManager_->addCommand(load);
    saveLoadProxy_->addLoadCommand(load);
    return true;
}

bool EngineAssembly::createConfig()
{
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdConfigWui>(
        screenInput_.get(), userSettingManager_, pauseState_, audioManager_, zetReader_, virtualFonts_));
    return true;
}

bool EngineAssembly::createMessageHistory()
{
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdMsgHistWui>(
        screenInput_.get(), textHistory_.get(), pauseState_.get(), audioManager_.get(),
        qel::MsgHistOptions::read(*zetReader_)));
    return true;
}

bool EngineAssembly::createReplayLastVoice()
{
    const qel::MsgHistOptions options = qel::MsgHistOptions::read(*zetReader_);
    userCmdManager_->addCommand(boost::make_shared<qel::UserCmdReplayLastVoice>(
        textHistory_, audioManager_.get(), options.audioClassId, options.audioObjectId, options.audioVolume));
    return true;
}

bool EngineAssembly::createDefaultSaveLoad()
{
    // Both commands and the setting item share one defaultSaveLoadMethod_ by its address.
    auto save = boost::make_shared<qel::UserCmdDefaultSave>(&defaultSaveLoadMethod_, userCmdManager_.get());
    userCmdManager_->addCommand(save);
    auto load = boost::make_shared<qel::UserCmdDefaultLoad>(&defaultSaveLoadMethod_, userCmdManager_.get());
    userCmdManager_->addCommand(load);
    userSettingManager_->addItem(boost::make_shared<qel::SettingItemDefaultSaveLoadMethod>(&defaultSaveLoadMethod_));
    saveLoadProxy_->addSaveCommand(save);
    saveLoadProxy_->addLoadCommand(load);
    return true;
}

bool EngineAssembly::createFieldThumbnailComponents()
{
    layerManager_->registerLayerType(boost::make_shared<ro2::FieldThumbnailLayerType>(
        zetReader_.get(), cameraManager_.get(), contextManager_.get()));
    fieldThumbnailExecutor_ = boost::make_shared<ro2::FieldThumbnailLayerCmdExecutor>(layerManager_);
    decoder_->addExecutor(fieldThumbnailExecutor_.get());
    return true;
}

bool EngineAssembly::createGameComponents()
{
    gameEvents_ = boost::make_shared<Ro2GameEventSource>(zetReader_.get());
    gameEvents_->setEventManager(eventManager_.get());
    eventManager_->registerEventType(gameEvents_);

    // The record gets the context manager as a standard pointer through shareStd. As a system
    // context holder, its records are saved with the system context.
    playingRecord_ = std::make_shared<Ro2GamePlayingRecord>(shareStd(contextManager_));
    contextManager_->addSystemContextHolder(playingRecord_.get());

    Ro2GameEnvironment environment;
    environment.scenarioFolder = getScenarioDirectory();
    environment.screenArea = screenArea_.get();
    environment.renderDevice = renderDevice_;
    environment.renderManager = renderManager_;
    environment.playRecords = playingRecord_;
    environment.audioManager = shareStd(audioManager_);
    environment.scenarioReader = shareStd(zetReader_);
    environment.contextManager = shareStd(contextManager_);
    environment.userCmdManager = shareStd(userCmdManager_);
    environment.eventSource = gameEvents_;
    // The environment is moved into the manager.
    gameManager_ = std::make_shared<Ro2GameManager>(std::move(environment));
    contextManager_->addGameContextHolder(gameManager_.get());
    // The game manager is a game context holder and is also told about pauses.
    pauseState_->addListener(gameManager_.get());
    // The user commands are made only once the manager exists, and the event source gets the
    // manager after that.
    gameManager_->createUserCommands();
    gameEvents_->setGameManager(gameManager_);

    userSettingManager_->addItem(boost::make_shared<Ro2SettingItemInvincibleMode>(gameManager_.get()));

    gameExecutor_ = boost::make_shared<Ro2GameCmdExecutor>(gameManager_.get(), playingRecord_.get(),
                                                           gameEvents_.get(), eventManager_.get(),
                                                           variableManager_.get());
    decoder_->addExecutor(gameExecutor_.get());
    return true;
}

bool EngineAssembly::createSaveThumbnailSummarizer()
{
    // The thumbnail is 104 by 78 unless the scenario sets its size.
    const int32_t width = zetReader_->readIntOption("SaveThumbnailSizeX", 104);
    const int32_t height = zetReader_->readIntOption("SaveThumbnailSizeY", 78);
    thumbnail_ = boost::make_shared<Ro2ContextSummarizerThumbnail>(screenArea_.get(), width, height, gameManager_);
    contextManager_->addSummarizer(thumbnail_.get());
    return true;
}

bool EngineAssembly::createStageCommands()
{
    // Entry 0 is made last, so it can use the text area selector and screen area made by higher
    // entries.
    stageExecutor_ = boost::make_shared<qel5stage::StageCmdExecutor>(
        zetReader_.get(), layerManager_, variableManager_.get(), textAreaSelector_.get(), screenArea_.get());
    decoder_->addExecutor(stageExecutor_.get());
    contextManager_->addGameContextHolder(stageExecutor_.get());
    return true;
}

} // namespace ro2
