/*
 * Runs the player commands declared in the header. Skips feed the decoder, and confirmed commands
 * show a yes/no box before onConfirmed runs. Reload and rewind rebuild the contexts through the
 * context manager, and hiding the frames pairs the frame hider with a click-wait window. Failed
 * context steps fall back to resetGame, and failures the player must see become OK notices that
 * nothing waits for.
 */
#include "player/SimpleUserCmds.h"

#include "media/sound/AudioManager.h"
#include "platform/core/Window.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/util/MessageCatalog.h"
#include "script/ContextManager.h"
#include "script/Decoder.h"
#include "script/PauseState.h"
#include "script/ZetReader.h"
#include "text/TextHistoryBuffer.h"

#include <algorithm>

namespace qel {

namespace {

void resetGame(ContextManager* contexts)
{
    // IO errors during the reset are swallowed, and the caller goes on as if the reset had run.
    try {
        contexts->resetAll();
    } catch (const nuvo::io::IOException&) {
    }
}

// The system holders back to a snapshot taken earlier, else reset.
void restoreSystem(ContextManager* contexts, const std::vector<uint8_t>& snapshot)
{
    ContextCollector& system = contexts->getSystemCollector();
    bool restored = false;
    // An empty snapshot or a failed load falls through to a plain reset of the system holders.
    if (!snapshot.empty()) {
        nuvo::io::MemoryInputStream in(snapshot.data(), snapshot.size());
        restored = system.loadHolders(in);
    }
    if (!restored) {
        try {
            system.resetAll();
        } catch (const nuvo::io::IOException&) {
        }
    }
}

} // namespace

void UserCmdSkipFeed::execute()
{
    if (decoder_)
        decoder_->feedCommand();
    finish(true);
}

void UserCmdSkipCommand::execute()
{
    if (decoder_) {
        // Between commands there is nothing to feed, so only a running or paused command is fed.
        const DecoderState state = decoder_->getState();
        if ((state == DecoderState::InCommand || state == DecoderState::PausedInCommand) &&
            decoder_->getCurrentExecutor())
            decoder_->getCurrentExecutor()->feedCommand();
    }
    finish(true);
}

UserCmdConfirmed::~UserCmdConfirmed() = default;

void UserCmdConfirmed::execute()
{
    MessageBoxBase* box =
        boxFactory_ ? boxFactory_->create(nuvo::util::translate(question()), kMessageBoxYesNo) : nullptr;
    // The box is owned from here on. A missing factory or box ends the command with false at once.
    confirmBox_.reset(box);
    if (!box) {
        finish(false);
        return;
    }
    box->addListener(this);
    box->show();
}

void UserCmdConfirmed::onMessageBoxClosed(const MessageBoxEvent&)
{
    // A close that arrives after the command has ended, or a second close, is ignored.
    if (!confirmBox_ || !isRunning())
        return;
    // The result is read before reset, because reset destroys the box.
    const int32_t result = confirmBox_->getResult();
    confirmBox_.reset();
    if (result == kMessageBoxResultYes)
        onConfirmed();
    else
        finish(false);
}

void UserCmdConfirmed::showNotice(const char* text)
{
    // The old notice is dropped first, so only the newest one stays open; with no factory, no
    // notice shows.
    noticeBox_.reset();
    if (!boxFactory_)
        return;
    noticeBox_.reset(boxFactory_->create(nuvo::util::translate(text), kMessageBoxOk));
    if (noticeBox_)
        noticeBox_->show();
}

bool reloadScenario(ZetReader* zet, ContextManager* contexts)
{
    if (!zet || !contexts)
        return false;
    if (!contexts->saveSystemContext())
        return false;
    const SnapshotBuffer& written = contexts->getSystemCollector().getSnapshot();
    // The saved bytes are copied out so that restoreSystem can put them back if reading the system
    // context fails later.
    const std::vector<uint8_t> systemSnapshot(written.data(), written.data() + written.size());
    resetGame(contexts);
    const std::string path = zet->getPath();
    // An empty path or a failed open returns false after the game has already been reset.
    if (path.empty() || !zet->open(path))
        return false;
    if (!contexts->loadSystemContext()) {
        restoreSystem(contexts, systemSnapshot);
        return false;
    }
    // This reset runs after the scenario has been opened again and the system context read back.
    resetGame(contexts);
    return true;
}

bool UserCmdReloadZet::reload()
{
    if (reloadScenario(zet_, contexts_))
        return true;
    showNotice("Failed to reload the scenario file. Please finish this application program.");
    return false;
}

void UserCmdReloadZet::onConfirmed()
{
    if (reload())
        finish(true);
}

void UserCmdQuickLoadWithReloadZet::onConfirmed()
{
    if (!reload())
        return;
    // The file name is read after the reload, so the option value comes from the reopened
    // scenario.
    const std::string name = zet_->readStringOption("QuickSaveLoadFileName", "quick.kzd");
    if (contexts_->loadContextFile(contexts_->makeAbsolutePath(name))) {
        finish(true);
        return;
    }
    // A failed load leaves the game reset, and the command ends with false after the notice.
    resetGame(contexts_);
    showNotice("Failed to load the quick game data.");
    finish(false);
}

void UserCmdRewind::showNotice(const char* text)
{
    noticeBox_.reset();
    if (!boxFactory_)
        return;
    noticeBox_.reset(boxFactory_->create(nuvo::util::translate(text), kMessageBoxOk));
    if (noticeBox_)
        noticeBox_->show();
}

void UserCmdRewind::execute()
{
    // The engine stays paused while the history is checked and rewound, and it resumes in every
    // case before the command ends.
    if (pauseState_)
        pauseState_->pause();
    // The first snapshot leaves an entry without bytes: that is no previous data.
    const size_t count = contexts_ ? contexts_->getRewindHistorySize() : 0;
    // Only the newest entry is checked; with three entries, entry 2 must have bytes.
    if (count == 0 || contexts_->getRewindHistoryEntry(count - 1).size() == 0) {
        showNotice("Cannot rewind the game. No previous data.");
    } else if (!contexts_->rewind()) {
        resetGame(contexts_);
        showNotice("Failed to load previous auto saved game data. The program will restart.");
    }
    if (pauseState_)
        pauseState_->resume();
    finish(true);
}

void UserCmdExit::onConfirmed()
{
    if (mainWindow_)
        mainWindow_->destroy();
    finish(true);
}

void UserCmdRestart::onConfirmed()
{
    if (contexts_)
        resetGame(contexts_);
    finish(true);
}

std::vector<int32_t> UserCmdReplayLastVoice::findLastVoices(TextHistoryBuffer& history)
{
    std::vector<int32_t> voices;
    for (uint32_t k = 0; k < history.getCount(); ++k) {
        history.selectEntry(k);
        // An entry holds at most the ring's bytes; the reads give zeros past its end.
        for (uint32_t n = 0; n <= TextHistoryBuffer::kRingSize / 2; ++n) {
            const uint16_t code = history.readCode();
            if (code == 0)
                break;
            if (code == TextHistoryBuffer::kVoiceMark) {
                uint8_t b[4];
                // The four bytes after a voice mark are the id, low byte first: 0x10 0x27 0 0
                // gives 10000.
                history.readBytes(b, 4);
                voices.push_back(static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                                      uint32_t(b[3]) << 24));
            }
        }
        // Entries are read from index 0 onward, and the first entry with any voice ends the
        // search.
        if (!voices.empty())
            break;
    }
    return voices;
}

