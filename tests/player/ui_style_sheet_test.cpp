// The engine's style sheet loading, the built-in sheet and its image lookups.
#include "player/UiStyleSheet.h"

#include "compat/testing/messagebox.h"
#include "compat/testing/resources.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/keys/KeyMap.h"
#include "tests/player/ui_style_sheet_kit.h"
#include "tests/support/temp_dir.h"
#include "ui/wssl/StyleSheet.h"
#include "ui/wui/EditBox.h"
#include "ui/wui/Layouts.h"
#include "ui/wui/Slider.h"
#include "ui/wui/UIComponent.h"
#include "ui/wui/Views.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nuvo::wui::LayoutProperty;
using playertest::StyleScenario;

// Builds a pixel-unit LayoutProperty, so widget sizes and paddings can be compared with one
// equality, e.g. px(7) against a frame whose rule says "width: 7px".
LayoutProperty px(int32_t v) { return LayoutProperty(LayoutProperty::Px, v); }

// A widget of any type name, to look its style up.
class StyledWidget : public nuvo::wui::UIComponent {
public:
    // The type string goes in as UIComponent's fourth argument, and the style sheet matches a
    // widget on its type, id, class and parent chain; passing a parent (header under frame) is
    // what lets nested rules reach it.
    StyledWidget(nuvo::imagecompo::Component* parent, std::string type, std::string id = "",
                 std::string className = "")
        : UIComponent(parent, std::move(id), std::move(className), std::move(type))
    {
    }
    // Sizes and insets are never asked for here, so empty values do; only the style lookups
    // matter.
    nuvo::math::Size getPreferredSize() override { return {}; }
    nuvo::wui::Insets getContentInsets() override { return {}; }
};

// The style sheet is one global, so every test starts and ends with it cleared; otherwise one
// test's rules would still match the next test's widgets.
class UiStyleSheetTest : public ::testing::Test {
protected:
    UiStyleSheetTest()
    {
        nuvo::wui::getStyleSheet().clear();
        // Drains message boxes left from earlier tests and clears queued answers, so boxTexts sees
        // only boxes raised by this test.
        compat::testing::takeMessageBoxes();
        compat::testing::clearMessageBoxAnswers();
    }
    ~UiStyleSheetTest() override
    {
        nuvo::wui::getStyleSheet().clear();
        // Loading a sheet installs a global image loader (asserted at the end of the fallback
        // test); resetting it keeps later tests from using a loader tied to a destroyed scenario.
        nuvo::wui::setImageLoader({});
        compat::testing::takeMessageBoxes();
    }

    // Takes every queued box, checks that each carries the sheet-failure caption and a plain OK
    // button, and returns the texts in the order shown; because taking empties the queue, each
    // call sees only the boxes since the last one.
    static std::vector<std::string> boxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& b : compat::testing::takeMessageBoxes()) {
            EXPECT_EQ(b.caption, "Failed to read the WyndelUI Style Sheet.");
            // MB_TYPEMASK strips icon and default-button bits, so only the button set is compared.
            EXPECT_EQ(b.type & MB_TYPEMASK, MB_OK);
            texts.push_back(b.text);
        }
        return texts;
    }
};

// Raised as its own box whenever the built-in sheet itself cannot be loaded, after any box
// describing why.
const char kCannotLoad[] = "Cannot load UI style sheet.\nVarious menus and windows will not work stable.";

// Each case loads one path into the same scenario and checks the boxes, which sheet ended up
// active, and that loading reports success even when it fell back.
TEST_F(UiStyleSheetTest, LoadingFallsBackToTheBuiltInSheet)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "bad.wssl", "Frame {\n  width: 10px;\n  , \n}\n");
    testsupport::writeFile(dir / "good.wssl", "Frame#probe { width: 7px; }\n");
    const std::string missing = (dir / "missing.wssl").string();
    struct Case {
        std::string path;
        std::vector<std::string> boxes;
        bool builtIn;
    };
    // An empty path goes straight to the built-in sheet without a box; a missing or unparsable
    // file shows one box and then falls back; only the good file replaces the built-in rules.
    const Case cases[] = {
        {"", {}, true},
        {missing, {"Cannot open the wssl file. '" + missing + "'"}, true},
        {(dir / "bad.wssl").string(), {"Wssl parse error.\nsyntax error.\nline   : 3\ncolumn : 3"}, true},
        {(dir / "good.wssl").string(), {}, false},
    };
    StyleScenario scenario;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // True in all four cases: a fallback to the built-in sheet counts as a successful load.
        EXPECT_TRUE(qel::loadUiStyleSheet(scenario.reader(), c.path));
        EXPECT_EQ(boxTexts(), c.boxes);
        // The built-in sheet gives every frame its background; the good file only its own rule.
        StyledWidget frame(nullptr, "Frame", "probe");
        // With the good file loaded the frame has no background, so a load replaces what the
        // previous case loaded instead of adding to it.
        EXPECT_EQ(frame.getStyle<boost::shared_ptr<nuvo::wui::Shape>>("background-shape", {}) != nullptr, c.builtIn);
        EXPECT_EQ(frame.width == px(7), !c.builtIn);
    }
    // Loading also fills the default key map with these two actions.
    for (const char* action : {"Basic.Enter", "Basic.Escape"})
        EXPECT_NE(nuvo::wui::getDefaultKeyMap().findStrokes(action), nullptr) << action;
    ASSERT_NE(nuvo::wui::getImageLoader(), nullptr);
}

