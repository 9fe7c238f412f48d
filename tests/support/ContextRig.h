// The context manager with its summarizers, the save/load front and the holders
// built so far, registered in the engine's order (the file layout), for tests.
#pragma once

#include "media/sound/AudioManager.h"
#include "player/AutoClickManager.h"
#include "player/ClickCmdExecutor.h"
#include "player/ContextSummarizerThumbnail.h"
#include "player/FrameHider.h"
#include "player/SelectCmdExecutor.h"
#include "player/UserCmdCmdExecutor.h"
#include "player/UserCmdManager.h"
#include "script/ContextManager.h"
#include "script/ContextSummarizers.h"
#include "script/CmdParamCmdExecutor.h"
#include "script/EventManager.h"
#include "script/RandomGenerator.h"
#include "script/TimerEventSource.h"
#include "script/ResourceReadCheckList.h"
#include "script/UserSaveLoadProxy.h"
#include "text/TextWaitMark.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qel {
class VariableManager;
class ZetReader;
} // namespace qel

namespace testsupport {

// The engine's registration order. A name the rig does not build itself is
// registered only when the test provides a holder for it.
extern const std::vector<std::string> kGameContextOrder;
extern const std::vector<std::string> kSystemContextOrder;

inline const char kGameHeader[] = "QEL5 GAME CONTEXT FILE:Rig:1.0";
inline const char kSystemHeader[] = "QEL5 SYSTEM CONTEXT FILE:Rig:1.0";

// A holder with an int and a text, counting the calls it gets.
class ProbeHolder : public qel::ContextHolder {
public:
    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override;

    int32_t value = 0;
    std::string text;
    int resets = 0;
    int saves = 0;
    int loads = 0;
    int afterLoads = 0;
    bool throwOnSave = false;
    // The next this many loads answer false.
    int failLoads = 0;
};

class ContextRig {
public:
    // folder: the save folder. provided: holders for names of the order tables.
    // With a scenario reader and its variables, the variables' holders and the
    // resource read check list (attached to the reader) are registered too.
    explicit ContextRig(const std::string& folder, const std::map<std::string, qel::ContextHolder*>& provided = {},
                        int key = 0, qel::ZetReader* zet = nullptr, qel::VariableManager* variables = nullptr);
    ~ContextRig();

    boost::shared_ptr<qel::ContextManager> manager;
    qel::ContextSummarizerDate date;
    qel::ContextSummarizerChapter chapter;
    qel::ContextSummarizerComment comment;
    qel::ContextSummarizerThumbnail thumbnail {nullptr, 104, 78};
    boost::shared_ptr<qel::UserSaveLoadProxy> proxy;
    qel::UserCmdManager userCmds;
    // With a scenario reader: the scenario's disabled user commands, over userCmds.
    std::unique_ptr<qel::UserCmdCmdExecutor> userCmdCommands;
    qel::RandomGenerator random;
    std::unique_ptr<qel::ResourceReadCheckList> readCheckList;
    // With a reader and variables: the command-parameter stack and the timer
    // events (a source registered with its event manager; no decoder).
    std::unique_ptr<qel::CmdParamCmdExecutor> cmdParams;
    boost::shared_ptr<qel::TimerEventSource> timerSource;
    std::unique_ptr<qel::EventManager> eventManager;
    // With a scenario reader: the audio manager, without a player.
    boost::shared_ptr<qel::AudioManager> audio;
    // With a scenario reader: the waits of the player over a wait-mark
    // manager without layers (no screen area, no fast-forward state).
    std::unique_ptr<qel::TextWaitMarkManager> waitMarks;
    std::unique_ptr<qel::SelectCmdExecutor> select;
    std::unique_ptr<qel::ClickCmdExecutor> clickWait;
    boost::shared_ptr<qel::AutoClickManager> autoClick;
    // With a scenario reader: the frame hider's executor over layers 1 and 2
    // (plain components) of a layer manager of its own, and its "HideFrames".
    boost::shared_ptr<qel::LayerManager> frameLayers;
    boost::shared_ptr<qel::QelFrameHider> frameHider;
    boost::shared_ptr<qel::UserCmd> hideFrames;
    std::unique_ptr<qel::FrameHiderCmdExecutor> frameHiderCommands;
    qel::ZetReader* zet;

    // Names of the game holders registered, in order.
    std::vector<std::string> gameNames;
    std::vector<std::string> systemNames;

    std::string snapshotBytes() const;
};

} // namespace testsupport
