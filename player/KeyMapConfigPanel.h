// The key-map page of the configuration window: the bindings of the current
// key map as rows of command and key stroke, sortable by either column, with
// Remove and Initialize; below, a new binding made from a command, a key,
// three modifiers and a press-or-release switch. Every change goes straight
// into the current key map. Main thread only.
#pragma once

#include "platform/keys/KeyMap.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/ListBox.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qel {

class KeyMapConfigPanel : public nuvo::wui::Panel,
                          public nuvo::core::ActionListener,
                          public nuvo::core::ChangeListener {
public:
    enum Command : int32_t { kRemove = 1, kAdd = 2, kInitialize = 3, kSortByCommand = 4, kSortByKey = 5 };
    enum SortMode : int32_t { kByCommand = 0, kByKey = 1 };

    using Binding = std::pair<std::string, nuvo::wui::KeyStroke>;

    KeyMapConfigPanel(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~KeyMapConfigPanel() override;

    void onAction(const nuvo::core::ActionEvent& event) override;
    void onChange(const nuvo::core::ChangeEvent& event) override;

    // Sort mode, then the rows of the current map anew.
    void setSortMode(int32_t mode);
    int32_t getSortMode() const { return sortMode_; }
    const std::vector<Binding>& getBindings() const { return bindings_; }

    nuvo::wui::ListBox* currentList = nullptr;
    nuvo::wui::ListBox* commandList = nullptr;
    nuvo::wui::ListBox* keyList = nullptr;
    nuvo::wui::PushButton* commandTitle = nullptr;
    nuvo::wui::PushButton* keyTitle = nullptr;
    nuvo::wui::PushButton* initButton = nullptr;
    nuvo::wui::PushButton* removeButton = nullptr;
    nuvo::wui::PushButton* addButton = nullptr;
    nuvo::wui::ToggleButton* ctrlToggle = nullptr;
    nuvo::wui::ToggleButton* shiftToggle = nullptr;
    nuvo::wui::ToggleButton* altToggle = nullptr;
    nuvo::wui::ToggleButton* pressToggle = nullptr;

private:
    void fillBindings();
    void addRow(int32_t index, const Binding& binding);
    bool before(const Binding& a, const Binding& b) const;
    void remove();
    void add();
    void scrollToFirst(bool byKey);
    void updateAddEnabled();

    std::vector<Binding> bindings_;
    std::vector<boost::shared_ptr<nuvo::wui::KeyCommand>> commands_;
    std::vector<int32_t> keys_;
    int32_t sortMode_ = kByCommand;
};

// The text of a binding row's first column: the key command's display text,
// the translated action name when that is empty, the bare name when the
// registry has no command of that name.
std::string keyCommandRowText(const std::string& action);
// A key's display name: its catalogue entry "Key." + name where there is one, else its name.
std::string keyNameText(int32_t code);
// A binding's key as the table shows it: the modifiers, "/" for a release, the key's display name.
std::string keyStrokeRowText(const nuvo::wui::KeyStroke& stroke);

} // namespace qel
