// Widgets, rule builders and object factories for the style and widget tests.
#pragma once

#include "platform/io/MemoryInputStream.h"
#include "ui/wssl/Parser.h"
#include "ui/wssl/StyleSheet.h"
#include "ui/wui/UIComponent.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace nuvo::wui {
// gtest finds these PrintTo overloads by argument-dependent lookup, so each one must stay in the
// namespace of the type it prints; failure messages then show kind and value, inset edges, or
// width by height instead of raw bytes.
inline void PrintTo(const LayoutProperty& p, std::ostream* os) { *os << "{kind " << p.kind << ", " << p.value << "}"; }
inline void PrintTo(const Insets& i, std::ostream* os)
{
    *os << "(" << i.left << ", " << i.top << ", " << i.right << ", " << i.bottom << ")";
}
} // namespace nuvo::wui

namespace nuvo::math {
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
} // namespace nuvo::math

namespace wuitest {

using nuvo::imagecompo::Component;
using nuvo::math::Rect;
using nuvo::math::Size;
using nuvo::wui::Combinator;
using nuvo::wui::Insets;
using nuvo::wui::LayoutProperty;
using nuvo::wui::SimpleSelector;
using nuvo::wui::StylePropertyMap;
using nuvo::wui::StyleSelector;
using nuvo::wui::StyleValue;
using nuvo::wui::UIComponent;
using nuvo::wui::styleValueOr;

// Shorthands that pair a value with its LayoutProperty kind, so rule tables in tests read close to
// the style text they stand for.
inline LayoutProperty px(int32_t v) { return LayoutProperty(LayoutProperty::Px, v); }
inline LayoutProperty percent(int32_t v) { return LayoutProperty(LayoutProperty::Percent, v); }
inline LayoutProperty integer(int32_t v) { return LayoutProperty(LayoutProperty::Integer, v); }

// A visible widget whose preferred size, insets and focusability are set by the test.
class TestWidget : public UIComponent {
public:
    // The type name comes first here, but it is passed to UIComponent last, after id and class
    // name; the widget starts visible, so tests need not show it.
    TestWidget(Component* parent, std::string type, std::string id = "", std::string className = "")
        : UIComponent(parent, std::move(id), std::move(className), std::move(type))
    {
        visible = true;
    }
    // Each override returns the public field below unchanged, so a test sets preferred, insets or
    // focusable directly and layout and focus code read those values.
    Size getPreferredSize() override { return preferred; }
    Insets getContentInsets() override { return insets; }
    bool isFocusable() override { return focusable; }

    Size preferred;
    Insets insets;
    bool focusable = false;
};

// "Frame > Panel#header" as {{"Frame"}, {"Panel", "header"}} and {Child}.
inline StyleSelector selector(std::initializer_list<SimpleSelector> steps,
                              std::initializer_list<Combinator> combinators = {})
{
    // Steps and combinators are stored exactly as given, in list order.
    StyleSelector s;
    s.steps = steps;
    s.combinators = combinators;
    return s;
}

inline StylePropertyMap properties(std::initializer_list<std::pair<const char*, StyleValue>> entries)
{
    // Each pair goes through set in list order; a name given twice gets whatever set does on a
    // repeat.
    StylePropertyMap map;
    for (const auto& e : entries)
        map.set(e.first, e.second);
    return map;
}

// Clears the process-wide store around each test.
class StyleStoreTest : public ::testing::Test {
protected:
    // Clearing the global sheet both before and after each test keeps rules added by one test out
    // of the next; addRule writes straight into that shared sheet.
    StyleStoreTest() { nuvo::wui::getStyleSheet().clear(); }
    ~StyleStoreTest() override { nuvo::wui::getStyleSheet().clear(); }
    void addRule(const StyleSelector& s, const StylePropertyMap& p) { nuvo::wui::getStyleSheet().addRule(s, p); }
};

// What the test factory makes of an object literal.
struct TestObject {
    std::string type;
    StylePropertyMap properties;
};
using TestObjectPtr = boost::shared_ptr<TestObject>;

// Accepts every type name except refused (when set).
class TestFactory : public nuvo::wui::wssl::ParserObjectFactory {
public:
    explicit TestFactory(std::string refused = "") : refused_(std::move(refused)) {}
    // A refused type returns false and leaves value untouched, so tests can drive the parser down
    // its factory-failure path; any other type is wrapped with its properties in a new TestObject.
    bool create(const std::string& type, const StylePropertyMap& props, StyleValue& value) override
    {
        if (!refused_.empty() && type == refused_)
            return false;
        value = boost::make_shared<TestObject>(TestObject{type, props});
        return true;
    }

private:
    std::string refused_;
};

// ok holds the parser's return value; error holds whatever the parser wrote through the pointer it
// was given.
struct ParseOutcome {
    bool ok = false;
    nuvo::wui::wssl::ParseError error;
};

inline ParseOutcome parseInto(nuvo::wui::StyleSheet& sheet, const std::string& text,
                              nuvo::wui::wssl::ParserObjectFactory& factory)
{
    // The stream reads text's own buffer, which lives until parsing returns.
    nuvo::io::MemoryInputStream in(text.data(), text.size());
    ParseOutcome out;
    out.ok = nuvo::wui::wssl::parseStyleSheet(sheet, in, &out.error, factory);
    return out;
}

} // namespace wuitest
