/*
 * Implements the widget base. The constructor joins the parent, then reads every box, spring,
 * z-index, layout and tool-tip style once into public fields. Sizing runs updateSize, then
 * computeSize, then applySize: applySize clamps to the min and max limits, records the available
 * size and lets the layout place the children. Key navigation turns a key event into a direction,
 * and moveFocus asks findFocusNeighbour for a target. Left, right, up and down compare rectangles,
 * climbing through the ancestors' coordinates; Home, End, Next and Previous walk the tree in child
 * order.
 */
#include "ui/wui/UIComponent.h"

#include "platform/keys/KeyMap.h"
#include "ui/wui/ToolTip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;

namespace {

// Sums of style lengths wrap as 32-bit integers do.
int32_t wrapAdd(int32_t a, int32_t b)
{
    // Goes through uint32_t so that overflow wraps instead of being undefined; INT32_MAX + 1 gives
    // INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Auto, None, Integer and other non-length kinds count as 0 pixels, so an Auto padding adds
// nothing.
int32_t lengthPixels(const LayoutProperty& p, int32_t base)
{
    return p.isLength() ? p.toPixels(base) : 0;
}

int32_t integerValue(const LayoutProperty& p)
{
    // A spring that does not hold an Integer counts as 0.
    return p.kind == LayoutProperty::Integer ? p.value : 0;
}

int32_t countedInset(int32_t inset)
{
    // An unbounded inset counts as 0, so 1000000 is never added to the padding.
    return inset >= kUnboundedInset ? 0 : inset;
}

UIComponent* asUI(Component* c)
{
    // Null for a component that is not a widget; the parent-walking loops below stop there.
    return dynamic_cast<UIComponent*>(c);
}

// The centre offset of m from r (integer halves), as a double.
double centreOffset(int32_t mPos, int32_t mLen, int32_t rPos, int32_t rLen)
{
    // The 64-bit sums cannot overflow. The halves truncate toward zero: m at 10 with length 5 has
    // centre 12, r at 0 with length 10 has centre 5, so the offset is 7.
    const int64_t m = static_cast<int64_t>(mPos) + mLen / 2;
    const int64_t r = static_cast<int64_t>(rPos) + rLen / 2;
    return static_cast<double>(m - r);
}

Rect movedBy(const Rect& r, int32_t dx, int32_t dy)
{
    // Only the position moves; width and height are kept.
    return Rect(wrapAdd(r.x, dx), wrapAdd(r.y, dy), r.width, r.height);
}

} // namespace

UIComponent::UIComponent(Component* parent, std::string id, std::string className, std::string typeName)
    : id_(std::move(id)), className_(std::move(className)), typeName_(std::move(typeName))
{
    if (parent)
        parent->addChild(this);
    using K = LayoutProperty;
    layout_ = getLayoutStyle("layout");
    // The fallbacks are Auto for width and height, None for the limits (no clamping), Auto for
    // padding (0 pixels) and 255 for opacity.
    width = getLayoutPropertyStyle("width", K(K::Auto, 0));
    minWidth = getLayoutPropertyStyle("min-width", K(K::None, 0));
    maxWidth = getLayoutPropertyStyle("max-width", K(K::None, 0));
    height = getLayoutPropertyStyle("height", K(K::Auto, 0));
    minHeight = getLayoutPropertyStyle("min-height", K(K::None, 0));
    maxHeight = getLayoutPropertyStyle("max-height", K(K::None, 0));
    zIndex = getLayoutPropertyStyle("z-index", K(K::Integer, 0));
    position = getLayoutPropertyStyle("position", K(K::Position, 0));
    left = getLayoutPropertyStyle("left", K(K::Px, 0));
    top = getLayoutPropertyStyle("top", K(K::Px, 0));
    marginLeft = getLayoutPropertyStyle("margin-left", K(K::Px, 0));
    marginTop = getLayoutPropertyStyle("margin-top", K(K::Px, 0));
    marginRight = getLayoutPropertyStyle("margin-right", K(K::Px, 0));
    marginBottom = getLayoutPropertyStyle("margin-bottom", K(K::Px, 0));
    paddingLeft = getLayoutPropertyStyle("padding-left", K(K::Auto, 0));
    paddingTop = getLayoutPropertyStyle("padding-top", K(K::Auto, 0));
    paddingRight = getLayoutPropertyStyle("padding-right", K(K::Auto, 0));
    paddingBottom = getLayoutPropertyStyle("padding-bottom", K(K::Auto, 0));
    springLeft = getLayoutPropertyStyle("spring-left", K(K::Integer, 0));
    springTop = getLayoutPropertyStyle("spring-top", K(K::Integer, 0));
    springRight = getLayoutPropertyStyle("spring-right", K(K::Integer, 0));
    springBottom = getLayoutPropertyStyle("spring-bottom", K(K::Integer, 0));
    opacity = getLayoutPropertyStyle("opacity", K(K::Integer, 255));
    // A missing tooltip-text gives the empty fallback, which creates no tool tip below.
    toolTipText_ = getStringStyle("tooltip-text");
    // Negated so that a larger z-index sorts later among the siblings, in front.
    if (zIndex.kind == K::Integer)
        setZOrder(static_cast<int32_t>(0u - static_cast<uint32_t>(zIndex.value)));
    // A tool tip never gets one of its own, whatever rule matches it.
    if (!toolTipText_.empty() && typeName_ != "ToolTip")
        createToolTip(toolTipText_);
}

UIComponent::~UIComponent()
{
    if (!toolTip_)
        return;
    // The tip stops watching this widget and is hidden before it leaves the tree.
    toolTip_->attachTo(nullptr);
    toolTip_->hide();
    // Useless without its widget: it leaves the tree (unless the parent is
    // already letting go of it).
    if (Component* p = toolTip_->getParent(); p && p != this)
        p->removeChild(toolTip_.get());
    // Drops this widget's reference; the last holder's deleter calls release() rather than delete.
    toolTip_.reset();
}

void UIComponent::setToolTip(const boost::shared_ptr<ToolTip>& toolTip)
{
    // The old tip is detached first; passing null leaves the widget without a tip.
    if (toolTip_)
        toolTip_->attachTo(nullptr);
    toolTip_ = toolTip;
    if (toolTip_)
        toolTip_->attachTo(this);
}

void UIComponent::createToolTip(const std::string& text)
{
    // Climbs to the topmost component, so the tip is a child of the root rather than of this
    // widget.
    Component* root = this;
    while (root->getParent())
        root = root->getParent();
    auto* tip = new ToolTip(root, id_ + "_ToolTipText", className_ + "_ToolTipText");
    // The creation reference is the widget's; the root holds its own.
    boost::shared_ptr<ToolTip> shared(tip, [](ToolTip* t) { t->release(); });
    shared->setText(text);
    setToolTip(shared);
}

bool UIComponent::isFocusable() { return false; }

int32_t UIComponent::commandToDirection(const KeyEvent& event)
{
    // The array order must match NavigationDirection: the index plus one is the direction, so
    // DirLeft gives kNavLeft (1) and FocusPrev gives kNavPrevious (8). The first command that
    // matches wins.
    static const char* const kCommands[] = {"Basic.DirLeft", "Basic.DirUp",  "Basic.DirRight",  "Basic.DirDown",
                                            "Basic.Home",    "Basic.End",    "Basic.FocusNext", "Basic.FocusPrev"};
    const KeyMap& map = getKeyMap();
    for (int32_t i = 0; i < 8; ++i) {
        if (KeyMap::matchKeyEvent(event, map, kCommands[i]))
            return i + 1;
    }
    return kNavNone;
}

bool UIComponent::isNavigationCommand(const KeyEvent& event) { return commandToDirection(event) != kNavNone; }

void UIComponent::handleNavigationCommand(const KeyEvent& event) { moveFocus(commandToDirection(event)); }

void UIComponent::moveFocus(int32_t direction)
{
    // Nothing moves unless this widget holds the focus; a null target leaves the focus where it
    // is.
    if (!hasFocus())
        return;
    if (UIComponent* target = findFocusNeighbour(direction))
        target->requestFocus();
}

UIComponent* UIComponent::findFocusNeighbour(int32_t direction)
{
    switch (direction) {
    case kNavLeft: return findNeighbourInDirection(-1, 0);
    case kNavRight: return findNeighbourInDirection(1, 0);
    // Screen y grows downward, so up is (0, -1).
    case kNavUp: return findNeighbourInDirection(0, -1);
    case kNavDown: return findNeighbourInDirection(0, 1);
    case kNavHome:
        // Home and End search the parent's children, which are this widget's siblings; a parent
        // that is not a widget gives none.
        if (UIComponent* p = asUI(getParent()))
            return p->findFirstFocusable();
        return nullptr;
    case kNavEnd:
        if (UIComponent* p = asUI(getParent()))
            return p->findLastFocusable();
        return nullptr;
    case kNavNext: return findNextFocusable();
    case kNavPrevious: return findPreviousFocusable();
    default: return nullptr;
    }
}

void UIComponent::updateSize()
{
    // Without a parent the widget is sized against 640 × 480.
    Size available(640, 480);
    if (Component* p = getParent())
        available = Size(p->getRect().width, p->getRect().height);
    applySize(computeSize(available), available);
}

void UIComponent::updatePosition()
{
    Component* p = getParent();
    if (!p)
        return;
    const Rect& pr = p->getRect();
    const Rect& own = getRect();
    // The parent's centre minus this widget's centre, in 64 bits. For a parent at (0, 0, 200, 100)
    // and this widget at (0, 0, 50, 20), dx = 100 − 25 = 75 and dy = 50 − 10 = 40.
    const int64_t dx = (static_cast<int64_t>(pr.x) + pr.width / 2) - (static_cast<int64_t>(own.x) + own.width / 2);
    const int64_t dy =
        (static_cast<int64_t>(pr.y) + pr.height / 2) - (static_cast<int64_t>(own.y) + own.height / 2);
    placeInParent(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
}

void UIComponent::placeInParent(int32_t dx, int32_t dy)
{
    Component* p = getParent();
    if (!p)
        return;
    // The style offsets stay 0 unless position holds a Position kind; left and top are measured
    // against the parent's width and height. An absolute position uses these offsets alone and
    // ignores dx and dy.
    int32_t l = 0;
    int32_t t = 0;
    if (position.kind == LayoutProperty::Position) {
        l = lengthPixels(left, p->getRect().width);
        t = lengthPixels(top, p->getRect().height);
    }
    if (position.isAbsolutePosition())
        setPosition(l, t);
    else
        setPosition(wrapAdd(dx, l), wrapAdd(dy, t));
}

void UIComponent::applySize(const Size& size, const Size& available)
{
    const int32_t w = clampWidth(size.width, available);
    const int32_t h = clampHeight(size.height, available);
    // Recorded for getAvailableSize. The layout runs after setSize, so it sees the new rectangle;
    // without a layout the children are left as they are.
    availableSize_ = available;
    setSize(w, h);
    if (layout_)
        layout_->layoutChildren(this);
}

Size UIComponent::computeSize(const Size& available)
{
    const int32_t aw = available.width;
    const int32_t ah = available.height;
    // When both axes have a length the preferred size is never asked for. Otherwise a fixed axis
    // becomes the constraint and a free axis gets the whole available size. With width 200 px,
    // height Auto and 640 × 480 available, the constraint is 200 × 480 and the height comes from
    // the preferred size.
    if (width.isLength() && height.isLength())
        return Size(clampWidth(width.toPixels(aw), available), clampHeight(height.toPixels(ah), available));
    const int32_t w0 = width.isLength() ? width.toPixels(aw) : aw;
    const int32_t h0 = height.isLength() ? height.toPixels(ah) : ah;
    const Size preferred = getPreferredSizeFor(Size(w0, h0));
    const int32_t w = width.isLength() ? width.toPixels(aw) : preferred.width;
    const int32_t h = height.isLength() ? height.toPixels(ah) : preferred.height;
    return Size(clampWidth(w, available), clampHeight(h, available));
}

Rect UIComponent::computeStyleRect(const Size& available)
{
    // Left and top are applied whatever the position kind.
    const int32_t x = lengthPixels(left, available.width);
    const int32_t y = lengthPixels(top, available.height);
    const Size s = computeSize(available);
    return Rect(x, y, s.width, s.height);
}

Insets UIComponent::getMargins(const Size& available) const
{
    // An absolutely positioned widget has no margins.
    if (position.isAbsolutePosition())
        return Insets();
    return Insets(lengthPixels(marginLeft, available.width), lengthPixels(marginTop, available.height),
                  lengthPixels(marginRight, available.width), lengthPixels(marginBottom, available.height));
}

Insets UIComponent::getSprings() const
{
    return Insets(integerValue(springLeft), integerValue(springTop), integerValue(springRight),
                  integerValue(springBottom));
}

Insets UIComponent::getPaddedInsets(const Size& size)
{
    // Each side is the content inset plus the padding, with the padding measured against size;
    // content left 2 plus padding-left 4 px gives 6.
    const Insets c = getContentInsets();
    return Insets(wrapAdd(countedInset(c.left), lengthPixels(paddingLeft, size.width)),
                  wrapAdd(countedInset(c.top), lengthPixels(paddingTop, size.height)),
                  wrapAdd(countedInset(c.right), lengthPixels(paddingRight, size.width)),
                  wrapAdd(countedInset(c.bottom), lengthPixels(paddingBottom, size.height)));
}

bool UIComponent::hasBoundedInsets()
{
    const Insets c = getContentInsets();
    return c.left < kUnboundedInset && c.top < kUnboundedInset && c.right < kUnboundedInset &&
           c.bottom < kUnboundedInset;
}

int32_t UIComponent::clampWidth(int32_t w, const Size& available) const
{
    // The minimum is applied first, so the maximum wins when they conflict: min 100 and max 50
    // give 50.
    if (minWidth.isLength())
        w = std::max(w, minWidth.toPixels(available.width));
    if (maxWidth.isLength())
        w = std::min(w, maxWidth.toPixels(available.width));
    return w;
}

int32_t UIComponent::clampHeight(int32_t h, const Size& available) const
{
    if (minHeight.isLength())
        h = std::max(h, minHeight.toPixels(available.height));
    if (maxHeight.isLength())
        h = std::min(h, maxHeight.toPixels(available.height));
    return h;
}

Size UIComponent::getPreferredSizeFor(const Size& constraint)
{
    // A widget without children uses its own preferred size. Otherwise each axis takes the larger
    // of its own preferred size and the layout's.
    if (getChildCount() == 0)
        return getPreferredSize();
    const Size s = getPreferredSize();
    const Size c = getLayoutPreferredSize(constraint);
    return Size(std::max(s.width, c.width), std::max(s.height, c.height));
}

Size UIComponent::getLayoutPreferredSize(const Size& constraint)
{
    // Without a layout the current size counts as preferred.
    if (!layout_)
        return Size(getRect().width, getRect().height);
    const Insets i = getPaddedInsets(constraint);
    // The inner size never goes below 0. A constraint 100 wide with insets of 10 and 10 leaves 80;
    // 15 wide would leave −5 and becomes 0. The insets are added back to the layout's answer.
    const Size inner(std::max(0, wrapSub(wrapSub(constraint.width, i.left), i.right)),
                     std::max(0, wrapSub(wrapSub(constraint.height, i.top), i.bottom)));
    const Size l = layout_->getPreferredSize(this, inner);
    return Size(wrapAdd(wrapAdd(l.width, i.left), i.right), wrapAdd(wrapAdd(l.height, i.top), i.bottom));
}

bool UIComponent::isFocusCandidate() { return isFocusable() && keyEnabled && visible; }

UIComponent* UIComponent::findFocusableAmongChildren(bool fromLast)
{
    // A key-disabled or hidden container yields nothing from its whole subtree.
    if (!keyEnabled || !visible)
        return nullptr;
    // A copy: the focusability queries are virtual and may touch the tree.
    const std::vector<Component*> list = getChildren();
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        // With fromLast the index runs from n − 1 down to 0.
        UIComponent* k = asUI(list[fromLast ? n - 1 - i : i]);
        if (!k)
            continue;
        // A focusable child that is enabled and visible is returned. A focusable child that is
        // key-disabled is skipped together with its children. Any other child is searched in depth
        // only when it is enabled and visible.
        const bool focusable = k->isFocusable();
        if (focusable && k->keyEnabled && k->visible)
            return k;
        if (focusable && !k->keyEnabled)
            continue;
        if (k->keyEnabled && k->visible) {
            if (UIComponent* found = k->findFocusableAmongChildren(fromLast))
                return found;
        }
    }
    return nullptr;
}

UIComponent* UIComponent::findFirstFocusable() { return findFocusableAmongChildren(false); }

UIComponent* UIComponent::findLastFocusable() { return findFocusableAmongChildren(true); }

UIComponent* UIComponent::findAdjacentFocusable(bool forward)
{
    // Climbs until it reaches a Frame or a node whose parent is not a widget, then wraps to the
    // first or last focusable inside that node; the result can be this widget itself. At each
    // level the next or previous sibling is tried: its descendants come first, then the sibling
    // itself. When there are no siblings left, the walk goes on from the parent.
    Component* c = this;
    for (;;) {
        UIComponent* cu = asUI(c);
        if (!asUI(c->getParent()) || (cu && cu->getTypeName() == "Frame")) {
            if (!cu)
                return nullptr;
            return forward ? cu->findFirstFocusable() : cu->findLastFocusable();
        }
        Component* p = c->getParent();
        c = forward ? c->getNextSibling() : c->getPrevSibling();
        if (UIComponent* su = asUI(c)) {
            if (UIComponent* found = forward ? su->findFirstFocusable() : su->findLastFocusable())
                return found;
            if (su->isFocusCandidate())
                return su;
        }
        if (!c)
            c = p;
    }
}

UIComponent* UIComponent::findNextFocusable() { return findAdjacentFocusable(true); }

UIComponent* UIComponent::findPreviousFocusable() { return findAdjacentFocusable(false); }

UIComponent* UIComponent::findNeighbourInDirection(double dx, double dy)
{
    // (0, 0) gives none.
    if (dx == 0 && dy == 0)
        return nullptr;
    // The direction is normalised, so the scores below do not depend on its length; (3, 4) becomes
    // (0.6, 0.8).
    const double length = std::sqrt(dx * dx + dy * dy);
    dx /= length;
    dy /= length;
    // The search starts from the visible rectangle, or the full one when that is empty, shifted by
    // this widget's position into the parent's coordinates. At each ancestor, r is shifted again
    // into the next level's coordinates, and the first level with a hit wins.
    Rect r = movedBy(getVisibleRect(), x, y);
    if (r.isEmpty())
        r = movedBy(getRect(), x, y);
    for (UIComponent* a = asUI(getParent()); a; a = asUI(a->getParent())) {
        if (UIComponent* found = findNeighbourIn(a, r, dx, dy).first)
            return found;
        r = movedBy(r, a->x, a->y);
    }
    return nullptr;
}

std::pair<UIComponent*, double> UIComponent::findNeighbourIn(UIComponent* container, const Rect& r, double dx,
                                                             double dy)
{
    // When nothing is found, the score returned is the largest double.
    double best = std::numeric_limits<double>::max();
    UIComponent* bestComponent = nullptr;
    if (!container || !container->keyEnabled || !container->visible)
        return {nullptr, best};
    const int64_t rRight = static_cast<int64_t>(r.x) + r.width;
    const int64_t rBottom = static_cast<int64_t>(r.y) + r.height;
    const std::vector<Component*> list = container->getChildren();
    for (Component* child : list) {
        UIComponent* k = asUI(child);
        if (!k || !k->keyEnabled)
            continue;
        const Rect m = movedBy(k->getVisibleRect(), k->x, k->y);
        if (m.isEmpty())
            continue;
        const int64_t mRight = static_cast<int64_t>(m.x) + m.width;
        const int64_t mBottom = static_cast<int64_t>(m.y) + m.height;
        bool ahead;
        // The dominant axis decides, and a tie uses the vertical test. The child must lie wholly
        // beyond r's edge: moving right from r spanning x 0..100, a child at x 100 counts but one
        // at x 99 does not.
        if (std::fabs(dy) < std::fabs(dx))
            ahead = dx > 0 ? m.x >= rRight : mRight <= r.x;
        else
            ahead = dy > 0 ? m.y >= rBottom : mBottom <= r.y;
        if (!ahead)
            continue;
        const double cx = centreOffset(m.x, m.width, r.x, r.width);
        const double cy = centreOffset(m.y, m.height, r.y, r.height);
        const double d = std::sqrt(cx * cx + cy * cy);
        // d is the distance between the centres and t is the distance ahead along the direction.
        // Both must be positive, and d at least 1.
        const double t = cx * dx + cy * dy;
        if (!(t > 0 && d >= 1))
            continue;
        // Distance ahead weighs 100 times more than the plain distance. A child 50 px straight to
        // the right scores 50 + 5000 = 5050.
        const double score = d + 100 * t;
        if (!(score < best))
            continue;
        // Children that cannot beat the best score are never searched in depth. A descendant found
        // inside scores its container's score plus 0.0001 times its own, so a container that is a
        // candidate itself still beats anything it contains.
        const auto inner = findNeighbourIn(k, movedBy(r, wrapSub(0, k->x), wrapSub(0, k->y)), dx, dy);
        if (inner.first) {
            const double total = score + 0.0001 * inner.second;
            if (total < best) {
                best = total;
                bestComponent = inner.first;
            }
        }
        if (k->isFocusCandidate() && score < best) {
            best = score;
            bestComponent = k;
        }
    }
    return {bestComponent, best};
}

} // namespace nuvo::wui
