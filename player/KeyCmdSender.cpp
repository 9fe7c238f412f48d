/*
 * Turns mouse and key input on one component into runs of scenario user commands. Actions in the
 * key maps whose names start with kScenarioPrefix stand for the manager's user commands.
 * registerScenarioKeys adds them to the default map, and sendKey finds the current map's actions
 * for an event, strips the prefix, looks up the commands and runs them by priority. The free
 * functions read and write the player's bindings as settings values bind0, bind1 and so on, each
 * holding "action:stroke", and give actions left without keys the default strokes again.
 */
#include "player/KeyCmdSender.h"

#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "player/AppSettings.h"
#include "script/ZetReader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <utility>

namespace qel {

using nuvo::imagecompo::InputableComponent;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::wui::KeyMap;
using nuvo::wui::KeyStroke;

namespace {

bool hasScenarioPrefix(const std::string& name)
{
    // Compares from position 0 over the prefix's length, so a name is accepted only when it begins
    // with the whole prefix; a shorter name compares unequal.
    return name.compare(0, std::char_traits<char>::length(KeyCmdSender::kScenarioPrefix),
                        KeyCmdSender::kScenarioPrefix) == 0;
}

std::string bindingValueName(int32_t n)
{
    char name[24];
    // Twenty-four bytes hold "bind", a sign, every digit of an int32 and the terminator.
    std::snprintf(name, sizeof name, "bind%d", n);
    return name;
}

// The number of a value named as saveKeyBindings names them ("bind" in any
// case, then the number without leading zeros); -1 for any other name.
int32_t bindingNumber(const std::string& name)
{
    constexpr size_t kPrefix = 4;
    // Rejects "bind" alone and names with more than four digits; "Bind12" gives 12, while
    // "bind012" gives -1 because of its leading zero.
    if (name.size() <= kPrefix || name.size() > kPrefix + 4)
        return -1;
    for (size_t i = 0; i < kPrefix; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != "bind"[i])
            return -1;
    if (name[kPrefix] == '0' && name.size() > kPrefix + 1)
        return -1;
    int32_t n = 0;
    for (size_t i = kPrefix; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    // Numbers at or above kMaxStoredKeyBindings are not read as bindings.
    return n < kMaxStoredKeyBindings ? n : -1;
}

// The stored binding values by number.
std::vector<std::pair<int32_t, std::string>> storedBindingValues(const nuvo::util::AppSettings& settings)
{
    std::vector<std::pair<int32_t, std::string>> values;
    for (std::string& name : settings.listValueNames()) {
        const int32_t n = bindingNumber(name);
        if (n >= 0)
            values.emplace_back(n, std::move(name));
    }
    // Sorting by number lets loadKeyBindings find gaps in one pass; names differing only in case
    // share a number and then sort by name.
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

// A null map falls back to the global default or current key map.
KeyCmdSender::KeyCmdSender(UserCmdManager* manager, KeyMap* defaultMap, KeyMap* currentMap)
    : manager_(manager), defaultMap_(defaultMap ? defaultMap : &nuvo::wui::getDefaultKeyMap()),
      currentMap_(currentMap ? currentMap : &nuvo::wui::getKeyMap())
{
}

KeyCmdSender::~KeyCmdSender() { stopListening(); }

void KeyCmdSender::listenOn(InputableComponent* component)
{
    // A sender listens on one component at a time, so the previous one is let go first.
    stopListening();
    component_ = component;
    if (!component)
        return;
    // The life token lets stopListening tell whether the component still exists before removing
    // its listeners.
    componentAlive_ = component->getLifeToken();
    component->addMouseLButtonDownListener(this);
    component->addMouseLButtonUpListener(this);
    component->addMouseRButtonDownListener(this);
    component->addMouseRButtonUpListener(this);
    component->addMouseMButtonDownListener(this);
    component->addMouseMButtonUpListener(this);
    component->addMouseWheelListener(this);
    component->addKeyListener(this);
}

void KeyCmdSender::stopListening()
{
    InputableComponent* component = component_;
    component_ = nullptr;
    const bool alive = componentAlive_ && *componentAlive_;
    componentAlive_.reset();
    if (!component || !alive)
        return;
    using namespace nuvo::imagecompo;
    for (int list : {kListMouseLButtonDown, kListMouseLButtonUp, kListMouseRButtonDown, kListMouseRButtonUp,
                     kListMouseMButtonDown, kListMouseMButtonUp, kListMouseWheel})
        component->removeRoutedMouseListener(list, this);
    component->removeKeyListener(this);
}

void KeyCmdSender::registerScenarioKeys()
{
    if (!manager_)
        return;
    // The prefix is translated only for the displayed text; action names keep the untranslated
    // prefix.
    const std::string prefix = nuvo::util::translate(kScenarioPrefix);
    for (const UserCmdPtr& cmd : manager_->getCommands()) {
        const std::string action = std::string(kScenarioPrefix) + cmd->getName();
        defaultMap_->ensureAction(action);
        nuvo::wui::setKeyCommandText(action, prefix + nuvo::util::translate(cmd->getName()));
    }
}

void KeyCmdSender::registerScenarioKeysOverCurrentMap()
{
    registerScenarioKeys();
    // When both pointers name the same map, registerScenarioKeys has already covered it.
    if (!manager_ || currentMap_ == defaultMap_)
        return;
    for (const UserCmdPtr& cmd : manager_->getCommands())
        currentMap_->ensureAction(std::string(kScenarioPrefix) + cmd->getName());
}

void KeyCmdSender::applyInitialKeyMap(const ZetReader& reader)
{
    ZetOptionTuplePtr texts = reader.readTupleOption("InitialKeyMap");
    if (!texts)
        return;
    for (const ZetOptionPtr& element : *texts) {
        auto text = std::dynamic_pointer_cast<const ZetOptionString>(element);
        // Elements that are not strings, and empty strings, are passed over.
        if (text && !text->getValue().empty())
            applyBindingText(text->getValue());
    }
}

void KeyCmdSender::applyBindingText(const std::string& text)
{
    const size_t colon = text.find(':');
    // Text without a colon, or with nothing after its first colon, adds no binding.
    if (colon == std::string::npos || colon + 1 == text.size())
        return;
    parseBinding(text.substr(0, colon), text.substr(colon + 1));
}

void KeyCmdSender::parseBinding(const std::string& action, const std::string& keys)
{
    // Tokens are separated by spaces, tabs, '+' or ':'. Each token before the last must be one of
    // the keys the switch below treats as Shift, Alt or Ctrl, adding that modifier bit; the last
    // token is the key of the stroke.
    static const char kSeparators[] = " \t+:";
    int32_t modifiers = 0;
    size_t pos = keys.find_first_not_of(kSeparators);
    while (pos != std::string::npos) {
        const size_t end = std::min(keys.find_first_of(kSeparators, pos), keys.size());
        std::string token = keys.substr(pos, end - pos);
        // A leading '/' marks a token: on the last token it makes the stroke's third argument
        // false; on an earlier token the key is accepted without adding a modifier.
        const bool marked = token[0] == '/';
        if (marked)
            token.erase(0, 1);
        const int code = nuvo::wui::findKeyCode(token);
        // An unknown key name drops the whole binding.
        if (code < 0)
            return;
        if (end == keys.size()) {
            defaultMap_->addStroke(action, KeyStroke(code, modifiers, !marked));
            return;
        }
        if (!marked) {
            switch (code) {
            case 16: modifiers |= KeyStroke::Shift; break;
            case 18: modifiers |= KeyStroke::Alt; break;
            case 17: modifiers |= KeyStroke::Ctrl; break;
            // Any other unmarked key before the last token drops the binding.
            default: return;
            }
        }
        pos = keys.find_first_not_of(kSeparators, end);
    }
    // The keys part ended in separators: its last token was a modifier, and no key was given.
}

bool KeyCmdSender::sendKey(int32_t code, int32_t modifiers, bool press)
{
    KeyEvent event;
    event.kind = press ? 0 : 1;
    event.code = code;
    event.modifiers = modifiers;
    const std::vector<std::string> names = nuvo::wui::findActionsForKeyEvent(*currentMap_, event);
    // With no bound action or no manager, nothing runs and the event is left unhandled.
    if (names.empty() || !manager_)
        return false;
    std::vector<UserCmdPtr> cmds;
    const size_t prefixLength = std::char_traits<char>::length(kScenarioPrefix);
    for (const std::string& name : names) {
        if (!hasScenarioPrefix(name))
            continue;
        // Actions without the prefix are passed over, and so is a prefixed name with no matching
        // command.
        if (UserCmdPtr cmd = manager_->find(name.substr(prefixLength)))
            cmds.push_back(cmd);
    }
    // Highest priority first; the stable sort keeps equal priorities in the order the actions were
    // found.
    std::stable_sort(cmds.begin(), cmds.end(),
                     [](const UserCmdPtr& a, const UserCmdPtr& b) { return a->getPriority() > b->getPriority(); });
    // Once an exclusive command runs, lower priorities are cut off while equal ones still run:
    // with priorities 5 exclusive, 5 and 3, both fives run and the three does not.
    int32_t threshold = INT32_MIN;
    bool ran = false;
    for (const UserCmdPtr& cmd : cmds) {
        const int32_t priority = cmd->getPriority();
        const bool exclusive = cmd->isExclusive();
        if (priority < threshold)
            break;
        // A disabled or running command neither runs nor raises the threshold.
        if (cmd->isEnabled() && !cmd->isRunning()) {
            cmd->run(nullptr);
            ran = true;
            if (exclusive)
                threshold = priority;
        }
    }
    return ran;
}

void KeyCmdSender::sendButton(RoutedEventArgs& args, int32_t code, bool press)
{
    // The routed event is marked handled only when a command ran; otherwise it travels on.
    if (sendKey(code, args.event.modifiers, press))
        args.handled = true;
}

void KeyCmdSender::onMouseLButtonDown(RoutedEventArgs& args) { sendButton(args, 1, true); }
void KeyCmdSender::onMouseLButtonUp(RoutedEventArgs& args) { sendButton(args, 1, false); }
void KeyCmdSender::onMouseRButtonDown(RoutedEventArgs& args) { sendButton(args, 2, true); }
void KeyCmdSender::onMouseRButtonUp(RoutedEventArgs& args) { sendButton(args, 2, false); }
void KeyCmdSender::onMouseMButtonDown(RoutedEventArgs& args) { sendButton(args, 4, true); }
void KeyCmdSender::onMouseMButtonUp(RoutedEventArgs& args) { sendButton(args, 4, false); }

void KeyCmdSender::onMouseWheel(RoutedEventArgs& args)
{
    // A delta of 1 or more sends 256 and any other delta 257, always as a press with no release.
    sendButton(args, args.event.wheelDelta >= 1 ? 256 : 257, true);
}

void KeyCmdSender::onKeyDown(const KeyEvent& event) { sendKey(event.code, event.modifiers, true); }
void KeyCmdSender::onKeyUp(const KeyEvent& event) { sendKey(event.code, event.modifiers, false); }

bool KeyCmdSender::wantsKey(const KeyEvent& event)
{
    // Claims a key when any scenario action is bound to it, whether or not a command would then
    // run.
    for (const std::string& name : nuvo::wui::findActionsForKeyEvent(*currentMap_, event))
        if (hasScenarioPrefix(name))
            return true;
    return false;
}

KeyMap loadKeyBindings(const ZetReader& reader, const KeyMap& defaultMap, std::vector<std::string>* skipped)
{
    AppSettingsReader settings(reader, kKeyBindingsSubKey);
    KeyMap map;
    if (skipped)
        skipped->clear();
    // Settings that cannot be opened give an empty map, without even the default action names.
    if (!settings.isOpen())
        return map;
    // The map starts with every default action but no strokes, so restoreUnboundActions can fill
    // the unbound ones later.
    for (const std::string& action : defaultMap.getActionNames())
        map.ensureAction(action);
    // A value that is missing or no binding costs that binding only.
    int32_t next = 0;
    for (const auto& [n, name] : storedBindingValues(settings)) {
        // Reports gaps: with stored numbers 0 and 3, next is 1 when 3 comes, so "bind1 to bind2"
        // is reported; a gap of one names a single value.
        if (n > next) {
            const std::string missing =
                n - 1 == next ? bindingValueName(next) : bindingValueName(next) + " to " + bindingValueName(n - 1);
            nuvo::util::report(3, nuvo::util::translate("Key binding %s is missing; the bindings after it are read."),
                               missing.c_str());
            if (skipped)
                skipped->push_back(missing);
        }
        next = n + 1;
        const std::string text = settings.readString(name, "");
        const size_t colon = text.find(':');
        const KeyStroke stroke =
            colon == std::string::npos ? KeyStroke() : KeyStroke::parse(text.substr(colon + 1));
        // An empty action (a colon first) or an unreadable stroke skips this value only.
        if (colon == 0 || !stroke.isValid()) {
            nuvo::util::report(3, nuvo::util::translate("Key binding %s (\"%s\") cannot be read and is skipped."),
                               name.c_str(), text.c_str());
            if (skipped)
                skipped->push_back(bindingValueName(n));
            continue;
        }
        map.addStroke(text.substr(0, colon), stroke);
    }
    return map;
}

void saveKeyBindings(const ZetReader& reader, const KeyMap& map)
{
    AppSettingsWriter settings(reader, kKeyBindingsSubKey);
    if (!settings.isOpen())
        return;
    const auto bindings = map.getBindings();
    // Capped at kMaxStoredKeyBindings, since bindingNumber reads no higher number.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(bindings.size(), kMaxStoredKeyBindings));
    // Values of an earlier save with more bindings would be read back as bindings.
    for (const auto& [n, name] : storedBindingValues(settings))
        if (n >= count)
            settings.deleteValue(name);
    // Names are written from bind0 without gaps, in the form bindingNumber accepts.
    int32_t n = 0;
    for (const auto& [action, stroke] : bindings) {
        if (n >= count)
            break;
        settings.writeString(bindingValueName(n++), action + ":" + stroke.toString());
    }
}

std::vector<std::string> restoreUnboundActions(KeyMap& map, const KeyMap& defaults)
{
    std::vector<std::string> restored;
    for (const std::string& action : defaults.getActionNames()) {
        const std::vector<KeyStroke>* keys = defaults.findStrokes(action);
        // A default action without strokes has nothing to restore.
        if (!keys || keys->empty())
            continue;
        const std::vector<KeyStroke>* strokes = map.findStrokes(action);
        // An action that already has a stroke keeps its own; only actions with none get every
        // default stroke, and their names are returned.
        if (strokes && !strokes->empty())
            continue;
        for (const KeyStroke& stroke : *keys)
            map.addStroke(action, stroke);
        restored.push_back(action);
    }
    return restored;
}

} // namespace qel
