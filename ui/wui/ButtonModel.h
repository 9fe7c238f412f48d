// The state of a button: six flags, the view state they give, and the change
// and action events it posts. Events reach their listeners through the
// message pump. Main thread only.
#pragma once

#include "platform/core/ActionListener.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace nuvo::wui {

class ButtonModel {
public:
    enum Bits : int32_t {
        Enabled = 1,
        Armed = 2,
        Pressed = 4,
        Hovered = 8,
        Selected = 16,
        Focused = 32,
    };

    ButtonModel() = default;
    ButtonModel(const ButtonModel&) = delete;
    ButtonModel& operator=(const ButtonModel&) = delete;

    // Disabling also clears armed, pressed and hovered; notifies when changed.
    void setEnabled(bool on);
    // Only while enabled and when it changes; notifies.
    void setHovered(bool on);
    // Set the flag and notify when it changes.
    void setArmed(bool on);
    void setPressed(bool on);
    void setSelected(bool on);
    void setFocused(bool on);
    // Posts (changed bits, new bits) to every change listener, even when nothing changed.
    void notifyStateChanged();
    // Posts the action command to every action listener, when there is one.
    void fireAction();
    // 0 normal .. 6 disabled, the index into a button view.
    int32_t getViewState() const;
    int32_t getBits() const;

    void addChangeListener(nuvo::core::ChangeListener* l) { changeListeners.push_back(l); }
    void removeChangeListener(nuvo::core::ChangeListener* l);
    void addActionListener(nuvo::core::ActionListener* l) { actionListeners.push_back(l); }
    void removeActionListener(nuvo::core::ActionListener* l);

    std::vector<nuvo::core::ChangeListener*> changeListeners;
    std::vector<nuvo::core::ActionListener*> actionListeners;
    int32_t actionCommand[3] = {0, 0, 0};
    bool hasActionCommand = false;
    bool enabled = true;
    bool armed = false;
    bool pressed = false;
    bool hovered = false;
    bool selected = false;
    bool focused = false;
    int32_t lastBits = Enabled;
    void* source = this;
};

} // namespace nuvo::wui