// ScopedResource swaps the embedded sheet for an empty one for this scope; loading then fails,
// shows only kCannotLoad, and leaves the sheet with no rules.
TEST_F(UiStyleSheetTest, AnEmptyBuiltInResourceLoadsNothing)
{
    StyleScenario scenario;
    compat::testing::ScopedResource empty("WSSL", "ID_WSSL_DEFAULT_STYLE", {});
    EXPECT_FALSE(qel::loadUiStyleSheet(scenario.reader(), ""));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kCannotLoad});
    EXPECT_EQ(nuvo::wui::getStyleSheet().size(), 0u);
}

// Leaving one image out of the scenario makes the built-in sheet fail while creating a
// SingleImageShape; the box starts with a fixed head, and the position lines are only checked for
// presence because their numbers depend on the sheet's text.
TEST_F(UiStyleSheetTest, AnImageTheScenarioLacksFailsTheBuiltInSheet)
{
    StyleScenario scenario({"IM_CAPTION_SAVE"});
    playertest::ReportCollector reports;
    EXPECT_FALSE(qel::loadUiStyleSheet(scenario.reader(), ""));
    const std::vector<std::string> texts = boxTexts();
    ASSERT_EQ(texts.size(), 2u);
    // compare over head.size() characters returning 0 is a prefix test on the first box.
    const std::string head = "Wssl parse error.\nCannot create a type 'SingleImageShape' object. ";
    EXPECT_EQ(texts[0].compare(0, head.size(), head), 0) << texts[0];
    EXPECT_NE(texts[0].find("\nline   : "), std::string::npos);
    EXPECT_NE(texts[0].find("\ncolumn : "), std::string::npos);
    EXPECT_EQ(texts[1], kCannotLoad);
    // The missing image's name also reaches the report output.
    EXPECT_TRUE(reports.contains("IM_CAPTION_SAVE"));
}

// Every quoted name starting with IM_ in the sheet must be in the listed names and the reverse;
// comparing as sets ignores order and repeats.
TEST_F(UiStyleSheetTest, TheImageListMatchesTheSheet)
{
    const std::string sheet = playertest::builtInStyleSheet();
    ASSERT_FALSE(sheet.empty());
    std::set<std::string> used;
    // Each hit is the opening quote; the next search starts one past it. E.g. a hit at 10 for
    // "IM_A" finds the closing quote at 15 and substr(11, 4) gives IM_A.
    for (size_t at = sheet.find("\"IM_"); at != std::string::npos; at = sheet.find("\"IM_", at + 1)) {
        const size_t end = sheet.find('"', at + 1);
        ASSERT_NE(end, std::string::npos);
        used.insert(sheet.substr(at + 1, end - at - 1));
    }
    const std::vector<std::string> listed = playertest::builtInImageNames();
    EXPECT_EQ(used, std::set<std::string>(listed.begin(), listed.end()));
    // Every byte of the sheet must be below 0x80.
    for (unsigned char c : sheet)
        ASSERT_LT(c, 0x80) << "the sheet is ASCII";
}

