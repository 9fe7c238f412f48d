/*
 * Builds a ContextManager for tests. The constructor gathers holders it creates from an optional
 * scenario reader and variables, lets holders the test provides replace them by name, and
 * registers them in the order of the two name tables, recording each registered name in gameNames
 * or systemNames. ProbeHolder writes an int and a string and counts its calls, so tests can check
 * what the manager invoked. The destructor uses the reader, so the reader must outlive the rig.
 */
#include "tests/support/ContextRig.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "player/SimpleUserCmds.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

namespace testsupport {

// Game holders are registered in this order, which fixes their order in the file; the rig itself
// supplies chapter, saveGroup/loadGroup and proxy.
const std::vector<std::string> kGameContextOrder = {
    "Vars", "VarA", "Decoder", "RandomGenerator", "CPCE", "TextHistoryBuffer", "UserCmdCmdExecutor", "ExecSpeed",
    "AudioManager", "Camera3DManager", "LayerManager", "ScreenArea", "GraphArea", "GraphCmdExecutor",
    "FrameHiderCmdExecutor", "TextAreaLayer", "TextAreaLayerSelector", "SelectCmdExecutor",
    "DynamicLayerController", "LayerCursorManager", "ClickCmdExecutor", "AutoClickManager", "TimerEventSource",
    "EventManager", "chapter", "saveGroup", "loadGroup", "proxy", "Ro2GameManager", "StageCmdExecutor",
};

const std::vector<std::string> kSystemContextOrder = {
    "PersistentVars", "ResourceReadCheckList", "BitSet", "Ro2GamePlayingRecord",
};

bool ProbeHolder::resetContext()
{
    ++resets;
    // Reset returns the holder to the state of a fresh one, so tests can compare a reset holder
    // against defaults.
    value = 0;
    text.clear();
    return true;
}

void ProbeHolder::saveContext(nuvo::io::OutputStream& out)
{
    ++saves;
    if (throwOnSave)
        throw nuvo::io::IOException();
    nuvo::io::writeInt32(out, value);
    nuvo::io::writeString(out, text);
}

bool ProbeHolder::loadContext(nuvo::io::InputStream& in)
{
    ++loads;
    // Load reads in the order save writes, an int then a string, with the string capped at 1 << 20
    // bytes.
    value = nuvo::io::readInt32(in);
    text = nuvo::io::readString(in, 1 << 20);
    // Both fields are read before the failure check, so a failing load still consumes its bytes
    // and overwrites value and text; with failLoads = 2 the next two loads answer false and the
    // third answers true.
    if (failLoads > 0) {
        --failLoads;
        return false;
    }
    return true;
}

bool ProbeHolder::afterLoadContext()
{
    ++afterLoads;
    return true;
}

ContextRig::ContextRig(const std::string& folder, const std::map<std::string, qel::ContextHolder*>& provided, int key,
                       qel::ZetReader* zet, qel::VariableManager* variables)
    : manager(boost::make_shared<qel::ContextManager>()), zet(zet)
{
    // Assigning a name again replaces its holder, so holders from provided override those built
    // here.
    std::map<std::string, qel::ContextHolder*> own;
    own["RandomGenerator"] = &random;
    if (variables) {
        own["Vars"] = &variables->getGameSerializer();
        own["VarA"] = &variables->getAutoVariables();
        own["PersistentVars"] = &variables->getSystemSerializer();
        // The command-parameter stack, timer source and event manager need both the reader and the
        // variables.
        if (zet) {
            cmdParams = std::make_unique<qel::CmdParamCmdExecutor>(zet, variables);
            own["CPCE"] = cmdParams.get();
            timerSource = boost::make_shared<qel::TimerEventSource>(zet);
            eventManager = std::make_unique<qel::EventManager>(zet, variables, nullptr);
            // The source and manager are wired both ways: the source points at its manager and the
            // manager holds the source as an event type.
            timerSource->setEventManager(eventManager.get());
            eventManager->registerEventType(timerSource);
            own["TimerEventSource"] = timerSource.get();
            own["EventManager"] = eventManager.get();
        }
    }
    if (zet) {
        userCmdCommands = std::make_unique<qel::UserCmdCmdExecutor>(
            boost::shared_ptr<qel::UserCmdManager>(&userCmds, [](qel::UserCmdManager*) {}));
        own["UserCmdCmdExecutor"] = userCmdCommands.get();
        readCheckList = std::make_unique<qel::ResourceReadCheckList>(zet);
        // The reader keeps a pointer to this list; the destructor clears it again.
        zet->setResourceReadCheckList(readCheckList.get());
        own["ResourceReadCheckList"] = readCheckList.get();
        audio = boost::make_shared<qel::AudioManager>(zet);
        own["AudioManager"] = audio.get();
        frameLayers = boost::make_shared<qel::LayerManager>();
        // Layers 1 and 2 each get a visible plain component, so the frame hider has layers to act
        // on.
        for (int32_t id : {1, 2}) {
            auto c = boost::make_shared<nuvo::imagecompo::Component>();
            c->visible = true;
            frameLayers->addLocalLayer(id, boost::make_shared<qel::ManagedGlobalLayer>(c));
        }
        frameHider = boost::make_shared<qel::QelFrameHider>();
        hideFrames = boost::make_shared<qel::UserCmdHideFrames>(frameHider, nullptr, nullptr, true);
        frameHiderCommands =
            std::make_unique<qel::FrameHiderCmdExecutor>(frameHider, hideFrames, nullptr, frameLayers);
        own["FrameHiderCmdExecutor"] = frameHiderCommands.get();
        waitMarks = std::make_unique<qel::TextWaitMarkManager>(zet, nullptr, nullptr);
        select = std::make_unique<qel::SelectCmdExecutor>(nullptr, nullptr, nullptr, nullptr, waitMarks.get(), zet);
        clickWait = std::make_unique<qel::ClickCmdExecutor>(nullptr, nullptr, waitMarks.get());
        autoClick = boost::make_shared<qel::AutoClickManager>();
        autoClick->setAudioManager(audio.get());
        autoClick->setClickCmdExecutor(clickWait.get());
        autoClick->setTextWaitMarkManager(waitMarks.get());
        own["SelectCmdExecutor"] = select.get();
        own["ClickCmdExecutor"] = clickWait.get();
        own["AutoClickManager"] = autoClick.get();
    }
    for (const auto& p : provided)
        own[p.first] = p.second;

    manager->setContextDirectory(folder);
    manager->setGameHeader(kGameHeader);
    manager->setSystemHeader(kSystemHeader);
    manager->setKey(key);
    manager->addSummarizer(&date);
    manager->addSummarizer(&chapter);
    manager->addSummarizer(&comment);
    manager->addSummarizer(&thumbnail);

    // A name found in own is registered as is; otherwise chapter uses the rig's summarizer as
    // holder, saveGroup creates the proxy (which registers both groups, so loadGroup needs no
    // branch), and proxy registers that proxy, which exists because saveGroup comes earlier in the
    // table.
    for (const std::string& name : kGameContextOrder) {
        auto it = own.find(name);
        if (it != own.end()) {
            manager->addGameContextHolder(it->second);
            gameNames.push_back(name);
        } else if (name == "chapter") {
            manager->addGameContextHolder(&chapter);
            gameNames.push_back(name);
        } else if (name == "saveGroup") {
            // The proxy registers both groups itself.
            proxy = boost::make_shared<qel::UserSaveLoadProxy>(manager);
            gameNames.push_back("saveGroup");
            gameNames.push_back("loadGroup");
        } else if (name == "proxy") {
            manager->addGameContextHolder(proxy.get());
            gameNames.push_back(name);
        }
    }
    // System holders come only from own; names without a holder are skipped.
    for (const std::string& name : kSystemContextOrder) {
        auto it = own.find(name);
        if (it != own.end()) {
            manager->addSystemContextHolder(it->second);
            systemNames.push_back(name);
        }
    }
    manager->setSystemContextPath("persists.cfg");
}

ContextRig::~ContextRig()
{
    // The body runs before any member is destroyed, so the timer source is reset while its event
    // manager and the reader still exist.
    if (timerSource)
        timerSource->resetContext();
    // The list is destroyed with the rig, so the reader must not keep pointing at it.
    if (zet)
        zet->setResourceReadCheckList(nullptr);
}

std::string ContextRig::snapshotBytes() const
{
    // The game snapshot is copied into a string so tests can compare saved bytes exactly.
    const auto& s = manager->getGameCollector().getSnapshot();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

} // namespace testsupport
