// The base of every widget: an inputable component that reads its box and
// layout properties from the style rule store by its type name, class name
// and id when it is constructed, sizes and places itself from them, offers
// the size, margin, padding and spring arithmetic of the layouts, and moves
// the keyboard focus between widgets by the navigation commands of the key
// map. Main thread only.
#pragma once

#include "platform/keys/KeyEvent.h"
#include "platform/math/Rect.h"
#include "ui/compo/InputableComponent.h"
#include "ui/wssl/StyleSheet.h"
#include "ui/wui/Layout.h"
#include "ui/wui/LayoutProperty.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace nuvo::wui {

using nuvo::math::Rect;
using nuvo::math::Size;

class ToolTip;

// Key navigation directions given by commandToDirection.
enum NavigationDirection : int32_t {
    kNavNone = 0,
    kNavLeft = 1,
    kNavUp = 2,
    kNavRight = 3,
    kNavDown = 4,
    kNavHome = 5,
    kNavEnd = 6,
    kNavNext = 7,
    kNavPrevious = 8,
};

// A content inset at or above this value means the widget has no content area.
inline constexpr int32_t kUnboundedInset = 1000000;

class UIComponent : public nuvo::imagecompo::InputableComponent {
public:
    // Adds itself to the parent when one is given, then reads its style.
    UIComponent(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                std::string typeName);
    ~UIComponent() override;

    // The size the widget wants for its content.
    virtual Size getPreferredSize() = 0;
    // Left, top, right and bottom insets of the content area.
    virtual Insets getContentInsets() = 0;
    // Whether key navigation may give the widget the focus.
    virtual bool isFocusable();
    // The navigation direction (NavigationDirection) of a key event, 0 when none.
    virtual int32_t commandToDirection(const nuvo::imagecompo::KeyEvent& event);
    virtual bool isNavigationCommand(const nuvo::imagecompo::KeyEvent& event);
    virtual void handleNavigationCommand(const nuvo::imagecompo::KeyEvent& event);
    // Only while this widget has the focus: hands it to the neighbour in the direction.
    virtual void moveFocus(int32_t direction);
    virtual UIComponent* findFocusNeighbour(int32_t direction);

    // Style reading: the value of the property for this widget when it holds
    // exactly type T, else the fallback.
    template <class T>
    T getStyle(const std::string& name, const T& fallback) const
    {
        return styleValueOr<T>(getStyleSheet().findProperty(name, this), fallback);
    }
    boost::shared_ptr<Layout> getLayoutStyle(const std::string& name,
                                             const boost::shared_ptr<Layout>& fallback = {}) const
    {
        return getStyle(name, fallback);
    }
    LayoutProperty getLayoutPropertyStyle(const std::string& name, const LayoutProperty& fallback) const
    {
        return getStyle(name, fallback);
    }
    std::string getStringStyle(const std::string& name, const std::string& fallback = {}) const
    {
        return getStyle(name, fallback);
    }

    // Sizes the widget against its parent's size (640 × 480 without a parent).
    void updateSize();
    // Places the widget centred in its parent, then offset by its style.
    void updatePosition();
    void placeInParent(int32_t dx, int32_t dy);
    // Takes the size (clamped to the style's limits) and lays out the children;
    // layouts call it on each child at its new size.
    virtual void applySize(const Size& size, const Size& available);
    Size computeSize(const Size& available);
    Rect computeStyleRect(const Size& available);
    Insets getMargins(const Size& available) const;
    Insets getSprings() const;
    Insets getPaddedInsets(const Size& size);
    bool hasBoundedInsets();
    int32_t clampWidth(int32_t width, const Size& available) const;
    int32_t clampHeight(int32_t height, const Size& available) const;
    Size getPreferredSizeFor(const Size& constraint);
    Size getLayoutPreferredSize(const Size& constraint);

    // Key navigation.
    bool isFocusCandidate();
    UIComponent* findFirstFocusable();
    UIComponent* findLastFocusable();
    UIComponent* findNextFocusable();
    UIComponent* findPreviousFocusable();
    // (dx, dy) need not be of length 1; (0, 0) finds none.
    UIComponent* findNeighbourInDirection(double dx, double dy);
    // The best target inside container for a move from r (container
    // coordinates) in the unit direction, with its score.
    static std::pair<UIComponent*, double> findNeighbourIn(UIComponent* container, const Rect& r, double dx,
                                                           double dy);

    const std::string& getId() const { return id_; }
    const std::string& getClassName() const { return className_; }
    const std::string& getTypeName() const { return typeName_; }
    const boost::shared_ptr<Layout>& getLayout() const { return layout_; }
    const Size& getAvailableSize() const { return availableSize_; }
    const std::string& getToolTipText() const { return toolTipText_; }
    // The previous tool tip stops watching this widget; the new one watches it.
    void setToolTip(const boost::shared_ptr<ToolTip>& toolTip);
    // A tool tip under the tree's root, named after this widget with "_ToolTipText".
    void createToolTip(const std::string& text);
    const boost::shared_ptr<ToolTip>& getToolTip() const { return toolTip_; }

    LayoutProperty width, minWidth, maxWidth;
    LayoutProperty height, minHeight, maxHeight;
    LayoutProperty zIndex, position, left, top;
    LayoutProperty marginLeft, marginTop, marginRight, marginBottom;
    LayoutProperty paddingLeft, paddingTop, paddingRight, paddingBottom;
    LayoutProperty springLeft, springTop, springRight, springBottom;
    LayoutProperty opacity;

private:
    UIComponent* findFocusableAmongChildren(bool fromLast);
    UIComponent* findAdjacentFocusable(bool forward);

    std::string id_;
    std::string className_;
    std::string typeName_;
    boost::shared_ptr<Layout> layout_;
    Size availableSize_;
    std::string toolTipText_;
    boost::shared_ptr<ToolTip> toolTip_;
};

} // namespace nuvo::wui
