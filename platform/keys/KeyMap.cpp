/*
 * Keeps a KeyMap from action names to key strokes, matches key events against it, and provides the
 * process-wide maps and the registry of shared KeyCommand objects. The default map and the current
 * map are function-local statics; the current map starts as a copy of the default on first use and
 * setKeyMap overwrites it in place, so references from getKeyMap stay valid. Matching compares key
 * code, press or release edge and modifiers, letting the bit of the pressed modifier key itself
 * differ. registerBasicKeyActions creates commands for the basic actions and binds their keys into
 * a given map.
 */
#include "platform/keys/KeyMap.h"

#include <algorithm>

namespace nuvo::wui {

// Adds the name with no strokes when absent; an existing entry is left untouched.
void KeyMap::ensureAction(const std::string& name) { actions_.try_emplace(name); }

bool KeyMap::addStroke(const std::string& name, const KeyStroke& stroke)
{
    // operator[] creates the action when needed, so adding a stroke also registers the action.
    auto& strokes = actions_[name];
    // Duplicates are refused with false, so a stroke appears at most once per action.
    if (std::find(strokes.begin(), strokes.end(), stroke) != strokes.end())
        return false;
    strokes.push_back(stroke);
    return true;
}

bool KeyMap::removeStroke(const std::string& name, const KeyStroke& stroke)
{
    auto it = actions_.find(name);
    if (it == actions_.end())
        return false;
    auto s = std::find(it->second.begin(), it->second.end(), stroke);
    if (s == it->second.end())
        return false;
    it->second.erase(s);
    return true;
}

const std::vector<KeyStroke>* KeyMap::findStrokes(const std::string& name) const
{
    auto it = actions_.find(name);
    // Null means the action is unknown, which differs from an action with no strokes.
    return it == actions_.end() ? nullptr : &it->second;
}

std::vector<std::string> KeyMap::getActionNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, strokes] : actions_)
        names.push_back(name);
    return names;
}

std::vector<std::pair<std::string, KeyStroke>> KeyMap::getBindings() const
{
    std::vector<std::pair<std::string, KeyStroke>> out;
    for (const auto& [name, strokes] : actions_) {
        for (const KeyStroke& s : strokes)
            out.emplace_back(name, s);
    }
    return out;
}

namespace {

bool strokeMatches(const KeyStroke& s, const imagecompo::KeyEvent& event, bool wantedPress)
{
    if (s.code != event.code || s.press != wantedPress)
        return false;
    int ignore = 0;
    // Codes 16, 18 and 17 are compared without their own modifier bit: a stroke for 16 with no
    // modifiers matches a 16 event whose modifiers hold Shift.
    switch (event.code) {
    case 16: ignore = KeyStroke::Shift; break;
    case 18: ignore = KeyStroke::Alt; break;
    case 17: ignore = KeyStroke::Ctrl; break;
    default: break;
    }
    return (s.modifiers & ~ignore) == (event.modifiers & ~ignore);
}

} // namespace

bool KeyMap::matchStrokes(const std::vector<KeyStroke>& strokes, const imagecompo::KeyEvent& event,
                          bool oppositeEdge)
{
    // Only key down (0) and key up (1) can match; character events (2) never do.
    if (event.kind != 0 && event.kind != 1)
        return false;
    // oppositeEdge flips the wanted edge: with it, a stroke whose press is true matches a key up.
    const bool wantedPress = oppositeEdge ? event.kind != 0 : event.kind == 0;
    for (const KeyStroke& s : strokes) {
        if (strokeMatches(s, event, wantedPress))
            return true;
    }
    return false;
}

bool KeyMap::matchKeyEvent(const imagecompo::KeyEvent& event, const KeyMap& map, const std::string& action,
                           bool oppositeEdge)
{
    const std::vector<KeyStroke>* strokes = map.findStrokes(action);
    // An unknown action gives false rather than failing.
    return strokes && matchStrokes(*strokes, event, oppositeEdge);
}

