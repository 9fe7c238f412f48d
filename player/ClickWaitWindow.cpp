/*
 * Implements a full-cover window that closes on a left or right press or on one of five key codes,
 * plus an optional caption that fades in and out on a fixed-rate timer. close works only while
 * isOpen holds, and removing the window from its parent ends that. start places the text and
 * schedules run, which steps the alpha and invalidates the text area; drawSelf paints it through
 * draw.
 */
#include "player/ClickWaitWindow.h"

#include "platform/util/MessageCatalog.h"

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::math::Rect;

namespace {

constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyJoy1Trig1 = 288;
constexpr int32_t kKeyJoy2Trig1 = 320;

Rect movedBy(const Rect& r, int32_t dx, int32_t dy) { return Rect(r.x + dx, r.y + dy, r.width, r.height); }

} // namespace

ClickWaitMessage::ClickWaitMessage()
{
    rasterizer_.setFont("sans-serif", 20, 0, 400, false, false, false);
    rasterizer_.setBodyColor(kBodyColour);
    rasterizer_.setDecorBlur(2, 2, 2);
}

ClickWaitMessage::~ClickWaitMessage() { nuvo::core::cancelTimerTask(this); }

void ClickWaitMessage::start(Component* window)
{
    if (state_ != Idle || !window)
        return;
    // Restores the full body colour, which draw overwrites with a faded one on every call.
    rasterizer_.setBodyColor(kBodyColour);
    text_ = nuvo::util::translate(kText);
    bounds_ = rasterizer_.measurePaintBounds(text_.c_str(), 0, 0);
    state_ = FadingIn;
    target_ = window;
    const Rect& w = window->getRect();
    // getRight of the bounds includes the glyphs' and blur's offset from the origin, so the
    // painted right edge lands kMargin inside the window: window right 800, bounds right 250 gives
    // x_ 542.
    x_ = w.getRight() - bounds_.getRight() - kMargin;
    y_ = w.getBottom() - bounds_.getBottom() - kMargin;
    alpha_ = 0;
    drawn_ = Rect();
    nuvo::core::scheduleTimerTaskFixedRate(this, kFirstDelayMs, kPeriodMs);
}

void ClickWaitMessage::stop()
{
    if (state_ == Idle)
        return;
    nuvo::core::cancelTimerTask(this);
    state_ = Idle;
}

void ClickWaitMessage::draw(nuvo::image::Image& image)
{
    if (state_ == Idle)
        return;
    // Puts alpha_ in the top byte over kBodyColour's low 24 bits: alpha 150 gives a top byte of
    // 0x96.
    rasterizer_.setBodyColor((uint32_t(alpha_) << 24) | (kBodyColour & 0x00FFFFFFu));
    rasterizer_.drawText(image, x_, y_, text_.c_str(), 0, 0);
}

void ClickWaitMessage::run()
{
    Component* target = target_.get();
    if (!target)
        return;
    if (state_ == FadingIn)
        alpha_ += kFadeInStep;
    else if (state_ == FadingOut)
        alpha_ -= kFadeOutStep;
    // At 7 per run, alpha reaches 154 on the 22nd run and is clamped to 150. The reschedule then
    // holds 1500 ms before fading at 1 per run, 151 runs down to -1.
    if (state_ == FadingIn && alpha_ >= kMaxAlpha) {
        alpha_ = kMaxAlpha;
        state_ = FadingOut;
        nuvo::core::scheduleTimerTaskFixedRate(this, kHoldMs, kPeriodMs);
    }
    if (state_ == FadingOut && alpha_ < 0) {
        alpha_ = 0;
        state_ = FadedOut;
    }
    if (getElapsedTicks() >= kLateNs)
        return;
    // The previous area is invalidated first so the old text is erased; on the first timely run
    // drawn_ is empty.
    target->invalidate(drawn_);
    drawn_ = movedBy(bounds_, x_, y_);
    target->invalidate(drawn_);
}

ClickWaitWindow::ClickWaitWindow(ClickWaitWindowListener* listener, bool withMessage) : listener_(listener)
{
    keyEnabled = true;
    addMouseLButtonDownListener(this);
    addMouseRButtonDownListener(this);
    addKeyListener(this);
    if (withMessage)
        message_ = std::make_unique<ClickWaitMessage>();
}

ClickWaitWindow::~ClickWaitWindow()
{
    if (message_)
        message_->stop();
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
    removeKeyListener(this);
}

void ClickWaitWindow::open(Component* parent)
{
    if (!parent)
        return;
    setRect(parent->getRect());
    parent->addChild(this);
    setVisible(true);
    requestFocus();
    opened_ = true;
}

void ClickWaitWindow::close()
{
    // Only an open window closes: a press and a key queued together close it once.
    if (!isOpen())
        return;
    if (message_)
        message_->stop();
    if (listener_)
        listener_->onClickWaitWindowClosed(this);
    // The listener is told while the window still has its parent; the removal that follows is what
    // makes isOpen false.
    yieldFocus();
    if (Component* p = getParent())
        p->removeChild(this);
}

void ClickWaitWindow::drawSelf(nuvo::image::Image& image)
{
    if (message_)
        message_->draw(image);
}

void ClickWaitWindow::onMouseLButtonDown(RoutedEventArgs&) { close(); }

void ClickWaitWindow::onMouseRButtonDown(RoutedEventArgs&) { close(); }

bool ClickWaitWindow::wantsKeyFirst(const KeyEvent&) { return false; }

bool ClickWaitWindow::isClosingKey(int32_t code)
{
    return code == kKeyEnter || code == kKeyEscape || code == kKeySpace || code == kKeyJoy1Trig1 ||
           code == kKeyJoy2Trig1;
}

bool ClickWaitWindow::wantsKey(const KeyEvent& event)
{
    return event.kind == nuvo::imagecompo::kKeyDown && isClosingKey(event.code);
}

void ClickWaitWindow::onKeyDown(const KeyEvent& event)
{
    if (isClosingKey(event.code))
        close();
}

} // namespace qel
