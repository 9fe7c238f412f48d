/*
 * Implements the button widgets: painting and sizing through a ButtonView, pointer, key and focus
 * handlers that drive the ButtonModel, the radio group and the auto-repeat helper. Input handlers
 * only change model flags. The model's change event comes back to onChange, which invalidates the
 * widget, and an action fires in releasePress when a press ends while still armed. ButtonGroup and
 * ButtonRepeater listen to button models the same way, reacting to the Selected and Pressed bits
 * of each change event.
 */
#include "ui/wui/Buttons.h"

#include "platform/keys/KeyMap.h"
#include "ui/wui/TextRenderer.h"

#include <algorithm>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::FocusEvent;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;

namespace {

// Adds through unsigned, so an overflowing sum wraps instead of being undefined behaviour.
int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

template <class L>
void eraseListener(std::vector<L*>& list, L* l)
{
    list.erase(std::remove(list.begin(), list.end(), l), list.end());
}

ShapePtr stateShape(ButtonView& view, int32_t state)
{
    // An out-of-range state gives no shape, which callers treat as nothing to draw, empty insets,
    // or a plain rectangle hit test.
    return state >= 0 && state < kButtonViewStates ? view.shapes[static_cast<size_t>(state)] : ShapePtr();
}

} // namespace

void paintButton(const Rect& r, const ButtonModel& model, ButtonView& view, nuvo::image::Image& target,
                 const std::string& text, bool boundedInsets, const Insets& insets, int32_t opacity)
{
    const int32_t state = model.getViewState();
    const ShapePtr shape = stateShape(view, state);
    if (!shape)
        return;
    shape->paint(target, r, opacity);
    if (!boundedInsets)
        return;
    const Rect content = deflateRect(insets, r);
    if (content.isEmpty() || !view.textRenderer)
        return;
    // The state is in range here because a shape was found for it, so it also indexes the
    // per-state colour and offset arrays.
    const size_t s = static_cast<size_t>(state);
    view.textRenderer->setBodyColor(view.textColor[s]);
    drawTextAligned(content, *view.textRenderer, target, text, view.textAlignHor, view.textAlignVer, view.textLeft[s],
                    view.textTop[s]);
}

Size measureButton(ButtonView& view, const std::string& text, bool boundedInsets, const Insets& paddedInsets)
{
    // Only the normal shape sets the minimum size, whatever the current state.
    const ShapePtr& normal = view.shapes[kViewNormal];
    const int32_t minW = normal ? normal->getMinWidth() : 0;
    const int32_t minH = normal ? normal->getMinHeight() : 0;
    if (!boundedInsets)
        return Size(minW, minH);
    // Without a text renderer the text counts as zero size, leaving just the insets.
    const Size t = view.textRenderer ? measureText(text, *view.textRenderer) : Size(0, 0);
    Insets i = paddedInsets;
    if (normal) {
        const Insets s = normal->getInsets();
        // A shape side at or above kUnboundedInset does not raise the padding; otherwise the
        // larger of padding and shape inset wins.
        auto raise = [](int32_t& side, int32_t shapeSide) {
            if (shapeSide < kUnboundedInset)
                side = std::max(side, shapeSide);
        };
        raise(i.left, s.left);
        raise(i.top, s.top);
        raise(i.right, s.right);
        raise(i.bottom, s.bottom);
    }
    // Example: left and right insets of 4, text width 50 and a normal minimum of 40 give max(4 +
    // 50 + 4, 40) = 58.
    return Size(std::max(add(add(i.left, t.width), i.right), minW), std::max(add(add(i.top, t.height), i.bottom), minH));
}

AbstractButton::AbstractButton(Component* parent, std::string id, std::string className, std::string typeName)
    : UIComponent(parent, std::move(id), std::move(className), std::move(typeName))
{
    // The view is read from the style under "view", with an empty pointer as the default.
    setView(getStyle<boost::shared_ptr<ButtonView>>("view", {}));
    // Model events carry the button as their source, which ButtonGroup::indexOfSource compares
    // against.
    model.source = this;
    model.addChangeListener(this);
    addMouseEnterListener(this);
    addMouseLeaveListener(this);
    addMouseLButtonDownListener(this);
    addMouseLButtonUpListener(this);
    keyEnabled = true;
    addFocusListener(this);
    addKeyListener(this);
    visible = true;
}

