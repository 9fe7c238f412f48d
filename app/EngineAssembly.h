// The one object that makes, starts, stops and releases every engine
// component of the game. It is a fixed list of 64 entries: creation runs from
// entry 63 (the render device) down to entry 0, so every step finds the
// components of the higher entries made and hands them to what it makes; the
// start-up work then runs in the same direction, the shut-down work and the
// release the other way (the render device goes last).
//
// Each entry owns its components through shared pointers ("slots"). Player
// commands, setting items, layer types and the like are owned by the manager
// they are registered with.
#pragma once

#include "app/SettingsWriteTeller.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::core {
class App;
class MainLoop;
class Window;
} // namespace nuvo::core

namespace nuvo::d3d {
class RenderDeviceD3D;
class RenderManager;
class Screen2DByRenderElement;
} // namespace nuvo::d3d

namespace nuvo::screen2d {
class Screen2D;
}

namespace nuvo::imagecompo {
class ScreenInputComponent;
class ScreenComponentFliper;
} // namespace nuvo::imagecompo

namespace qel {
class AutoClickCmdExecutor;
class AutoClickManager;
class AutoVariableManager;
class ClickCmdExecutor;
class SelectCmdExecutor;
class Camera3DLayerCmdExecutor;
class CompositeLayerCmdExecutor;
class FrameHiderCmdExecutor;
class InputStringCmdExecutorWui;
class QelFrameHider;
class TextLayerCmdExecutor;
class UserCmd;
class BitSet;
class CalcCmdExecutor;
class Camera3DCmdExecutor;
class Camera3DManager;
class CmdParamCmdExecutor;
class ContextCmdExecutor;
class ContextManager;
class ContextSummarizerChapter;
class ContextSummarizerComment;
class ContextSummarizerDate;
class ContextSummarizerThumbnail;
class Decoder;
class DecoderCmdExecutor;
class EventManager;
class EventManagerCmdExecutor;
class ExecSpeed;
class ExecSpeedCmdExecutor;
class ImageLayerCmdExecutor;
class ImageResourceCmdExecutor;
class KeyCmdSender;
class LayerManager;
class LayerManagerCmdExecutor;
class PauseState;
class RandomGenerator;
class ResourceCmdExecutor;
class ResourceReadCheckList;
class TimerEventCmdExecutor;
class TimerEventSource;
class UserCmdCmdExecutor;
class UserCmdManager;
class UserSaveLoadProxy;
class UserSettingCmdExecutor;
class UserSettingManager;
class VariableManager;
class VirtualFontNameTable;
class WaitCmdExecutor;
class ZetReader;
class AudioPlayerDirectSound;
class AudioManager;
class AudioCmdExecutor;
class ImageEffector;
class ScreenArea;
class GraphArea;
class ScreenCmdExecutor;
class GraphCmdExecutor;
class ColorLayerCmdExecutor;
class AdjustmentLayerCmdExecutor;
class MessageBoxFactoryWui;
class TextHistoryBuffer;
class TextHistCmdExecutor;
class UserMessageSpeed;
class TextAreaLayerSelector;
class TextWaitMarkManager;
class TextAreaLayerCmdExecutor;
class UserCmdLayerCmdExecutor;
class MovieLayerCmdExecutor;
class DynamicLayerController;
class DynamicLayerControllerCmdExecutor;
class LayerCursorManager;
class LayerCursorCmdExecutor;
class LayerMouseEventSource;
class LayerKeyEventSource;
class LayerEventCmdExecutor;
namespace textarealayer {
class TextAreaLayer;
}
} // namespace qel

namespace qel5d3d {
class ClearRenderElement;
}

namespace qel5stage {
class StageCmdExecutor;
}

namespace ro2 {

class FieldThumbnailLayerCmdExecutor;
class Ro2ContextSummarizerThumbnail;
class Ro2GameCmdExecutor;
class Ro2GameEventSource;
class Ro2GameManager;
class Ro2GamePlayingRecord;

class SettingsAutoSave;

class EngineAssembly {
public:
    static constexpr int kEntryCount = 64;
    static constexpr int kRenderDeviceEntry = 63;

