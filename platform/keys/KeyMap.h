// Key maps: action names bound to key strokes; the default and current maps,
// matching of the component tree's key events, and the key command registry.
#pragma once

#include "platform/keys/KeyEvent.h"
#include "platform/keys/KeyStroke.h"

#include <map>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

namespace nuvo::wui {

class KeyMap {
public:
    void ensureAction(const std::string& name);
    // False when an equal stroke is bound to the action already.
    bool addStroke(const std::string& name, const KeyStroke& stroke);
    bool removeStroke(const std::string& name, const KeyStroke& stroke);
    // The action's strokes, null when the action is absent.
    const std::vector<KeyStroke>* findStrokes(const std::string& name) const;
    std::vector<std::string> getActionNames() const;
    std::vector<std::pair<std::string, KeyStroke>> getBindings() const;

    // Key down matches press strokes and key up release strokes; the opposite
    // edge flag swaps them.
    static bool matchKeyEvent(const imagecompo::KeyEvent& event, const KeyMap& map, const std::string& action,
                              bool oppositeEdge = false);

private:
    friend std::vector<std::string> findActionsForKeyEvent(const KeyMap& map, const imagecompo::KeyEvent& event);
    static bool matchStrokes(const std::vector<KeyStroke>& strokes, const imagecompo::KeyEvent& event,
                             bool oppositeEdge);

    std::map<std::string, std::vector<KeyStroke>> actions_;
};

std::vector<std::string> findActionsForKeyEvent(const KeyMap& map, const imagecompo::KeyEvent& event);

KeyMap& getDefaultKeyMap();
// The current map: a copy of the default map taken at its first use.
KeyMap& getKeyMap();
KeyMap& setKeyMap(const KeyMap& map);

void registerBasicKeyActions(KeyMap& map);

struct KeyCommand {
    explicit KeyCommand(std::string name) : name(std::move(name)) {}
    std::string name;
    std::string text;
};

using KeyCommandRegistry = std::map<std::string, boost::shared_ptr<KeyCommand>>;

KeyCommandRegistry& getKeyCommandRegistry();
boost::shared_ptr<KeyCommand> getKeyCommand(KeyCommandRegistry& registry, const std::string& name);
boost::shared_ptr<KeyCommand> findKeyCommand(const KeyCommandRegistry& registry, const std::string& name);
void setKeyCommandText(const std::string& name, const std::string& text);

} // namespace nuvo::wui
