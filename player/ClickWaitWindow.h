// The invisible window that covers the screen while the player has hidden the
// message frames: a left or right press, or Enter, Esc, Space or the first
// trigger of either joystick, closes it and tells its listener. Optionally the
// text "Please click to return..." fades in at the bottom right corner, stays a
// moment and fades out, in the language of the program's catalogue. Main
// thread only.
#pragma once

#include "image/TextRasterizer.h"
#include "platform/core/TimerTask.h"
#include "ui/compo/InputableComponent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class ClickWaitWindow;

class ClickWaitWindowListener {
public:
    virtual ~ClickWaitWindowListener() = default;
    virtual void onClickWaitWindowClosed(ClickWaitWindow* window) = 0;
};

// The fading text, drawn into the window that started it.
class ClickWaitMessage : public nuvo::core::TimerTask {
public:
    enum State : int32_t { Idle = 0, FadingIn = 1, FadingOut = 2, FadedOut = 3 };

    static constexpr const char* kText = "Please click to return...";
    static constexpr uint32_t kBodyColour = 0xCCFFFFFFu;
    static constexpr int32_t kMaxAlpha = 150;
    static constexpr int32_t kFadeInStep = 7;
    static constexpr int32_t kFadeOutStep = 1;
    static constexpr int32_t kMargin = 8;
    static constexpr uint32_t kFirstDelayMs = 20;
    static constexpr uint32_t kHoldMs = 1500;
    static constexpr uint32_t kPeriodMs = 10;
    // A run this late (ns) changes the alpha but leaves the repaint to a timely one.
    static constexpr uint64_t kLateNs = 10000000;

    ClickWaitMessage();
    ~ClickWaitMessage() override;

    // Only when idle and given a window: places the text (kText through the
    // catalogue) 8 pixels inside the window's bottom right corner and starts
    // fading in.
    void start(nuvo::imagecompo::Component* window);
    void stop();
    void draw(nuvo::image::Image& image);
    void run() override;

    int32_t getState() const { return state_; }
    // The text drawn since the last start.
    const std::string& getText() const { return text_; }
    int32_t getAlpha() const { return alpha_; }
    int32_t getX() const { return x_; }
    int32_t getY() const { return y_; }
    // Painted bounds of the text drawn at (0, 0).
    const nuvo::math::Rect& getBounds() const { return bounds_; }
    // The area the last timely run repainted.
    const nuvo::math::Rect& getDrawnRect() const { return drawn_; }

private:
    int32_t state_ = Idle;
    std::string text_ = kText;
    nuvo::imagecompo::ComponentRef<nuvo::imagecompo::Component> target_;
    nuvo::image::TextRasterizer rasterizer_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t alpha_ = 0;
    nuvo::math::Rect bounds_;
    nuvo::math::Rect drawn_;
};

class ClickWaitWindow : public nuvo::imagecompo::InputableComponent,
                        public nuvo::imagecompo::RoutedMouseEventListener,
                        public nuvo::imagecompo::KeyListener {
public:
    ClickWaitWindow(ClickWaitWindowListener* listener, bool withMessage);
    ~ClickWaitWindow() override;

    // Covers the parent, shows itself and takes the keyboard focus.
    void open(nuvo::imagecompo::Component* parent);
    // While open: stops the message, tells the listener, hands the focus on
    // and leaves the parent. A window that is not open ignores it.
    void close();

    void drawSelf(nuvo::image::Image& image) override;

    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    bool wantsKeyFirst(const nuvo::imagecompo::KeyEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;

    // Enter, Esc, Space, Joy1Trig1 and Joy2Trig1 (key codes, not key-map actions).
    static bool isClosingKey(int32_t code);

    ClickWaitMessage* getMessage() const { return message_.get(); }
    bool hasMessage() const { return message_ != nullptr; }
    bool wasOpened() const { return opened_; }
    bool isOpen() const { return opened_ && getParent() != nullptr; }

private:
    ClickWaitWindowListener* listener_;
    std::unique_ptr<ClickWaitMessage> message_;
    bool opened_ = false;
};

} // namespace qel
