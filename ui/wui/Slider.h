// Sliders: an integer value in a range changed by dragging a thumb, clicking
// the track, arrow keys and Page Up / Page Down. A view gives the geometry
// and draws; the thumb has a button model of its own. The value slider of
// the settings and the track of a scroll bar share this base; the scroll bar
// adds arrow buttons that repeat while held. Main thread only.
#pragma once

#include "platform/core/ActionListener.h"
#include "ui/wui/ButtonModel.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Labels.h"
#include "ui/wui/UIComponent.h"
#include "ui/wui/Views.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace nuvo::wui {

class SliderBase;

// The changed word of a slider's change events.
inline constexpr int32_t kSliderValueChanged = 0x10000;

// Geometry and drawing of a slider, in the slider's own coordinates.
class SliderViewBase {
public:
    virtual ~SliderViewBase();
    virtual bool isVertical() const = 0;
    virtual bool isInverted() const = 0;
    virtual void acquire() = 0;
    virtual void release() = 0;
    virtual void paint(nuvo::image::Image& target, SliderBase& slider) = 0;
    virtual bool hitTest(int32_t x, int32_t y, SliderBase& slider) = 0;
    virtual bool hitThumb(int32_t x, int32_t y, SliderBase& slider) = 0;
    // -1 before the thumb, 0 on it or outside the slider, +1 after it.
    virtual int32_t trackSide(int32_t x, int32_t y, SliderBase& slider) = 0;
    virtual int32_t positionAlongTrack(int32_t x, int32_t y, SliderBase& slider) = 0;
    // The track positions of the minimum and the maximum.
    virtual int32_t trackStart(SliderBase& slider) = 0;
    virtual int32_t trackEnd(SliderBase& slider) = 0;
    virtual Size getPreferredSize() = 0;
    virtual Insets getContentInsets() = 0;
};

using SliderViewPtr = boost::shared_ptr<SliderViewBase>;

