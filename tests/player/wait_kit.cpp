/*
 * Builds the player's wait test rig and drives it. The constructor stacks a screen input component
 * over a 640 x 480 fake screen, adds a screen area and the text script rig, then wires the click,
 * auto-click and choice executors into the Decoder and its context holders. Each input helper
 * feeds events into the root component and then settles the rig, so posted messages and decoder
 * work run before a test checks state. The destructor resets a Decoder still waiting in a command,
 * then releases the parts, dependants first.
 */
#include "tests/player/wait_kit.h"

#include "platform/keys/KeyMap.h"

#include <boost/make_shared.hpp>

namespace playertest {

namespace {

// Adds a group of four int variables to the text area rig's scenario; intVar reads them by slot 0
// to 3.
testsupport::ZetBuilder scenario()
{
    testsupport::ZetBuilder b = testsupport::TextAreaRig::builder();
    b.intGroup("I", 4);
    return b;
}

} // namespace

WaitRig::WaitRig(const testsupport::ScriptAssembler& code)
{
    // The key map is global, so the basic actions are registered before any component exists that
    // could receive the codes sent by key().
    nuvo::wui::registerBasicKeyActions(nuvo::wui::getKeyMap());
    screen = boost::make_shared<testsupport::FakeScreen>(640, 480);
    root = std::make_unique<nuvo::imagecompo::ScreenInputComponent>(screen);
    // Runs the messages posted while the component was created, before it is shown and
    // key-enabled.
    testsupport::dispatchPostedMessages();
    root->setVisible(true);
    root->setKeyEnabled(true);
    area = boost::make_shared<qel::ScreenArea>(nullptr, 640, 480);
    root->addChild(area.get());
    area->requestFocus();
    text = std::make_unique<testsupport::TextScriptRig>(scenario(), code, area);
    area->addChild(text->layer().getComponent());
    text->layer().setTextRect(0, 0, 600, 200);

    // The zet and the execution speed belong to the text rig's decoder; the executors below keep
    // pointers into them, so the text rig must outlive them.
    auto& zet = text->decoder->zet;
    auto* speed = text->decoder->execSpeed.get();
    player = boost::make_shared<SwitchAudioPlayer>();
    audio = boost::make_shared<qel::AudioManager>(&zet);
    audio->setPlayer(player);
    clickWait = std::make_unique<qel::ClickCmdExecutor>(area.get(), speed, text->waitMarks.get());
    autoClick = boost::make_shared<qel::AutoClickManager>();
    autoClick->setAudioManager(audio.get());
    autoClick->setLayerManager(text->layers.get());
    autoClick->setClickCmdExecutor(clickWait.get());
    autoClick->setTextWaitMarkManager(text->waitMarks.get());
    autoClickCommands = std::make_unique<qel::AutoClickCmdExecutor>(autoClick);
    select = std::make_unique<qel::SelectCmdExecutor>(text->selector.get(), text->layers.get(), area.get(), speed,
                                                      text->waitMarks.get(), &zet);
    // The executors are registered with the Decoder and, separately, as context holders; a new
    // executor needs both registrations to run commands and to take part in the game context.
    text->decoder->decoder->addExecutor(clickWait.get());
    text->decoder->decoder->addExecutor(autoClickCommands.get());
    text->decoder->decoder->addExecutor(select.get());
    text->contexts.addGameContextHolder(select.get());
    text->contexts.addGameContextHolder(clickWait.get());
    text->contexts.addGameContextHolder(autoClick.get());
    testsupport::dispatchPostedMessages();
}

WaitRig::~WaitRig()
{
    // A wait or selection still running ends as a reset of the Decoder ends it.
    const qel::DecoderState s = state();
    // Only a Decoder waiting inside a command is reset; a stopped or idle one is left alone.
    if (s == qel::DecoderState::InCommand || s == qel::DecoderState::PausedInCommand)
        decoder().resetContext();
    // The area was given the text layer's component, so it is detached before the text rig owning
    // that layer is destroyed.
    area->removeChild(text->layer().getComponent());
    // Releases the executors before the managers, text rig and area they point to.
    select.reset();
    autoClickCommands.reset();
    autoClick.reset();
    clickWait.reset();
    audio.reset();
    text.reset();
    area.reset();
    root.reset();
    testsupport::dispatchPostedMessages();
}

void WaitRig::runToCommand()
{
    // Each round advances the manual clock by 1 ms, so 5000 rounds cap the run at 5 s of clock.
    for (int i = 0; i < 5000; ++i) {
        settle();
        const qel::DecoderState s = state();
        if (s == qel::DecoderState::Stopped)
            return;
        // Text commands are stepped through; only another command or a stop ends the run.
        if (s == qel::DecoderState::InCommand && currentCode() != qel::Decoder::kTextCommand)
            return;
        advance(1);
    }
}

void WaitRig::click(int32_t x, int32_t y)
{
    root->leftButtonDown(x, y, 1, false);
    root->leftButtonUp(x, y, 0);
    settle();
}

void WaitRig::rightClick(int32_t x, int32_t y)
{
    root->rightButtonDown(x, y, 2, false);
    root->rightButtonUp(x, y, 0);
    settle();
}

void WaitRig::move(int32_t x, int32_t y)
{
    root->mouseMoved(x, y, 0);
    settle();
}

void WaitRig::leave()
{
    root->mouseLeft();
    settle();
}

void WaitRig::key(int32_t code)
{
    // One flag is shared by the press and the release, and its value is not checked.
    bool handled = false;
    root->keyChanged(handled, code, true, false);
    root->keyChanged(handled, code, false, false);
    settle();
}

void WaitRig::startVoice(int32_t channel)
{
    // The channel is opened only once, so a repeated start replays the same channel; the test
    // player keeps it sounding until stopVoice.
    if (!audio->getChannel(channel))
        audio->openChannel(channel, 0, 0, 10000, 0, 0);
    audio->play(channel, false);
}

void WaitRig::stopVoice(int32_t channel) { audio->stop(channel, 0); }

} // namespace playertest