    // The application passes these to openScenario.
    static constexpr const char* kSystemName = "ro2sys";
    static constexpr int32_t kCompatibleVersion = 5;
    static constexpr int32_t kExtensionVersion = 0;

    // Shows the lines of the missing required files; answers 1 to go on, 2 to
    // give up the opening, anything else when it could not be shown (the
    // lines are then reported and the opening goes on).
    using RuntimeFilePrompt = std::function<int(const std::vector<std::string>& lines)>;
    // Told of each piece of start-up and shut-down work as it begins
    // ("loadSystemContext", "loadUserSettings", "registerScenarioKeys",
    // "loadSaveWindowSettings", "saveSaveWindowSettings", "saveUserSettings",
    // "saveSystemContext") and of "release" before the release pass.
    using WorkObserver = std::function<void(const std::string& work)>;

    EngineAssembly();
    // The shut-down work, then the release of every slot.
    ~EngineAssembly();
    EngineAssembly(const EngineAssembly&) = delete;
    EngineAssembly& operator=(const EngineAssembly&) = delete;

    void setOwner(nuvo::core::App* owner) { owner_ = owner; }
    nuvo::core::App* getOwner() const { return owner_; }

    // Reads the scenario file and decides whether this program plays it; every
    // refusal is reported at level 2 and answers false. The reader is kept only
    // when the file could be read.
    bool openScenario(const std::string& path, const std::string& systemName, int32_t compatibleVersion,
                      int32_t extensionVersion);
    bool checkScenarioVersion(const std::string& systemName, int32_t compatibleVersion,
                              int32_t extensionVersion) const;
    // True when every required file exists as a file; each missing one adds
    // "name (full path)" to the list when one is given.
    bool checkResourceArchives(std::vector<std::string>* missing) const;
    void setRuntimeFilePrompt(RuntimeFilePrompt prompt) { runtimeFilePrompt_ = std::move(prompt); }

    bool createAndStart();
    // Creation steps 63 down to 0; false at the first step that fails (only the
    // render device's can) or throws, keeping what was made.
    bool createComponents();
    // The start-up work, entry 63 down to 0; then the player's settings are
    // written soon after each change (SettingsAutoSave) until the shut-down.
    bool startComponents();
    // Tells the player once when the settings cannot be written while the
    // game runs or at its end.
    SettingsWriteTeller& getSettingsWriteTeller() { return settingsWrites_; }
    // The decoder starts at code position 0 (false when it was not stopped);
    // before its first step, saves without the digest block are read through.
    bool startScenarioCode();

    // The scenario file's folder, ending with its separator ("" without a reader).
    std::string getScenarioDirectory() const;
    // The save folder, ending with a separator ("" without a reader).
    std::string resolveContextDirectory(std::string* unusable = nullptr) const;

    void setWorkObserver(WorkObserver observer) { workObserver_ = std::move(observer); }

    bool isSystemContextLoaded() const { return systemContextLoaded_; }
    bool isUserSettingsLoaded() const { return userSettingsLoaded_; }
    bool isLatestSaveSlotLoaded() const { return latestSaveSlotLoaded_; }
    // 1 the quick method, 0 the normal one.
    int32_t getDefaultSaveLoadMethod() const { return defaultSaveLoadMethod_; }
    int32_t* getDefaultSaveLoadMethodPointer() { return &defaultSaveLoadMethod_; }