// Loads the built-in sheet with no boxes, then builds small widget trees and checks values its
// rules give them through type, id, class and parent selectors.
TEST_F(UiStyleSheetTest, TheBuiltInSheetHoldsTheWindowsValues)
{
    StyleScenario scenario;
    ASSERT_TRUE(qel::loadUiStyleSheet(scenario.reader(), ""));
    EXPECT_TRUE(boxTexts().empty());

    StyledWidget frame(nullptr, "Frame");
    StyledWidget header(&frame, "Panel", "header");
    // The vectors list padding in left, top, right, bottom order, so header gets 4 left, 2 top, 4
    // right, 6 bottom.
    EXPECT_EQ(std::vector<LayoutProperty>({header.paddingLeft, header.paddingTop, header.paddingRight,
                                           header.paddingBottom}),
              std::vector<LayoutProperty>({px(4), px(2), px(4), px(6)}));
    StyledWidget caption(&header, "TextLabel", "caption");
    auto captionFont = caption.getStyle<nuvo::wui::TextRendererPtr>("text-renderer", {});
    ASSERT_NE(captionFont, nullptr);
    EXPECT_EQ(captionFont->getFont().height, 16);

    // The third constructor argument is the class, so this frame matches rules for the message-box
    // class.
    StyledWidget box(nullptr, "Frame", "", "message-box");
    StyledWidget buttons(&box, "Panel", "button-panel");
    EXPECT_EQ(std::vector<LayoutProperty>({buttons.paddingLeft, buttons.paddingTop, buttons.paddingRight,
                                           buttons.paddingBottom}),
              std::vector<LayoutProperty>({px(12), px(4), px(12), px(8)}));
    // dynamic_pointer_cast gives null when the layout is not a FlowLayout, so the ASSERT guards
    // the gapCol read.
    auto flow = boost::dynamic_pointer_cast<nuvo::wui::FlowLayout>(buttons.getLayout());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->gapCol, 8);
    StyledWidget message(&box, "TextLabel", "message");
    // Light words on the box's dark body.
    EXPECT_EQ(message.getStyle<LayoutProperty>("text-color", {}), LayoutProperty(LayoutProperty::Integer, 0xfffff8f0));

    StyledWidget save(nullptr, "Frame", "save-window", "save-window");
    StyledWidget body(&save, "Panel", "body");
    StyledWidget slot(&body, "PushButton", "", "slot-button");
    EXPECT_EQ(slot.width, px(330));
    EXPECT_EQ(slot.height, px(108));

    StyledWidget menu(nullptr, "Frame", "", "main-menu-window");
    // The same id and class on both button types must give the same height, padding and view
    // colours.
    for (const char* type : {"PushButton", "ToggleButton"}) {
        StyledWidget button(&menu, type, "buttonSave", "cmd-button");
        EXPECT_EQ(button.height, px(24)) << type;
        EXPECT_EQ(std::vector<LayoutProperty>({button.paddingLeft, button.paddingTop, button.paddingRight,
                                               button.paddingBottom}),
                  std::vector<LayoutProperty>({px(26), px(4), px(16), px(4)}));
        auto view = button.getStyle<boost::shared_ptr<nuvo::wui::ButtonView>>("view", {});
        ASSERT_NE(view, nullptr);
        // Normal and disabled text colours differ only in the top byte; the low 24 bits are the
        // same.
        EXPECT_EQ(view->textColor[nuvo::wui::kViewNormal], 0xff1C2489u);
        EXPECT_EQ(view->textColor[nuvo::wui::kViewDisabled], 0x401C2489u);
    }

    // Every basic widget gets a look.
    for (const char* type : {"PushButton", "RadioButton", "ToggleButton"}) {
        // No parent, id or class: only the rules for the bare type can give these views.
        StyledWidget w(nullptr, type);
        EXPECT_NE(w.getStyle<boost::shared_ptr<nuvo::wui::ButtonView>>("view", {}), nullptr) << type;
    }
    for (const char* type : {"Slider", "ScrollTrack"}) {
        StyledWidget w(nullptr, type);
        EXPECT_NE(w.getStyle<nuvo::wui::SliderViewPtr>("view", {}), nullptr) << type;
    }
    StyledWidget edit(nullptr, "EditBox");
    EXPECT_NE(edit.getStyle<boost::shared_ptr<nuvo::wui::EditBoxView>>("view", {}), nullptr);
    for (const char* type : {"Frame", "ListBox", "DropDownList"}) {
        StyledWidget w(nullptr, type);
        EXPECT_NE(w.getStyle<boost::shared_ptr<nuvo::wui::Shape>>("background-shape", {}), nullptr) << type;
    }

    StyledWidget audio(nullptr, "Panel", "tab1-panel", "audio-config-panel");
    // Level n indents by 16 * n pixels, e.g. level 3 gets 48.
    const int32_t indents[] = {0, 16, 32, 48, 64};
    for (int32_t level = 0; level < 5; ++level) {
        // All five labels share one id and differ only in the class suffix l0 to l4, so the class
        // alone picks the indent.
        StyledWidget name(&audio, "TextLabel", "sound-class3-text", "sound-class-text-l" + std::to_string(level));
        EXPECT_EQ(name.paddingLeft, px(indents[level])) << level;
    }
    auto grid = boost::dynamic_pointer_cast<nuvo::wui::GridLayout>(audio.getLayout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cols, 6);
}

