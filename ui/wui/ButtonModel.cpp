/*
 * Implements the button's flag setters, which do nothing when the value is unchanged. It also
 * implements the change notification, which sends the bits that flipped since the previous
 * notification together with the current bits. lastBits starts as Enabled, matching the default
 * flags, so the first event's changed mask holds only real changes.
 */
#include "ui/wui/ButtonModel.h"

#include <algorithm>

namespace nuvo::wui {

namespace {

template <class L>
void eraseListener(std::vector<L*>& list, L* l)
{
    list.erase(std::remove(list.begin(), list.end(), l), list.end());
}

} // namespace

void ButtonModel::setEnabled(bool on)
{
    if (enabled == on)
        return;
    enabled = on;
    // A disabled button cannot stay armed, pressed or hovered. Clearing them here lets the one
    // notification report them together with Enabled.
    if (!on)
        armed = pressed = hovered = false;
    notifyStateChanged();
}

void ButtonModel::setHovered(bool on)
{
    // Hover changes are ignored while disabled. Disabling has already cleared hover, so it stays
    // off until the button is enabled.
    if (!enabled || hovered == on)
        return;
    hovered = on;
    notifyStateChanged();
}

void ButtonModel::setArmed(bool on)
{
    if (armed == on)
        return;
    armed = on;
    notifyStateChanged();
}

void ButtonModel::setPressed(bool on)
{
    if (pressed == on)
        return;
    pressed = on;
    notifyStateChanged();
}

void ButtonModel::setSelected(bool on)
{
    if (selected == on)
        return;
    selected = on;
    notifyStateChanged();
}

void ButtonModel::setFocused(bool on)
{
    if (focused == on)
        return;
    focused = on;
    notifyStateChanged();
}

int32_t ButtonModel::getBits() const
{
    return (enabled ? Enabled : 0) | (armed ? Armed : 0) | (pressed ? Pressed : 0) | (hovered ? Hovered : 0) |
           (selected ? Selected : 0) | (focused ? Focused : 0);
}

void ButtonModel::notifyStateChanged()
{
    const int32_t bits = getBits();
    nuvo::core::ChangeEvent event;
    event.source = source;
    // XOR with the last notified bits gives the flags that flipped. Example: lastBits 1 (Enabled)
    // and bits 5 (Enabled|Pressed) give changed 4.
    event.changed = lastBits ^ bits;
    event.value = bits;
    lastBits = bits;
    nuvo::core::ChangeEventMessage::postToListeners(event, changeListeners);
}

void ButtonModel::fireAction()
{
    if (!hasActionCommand)
        return;
    nuvo::core::ActionEvent event;
    event.source = source;
    std::copy(std::begin(actionCommand), std::end(actionCommand), event.command);
    nuvo::core::ActionEventMessage::postToListeners(event, actionListeners);
}

// 0..2 are normal, hovered-or-focused and pressed, and 3..5 are the same for a selected button.
// Pressed wins over hover, so selected, pressed and hovered gives 3 + 2 = 5.
int32_t ButtonModel::getViewState() const
{
    if (!enabled)
        return 6;
    const int32_t base = selected ? 3 : 0;
    if (pressed)
        return base + 2;
    return base + ((hovered || focused) ? 1 : 0);
}

void ButtonModel::removeChangeListener(nuvo::core::ChangeListener* l) { eraseListener(changeListeners, l); }
void ButtonModel::removeActionListener(nuvo::core::ActionListener* l) { eraseListener(actionListeners, l); }

} // namespace nuvo::wui