    // Slots.
    const boost::shared_ptr<qel::ZetReader>& getScenarioReader() const { return zetReader_; }
    const boost::shared_ptr<qel::Decoder>& getDecoder() const { return decoder_; }
    const std::shared_ptr<nuvo::d3d::RenderDeviceD3D>& getRenderDevice() const { return renderDevice_; }
    const std::shared_ptr<nuvo::d3d::RenderManager>& getRenderManager() const { return renderManager_; }
    const boost::shared_ptr<nuvo::screen2d::Screen2D>& getScreen() const { return screen_; }
    const std::shared_ptr<nuvo::d3d::Screen2DByRenderElement>& getScreenElement() const { return screenElement_; }
    const boost::shared_ptr<qel::ContextManager>& getContextManager() const { return contextManager_; }
    const boost::shared_ptr<qel::PauseState>& getPauseState() const { return pauseState_; }
    const boost::shared_ptr<qel::VariableManager>& getVariableManager() const { return variableManager_; }
    const boost::shared_ptr<qel::ResourceReadCheckList>& getResourceReadCheckList() const { return readCheckList_; }
    const boost::shared_ptr<qel::RandomGenerator>& getRandomGenerator() const { return randomGenerator_; }
    const boost::shared_ptr<qel::CmdParamCmdExecutor>& getCmdParamCmdExecutor() const { return cmdParamExecutor_; }
    const boost::shared_ptr<qel::UserCmdManager>& getUserCmdManager() const { return userCmdManager_; }
    const boost::shared_ptr<qel::UserCmdCmdExecutor>& getUserCmdCmdExecutor() const { return userCmdExecutor_; }
    const boost::shared_ptr<qel::UserSettingManager>& getUserSettingManager() const { return userSettingManager_; }
    const boost::shared_ptr<qel::BitSet>& getReadTextBitSet() const { return readTexts_; }
    const boost::shared_ptr<qel::ExecSpeed>& getExecSpeed() const { return execSpeed_; }
    const boost::shared_ptr<qel::AudioPlayerDirectSound>& getAudioPlayer() const { return audioPlayer_; }
    const boost::shared_ptr<qel::AudioManager>& getAudioManager() const { return audioManager_; }
    const boost::shared_ptr<qel::VirtualFontNameTable>& getVirtualFontNameTable() const { return virtualFonts_; }
    const boost::shared_ptr<qel::Camera3DManager>& getCameraManager() const { return cameraManager_; }
    const boost::shared_ptr<qel::LayerManager>& getLayerManager() const { return layerManager_; }
    const boost::shared_ptr<nuvo::imagecompo::ScreenInputComponent>& getScreenInputComponent() const
    {
        return screenInput_;
    }
    const boost::shared_ptr<qel::ImageEffector>& getImageEffector() const { return imageEffector_; }
    const boost::shared_ptr<qel::ScreenArea>& getScreenArea() const { return screenArea_; }
    const boost::shared_ptr<qel::GraphArea>& getGraphArea() const { return graphArea_; }
    const boost::shared_ptr<qel::GraphCmdExecutor>& getGraphCmdExecutor() const { return graphExecutor_; }
    const boost::shared_ptr<qel::QelFrameHider>& getFrameHider() const { return frameHider_; }
    const boost::shared_ptr<qel::FrameHiderCmdExecutor>& getFrameHiderCmdExecutor() const
    {
        return frameHiderExecutor_;
    }
    const boost::shared_ptr<qel::SelectCmdExecutor>& getSelectCmdExecutor() const { return selectExecutor_; }
    const boost::shared_ptr<qel::ClickCmdExecutor>& getClickCmdExecutor() const { return clickExecutor_; }
    const boost::shared_ptr<qel::AutoClickManager>& getAutoClickManager() const { return autoClick_; }
    const boost::shared_ptr<qel::InputStringCmdExecutorWui>& getInputStringCmdExecutor() const
    {
        return inputStringExecutor_;
    }
    const boost::shared_ptr<qel5stage::StageCmdExecutor>& getStageCmdExecutor() const { return stageExecutor_; }
    const boost::shared_ptr<qel::MessageBoxFactoryWui>& getMessageBoxFactory() const { return messageBoxFactory_; }
    const boost::shared_ptr<qel::TimerEventSource>& getTimerEventSource() const { return timerEvents_; }
    const boost::shared_ptr<qel::EventManager>& getEventManager() const { return eventManager_; }
    const boost::shared_ptr<qel::ContextSummarizerChapter>& getChapterSummarizer() const { return chapter_; }
    const boost::shared_ptr<qel::UserSaveLoadProxy>& getSaveLoadProxy() const { return saveLoadProxy_; }
    const boost::shared_ptr<qel::KeyCmdSender>& getKeySender() const { return keySender_; }
    const boost::shared_ptr<Ro2ContextSummarizerThumbnail>& getThumbnailSummarizer() const { return thumbnail_; }
    const boost::shared_ptr<FieldThumbnailLayerCmdExecutor>& getFieldThumbnailCmdExecutor() const
    {
        return fieldThumbnailExecutor_;
    }
    const std::shared_ptr<Ro2GameManager>& getGameManager() const { return gameManager_; }
    const boost::shared_ptr<Ro2GameCmdExecutor>& getGameCmdExecutor() const { return gameExecutor_; }
    const boost::shared_ptr<Ro2GameEventSource>& getGameEventSource() const { return gameEvents_; }
    const std::shared_ptr<Ro2GamePlayingRecord>& getPlayingRecord() const { return playingRecord_; }
    const boost::shared_ptr<qel::TextHistoryBuffer>& getTextHistory() const { return textHistory_; }
    const boost::shared_ptr<qel::UserMessageSpeed>& getMessageSpeed() const { return messageSpeed_; }
    const boost::shared_ptr<qel::textarealayer::TextAreaLayer>& getDefaultTextArea() const { return defaultTextArea_; }
    const boost::shared_ptr<qel::TextAreaLayerSelector>& getTextAreaSelector() const { return textAreaSelector_; }
    const boost::shared_ptr<qel::TextWaitMarkManager>& getWaitMarks() const { return waitMarks_; }
    const boost::shared_ptr<qel::TextAreaLayerCmdExecutor>& getTextAreaCmdExecutor() const
    {
        return textAreaExecutor_;
    }
    const boost::shared_ptr<qel::DynamicLayerController>& getDynamicLayerController() const
    {
        return dynamicLayers_;
    }
    const boost::shared_ptr<qel::LayerCursorManager>& getLayerCursors() const { return layerCursors_; }
    const boost::shared_ptr<qel::LayerMouseEventSource>& getLayerMouseEvents() const { return layerMouseEvents_; }
    const boost::shared_ptr<qel::LayerKeyEventSource>& getLayerKeyEvents() const { return layerKeyEvents_; }
    // The clearing element of every frame; the render manager owns it.
    std::shared_ptr<qel5d3d::ClearRenderElement> getClearElement() const { return clearElement_.lock(); }

