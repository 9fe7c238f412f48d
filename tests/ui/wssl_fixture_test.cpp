/*
 * Loads one large generated style sheet into the global store before each test and checks what
 * widget lookups resolve from it. FixtureSheetTest builds the fixture text and parses it with a
 * TestFactory in its constructor, so object values in the sheet arrive as TestObject instances,
 * and its object helper reads such a style back as a pointer. WindowTree builds the same widget
 * hierarchy under a Frame whose id each test chooses, so rules keyed on that id select per-window
 * values. The tests compare the rule count, single values, and whether two lookups return the very
 * same object.
 */
#include "tests/ui/wssl_fixture_sheet.h"
#include "tests/ui/wui_test_kit.h"

#include <gtest/gtest.h>

using namespace wuitest;
using nuvo::wui::getStyleSheet;

namespace {

class FixtureSheetTest : public StyleStoreTest {
protected:
    // The parse runs before every test body, but EXPECT_TRUE does not end the test, so after a
    // failed parse each test still runs and reports its own mismatches against the rules stored up
    // to the error.
    FixtureSheetTest() : fixture(buildFixtureSheet())
    {
        const auto out = parseInto(getStyleSheet(), fixture.text, factory);
        EXPECT_TRUE(out.ok) << out.error.message << " at " << out.error.line << ":" << out.error.column;
    }
    // Yields nullptr when the property is missing or holds a value of another type, such as the
    // LayoutProperty that @none produces.
    TestObjectPtr object(const UIComponent& w, const char* name) const
    {
        return w.getStyle<TestObjectPtr>(name, nullptr);
    }

    FixtureSheet fixture;
    TestFactory factory;
};

// A window's frame, header, caption, body, footer and message label.
struct WindowTree {
    explicit WindowTree(const std::string& id)
        : frame(nullptr, "Frame", id), header(&frame, "Panel", "header"), caption(&header, "TextLabel", "caption"),
          body(&frame, "Panel", "body"), footer(&frame, "Panel", "footer"), ok(&footer, "PushButton", "ok"),
          message(&body, "TextLabel", "", "message"), row(&body, "Panel", "", "row3"),
          item(&row, "PushButton", "", "item")
    {
    }
    // Members are built in declaration order, and each parent is declared before its children, so
    // every child receives a pointer to an already constructed parent.
    TestWidget frame, header, caption, body, footer, ok, message, row, item;
};

} // namespace

TEST_F(FixtureSheetTest, ParsesWholeWithEveryRule)
{
    // 45 * 1024 is 46080 bytes, so the fixture is required to be large as well as complete.
    EXPECT_GE(fixture.text.size(), 45u * 1024);
    // A parse that stops early keeps only the rules before the error, so a shortfall here points
    // to a failure partway through the text.
    EXPECT_EQ(getStyleSheet().size(), fixture.rules);
}

TEST_F(FixtureSheetTest, LookupsReturnEachRulesValues)
{
    WindowTree save("save");
    WindowTree box("message-box");
    WindowTree history("history");

    // Window block: absolute position, sizes from a local constant.
    EXPECT_EQ(save.frame.position, LayoutProperty(LayoutProperty::Position, 1));
    EXPECT_EQ(save.frame.width, px(480));
    EXPECT_EQ(save.frame.maxHeight, percent(90));
    EXPECT_EQ(save.frame.getZOrder(), -10);
    save.frame.updateSize();
    save.frame.setPosition(0, 0);
    EXPECT_EQ(save.frame.computeStyleRect(Size(1000, 600)).x, 100);

    // Caption: the window's own image, else the shared caption background.
    auto saveCaption = object(save.caption, "background-shape");
    ASSERT_TRUE(saveCaption);
    EXPECT_EQ(saveCaption->type, "ImageShape");
    EXPECT_EQ(styleValueOr<std::string>(saveCaption->properties.find("image"), ""), "IM_CAPTION_SAVE");
    auto boxCaption = object(box.caption, "background-shape");
    ASSERT_TRUE(boxCaption);
    EXPECT_EQ(boxCaption->type, "NinePieceImageShape");
    EXPECT_EQ(save.caption.getSprings(), Insets(1, 0, 1, 0));
    EXPECT_EQ(save.caption.paddingLeft, px(4));

    // "@none" in a more specific rule clears the frame's shape for panels.
    EXPECT_TRUE(object(save.frame, "background-shape"));
    EXPECT_FALSE(object(save.body, "background-shape"));
    EXPECT_FALSE(object(save.header, "background-shape"));
    EXPECT_EQ(save.header.paddingBottom, px(6));
    EXPECT_EQ(save.footer.paddingTop, px(6));
    EXPECT_EQ(save.body.marginTop, px(4));

    // Japanese strings and rule-specific values.
    EXPECT_EQ(save.ok.getToolTipText(), jp::kYes);
    EXPECT_EQ(save.ok.minWidth, px(80));
    EXPECT_EQ(save.message.getToolTipText(), jp::kSave);
    EXPECT_EQ(history.item.getToolTipText(), jp::kHistory + " 3");
    EXPECT_EQ(history.item.marginLeft, px(3));
    EXPECT_EQ(history.item.getSprings(), Insets(0, 0, 0, -1));
    // The colour is stored as a plain integer holding the 32 bits of the hexadecimal literal,
    // hence the cast from an unsigned constant.
    EXPECT_EQ(history.item.getLayoutPropertyStyle("text-color", LayoutProperty()),
              integer(static_cast<int32_t>(0xff603000u)));
    EXPECT_EQ(save.row.getStyle<TestObjectPtr>("layout", nullptr)->type, "OverLayout");
}

TEST_F(FixtureSheetTest, ConstantObjectsAreSharedNotCopied)
{
    WindowTree save("save");
    WindowTree load("load");
    TestWidget plainLabel(nullptr, "TextLabel");
    // local-font is font-thin in every window block: one object.
    const auto saveFont = object(save.message, "text-renderer");
    ASSERT_TRUE(saveFont);
    // Both windows' messages resolve through the same constant, so equal pointers show the object
    // was built once when the sheet was parsed.
    EXPECT_EQ(saveFont, object(load.message, "text-renderer"));
    EXPECT_EQ(saveFont->properties.find("width").empty(), false);
    EXPECT_NE(saveFont, object(plainLabel, "text-renderer"));

    // A view refers to the shapes defined before it, shared with other views' users.
    TestWidget button(nullptr, "PushButton");
    const auto view = object(button, "view");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->type, "ButtonView");
    const auto nor = styleValueOr<TestObjectPtr>(view->properties.find("nor"), nullptr);
    ASSERT_TRUE(nor);
    EXPECT_EQ(styleValueOr<std::string>(nor->properties.find("lt"), ""), "IM_PUSHBUTTON_NOR_LT");
    EXPECT_EQ(view, object(save.ok, "view"));
}