AbstractButton::~AbstractButton()
{
    // An empty view releases the shapes this button acquired.
    setView({});
    model.removeChangeListener(this);
}

void AbstractButton::setView(const boost::shared_ptr<ButtonView>& view)
{
    if (view_) {
        for (const ShapePtr& s : view_->shapes) {
            if (s)
                s->release();
        }
    }
    view_ = view;
    if (view_) {
        for (const ShapePtr& s : view_->shapes) {
            if (s)
                s->acquire();
        }
    }
}

void AbstractButton::setActionCommand(int32_t a, int32_t b, int32_t c)
{
    model.actionCommand[0] = a;
    model.actionCommand[1] = b;
    model.actionCommand[2] = c;
    model.hasActionCommand = true;
}

void AbstractButton::drawSelf(nuvo::image::Image& image)
{
    if (!view_)
        return;
    // Opacity applies only when the property holds an integer; otherwise the button is drawn at
    // 255.
    const int32_t alpha = opacity.kind == LayoutProperty::Integer ? opacity.value : 255;
    const Insets insets = getPaddedInsets(getAvailableSize());
    paintButton(getRect(), model, *view_, image, text, hasBoundedInsets(), insets, alpha);
}

bool AbstractButton::hitTest(int32_t px, int32_t py)
{
    const Rect& r = getRect();
    // The far edges are computed in 64 bits so x + width cannot overflow.
    const bool inRect =
        px >= r.x && py >= r.y && int64_t(px) < int64_t(r.x) + r.width && int64_t(py) < int64_t(r.y) + r.height;
    if (!view_)
        return true;
    const ShapePtr shape = stateShape(*view_, model.getViewState());
    // The current state's shape does its own hit test; with no shape for the state, the rectangle
    // decides.
    return shape ? shape->hitTest(px, py, r) : inRect;
}

Size AbstractButton::getPreferredSize()
{
    if (!view_)
        return Size(0, 0);
    return measureButton(*view_, text, hasBoundedInsets(), getPaddedInsets(getAvailableSize()));
}

Insets AbstractButton::getContentInsets()
{
    if (!view_)
        return Insets();
    // Content insets follow the current state's shape, so they can change as the button is pressed
    // or hovered.
    const ShapePtr shape = stateShape(*view_, model.getViewState());
    return shape ? shape->getInsets() : Insets();
}

// A disabled button cannot take focus.
bool AbstractButton::isFocusable() { return model.enabled; }

bool AbstractButton::isEnter(const KeyEvent& event)
{
    return KeyMap::matchKeyEvent(event, getKeyMap(), "Basic.Enter");
}

bool AbstractButton::wantsButtonKey(const KeyEvent& event)
{
    if (isEnter(event))
        return true;
    // The release of the key that pressed the button is claimed even when it is not Enter, so the
    // press can end.
    if (event.kind == nuvo::imagecompo::kKeyUp && rememberedKey != 0 && event.code == rememberedKey)
        return true;
    return isNavigationCommand(event);
}

// The button is its own key listener: the component's questions go to the
// button first, then to the other listeners.
bool AbstractButton::wantsKeyFirst(const KeyEvent& event)
{
    // The button never claims a key first itself; it skips itself so the question does not come
    // back to it.
    for (nuvo::imagecompo::KeyListener* l : keyListeners) {
        if (l && l != this && l->wantsKeyFirst(event))
            return true;
    }
    return false;
}

bool AbstractButton::wantsKey(const KeyEvent& event)
{
    if (wantsButtonKey(event))
        return true;
    for (nuvo::imagecompo::KeyListener* l : keyListeners) {
        if (l && l != this && l->wantsKey(event))
            return true;
    }
    return false;
}

void AbstractButton::onChange(const nuvo::core::ChangeEvent&) { invalidate(); }

// An action fires only when the press ends armed. Leaving the button or losing focus disarms
// first, so those releases fire nothing.
void AbstractButton::releasePress()
{
    model.setPressed(false);
    if (!model.pressed && model.armed)
        model.fireAction();
}

void AbstractButton::onMouseEnter(RoutedEventArgs& args)
{
    args.handled = true;
    if (model.enabled)
        model.setHovered(true);
    // Entering with the first pointer button bit set presses the button again without arming it,
    // so a release there does not fire. Entering with no button held clears a stale arm.
    if (args.event.buttons & 1) {
        if (model.enabled && !model.pressed)
            model.setPressed(true);
    } else if (model.armed) {
        model.setArmed(false);
    }
}