// Every key and mouse button event asks this, so the actions are walked in
// place rather than copied and looked up again by name.
std::vector<std::string> findActionsForKeyEvent(const KeyMap& map, const imagecompo::KeyEvent& event)
{
    std::vector<std::string> out;
    for (const auto& [name, strokes] : map.actions_) {
        // Normal edge only: press strokes match key down, the others key up.
        if (KeyMap::matchStrokes(strokes, event, false))
            out.push_back(name);
    }
    return out;
}

KeyMap& getDefaultKeyMap()
{
    static KeyMap map;
    return map;
}

KeyMap& getKeyMap()
{
    // The default map is copied once, on the first call; later changes to the default map do not
    // reach this one.
    static KeyMap map = getDefaultKeyMap();
    return map;
}

KeyMap& setKeyMap(const KeyMap& map)
{
    KeyMap& current = getKeyMap();
    // Assignment is skipped when the caller passes the current map back in.
    if (&current != &map)
        current = map;
    return current;
}

void registerBasicKeyActions(KeyMap& map)
{
    const char* commands[] = {"Basic.Enter",    "Basic.Escape",  "Basic.DirUp", "Basic.DirDown",   "Basic.DirLeft",
                              "Basic.DirRight", "Basic.Home",    "Basic.End",   "Basic.FocusNext", "Basic.FocusPrev"};
    // Each basic action gets a KeyCommand with empty text before any stroke is bound.
    for (const char* c : commands)
        setKeyCommandText(c, "");
    struct Binding {
        const char* action;
        int code;
        int modifiers;
    };
    const Binding bindings[] = {
        {"Basic.Enter", 13, 0},     {"Basic.Enter", 288, 0},     {"Basic.Enter", 320, 0},
        {"Basic.Escape", 27, 0},    {"Basic.Escape", 289, 0},    {"Basic.Escape", 321, 0},
        {"Basic.DirLeft", 37, 0},   {"Basic.DirLeft", 272, 0},   {"Basic.DirLeft", 304, 0},
        {"Basic.DirUp", 38, 0},     {"Basic.DirUp", 273, 0},     {"Basic.DirUp", 305, 0},
        {"Basic.DirRight", 39, 0},  {"Basic.DirRight", 274, 0},  {"Basic.DirRight", 306, 0},
        {"Basic.DirDown", 40, 0},   {"Basic.DirDown", 275, 0},   {"Basic.DirDown", 307, 0},
        {"Basic.Home", 36, 0},      {"Basic.End", 35, 0},        {"Basic.FocusNext", 9, 0},
        {"Basic.FocusPrev", 9, KeyStroke::Shift},
    };
    // All bindings are press strokes; running this twice on one map adds nothing, since addStroke
    // refuses duplicates.
    for (const Binding& b : bindings)
        map.addStroke(b.action, KeyStroke(b.code, b.modifiers, true));
}

KeyCommandRegistry& getKeyCommandRegistry()
{
    static KeyCommandRegistry registry;
    return registry;
}

boost::shared_ptr<KeyCommand> getKeyCommand(KeyCommandRegistry& registry, const std::string& name)
{
    // operator[] inserts an empty entry for a new name, which is then filled, so each name maps to
    // one shared KeyCommand.
    auto& entry = registry[name];
    if (!entry)
        entry = boost::make_shared<KeyCommand>(name);
    return entry;
}

boost::shared_ptr<KeyCommand> findKeyCommand(const KeyCommandRegistry& registry, const std::string& name)
{
    auto it = registry.find(name);
    // Unlike getKeyCommand this never inserts; an unknown name gives null.
    return it == registry.end() ? nullptr : it->second;
}

void setKeyCommandText(const std::string& name, const std::string& text)
{
    // An empty name is ignored, so no command is ever created for it.
    if (name.empty())
        return;
    getKeyCommand(getKeyCommandRegistry(), name)->text = text;
}

} // namespace nuvo::wui