void UserCmdReplayLastVoice::execute()
{
    if (history_ && audio_) {
        std::vector<int32_t> voices = findLastVoices(*history_);
        // Voices beyond kMaxVoices are dropped.
        const size_t n = std::min(voices.size(), kMaxVoices);
        // Every channel is opened before any plays. For example, three voices with first id 20
        // open channels 20, 21 and 22, which are then played in that order.
        for (size_t i = 0; i < n; ++i)
            audio_->openChannel(firstChannelId_ + static_cast<int32_t>(i), audioClass_, voices[i], volume_, 0, 0);
        for (size_t i = 0; i < n; ++i)
            audio_->play(firstChannelId_ + static_cast<int32_t>(i), true);
    }
    finish(true);
}

UserCmdHideFrames::UserCmdHideFrames(FrameHiderPtr hider, nuvo::imagecompo::Component* root, PauseState* pauseState,
                                     bool messageVisible)
    : hider_(std::move(hider)), root_(root), pauseState_(pauseState), messageVisible_(messageVisible)
{
}

UserCmdHideFrames::~UserCmdHideFrames()
{
    if (!window_)
        return;
    // The message is stopped and the window detached from its parent before the window is
    // released.
    if (ClickWaitMessage* m = window_->getMessage())
        m->stop();
    if (nuvo::imagecompo::Component* p = window_->getParent())
        p->removeChild(window_);
    window_->release();
}

void UserCmdHideFrames::startMessage()
{
    if (window_ && window_->hasMessage())
        window_->getMessage()->start(window_);
}

void UserCmdHideFrames::execute()
{
    // With no frame on the screen there is nothing to hide: no window opens
    // and the next click goes where it was meant to.
    if (hider_ && !hider_->hasShownFrame()) {
        finish(false);
        return;
    }
    // The flag is set before hide so that an onFramesHidden call made during hide is accepted. If
    // hide returns false, or there is no hider, there is no wait and the message starts right
    // after the window opens.
    waitingForHide_ = true;
    waitingForShow_ = false;
    if (!hider_ || !hider_->hide(this, false))
        waitingForHide_ = false;
    // A window created by an earlier run is reused.
    if (!window_)
        window_ = new ClickWaitWindow(this, messageVisible_);
    window_->open(root_);
    if (!waitingForHide_)
        startMessage();
    if (pauseState_)
        pauseState_->pause();
}

void UserCmdHideFrames::onFramesHidden(FrameHider*)
{
    if (!waitingForHide_)
        return;
    waitingForHide_ = false;
    startMessage();
}

void UserCmdHideFrames::onClickWaitWindowClosed(ClickWaitWindow* window)
{
    // Closes of other windows, closes after the command has finished and repeated closes while the
    // frames are being shown are ignored.
    if (window != window_ || !isRunning() || waitingForShow_)
        return;
    waitingForShow_ = true;
    // When show returns true, onFramesShown resumes the engine and finishes the command later.
    if (hider_ && hider_->show(this, false))
        return;
    // Others still hold the frames hidden.
    waitingForShow_ = false;
    if (pauseState_)
        pauseState_->resume();
    finish(true);
}

void UserCmdHideFrames::onFramesShown(FrameHider*)
{
    // Ignored unless a show was requested from the window's close.
    if (!waitingForShow_)
        return;
    waitingForShow_ = false;
    if (pauseState_)
        pauseState_->resume();
    finish(true);
}

} // namespace qel