void AbstractButton::onMouseLeave(RoutedEventArgs& args)
{
    args.handled = true;
    if (model.enabled && model.hovered)
        model.setHovered(false);
    if (model.armed)
        model.setArmed(false);
    if (model.enabled && model.pressed)
        releasePress();
}

void AbstractButton::onMouseLButtonDown(RoutedEventArgs& args)
{
    args.handled = true;
    if (!model.enabled)
        return;
    // Armed is set before pressed, so the pressed change event already carries both bits, which
    // ButtonRepeater needs to start repeating.
    model.setArmed(true);
    model.setPressed(true);
}

void AbstractButton::onMouseLButtonUp(RoutedEventArgs& args)
{
    args.handled = true;
    if (model.enabled && model.pressed)
        releasePress();
}

void AbstractButton::onKeyDown(const KeyEvent& event)
{
    // Enter presses like a mouse down and remembers its key code, so only the release of that same
    // key ends the press. Other keys go to navigation.
    if (isEnter(event)) {
        if (model.enabled) {
            model.setArmed(true);
            model.setPressed(true);
            rememberedKey = event.code;
        }
        return;
    }
    handleNavigationCommand(event);
}

void AbstractButton::onKeyUp(const KeyEvent& event)
{
    if (rememberedKey == 0 || event.code != rememberedKey)
        return;
    if (model.enabled && model.pressed)
        releasePress();
    // Cleared even if the button was disabled meanwhile, so a later key-up of the same code is not
    // taken for this press.
    rememberedKey = 0;
}

void AbstractButton::onFocusGained(const FocusEvent&)
{
    model.setFocused(true);
    // Any focus change disarms, so a press spanning it ends without an action.
    model.setArmed(false);
}

void AbstractButton::onFocusLost(const FocusEvent&)
{
    model.setFocused(false);
    model.setArmed(false);
    if (model.enabled && model.pressed)
        releasePress();
    rememberedKey = 0;
}

PushButton::PushButton(Component* parent, std::string id, std::string className)
    : AbstractButton(parent, std::move(id), std::move(className), "PushButton")
{
}

ToggleButton::ToggleButton(Component* parent, std::string id, std::string className)
    : AbstractButton(parent, std::move(id), std::move(className), "ToggleButton")
{
}

void ToggleButton::onMouseLButtonDown(RoutedEventArgs& args)
{
    // The toggle flips on the press itself, not on the release.
    AbstractButton::onMouseLButtonDown(args);
    if (model.enabled)
        model.setSelected(!model.selected);
}

void ToggleButton::onKeyDown(const KeyEvent& event)
{
    AbstractButton::onKeyDown(event);
    if (model.enabled && isEnter(event))
        model.setSelected(!model.selected);
}

RadioButton::RadioButton(Component* parent, std::string id, std::string className)
    : AbstractButton(parent, std::move(id), std::move(className), "RadioButton")
{
}

void RadioButton::onMouseLButtonDown(RoutedEventArgs& args)
{
    AbstractButton::onMouseLButtonDown(args);
    if (model.enabled)
        model.setSelected(true);
}

void RadioButton::onKeyDown(const KeyEvent& event)
{
    AbstractButton::onKeyDown(event);
    if (model.enabled && isEnter(event))
        model.setSelected(true);
}

ButtonGroup::~ButtonGroup()
{
    for (const RadioButtonPtr& b : buttons)
        b->model.removeChangeListener(this);
}

RadioButton* ButtonGroup::getButton(int32_t index) const
{
    return index >= 0 && index < getButtonCount() ? buttons[static_cast<size_t>(index)].get() : nullptr;
}

void ButtonGroup::removeChangeListener(nuvo::core::ChangeListener* l) { eraseListener(changeListeners, l); }

void ButtonGroup::insertButton(int32_t index, const RadioButtonPtr& button)
{
    if (!button)
        return;
    // Example: with 3 buttons, index 7 becomes 3 (append) and -2 becomes 0.
    index = std::clamp(index, 0, getButtonCount());
    // The selected button shifts right when inserting at or before it. With no selection (-1)
    // nothing changes, since the clamped index is never negative.
    if (selectedIndex >= index)
        updateSelectedIndex(selectedIndex + 1);
    buttons.insert(buttons.begin() + index, button);
    button->model.addChangeListener(this);
}

