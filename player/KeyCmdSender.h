// Keys, mouse buttons and the wheel start user commands: the scenario's
// commands appear in the key map as actions "Scenario." + name, and every
// event runs the commands bound to it, highest priority first, an exclusive
// command stopping those below it. The player's bindings are stored under the
// registry sub-key "keybindings".
#pragma once

#include "platform/keys/KeyMap.h"
#include "player/UserCmdManager.h"
#include "ui/compo/InputableComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace qel {

class ZetReader;

class KeyCmdSender : public nuvo::imagecompo::RoutedMouseEventListener, public nuvo::imagecompo::KeyListener {
public:
    static constexpr const char* kScenarioPrefix = "Scenario.";

    // Binds into the default map and dispatches through the current map; the
    // program's two maps unless others are given.
    explicit KeyCmdSender(UserCmdManager* manager, nuvo::wui::KeyMap* defaultMap = nullptr,
                          nuvo::wui::KeyMap* currentMap = nullptr);
    ~KeyCmdSender() override;

    // Listens to the component's left, right and middle buttons, its wheel and
    // its keys; a component destroyed first is simply forgotten.
    void listenOn(nuvo::imagecompo::InputableComponent* component);
    void stopListening();

    // Makes sure every registered command has its action, with its translated display text.
    void registerScenarioKeys();
    // The start-up pass, once every command exists: registerScenarioKeys, and
    // each command's action in the current map too, so that commands made
    // after the player's bindings were loaded can be bound; strokes already
    // there stay as they are.
    void registerScenarioKeysOverCurrentMap();
    // Each non-empty string of the option "InitialKeyMap" through applyBindingText.
    void applyInitialKeyMap(const ZetReader& reader);
    // "action:keys"; ignored without a colon or when the colon ends the text.
    void applyBindingText(const std::string& text);
    // Adds at most one stroke under the action; malformed keys add nothing.
    void parseBinding(const std::string& action, const std::string& keys);
    // True when at least one command started.
    bool sendKey(int32_t code, int32_t modifiers, bool press);

    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonUp(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseRButtonUp(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseMButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseMButtonUp(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseWheel(nuvo::imagecompo::RoutedEventArgs& args) override;

    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyUp(const nuvo::imagecompo::KeyEvent& event) override;
    // A press or release bound to any "Scenario." action, whatever its command's state.
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;

private:
    void sendButton(nuvo::imagecompo::RoutedEventArgs& args, int32_t code, bool press);

    UserCmdManager* manager_;
    nuvo::wui::KeyMap* defaultMap_;
    nuvo::wui::KeyMap* currentMap_;
    nuvo::imagecompo::InputableComponent* component_ = nullptr;
    // True while component_ exists.
    std::shared_ptr<const bool> componentAlive_;
};

// The stored bindings over the actions of the default map; an empty map when
// the sub-key does not exist. Every value "bind<n>" present is read, in the
// order of the numbers, whether or not they follow on. A number missing below
// the highest one, and a value that is no binding, are reported, skipped and
// named in `skipped` ("bind20", or "bind20 to bind24" for a run of missing
// numbers).
nuvo::wui::KeyMap loadKeyBindings(const ZetReader& reader, const nuvo::wui::KeyMap& defaultMap,
                                  std::vector<std::string>* skipped = nullptr);
// One value "bind%d" = "action:stroke" per binding, in the map's order; every
// value "bind<n>" left from an earlier, longer list is removed.
void saveKeyBindings(const ZetReader& reader, const nuvo::wui::KeyMap& map);
// Gives every action of `defaults` that has default keys but none in `map`
// its default keys; the names of those actions.
std::vector<std::string> restoreUnboundActions(nuvo::wui::KeyMap& map, const nuvo::wui::KeyMap& defaults);

inline constexpr const char* kKeyBindingsSubKey = "keybindings";
inline constexpr int32_t kMaxStoredKeyBindings = 9999;

} // namespace qel
