/*
 * Checks how the global style sheet matches selectors against widget trees and cascades values,
 * adding rules directly instead of parsing text. RuleStore is the StyleStoreTest fixture under
 * another name, supplying addRule, selector and properties, and lookup asks findProperty for one
 * property of one widget and reads the answer as a string. The cases cover specificity and rule
 * order, child and descendant steps, class matching, a null widget, an empty selector, and values
 * read as the wrong type.
 */
#include "tests/ui/wui_test_kit.h"

#include <gtest/gtest.h>

using namespace wuitest;
using nuvo::wui::getStyleSheet;
using nuvo::wui::styleValueOr;

namespace {

using RuleStore = StyleStoreTest;

std::string stringOf(const StyleValue& v) { return styleValueOr<std::string>(v, "<none>"); }

std::string lookup(const std::string& name, const UIComponent* w)
{
    return stringOf(getStyleSheet().findProperty(name, w));
}

} // namespace

TEST_F(RuleStore, MoreSpecificSelectorWinsOnlyWhereItMatches)
{
    addRule(selector({{"Frame", "", ""}, {"Panel", "header", ""}}, {Combinator::Child}),
            properties({{"background-shape", std::string("header")}}));
    addRule(selector({{"Panel", "", ""}}), properties({{"background-shape", std::string("panel")}}));

    TestWidget frame(nullptr, "Frame");
    TestWidget header(&frame, "Panel", "header");
    TestWidget other(&frame, "Panel", "footer");
    // loose has the header id but no Frame parent, so only the plain Panel rule reaches it.
    TestWidget loose(nullptr, "Panel", "header");
    EXPECT_EQ(lookup("background-shape", &header), "header");
    EXPECT_EQ(lookup("background-shape", &other), "panel");
    EXPECT_EQ(lookup("background-shape", &loose), "panel");
}

TEST_F(RuleStore, LaterRuleWinsPerPropertyAndEarlierFillsTheRest)
{
    const StyleSelector panel = selector({{"Panel", "", ""}});
    addRule(panel, properties({{"a", std::string("first")}, {"b", std::string("first")}}));
    addRule(panel, properties({{"a", std::string("second")}}));
    TestWidget w(nullptr, "Panel");
    EXPECT_EQ(lookup("a", &w), "second");
    EXPECT_EQ(lookup("b", &w), "first");
    EXPECT_EQ(lookup("c", &w), "<none>");
    // A rule added after a lookup counts at once.
    addRule(panel, properties({{"b", std::string("third")}, {"c", std::string("third")}}));
    EXPECT_EQ(lookup("a", &w), "second");
    EXPECT_EQ(lookup("b", &w), "third");
    EXPECT_EQ(lookup("c", &w), "third");
}

TEST_F(RuleStore, SpecificityOrdersIdsThenClassesThenTypes)
{
    // Added from most to least specific; each later rule loses all the same.
    addRule(selector({{"", "i", ""}}), properties({{"p", std::string("id")}}));
    addRule(selector({{"", "", "c"}}), properties({{"p", std::string("class")}, {"q", std::string("class")}}));
    // Four type steps still lose to a single class, and r, set only by this rule, shows that it
    // does match b.
    addRule(selector({{"A", "", ""}, {"A", "", ""}, {"A", "", ""}, {"B", "", ""}},
                     {Combinator::Descendant, Combinator::Descendant, Combinator::Descendant}),
            properties({{"p", std::string("types")}, {"q", std::string("types")}, {"r", std::string("types")}}));
    TestWidget a1(nullptr, "A"), a2(&a1, "A"), a3(&a2, "A");
    TestWidget b(&a3, "B", "i", "c");
    EXPECT_EQ(lookup("p", &b), "id");
    EXPECT_EQ(lookup("q", &b), "class");
    EXPECT_EQ(lookup("r", &b), "types");
}

