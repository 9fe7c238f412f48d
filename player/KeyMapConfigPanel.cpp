/*
 * Shows and edits the bindings of the current key map. The constructor builds the widget tree and
 * fills commands_ and keys_ in the same order as the items of the command and key lists, so a
 * selected index maps straight to a command or a key code. bindings_ and the rows of currentList
 * stay in step index for index, ordered by before for the active sort mode. Add, Remove and
 * Initialize change the current key map first and then patch or rebuild the rows. Selection
 * changes enable the buttons and, when the list matches the sort column, scroll to the first
 * matching row.
 */
#include "player/KeyMapConfigPanel.h"

#include "platform/util/MessageCatalog.h"

#include <algorithm>
#include <tuple>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::wui::KeyStroke;

namespace {

// Creates a child widget under parent and shows it; every widget of the page is made this way.
template <class T>
T* child(Component* parent, const std::string& id, const std::string& className = std::string())
{
    T* c = new T(parent, id, className);
    c->setVisible(true);
    c->release();
    return c;
}

// Sort key for the key column: code first, then modifier bits, then release before press, since
// false orders before true. For example, A released sorts ahead of A pressed, and both sort ahead
// of Ctrl+A.
auto strokeOrder(const KeyStroke& s) { return std::make_tuple(s.code, s.modifiers, s.press); }

// Rejects negatives such as -1 before the unsigned cast, and any index at or past count, so a
// stale or empty selection never indexes the vectors.
bool validIndex(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

} // namespace

std::string keyCommandRowText(const std::string& action)
{
    boost::shared_ptr<nuvo::wui::KeyCommand> command =
        nuvo::wui::findKeyCommand(nuvo::wui::getKeyCommandRegistry(), action);
    if (!command)
        return action;
    if (command->text.empty())
        return nuvo::util::translate(action.c_str());
    return command->text;
}

std::string keyNameText(int32_t code)
{
    const std::string& name = nuvo::wui::getKeyName(code);
    // An empty name is passed on so that keyStrokeRowText falls back to the stroke's own text.
    if (name.empty())
        return name;
    // Key names are looked up under their own prefix: "Add" is a key of the number pad, not the button.
    const std::string key = "Key." + name;
    const char* text = nuvo::util::translate(key.c_str());
    // A result equal to the looked-up key counts as no entry, so an untranslated "Key.F1" shows as
    // "F1".
    return key == text ? name : std::string(text);
}

std::string keyStrokeRowText(const KeyStroke& stroke)
{
    // The prefix order is fixed: Ctrl, Shift, Alt, then "/" for a release.
    std::string s;
    if (stroke.modifiers & KeyStroke::Ctrl)
        s += "Ctrl+";
    if (stroke.modifiers & KeyStroke::Shift)
        s += "Shift+";
    if (stroke.modifiers & KeyStroke::Alt)
        s += "Alt+";
    if (!stroke.press)
        s += "/";
    const std::string name = keyNameText(stroke.code);
    // Without a display name, the tail of stroke.toString() past the prefix's length is used; for
    // a prefix of "Ctrl+/", toString's first 6 characters are dropped.
    return s + (name.empty() ? stroke.toString().substr(s.size()) : name);
}

KeyMapConfigPanel::KeyMapConfigPanel(Component* parent, std::string id, std::string className)
    : Panel(parent, std::move(id), std::move(className))
{
    // Each button sends its command value as the first action argument, which onAction switches
    // on; the destructor removes the listener again.
    auto button = [this](Component* parent, const char* id, const std::string& text, int32_t command) {
        auto* b = child<nuvo::wui::PushButton>(parent, id);
        b->setText(text);
        b->setActionCommand(command, 0, 0);
        b->model.addActionListener(this);
        return b;
    };
    auto label = [](Component* parent, const char* id, const char* text) {
        auto* l = child<nuvo::wui::TextLabel>(parent, id);
        l->setText(nuvo::util::translate(text));
        l->mouseTransparent = true;
    };
    auto toggle = [](Component* parent, const char* id, const std::string& text) {
        auto* t = child<nuvo::wui::ToggleButton>(parent, id);
        t->setText(text);
        return t;
    };

    auto* current = child<nuvo::wui::Panel>(this, "current-panel");
    auto* title = child<nuvo::wui::Panel>(current, "current-list-title");
    commandTitle = button(title, "current-list-title-command", nuvo::util::translate("Command (Sort)"), kSortByCommand);
    keyTitle = button(title, "current-list-title-key", nuvo::util::translate("Key stroke (Sort)"), kSortByKey);
    currentList = child<nuvo::wui::ListBox>(current, "current-list-box");
    auto* currentFooter = child<nuvo::wui::Panel>(current, "current-footer");
    initButton = button(currentFooter, "current-button-init", nuvo::util::translate("Initialize"), kInitialize);
    removeButton = button(currentFooter, "current-button-remove", nuvo::util::translate("Remove"), kRemove);
    // Remove and Add start disabled because nothing is selected yet; onChange and updateAddEnabled
    // turn them on.
    removeButton->setEnabled(false);

    auto* addition = child<nuvo::wui::Panel>(this, "addition-panel");
    auto* body = child<nuvo::wui::Panel>(addition, "addition-body");
    auto* command = child<nuvo::wui::Panel>(body, "addition-command");
    label(command, "addition-command-title", "Choice Command:");
    commandList = child<nuvo::wui::ListBox>(command, "addition-command-list");
    auto* key = child<nuvo::wui::Panel>(body, "addition-key");
    label(key, "addition-key-title", "Choice Key:");
    keyList = child<nuvo::wui::ListBox>(key, "addition-key-list");
    auto* modifier = child<nuvo::wui::Panel>(body, "addition-modifier");
    ctrlToggle = toggle(modifier, "addition-modifier-ctrl", "Ctrl");
    shiftToggle = toggle(modifier, "addition-modifier-shift", "Shift");
    altToggle = toggle(modifier, "addition-modifier-alt", "Alt");
    pressToggle = toggle(modifier, "addition-modifier-press", nuvo::util::translate("Action on key down"));
    // New bindings default to acting on key down; add resets this switch after each binding.
    pressToggle->model.setSelected(true);
    auto* additionFooter = child<nuvo::wui::Panel>(addition, "addition-footer");
    addButton = button(additionFooter, "addition-button-add", nuvo::util::translate("Add"), kAdd);
    addButton->setEnabled(false);

    // Selection changes of all three lists arrive in onChange.
    for (nuvo::wui::ListBox* list : {currentList, commandList, keyList})
        list->getItemGroup().addChangeListener(this);

    nuvo::wui::KeyCommandRegistry& registry = nuvo::wui::getKeyCommandRegistry();
    // One command per action of the current map, in commandList's order, so a list index is also
    // an index into commands_.
    for (const std::string& name : nuvo::wui::getKeyMap().getActionNames()) {
        boost::shared_ptr<nuvo::wui::KeyCommand> c = nuvo::wui::getKeyCommand(registry, name);
        commands_.push_back(c);
        commandList->insertItem(c->text.empty() ? std::string(nuvo::util::translate(name.c_str())) : c->text);
    }
    commandList->layoutItems();
    // Codes without a name are skipped, so list index k means code keys_[k], not code k.
    for (int32_t code = 0; code < nuvo::wui::kKeyCodeCount; ++code) {
        const std::string& name = nuvo::wui::getKeyName(code);
        if (name.empty())
            continue;
        keyList->insertItem(keyNameText(code));
        keys_.push_back(code);
    }
    keyList->layoutItems();

    // Called last because it needs the title buttons, removeButton and currentList built above.
    setSortMode(kByCommand);
}

KeyMapConfigPanel::~KeyMapConfigPanel()
{
    // Only the buttons and lists had this panel as a listener; the toggles have none.
    for (nuvo::wui::PushButton* b : {commandTitle, keyTitle, initButton, removeButton, addButton})
        b->model.removeActionListener(this);
    for (nuvo::wui::ListBox* list : {currentList, commandList, keyList})
        list->getItemGroup().removeChangeListener(this);
}

void KeyMapConfigPanel::setSortMode(int32_t mode)
{
    // Any mode other than kByKey falls back to kByCommand.
    sortMode_ = mode == kByKey ? kByKey : kByCommand;
    fillBindings();
    commandTitle->setText(nuvo::util::translate(sortMode_ == kByCommand ? "Command (Sort)" : "Command"));
    keyTitle->setText(nuvo::util::translate(sortMode_ == kByKey ? "Key stroke (Sort)" : "Key stroke"));
    commandTitle->invalidate();
    keyTitle->invalidate();
}

bool KeyMapConfigPanel::before(const Binding& a, const Binding& b) const
{
    if (sortMode_ == kByKey)
        return strokeOrder(a.second) < strokeOrder(b.second);
    // By command, rows compare by action name, not by their display text.
    return a.first < b.first;
}

void KeyMapConfigPanel::addRow(int32_t index, const Binding& binding)
{
    currentList->insertTwoTextItem(index, keyCommandRowText(binding.first), keyStrokeRowText(binding.second), false);
}

void KeyMapConfigPanel::fillBindings()
{
    // Rows are rebuilt from the current map each time. In key mode the stable sort keeps the map's
    // order among equal strokes; in command mode the map's own order is kept.
    bindings_ = nuvo::wui::getKeyMap().getBindings();
    if (sortMode_ == kByKey)
        std::stable_sort(bindings_.begin(), bindings_.end(),
                         [this](const Binding& a, const Binding& b) { return before(a, b); });
    currentList->removeAllItems();
    // The old selection would point at replaced rows, so it is cleared and Remove is disabled
    // below.
    currentList->getItemGroup().clearSelection();
    for (size_t i = 0; i < bindings_.size(); ++i)
        addRow(static_cast<int32_t>(i), bindings_[i]);
    currentList->layoutItems();
    // After a rebuild the view returns to the first row.
    if (nuvo::wui::Scrollbar* bar = currentList->getScrollbar())
        bar->getTrack()->setValue(0);
    removeButton->setEnabled(false);
}

void KeyMapConfigPanel::remove()
{
    const int32_t index = currentList->getSelectedIndex();
    if (!validIndex(index, bindings_.size()))
        return;
    const Binding binding = bindings_[size_t(index)];
    // If the map refuses the removal, the row stays, so bindings_ keeps matching the map.
    if (!nuvo::wui::getKeyMap().removeStroke(binding.first, binding.second))
        return;
    bindings_.erase(bindings_.begin() + index);
    currentList->removeItem(index);
    currentList->layoutItems();
    // Remove stays on only if the list still reports a valid selection after the row is gone.
    removeButton->setEnabled(validIndex(currentList->getSelectedIndex(), bindings_.size()));
}

void KeyMapConfigPanel::add()
{
    const int32_t commandIndex = commandList->getSelectedIndex();
    const int32_t keyIndex = keyList->getSelectedIndex();
    if (!validIndex(commandIndex, commands_.size()) || !validIndex(keyIndex, keys_.size()))
        return;
    const boost::shared_ptr<nuvo::wui::KeyCommand>& command = commands_[size_t(commandIndex)];
    // A command without a name has no action to bind the stroke under.
    if (!command || command->name.empty())
        return;
    // The list shows display names; the codes are kept in its order.
    const int code = keys_[size_t(keyIndex)];
    int modifiers = 0;
    if (ctrlToggle->model.selected)
        modifiers |= KeyStroke::Ctrl;
    if (shiftToggle->model.selected)
        modifiers |= KeyStroke::Shift;
    if (altToggle->model.selected)
        modifiers |= KeyStroke::Alt;
    // For example, Ctrl and Alt on, key-down off and key A give a release stroke of A with
    // Ctrl|Alt.
    const Binding binding(command->name, KeyStroke(code, modifiers, pressToggle->model.selected));
    if (!nuvo::wui::getKeyMap().addStroke(binding.first, binding.second))
        return;
    // lower_bound with the sort comparison finds where the row belongs, which keeps bindings_
    // ordered and its index equal to the row's. For example, by key with codes 10 and 30 present,
    // a stroke of code 20 goes to index 1.
    const auto at = std::lower_bound(bindings_.begin(), bindings_.end(), binding,
                                     [this](const Binding& a, const Binding& b) { return before(a, b); });
    const int32_t index = static_cast<int32_t>(at - bindings_.begin());
    bindings_.insert(at, binding);
    currentList->insertTwoTextItem(index, keyCommandRowText(binding.first), keyStrokeRowText(binding.second), true);
    currentList->selectItem(index);
    removeButton->setEnabled(true);

    // The key and the modifiers reset while the command stays chosen, so more keys can be bound to
    // it; Add then follows the cleared key selection.
    keyList->getItemGroup().clearSelection();
    ctrlToggle->model.setSelected(false);
    shiftToggle->model.setSelected(false);
    altToggle->model.setSelected(false);
    pressToggle->model.setSelected(true);
    updateAddEnabled();
}

void KeyMapConfigPanel::scrollToFirst(bool byKey)
{
    int32_t found = -1;
    if (byKey) {
        const int32_t k = keyList->getSelectedIndex();
        if (!validIndex(k, keys_.size()))
            return;
        // Rows sorted by stroke put the code first, so the first match starts the block for that
        // key, whatever its modifiers or press.
        for (size_t i = 0; i < bindings_.size() && found < 0; ++i)
            if (bindings_[i].second.code == keys_[size_t(k)])
                found = static_cast<int32_t>(i);
    } else {
        const int32_t c = commandList->getSelectedIndex();
        if (!validIndex(c, commands_.size()))
            return;
        // In command order the rows for one action are found by its name; the first match is
        // scrolled to.
        for (size_t i = 0; i < bindings_.size() && found < 0; ++i)
            if (bindings_[i].first == commands_[size_t(c)]->name)
                found = static_cast<int32_t>(i);
    }
    // If no row is bound to the selection, the list stays where it is.
    if (found >= 0)
        currentList->scrollToItem(found, true);
}

void KeyMapConfigPanel::updateAddEnabled()
{
    addButton->setEnabled(validIndex(commandList->getSelectedIndex(), commands_.size()) &&
                          validIndex(keyList->getSelectedIndex(), keys_.size()));
}

void KeyMapConfigPanel::onAction(const nuvo::core::ActionEvent& event)
{
    // command[0] is the first value passed to setActionCommand in the constructor's button lambda.
    switch (event.command[0]) {
    case kRemove:
        remove();
        break;
    case kAdd:
        add();
        break;
    case kInitialize:
        // Replaces the whole current map with the default one, dropping every binding the player
        // made; the sort mode is kept.
        nuvo::wui::setKeyMap(nuvo::wui::getDefaultKeyMap());
        fillBindings();
        break;
    case kSortByCommand:
        setSortMode(kByCommand);
        break;
    case kSortByKey:
        setSortMode(kByKey);
        break;
    default:
        break;
    }
}

void KeyMapConfigPanel::onChange(const nuvo::core::ChangeEvent& event)
{
    // A change may come from the list or from its item group, so both are matched.
    if (event.source == &currentList->getItemGroup() || event.source == currentList) {
        removeButton->setEnabled(validIndex(currentList->getSelectedIndex(), bindings_.size()));
    } else if (event.source == &commandList->getItemGroup() || event.source == commandList) {
        updateAddEnabled();
        // Scrolls only when this list's column is the sort column, where matching rows lie
        // together.
        if (sortMode_ == kByCommand)
            scrollToFirst(false);
    } else if (event.source == &keyList->getItemGroup() || event.source == keyList) {
        updateAddEnabled();
        if (sortMode_ == kByKey)
            scrollToFirst(true);
    }
}

} // namespace qel