void ButtonGroup::removeButton(int32_t index)
{
    if (index < 0 || index >= getButtonCount())
        return;
    const RadioButtonPtr button = buttons[static_cast<size_t>(index)];
    buttons.erase(buttons.begin() + index);
    button->model.removeChangeListener(this);
    if (index == selectedIndex)
        updateSelectedIndex(-1);
    else if (index < selectedIndex)
        updateSelectedIndex(selectedIndex - 1);
}

void ButtonGroup::removeAll()
{
    // Moving the buttons out leaves the list empty while the listeners are detached.
    const std::vector<RadioButtonPtr> old = std::move(buttons);
    buttons.clear();
    for (const RadioButtonPtr& b : old)
        b->model.removeChangeListener(this);
    if (selectedIndex != -1)
        updateSelectedIndex(-1);
}

void ButtonGroup::setSelectedIndex(int32_t index)
{
    if (index < 0 || index >= getButtonCount() || index == selectedIndex)
        return;
    // Selection goes through the button's model; the group's onChange then deselects the previous
    // button and updates the index.
    buttons[static_cast<size_t>(index)]->model.setSelected(true);
}

void ButtonGroup::clearSelection()
{
    // The index goes to -1 first, and onChange ignores the following deselect events because their
    // value lacks Selected.
    if (selectedIndex != -1)
        updateSelectedIndex(-1);
    for (const RadioButtonPtr& b : buttons)
        b->model.setSelected(false);
}

int32_t ButtonGroup::indexOfSource(const void* source) const
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->model.source == source)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void ButtonGroup::updateSelectedIndex(int32_t index)
{
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    nuvo::core::ChangeEvent event;
    // eventSource lets another object be reported as the source; otherwise the group itself is.
    event.source = eventSource ? eventSource : this;
    event.changed = groupId;
    event.value = index;
    nuvo::core::ChangeEventMessage::postToListeners(event, changeListeners);
}

void ButtonGroup::onChange(const nuvo::core::ChangeEvent& event)
{
    const int32_t k = indexOfSource(event.source);
    // Only a change that turns Selected on in a member counts; deselections, including the ones
    // this method causes, are ignored.
    if (k < 0 || !(event.changed & ButtonModel::Selected) || !(event.value & ButtonModel::Selected))
        return;
    if (k == selectedIndex)
        return;
    // getButton gives null for -1, so with no previous selection nothing is deselected.
    if (RadioButton* previous = getButton(selectedIndex))
        previous->model.setSelected(false);
    updateSelectedIndex(k);
}

ButtonRepeater::~ButtonRepeater()
{
    setButton(nullptr);
    nuvo::core::cancelTimerTask(this);
}

void ButtonRepeater::setButton(AbstractButton* button)
{
    if (AbstractButton* old = button_.get())
        old->model.removeChangeListener(this);
    button_ = button;
    if (button)
        button->model.addChangeListener(this);
    nuvo::core::cancelTimerTask(this);
}

void ButtonRepeater::setActionCommand(int32_t a, int32_t b, int32_t c)
{
    actionCommand[0] = a;
    actionCommand[1] = b;
    actionCommand[2] = c;
    hasActionCommand = true;
}

void ButtonRepeater::removeActionListener(nuvo::core::ActionListener* l) { eraseListener(actionListeners, l); }

void ButtonRepeater::post()
{
    if (!hasActionCommand)
        return;
    nuvo::core::ActionEvent event;
    event.source = this;
    std::copy(std::begin(actionCommand), std::end(actionCommand), event.command);
    nuvo::core::ActionEventMessage::postToListeners(event, actionListeners);
}

void ButtonRepeater::run() { post(); }

void ButtonRepeater::onChange(const nuvo::core::ChangeEvent& event)
{
    const int32_t both = ButtonModel::Armed | ButtonModel::Pressed;
    // Starts when pressed turns on while armed: one action at once, then the timer repeats. A
    // change that leaves pressed set, such as hover, neither restarts nor stops it. Any event
    // without Pressed cancels it.
    if ((event.value & both) == both && (event.changed & ButtonModel::Pressed)) {
        post();
        nuvo::core::scheduleTimerTaskFixedDelay(this, kFirstDelayMs, kPeriodMs);
    } else if (!(event.value & ButtonModel::Pressed)) {
        nuvo::core::cancelTimerTask(this);
    }
}

} // namespace nuvo::wui
