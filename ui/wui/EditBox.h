// The single-line text field: characters of the system code page (one or
// two bytes each, one unit apiece), a caret that blinks every 500 ms and
// shows at once after each move, keyboard editing, caret placement by the
// pointer and horizontal scrolling that keeps the caret in view. Its look
// has a shape and a text colour for each of normal, focused and disabled.
// Main thread only.
#pragma once

#include "platform/core/TimerTask.h"
#include "ui/wui/TextRenderer.h"
#include "ui/wui/UIComponent.h"
#include "ui/wui/Views.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace nuvo::wui {

class EditBoxView {
public:
    enum State : int32_t { Normal = 0, Focused = 1, Disabled = 2 };

    ShapePtr shapes[3];
    TextRendererPtr textRenderer;
    uint32_t textColors[3] = {0, 0, 0};
    // Negative: 3.
    int32_t caretWidth = 3;
    // Negative: the renderer's line height, or 16 without a renderer.
    int32_t caretHeight = -1;
};

class EditBox : public UIComponent,
                public nuvo::core::TimerTask,
                public nuvo::imagecompo::KeyListener,
                public nuvo::imagecompo::RoutedMouseEventListener,
                public nuvo::imagecompo::FocusListener {
public:
    static constexpr uint32_t kBlinkMs = 500;

    EditBox(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~EditBox() override;

    void setView(const boost::shared_ptr<EditBoxView>& view);
    const boost::shared_ptr<EditBoxView>& getView() const { return view_; }
    // Keeps the first units up to the maximum length.
    void setText(const std::string& bytes);
    std::string getText() const;
    // A lower maximum cuts the text.
    void setMaxLength(int32_t units);
    int32_t getMaxLength() const { return maxLength_; }
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    // Nothing beyond the text's end (so -1 is ignored) or when unchanged.
    void moveCaret(int32_t index);
    int32_t getCaret() const { return caret_; }
    int32_t getLength() const { return static_cast<int32_t>(text_.size()); }
    const std::vector<uint16_t>& getUnits() const { return text_; }
    int32_t getScrollX() const { return scrollX_; }
    bool isCaretVisible() const { return caretVisible_; }
    const Rect& getCaretRect() const { return caretRect_; }
    // The caret index at a point of the box, -1 when none.
    int32_t caretIndexAt(int32_t x, int32_t y);
    // 0 normal, 1 focused, 2 disabled.
    int32_t getState();
    Rect getContentRect();

    void drawSelf(nuvo::image::Image& image) override;
    bool hitTest(int32_t px, int32_t py) override;
    bool wantsKeyFirst(const nuvo::imagecompo::KeyEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    Size getPreferredSize() override;
    Insets getContentInsets() override;
    bool isFocusable() override { return enabled_; }

    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onChar(const nuvo::imagecompo::KeyEvent& event) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseMove(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onFocusGained(const nuvo::imagecompo::FocusEvent& event) override;
    void onFocusLost(const nuvo::imagecompo::FocusEvent& event) override;
    void run() override;

    void insertUnit(uint16_t unit);
    void backspace();
    void deleteForward();

private:
    ShapePtr stateShape();
    int32_t advanceOf(uint16_t unit);
    Point textOrigin();
    void updateCaretRect();
    void startBlink();
    void stopBlink();
    void drawText(nuvo::image::Image& image);

    boost::shared_ptr<EditBoxView> view_;
    bool enabled_ = true;
    std::vector<uint16_t> text_;
    int32_t caret_ = 0;
    int32_t maxLength_ = std::numeric_limits<int32_t>::max();
    bool caretVisible_ = false;
    int32_t scrollX_ = 0;
    int32_t scrollY_ = 0;
    Rect caretRect_;
};

} // namespace nuvo::wui
