// Buttons: a widget driven by its button model from the pointer, the Enter key
// and the focus, drawn through a button view (a shape, a text colour and a
// text offset per view state). Push, toggle and radio buttons differ only in
// what a press does to the selected flag. A group keeps radio buttons
// mutually exclusive; a repeater turns a held button into repeated actions.
// Main thread only.
#pragma once

#include "platform/core/ActionListener.h"
#include "platform/core/TimerTask.h"
#include "ui/wui/ButtonModel.h"
#include "ui/wui/UIComponent.h"
#include "ui/wui/Views.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace nuvo::wui {

// Draws the shape of the model's view state over r and, inside the insets when
// they are bounded, the text in that state's colour and offset. Nothing at all
// when the state has no shape. The text is not faded by the opacity.
void paintButton(const Rect& r, const ButtonModel& model, ButtonView& view, nuvo::image::Image& target,
                 const std::string& text, bool boundedInsets, const Insets& insets, int32_t opacity);
// The size a button wants: the normal shape's minimum, grown to the text with
// the padded insets (each raised to the normal shape's inset of its side).
Size measureButton(ButtonView& view, const std::string& text, bool boundedInsets, const Insets& paddedInsets);

class AbstractButton : public UIComponent,
                       public nuvo::core::ChangeListener,
                       public nuvo::imagecompo::RoutedMouseEventListener,
                       public nuvo::imagecompo::KeyListener,
                       public nuvo::imagecompo::FocusListener {
public:
    AbstractButton(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                   std::string typeName);
    ~AbstractButton() override;

    void drawSelf(nuvo::image::Image& image) override;
    bool hitTest(int32_t px, int32_t py) override;
    bool wantsKeyFirst(const nuvo::imagecompo::KeyEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    Size getPreferredSize() override;
    Insets getContentInsets() override;
    bool isFocusable() override;

    // The model changed: repaint in the new state.
    void onChange(const nuvo::core::ChangeEvent& event) override;
    void onMouseEnter(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLeave(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonUp(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyUp(const nuvo::imagecompo::KeyEvent& event) override;
    void onFocusGained(const nuvo::imagecompo::FocusEvent& event) override;
    void onFocusLost(const nuvo::imagecompo::FocusEvent& event) override;

    // Releases the old view's shapes and acquires the new one's.
    void setView(const boost::shared_ptr<ButtonView>& view);
    const boost::shared_ptr<ButtonView>& getView() const { return view_; }
    // The owner invalidates the button after changing its text.
    void setText(const std::string& t) { text = t; }
    const std::string& getText() const { return text; }
    void setEnabled(bool on) { model.setEnabled(on); }
    bool isEnabled() const { return model.enabled; }
    void setActionCommand(int32_t a, int32_t b, int32_t c);

    ButtonModel model;
    std::string text;
    int32_t rememberedKey = 0;

protected:
    // Whether the key is the button's own (Enter, the release of the key that
    // pressed it, or a navigation command).
    bool wantsButtonKey(const nuvo::imagecompo::KeyEvent& event);
    static bool isEnter(const nuvo::imagecompo::KeyEvent& event);
    // Clears pressed (notifying) and fires the action when still armed.
    void releasePress();

private:
    boost::shared_ptr<ButtonView> view_;
};

class PushButton : public AbstractButton {
public:
    PushButton(nuvo::imagecompo::Component* parent, std::string id, std::string className);
};

// Flips its selected flag on every press.
class ToggleButton : public AbstractButton {
public:
    ToggleButton(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
};

// Becomes selected on a press; a press never deselects it.
class RadioButton : public AbstractButton {
public:
    RadioButton(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
};

using RadioButtonPtr = boost::shared_ptr<RadioButton>;

// A shared pointer that holds one reference of the component's own count.
template <class T>
boost::shared_ptr<T> shareComponent(T* component)
{
    if (!component)
        return {};
    component->addRef();
    return boost::shared_ptr<T>(component, [](T* c) { c->release(); });
}

// Keeps at most one member selected. Its change events carry the group id
// and the new selected index (-1 for none).
class ButtonGroup : public nuvo::core::ChangeListener {
public:
    ButtonGroup() = default;
    ButtonGroup(const ButtonGroup&) = delete;
    ButtonGroup& operator=(const ButtonGroup&) = delete;
    ~ButtonGroup() override;

    void onChange(const nuvo::core::ChangeEvent& event) override;

    // The index is limited to the number of buttons.
    void insertButton(int32_t index, const RadioButtonPtr& button);
    void addButton(const RadioButtonPtr& button) { insertButton(getButtonCount(), button); }
    void removeButton(int32_t index);
    void removeAll();
    void setSelectedIndex(int32_t index);
    void clearSelection();
    int32_t indexOfSource(const void* source) const;
    void updateSelectedIndex(int32_t index);

    int32_t getSelectedIndex() const { return selectedIndex; }
    int32_t getButtonCount() const { return static_cast<int32_t>(buttons.size()); }
    RadioButton* getButton(int32_t index) const;
    void addChangeListener(nuvo::core::ChangeListener* l) { changeListeners.push_back(l); }
    void removeChangeListener(nuvo::core::ChangeListener* l);

    std::vector<nuvo::core::ChangeListener*> changeListeners;
    std::vector<RadioButtonPtr> buttons;
    int32_t selectedIndex = -1;
    int32_t groupId = 0;
    void* eventSource = nullptr;
};

// Posts its action at the press of the watched button, 500 ms later, then
// every 66 ms counted from the tick that ran it, until the release.
class ButtonRepeater : public nuvo::core::TimerTask, public nuvo::core::ChangeListener {
public:
    static constexpr uint32_t kFirstDelayMs = 500;
    static constexpr uint32_t kPeriodMs = 66;

    ButtonRepeater() = default;
    ~ButtonRepeater() override;

    void run() override;
    void onChange(const nuvo::core::ChangeEvent& event) override;

    // Watches the button's model instead of the previous one's; cancels a scheduled repeat.
    void setButton(AbstractButton* button);
    AbstractButton* getButton() const { return button_.get(); }
    void setActionCommand(int32_t a, int32_t b, int32_t c);
    void addActionListener(nuvo::core::ActionListener* l) { actionListeners.push_back(l); }
    void removeActionListener(nuvo::core::ActionListener* l);

    std::vector<nuvo::core::ActionListener*> actionListeners;
    bool hasActionCommand = false;
    int32_t actionCommand[3] = {0, 0, 0};

private:
    void post();

    nuvo::imagecompo::ComponentRef<AbstractButton> button_;
};

} // namespace nuvo::wui