TEST_F(RuleStore, DescendantStepStopsAtAParentThatIsNotAWidget)
{
    addRule(selector({{"Frame", "", ""}, {"Panel", "", ""}}, {Combinator::Descendant}),
            properties({{"p", std::string("yes")}}));
    TestWidget frame(nullptr, "Frame");
    TestWidget mid(&frame, "Group");
    TestWidget deep(&mid, "Panel");
    // layer is a plain component rather than a TestWidget; standing between frame and cut, it ends
    // the upward search, so cut never reaches Frame though deep, two widget levels down, does.
    nuvo::imagecompo::InputableComponent layer;
    frame.addChild(&layer);
    TestWidget cut(&layer, "Panel");
    EXPECT_EQ(lookup("p", &deep), "yes");
    EXPECT_EQ(lookup("p", &cut), "<none>");
}

TEST_F(RuleStore, ChildThenDescendantTriesOnlyTheNearestMatch)
{
    // A > B C against A > B > X > B > C: the nearest B's parent is X.
    addRule(selector({{"A", "", ""}, {"B", "", ""}, {"C", "", ""}}, {Combinator::Child, Combinator::Descendant}),
            properties({{"p", std::string("yes")}}));
    TestWidget a(nullptr, "A");
    TestWidget b1(&a, "B");
    TestWidget x(&b1, "X");
    TestWidget b2(&x, "B");
    TestWidget c(&b2, "C");
    TestWidget direct(&b1, "C");
    // After the nearest B fails, the walk does not go back to b1, whose parent is A; direct
    // matches because its parent is b1 itself.
    EXPECT_EQ(lookup("p", &c), "<none>");
    EXPECT_EQ(lookup("p", &direct), "yes");
}

TEST_F(RuleStore, EmptyClassMatchesOnlyStepsWithoutAClass)
{
    addRule(selector({{"Panel", "", ""}}), properties({{"plain", std::string("yes")}}));
    addRule(selector({{"Panel", "", "x"}}), properties({{"classed", std::string("yes")}}));
    TestWidget noClass(nullptr, "Panel");
    TestWidget classed(nullptr, "Panel", "", "x");
    // A step without a class matches widgets with or without one, while a step with class x needs
    // that class.
    EXPECT_EQ(lookup("plain", &noClass), "yes");
    EXPECT_EQ(lookup("classed", &noClass), "<none>");
    EXPECT_EQ(lookup("plain", &classed), "yes");
    EXPECT_EQ(lookup("classed", &classed), "yes");
}

TEST_F(RuleStore, NullWidgetAndEmptySelector)
{
    addRule(StyleSelector(), properties({{"p", std::string("all")}}));
    TestWidget w(nullptr, "Anything");
    EXPECT_EQ(lookup("p", &w), "all");
    // With a null widget even the empty selector, which matches every widget, yields an empty
    // value.
    EXPECT_TRUE(getStyleSheet().findProperty("p", nullptr).empty());
    getStyleSheet().clear();
    EXPECT_EQ(getStyleSheet().size(), 0u);
    EXPECT_EQ(lookup("p", &w), "<none>");
}

TEST_F(RuleStore, ValueOfAnotherTypeGivesTheReadersDefault)
{
    auto shape = boost::make_shared<TestObject>();
    addRule(selector({{"Panel", "", ""}}),
            properties({{"background-shape", shape}, {"width", std::string("10px")}, {"z-index", px(3)}}));
    addRule(selector({{"Panel", "bare", ""}}), properties({{"background-shape", LayoutProperty()}}));
    TestWidget plain(nullptr, "Panel");
    TestWidget bare(nullptr, "Panel", "bare");
    EXPECT_EQ(plain.getStyle<TestObjectPtr>("background-shape", nullptr), shape);
    EXPECT_EQ(bare.getStyle<TestObjectPtr>("background-shape", nullptr), nullptr);
    // Read as a layout property, width falls back to Auto because the stored value is a string;
    // zIndex keeps px(3), yet getZOrder reports 0 for it.
    EXPECT_EQ(plain.width, LayoutProperty(LayoutProperty::Auto, 0));
    EXPECT_EQ(plain.getLayoutPropertyStyle("width", px(7)), px(7));
    EXPECT_EQ(plain.zIndex, px(3));
    EXPECT_EQ(plain.getZOrder(), 0);
}