    // The logical screen size that entries 43 and 41 use (the main window's
    // content size, read by entry 63).
    int32_t getScreenWidth() const { return screenWidth_; }
    int32_t getScreenHeight() const { return screenHeight_; }

private:
    bool runCreationStep(int entry);
    bool runStartupWork(int entry);
    void runShutdownWork(int entry);
    void releaseEntry(int entry);
    void tell(const char* work);

    boost::shared_ptr<nuvo::core::Window> getMainWindow() const;
    std::shared_ptr<nuvo::core::Window> getMainWindowShared() const;
    nuvo::core::MainLoop* getMainLoop() const;

    // Entry 63.
    bool createRenderDevice();
    // Entry 62.
    void createContextManager();
    bool createScriptCore();
    bool loadSystemContext();
    void saveSystemContext();
    // Entry 54.
    bool loadUserSettings();
    void saveUserSettings();
    // Entry 9.
    bool loadSaveWindowSettings();
    void saveSaveWindowSettings();
    // Once the settings are loaded: their parts are looked at and written as they change.
    void startSettingsAutoSave();
    // Saves without the digest block are read through as the scenario
    // starts, before its first step.
    bool readThroughOlderSaves();

    bool createRandomGenerator();   // 61
    bool createCmdParam();          // 60
    bool createResourceCommands();  // 59
    bool createImageResource();     // 58
    bool createTextHistory();       // 57
    bool createUserCmdManager();    // 56
    bool createUserCmdExecutor();   // 55
    bool createUserSettingManager(); // 54
    bool createUserSettingExecutor(); // 53
    bool createUserSettingItems();  // 52
    bool createScreenModeSetting(); // 51
    bool createGameControllerSetting(); // 50
    bool createMouseHidingSetting(); // 49
    bool createExecSpeed();         // 48
    bool createAudioPlayer();       // 47
    bool createAudioManager();      // 46
    bool createMessageSpeed();      // 45
    bool createVirtualFonts();      // 44
    bool createCameraManager();     // 43
    bool createLayerManager();      // 42
    bool createScreenTree();        // 41
    bool createFrameHider();        // 40
    bool createImageLayers();       // 39
    bool createColorLayers();       // 38
    bool createAdjustmentLayers();  // 37
    bool createTextLayers();        // 36
    bool createTextAreas();         // 35
    bool createCompositeLayers();   // 34
    bool createUserCmdLayers();     // 33
    bool createMovieLayers();       // 32
    bool createCamera3DLayers();    // 31
    bool createDynamicLayers();     // 30
    bool createLayerCursors();      // 29
    bool createClickWait();         // 28
    bool createAutoClick();         // 27
    bool createInputString();       // 26
    bool createWaitCommand();       // 25
    bool createTimerEvents();       // 24
    bool createEventManager();      // 23
    bool createLayerEvents();       // 22
    bool createTimerEventCommands(); // 21
    bool createSummarizers();       // 20
    bool createSaveLoadProxy();     // 19
    bool createMessageBoxFactory(); // 18
    bool createKeySender();         // 17
    bool createMainMenu();          // 16
    bool createSkipCommand();       // 15
    bool createSkipFeed();          // 14
    bool createExit();              // 13
    bool createRestart();           // 12
    bool createRewind();            // 11
    bool createReloadZet();         // 10
    bool createSaveLoadWindows();   // 9
    bool createQuickSaveLoad();     // 8
    bool createConfig();            // 7
    bool createMessageHistory();    // 6
    bool createReplayLastVoice();   // 5
    bool createDefaultSaveLoad();   // 4
    bool createFieldThumbnailComponents(); // 3
    bool createGameComponents();    // 2
    bool createSaveThumbnailSummarizer(); // 1
    bool createStageCommands();     // 0

