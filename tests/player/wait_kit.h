// The text rig with the waits for the player: a screen input component over
// a fake screen, the real screen area as global layer -1 holding the default
// text area, and the click executor, the auto-click manager with its
// commands, and the choice executor, all on the Decoder and the manual clock.
#pragma once

#include "media/sound/AudioManager.h"
#include "media/sound/AudioPlayer.h"
#include "player/AutoClickManager.h"
#include "player/ClickCmdExecutor.h"
#include "player/SelectCmdExecutor.h"
#include "scene/ScreenArea.h"
#include "tests/support/fake_screen.h"
#include "tests/support/text_area_rig.h"
#include "ui/compo/ScreenInputComponent.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <string>

namespace playertest {

// A player whose sounds play until the test stops them.
class SwitchAudioPlayer : public qel::AudioPlayer {
public:
    bool checkSound(const qel::ZetResource*, bool* loops) override
    {
        *loops = false;
        return true;
    }
    int32_t open(const qel::ZetResource*, bool* loops) override
    {
        if (loops)
            *loops = false;
        playing[next] = false;
        return next++;
    }
    void close(int32_t h) override { playing.erase(h); }
    void play(int32_t h, bool*) override { playing[h] = true; }
    void stop(int32_t h) override { playing[h] = false; }
    void setVolume(int32_t, int32_t) override {}
    int32_t getVolume(int32_t) override { return 10000; }
    void setPan(int32_t, int32_t) override {}
    int32_t getPan(int32_t) override { return 0; }
    void setPitch(int32_t, int32_t) override {}
    int32_t getPitch(int32_t) override { return 0; }
    bool isPlaying(int32_t h) override { return playing.count(h) && playing[h]; }
    void fadeVolume(int32_t, int32_t, int32_t) override {}

    std::map<int32_t, bool> playing;
    int32_t next = 0;
};

class WaitRig {
public:
    // Int variables I0..I3 are slots 0..3 of the scenario.
    explicit WaitRig(const testsupport::ScriptAssembler& code);
    ~WaitRig();

    bool start() { return text->start(); }
    void settle() { text->settle(); }
    void advance(uint32_t ms) { text->advance(ms); }
    // Runs until the Decoder waits in a command or stops (at most 5 s of clock).
    void runToCommand();
    qel::DecoderState state() const { return text->state(); }
    int32_t currentCode() const { return text->decoder->decoder->getCurrentCode(); }
    qel::Decoder& decoder() { return *text->decoder->decoder; }
    qel::ExecSpeed& execSpeed() { return *text->decoder->execSpeed; }
    int32_t intVar(uint32_t slot) { return text->decoder->variables->getInt(slot); }

    // Input through the component tree, then the posted messages.
    void click(int32_t x, int32_t y);
    void rightClick(int32_t x, int32_t y);
    void move(int32_t x, int32_t y);
    void leave();
    void key(int32_t code);

    // Opens a voice channel on the test player and starts or stops it.
    void startVoice(int32_t channel);
    void stopVoice(int32_t channel);

    boost::shared_ptr<testsupport::FakeScreen> screen;
    std::unique_ptr<nuvo::imagecompo::ScreenInputComponent> root;
    boost::shared_ptr<qel::ScreenArea> area;
    std::unique_ptr<testsupport::TextScriptRig> text;
    boost::shared_ptr<SwitchAudioPlayer> player;
    boost::shared_ptr<qel::AudioManager> audio;
    std::unique_ptr<qel::ClickCmdExecutor> clickWait;
    boost::shared_ptr<qel::AutoClickManager> autoClick;
    std::unique_ptr<qel::AutoClickCmdExecutor> autoClickCommands;
    std::unique_ptr<qel::SelectCmdExecutor> select;
};

// Key codes of the basic actions.
inline constexpr int32_t kEnter = 13;
inline constexpr int32_t kLeft = 37;
inline constexpr int32_t kUp = 38;
inline constexpr int32_t kRight = 39;
inline constexpr int32_t kDown = 40;

} // namespace playertest
