// The engine's own user settings: thin items over the objects they control
// (the main window, the fast-forward state, the audio classes, the message
// speed, the virtual fonts and the screen transitions). They keep no value of
// their own: reading asks the object, writing changes it at once. Main thread
// only.
#pragma once

#include "player/SettingItem.h"
#include "player/VirtualFontNameTable.h"
#include "script/ZetOption.h"
#include "text/UserMessageSpeed.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::core {
class Window;
class WindowJoyToKey;
class WindowMouseHider;
} // namespace nuvo::core

namespace qel {

class AudioManager;
class ExecSpeed;
class GraphCmdExecutor;
class ZetReader;

// "ScreenMode": 0 window, 1 full screen; the switch happens at once.
class SettingItemScreenMode : public SettingItemChoice {
public:
    explicit SettingItemScreenMode(std::shared_ptr<nuvo::core::Window> window);
    int32_t getValue() const override;
    void setValue(int32_t value) override;

private:
    std::shared_ptr<nuvo::core::Window> window_;
};

// "UseGameController": the window's joystick-to-key input (found among the
// window's properties when the item is made).
class SettingItemGameController : public SettingItemBool {
public:
    explicit SettingItemGameController(std::shared_ptr<nuvo::core::Window> window);
    bool getBool() const override;
    void setBool(bool value) override;

private:
    std::shared_ptr<nuvo::core::Window> window_;
    std::shared_ptr<nuvo::core::WindowJoyToKey> joyToKey_;
};

// "HideMouseCursor": the window's mouse hider.
class SettingItemMouseHiding : public SettingItemBool {
public:
    explicit SettingItemMouseHiding(std::shared_ptr<nuvo::core::Window> window);
    bool getBool() const override;
    void setBool(bool value) override;

private:
    std::shared_ptr<nuvo::core::Window> window_;
    std::shared_ptr<nuvo::core::WindowMouseHider> hider_;
};

// "FastForwardAlways": fast-forward may pass text never read. A change
// revalidates the fast-forward state and tells its listeners.
class SettingItemFastForwardAlways : public SettingItemBool {
public:
    explicit SettingItemFastForwardAlways(ExecSpeed* execSpeed);
    bool getBool() const override;
    void setBool(bool value) override;

private:
    ExecSpeed* execSpeed_;
};

// "FastForwardAuto": fast-forward starts by itself on text already read.
class SettingItemFastForwardAuto : public SettingItemBool {
public:
    explicit SettingItemFastForwardAuto(ExecSpeed* execSpeed);
    bool getBool() const override;
    void setBool(bool value) override;

private:
    ExecSpeed* execSpeed_;
};

// "AudioClass<id>Enabled": a class outside 0..19 reads as enabled and ignores changes.
class SettingItemAudioEnabled : public SettingItemBool {
public:
    SettingItemAudioEnabled(boost::shared_ptr<AudioManager> audio, int32_t audioClass,
                            const std::string& displayText);
    bool getBool() const override;
    void setBool(bool value) override;

private:
    boost::shared_ptr<AudioManager> audio_;
    int32_t class_;
};

// "AudioClass<id>Volume": 0..10000; a class outside 0..19 reads 10000 and ignores changes.
class SettingItemAudioVolume : public SettingItemIntLinear {
public:
    SettingItemAudioVolume(boost::shared_ptr<AudioManager> audio, int32_t audioClass,
                           const std::string& displayText);
    int32_t getValue() const override;
    // Clamped to 0..10000.
    void setValue(int32_t value) override;

private:
    boost::shared_ptr<AudioManager> audio_;
    int32_t class_;
};

// "UserMessageSpeed": slider position p (0 slow .. steps fast) for the speed
// value s = (steps - p) * maxSpeed / steps.
class SettingItemUserMessageSpeed : public SettingItemIntLinear {
public:
    SettingItemUserMessageSpeed(boost::shared_ptr<UserMessageSpeed> speed, int32_t maxSpeed = 200,
                                int32_t steps = 20);
    int32_t getValue() const override;
    // Clamped to 0..steps.
    void setValue(int32_t value) override;
    const boost::shared_ptr<UserMessageSpeed>& getUserMessageSpeed() const { return speed_; }

private:
    boost::shared_ptr<UserMessageSpeed> speed_;
    int32_t maxSpeed_;
    int32_t steps_;
};

// "VirtualFontName_<name>": the player's face for a virtual font, chosen from
// the installed families that the font's pitch flags allow.
class SettingItemVirtualFontName : public SettingItemString {
public:
    // The installed TrueType families, once each, in the order the system
    // lists them; vertical ("@") faces left out.
    class FontEnumerator {
    public:
        explicit FontEnumerator(int32_t flags);
        const std::vector<std::string>& getNames() const { return names_; }

    private:
        std::vector<std::string> names_;
    };

    SettingItemVirtualFontName(const std::string& virtualName, boost::shared_ptr<VirtualFontNameTable> table);
    std::string getDisplayName() const override;
    int32_t getKind() const override { return kString; }
    std::string getString() const override;
    void setString(const std::string& text) override;
    int32_t getStringChoiceCount() const override;
    // "" outside 0 .. count - 1.
    const char* getChoiceText(int32_t index) const override;

private:
    const FontEnumerator& enumerator() const;

    std::string name_;
    boost::shared_ptr<VirtualFontNameTable> table_;
    mutable std::unique_ptr<FontEnumerator> fonts_;
};

// "VisualEffect": 0 transitions never play, 1 they play and fast-forward
// skips them, 2 they always play.
class SettingItemVisualEffect : public SettingItemChoice {
public:
    explicit SettingItemVisualEffect(GraphCmdExecutor* graph);
    int32_t getValue() const override;
    void setValue(int32_t value) override;

private:
    GraphCmdExecutor* graph_;
};

// One enabled and one volume item per entry of "AudioClasses" with an int
// "Id" of a class 0..19 and a non-empty "Name", in the option's order.
std::vector<SettingItemPtr> makeAudioSettingItems(const boost::shared_ptr<AudioManager>& audio,
                                                  const ZetOptionTuplePtr& audioClasses);

// One font item per valid mapping of "VirtualFontMappings", in order.
std::vector<SettingItemPtr> makeVirtualFontSettingItems(const boost::shared_ptr<VirtualFontNameTable>& table,
                                                        const ZetOptionTuplePtr& mappings);

} // namespace qel