class SliderBase : public UIComponent,
                   public nuvo::imagecompo::RoutedMouseEventListener,
                   public nuvo::imagecompo::FocusListener,
                   public nuvo::imagecompo::KeyListener,
                   public nuvo::core::ChangeListener {
public:
    SliderBase(nuvo::imagecompo::Component* parent, std::string id, std::string className, std::string typeName);
    ~SliderBase() override;

    // Clamps into minimum .. maximum - page (repairing a range that is too
    // small first); posts a change event and answers true when it changed.
    bool setValue(int32_t v);
    int32_t getValue() const { return value; }
    void setView(const SliderViewPtr& view);
    const SliderViewPtr& getView() const { return view_; }
    // The change per key event, 0 when the key is not the slider's.
    int32_t keyStep(const nuvo::imagecompo::KeyEvent& event);
    int32_t positionOfValue();
    void setValueFromPosition(int32_t position);
    int32_t getOpacityValue() const;

    void drawSelf(nuvo::image::Image& image) override;
    bool hitTest(int32_t px, int32_t py) override;
    Size getPreferredSize() override;
    Insets getContentInsets() override;
    bool isFocusable() override;
    bool wantsKeyFirst(const nuvo::imagecompo::KeyEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;

    void onMouseEnter(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLeave(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonUp(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseMove(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onFocusGained(const nuvo::imagecompo::FocusEvent& event) override;
    void onFocusLost(const nuvo::imagecompo::FocusEvent& event) override;
    // The thumb's state changed: repaint.
    void onChange(const nuvo::core::ChangeEvent& event) override;

    void addChangeListener(nuvo::core::ChangeListener* l) { changeListeners.push_back(l); }
    void removeChangeListener(nuvo::core::ChangeListener* l);

    ButtonModel thumbModel;
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t page = 0;
    int32_t step = 1;
    int32_t pageStep = 1;
    bool dragging = false;
    int32_t dragStart = 0;
    int32_t dragAnchor = 0;
    std::vector<nuvo::core::ChangeListener*> changeListeners;
    void* sourceOverride = nullptr;

protected:
    void thumbEnter(int32_t buttons);
    void thumbLeave();
    void startDrag(const Point& p);

private:
    SliderViewPtr view_;
};

class Slider : public SliderBase {
public:
    Slider(nuvo::imagecompo::Component* parent, std::string id, std::string className);
};

// A thumb of fixed size moving along a track of fixed thickness.
class SliderView : public SliderViewBase {
public:
    bool isVertical() const override { return vertical; }
    bool isInverted() const override { return inverted; }
    void acquire() override;
    void release() override;
    void paint(nuvo::image::Image& target, SliderBase& slider) override;
    bool hitTest(int32_t x, int32_t y, SliderBase& slider) override;
    bool hitThumb(int32_t x, int32_t y, SliderBase& slider) override;
    int32_t trackSide(int32_t x, int32_t y, SliderBase& slider) override;
    int32_t positionAlongTrack(int32_t x, int32_t y, SliderBase& slider) override;
    int32_t trackStart(SliderBase& slider) override;
    int32_t trackEnd(SliderBase& slider) override;
    Size getPreferredSize() override;
    Insets getContentInsets() override { return Insets(); }

    Rect getTrackRect(SliderBase& slider);
    // With an empty range the thumb sits at the track start (the end when inverted).
    Rect getThumbRect(SliderBase& slider);
    void setThumbButtonView(const boost::shared_ptr<ButtonView>& v) { thumbButtonView = v; }
    void setTrackShape(const ShapePtr& s) { trackShape = s; }

    bool vertical = false;
    bool inverted = false;
    int32_t thumbWidth = 17;
    int32_t thumbHeight = 17;
    int32_t thumbCenterX = 8;
    int32_t thumbCenterY = 8;
    int32_t trackLength = 100;
    int32_t trackWidth = 5;
    boost::shared_ptr<ButtonView> thumbButtonView;
    ShapePtr trackShape;
};

// The track of a scroll bar: its page starts at 10.
class ScrollTrack : public SliderBase {
public:
    ScrollTrack(nuvo::imagecompo::Component* parent, std::string id, std::string className);
};

// A thumb whose length is proportional to the page.
class ScrollTrackView : public SliderViewBase {
public:
    bool isVertical() const override { return vertical; }
    bool isInverted() const override { return inverted; }
    void acquire() override;
    void release() override;
    void paint(nuvo::image::Image& target, SliderBase& slider) override;
    bool hitTest(int32_t x, int32_t y, SliderBase& slider) override;
    bool hitThumb(int32_t x, int32_t y, SliderBase& slider) override;
    int32_t trackSide(int32_t x, int32_t y, SliderBase& slider) override;
    int32_t positionAlongTrack(int32_t x, int32_t y, SliderBase& slider) override;
    int32_t trackStart(SliderBase& slider) override;
    int32_t trackEnd(SliderBase& slider) override;
    Size getPreferredSize() override;
    Insets getContentInsets() override;

    // The track's rectangle less the track shape's insets.
    Rect getArea(SliderBase& slider);
    int32_t getMinThumbLength();
    int32_t getThumbLength(SliderBase& slider);
    Rect getThumbRect(SliderBase& slider);
    void setThumbButtonView(const boost::shared_ptr<ButtonView>& v) { thumbButtonView = v; }
    void setTrackShape(const ShapePtr& s) { trackShape = s; }

    bool vertical = false;
    bool inverted = false;
    boost::shared_ptr<ButtonView> thumbButtonView;
    ShapePtr trackShape;
    int32_t preferredLength = 100;
    int32_t preferredThickness = 16;
    int32_t thumbMinLength = 8;
};

// A vertical scroll bar: up button, track and down button. Holding a button
// scrolls by the track's step at the press, 500 ms later and every 66 ms.
// Its change events are the track's, with the scroll bar as their source.
class Scrollbar : public UIComponentWithBG, public nuvo::core::ActionListener {
public:
    Scrollbar(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~Scrollbar() override;

    void onAction(const nuvo::core::ActionEvent& event) override;
    void setEnabled(bool on);
    // Enabled only when there is something to scroll (while auto-enable is set).
    void updateEnabled();
    void setMaximum(int32_t v);
    // Also sets the page step to one less than the page (at least 1).
    void setPage(int32_t v);

    PushButton* getUpButton() const { return upButton_; }
    ScrollTrack* getTrack() const { return track_; }
    PushButton* getDownButton() const { return downButton_; }

    bool autoEnable = true;

private:
    PushButton* upButton_ = nullptr;
    ScrollTrack* track_ = nullptr;
    PushButton* downButton_ = nullptr;
    ButtonRepeater upRepeater_;
    ButtonRepeater downRepeater_;
};

} // namespace nuvo::wui