// Appends a rule that sets each property to the constant of the same name; the probe frame then
// shows whether every constant still resolves after the sheet has ended.
TEST_F(UiStyleSheetTest, TheBuiltInSheetDefinesTheColours)
{
    // The sheet's constants stay visible to text appended after it.
    const char* colours[][2] = {
        {"transparent", "#00000000"},       {"color-edge-light", "#c0777777"},
        {"color-edge-dark", "#c0181818"},   {"color-plane-dark", "#c0333333"},
        {"color-plane-light", "#c0444444"}, {"color-button", "#ff555555"},
        {"color-button-focus", "#ff603000"}, {"color-button-disabled", "#ff555555"},
        {"color-plain-text", "#ffdce6ff"},  {"color-plain-text-focus", "#ffeeffff"},
        {"color-plain-text-selected", "#ff800000"}, {"color-plain-text-disabled", "#ff888888"},
        {"color-checkmark", "#ffff8800"},   {"color-text", "#ff081245"},
        {"color-text-focus", "#fffff8f0"},  {"color-text-selected", "#ffdddddd"},
        {"color-text-disabled", "#ff8992c3"}, {"color-textarea", "#c0ffffff"},
        {"color-textarea-focus", "#ff603000"}, {"color-textarea-selected", "#c0ffffdd"},
        {"color-textarea-disabled", "#c0999999"}, {"push-button-text-color", "#ff440e62"},
        {"push-button-text-color-hovered", "#ff440e62"}, {"push-button-text-color-disabled", "#ff440e62"},
        {"listboxheader-button-text-color", "#fffff8f0"},
        {"listboxheader-button-text-color-hovered", "#fffff0ff"},
        {"listboxheader-button-text-color-disabled", "#ff414660"}, {"header-text-color", "#ffcccccc"},
        {"listboxitem-button-text-color", "#ff081245"}, {"tab-color-text", "#ffdce6ff"},
        {"tab-color-text-focus", "#fffff8f0"}, {"tab-color-text-disabled", "#ff8992c3"},
    };
    // The rule comes after the whole built-in text, so the constants are defined before it uses
    // them.
    std::string text = playertest::builtInStyleSheet() + "\nFrame#colour-probe {\n";
    for (const auto& c : colours)
        text += std::string("    ") + c[0] + ": " + c[0] + ";\n";
    text += "}\n";
    StyleScenario scenario;
    // parseUiStyleSheet reads from a stream and has no file or fallback step, so the true result
    // is about this text only.
    nuvo::io::MemoryInputStream in(text.data(), text.size());
    ASSERT_TRUE(qel::parseUiStyleSheet(scenario.reader(), in));
    StyledWidget probe(nullptr, "Frame", "colour-probe");
    for (const auto& c : colours) {
        // c[1] + 1 skips the leading '#', and base 16 reads the rest, e.g. "#c0777777" gives
        // 0xc0777777; cast to int32_t it keeps the same bits as a negative number, which is how
        // LayoutProperty holds integers.
        const uint32_t expected = static_cast<uint32_t>(std::stoul(c[1] + 1, nullptr, 16));
        EXPECT_EQ(probe.getStyle<LayoutProperty>(c[0], {}),
                  LayoutProperty(LayoutProperty::Integer, static_cast<int32_t>(expected)))
            << c[0];
    }
}

// Names resolve to the scenario's own resource index; an empty or unknown name gives -1, and an
// unknown name is reported.
TEST_F(UiStyleSheetTest, ImageNamesAndIdsComeFromTheScenario)
{
    StyleScenario scenario;
    playertest::ReportCollector reports;
    qel::WuiZetStringImageIdTranslator translator(scenario.reader());
    EXPECT_EQ(translator.translate("IM_CAPTION_SAVE"), scenario.reader()->findResource("IM_CAPTION_SAVE"));
    EXPECT_GE(translator.translate("IM_CAPTION_SAVE"), 0);
    EXPECT_EQ(translator.translate(""), -1);
    EXPECT_EQ(translator.translate("IM_NO_SUCH_IMAGE"), -1);
    EXPECT_TRUE(reports.contains("IM_NO_SUCH_IMAGE"));

    // The loader keeps what it loaded: a second load of the same id returns the same pointer, and
    // -1 loads nothing.
    qel::WuiZetImageLoader loader(scenario.reader());
    const int32_t id = translator.translate("IM_FRAME_LT");
    nuvo::image::ImagePtr first = loader.load(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(loader.load(id), first);
    EXPECT_EQ(loader.load(-1), nullptr);
}

} // namespace