    nuvo::core::App* owner_ = nullptr;
    RuntimeFilePrompt runtimeFilePrompt_;
    WorkObserver workObserver_;

    bool systemContextLoaded_ = false;
    bool userSettingsLoaded_ = false;
    bool latestSaveSlotLoaded_ = false;
    // Set when a system context file existed but could not be read: it is kept
    // as "<name>.bak" before it is first written over.
    bool systemContextNeedsBackup_ = false;
    int32_t defaultSaveLoadMethod_ = 1;
    std::unique_ptr<SettingsAutoSave> settingsAutoSave_;
    SettingsWriteTeller settingsWrites_;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    // What was registered with the owner's main loop (removed at release).
    bool renderManagerInLoop_ = false;
    // The clearing element lives in the render manager; kept here to be seen.
    std::weak_ptr<qel5d3d::ClearRenderElement> clearElement_;

    // Slots, entry by entry, in the order each entry lists them.
    // 63
    std::shared_ptr<nuvo::d3d::RenderDeviceD3D> renderDevice_;
    std::shared_ptr<nuvo::d3d::RenderManager> renderManager_;
    // The screen, seen as the render element it is and as a 2D screen.
    std::shared_ptr<nuvo::d3d::Screen2DByRenderElement> screenElement_;
    boost::shared_ptr<nuvo::screen2d::Screen2D> screen_;
    // 62
    boost::shared_ptr<qel::ZetReader> zetReader_;
    boost::shared_ptr<qel::ContextManager> contextManager_;
    boost::shared_ptr<qel::PauseState> pauseState_;
    boost::shared_ptr<qel::VariableManager> variableManager_;
    boost::shared_ptr<qel::Decoder> decoder_;
    boost::shared_ptr<qel::ResourceReadCheckList> readCheckList_;
    boost::shared_ptr<qel::DecoderCmdExecutor> decoderExecutor_;
    // 61
    boost::shared_ptr<qel::RandomGenerator> randomGenerator_;
    boost::shared_ptr<qel::CalcCmdExecutor> calcExecutor_;
    // 60
    boost::shared_ptr<qel::CmdParamCmdExecutor> cmdParamExecutor_;
    // 59
    boost::shared_ptr<qel::ResourceCmdExecutor> resourceExecutor_;
    // 58
    boost::shared_ptr<qel::ImageResourceCmdExecutor> imageResourceExecutor_;
    // 57
    boost::shared_ptr<qel::TextHistoryBuffer> textHistory_;
    boost::shared_ptr<qel::TextHistCmdExecutor> textHistoryExecutor_;
    // 56
    boost::shared_ptr<qel::UserCmdManager> userCmdManager_;
    // 55
    boost::shared_ptr<qel::UserCmdCmdExecutor> userCmdExecutor_;
    // 54
    boost::shared_ptr<qel::UserSettingManager> userSettingManager_;
    // 53
    boost::shared_ptr<qel::UserSettingCmdExecutor> userSettingExecutor_;
    // 48
    boost::shared_ptr<qel::BitSet> readTexts_;
    boost::shared_ptr<qel::ExecSpeed> execSpeed_;
    boost::shared_ptr<qel::ExecSpeedCmdExecutor> execSpeedExecutor_;
    // 47
    boost::shared_ptr<qel::AudioPlayerDirectSound> audioPlayer_;
    // 46
    boost::shared_ptr<qel::AudioManager> audioManager_;
    boost::shared_ptr<qel::AudioCmdExecutor> audioExecutor_;
    // 45
    boost::shared_ptr<qel::UserMessageSpeed> messageSpeed_;
    // 44
    boost::shared_ptr<qel::VirtualFontNameTable> virtualFonts_;
    // 43
    boost::shared_ptr<qel::Camera3DManager> cameraManager_;
    boost::shared_ptr<qel::Camera3DCmdExecutor> cameraExecutor_;
    // 42
    boost::shared_ptr<qel::LayerManager> layerManager_;
    boost::shared_ptr<qel::LayerManagerCmdExecutor> layerManagerExecutor_;
    // 41
    boost::shared_ptr<qel::ImageEffector> imageEffector_;
    boost::shared_ptr<nuvo::imagecompo::ScreenInputComponent> screenInput_;
    boost::shared_ptr<nuvo::imagecompo::ScreenComponentFliper> screenFliper_;
    boost::shared_ptr<qel::ScreenArea> screenArea_;
    boost::shared_ptr<qel::GraphArea> graphArea_;
    boost::shared_ptr<qel::ScreenCmdExecutor> screenExecutor_;
    boost::shared_ptr<qel::GraphCmdExecutor> graphExecutor_;
    bool screenFliperInLoop_ = false;
    // 40
    boost::shared_ptr<qel::QelFrameHider> frameHider_;
    boost::shared_ptr<qel::UserCmd> hideFrames_;
    boost::shared_ptr<qel::FrameHiderCmdExecutor> frameHiderExecutor_;
    // 39
    boost::shared_ptr<qel::ImageLayerCmdExecutor> imageLayerExecutor_;
    // 38
    boost::shared_ptr<qel::ColorLayerCmdExecutor> colorLayerExecutor_;
    // 37
    boost::shared_ptr<qel::AdjustmentLayerCmdExecutor> adjustmentLayerExecutor_;
    // 36
    boost::shared_ptr<qel::TextLayerCmdExecutor> textLayerExecutor_;
    // 35
    boost::shared_ptr<qel::textarealayer::TextAreaLayer> defaultTextArea_;
    boost::shared_ptr<qel::TextAreaLayerSelector> textAreaSelector_;
    boost::shared_ptr<qel::TextWaitMarkManager> waitMarks_;
    boost::shared_ptr<qel::TextAreaLayerCmdExecutor> textAreaExecutor_;
    boost::shared_ptr<qel::SelectCmdExecutor> selectExecutor_;
    // 34
    boost::shared_ptr<qel::CompositeLayerCmdExecutor> compositeLayerExecutor_;
    // 33
    boost::shared_ptr<qel::UserCmdLayerCmdExecutor> userCmdLayerExecutor_;
    // 32
    boost::shared_ptr<qel::MovieLayerCmdExecutor> movieLayerExecutor_;
    // 31
    boost::shared_ptr<qel::Camera3DLayerCmdExecutor> camera3DLayerExecutor_;
    // 30
    boost::shared_ptr<qel::DynamicLayerController> dynamicLayers_;
    boost::shared_ptr<qel::DynamicLayerControllerCmdExecutor> dynamicLayersExecutor_;
    // 29
    boost::shared_ptr<qel::LayerCursorManager> layerCursors_;
    boost::shared_ptr<qel::LayerCursorCmdExecutor> layerCursorExecutor_;
    // 28
    boost::shared_ptr<qel::ClickCmdExecutor> clickExecutor_;
    // 27
    boost::shared_ptr<qel::AutoClickManager> autoClick_;
    boost::shared_ptr<qel::AutoClickCmdExecutor> autoClickExecutor_;
    // 26
    boost::shared_ptr<qel::InputStringCmdExecutorWui> inputStringExecutor_;
    // 25
    boost::shared_ptr<qel::WaitCmdExecutor> waitExecutor_;
    // 24
    boost::shared_ptr<qel::TimerEventSource> timerEvents_;
    // 23
    boost::shared_ptr<qel::EventManager> eventManager_;
    boost::shared_ptr<qel::EventManagerCmdExecutor> eventManagerExecutor_;
    // 22
    boost::shared_ptr<qel::LayerMouseEventSource> layerMouseEvents_;
    boost::shared_ptr<qel::LayerKeyEventSource> layerKeyEvents_;
    boost::shared_ptr<qel::LayerEventCmdExecutor> layerEventExecutor_;
    // 21
    boost::shared_ptr<qel::TimerEventCmdExecutor> timerEventExecutor_;
    // 20
    boost::shared_ptr<qel::ContextSummarizerChapter> chapter_;
    boost::shared_ptr<qel::ContextSummarizerComment> comment_;
    boost::shared_ptr<qel::ContextSummarizerDate> date_;
    // 19
    boost::shared_ptr<qel::UserSaveLoadProxy> saveLoadProxy_;
    boost::shared_ptr<qel::ContextCmdExecutor> contextExecutor_;
    // 18
    boost::shared_ptr<qel::MessageBoxFactoryWui> messageBoxFactory_;
    // 17
    boost::shared_ptr<qel::KeyCmdSender> keySender_;
    // 3
    boost::shared_ptr<FieldThumbnailLayerCmdExecutor> fieldThumbnailExecutor_;
    // 2
    std::shared_ptr<Ro2GameManager> gameManager_;
    boost::shared_ptr<Ro2GameCmdExecutor> gameExecutor_;
    boost::shared_ptr<Ro2GameEventSource> gameEvents_;
    std::shared_ptr<Ro2GamePlayingRecord> playingRecord_;
    // 1
    boost::shared_ptr<Ro2ContextSummarizerThumbnail> thumbnail_;
    // 0
    boost::shared_ptr<qel5stage::StageCmdExecutor> stageExecutor_;
};

} // namespace ro2

namespace qel {
class ZetReader;
// The quick-save file: the option "QuickSaveLoadFileName", else "quick.kzd".
std::string getQuickSaveLoadFileName(const ZetReader& reader);
} // namespace qel
