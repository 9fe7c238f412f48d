// The engine's windows as the demo shows them: the built-in style sheet over
// the demo's own pictures, the program's Japanese catalogue, an 800 x 600
// screen. Each window (the configuration window with each of its pages, save,
// its confirmation, load, the history, the main menu, the exit question, the
// "no quick save" box and the "nothing to rewind" box) lies inside the
// screen, every text fits the rectangle it is drawn in, every text reads at
// 4.5:1 or more against what the screen shows behind it, and the captions
// show their words.
#include "compat/win32/codepage.h"
#include "image/ImageMemory.h"
#include "image/TextRasterizer.h"
#include "media/sound/AudioManager.h"
#include "platform/util/MessageCatalog.h"
#include "player/ConfigWindow.h"
#include "player/KeyMapConfigPanel.h"
#include "player/MainMenu.h"
#include "player/MessageBoxWui.h"
#include "player/QuickSaveLoad.h"
#include "player/SaveConfirmWindow.h"
#include "player/SaveWindow.h"
#include "player/SelectCmdExecutor.h"
#include "player/SimpleUserCmds.h"
#include "player/UserCmdLayer.h"
#include "scene/LayerManager.h"
#include "script/ContextManager.h"
#include "tests/app/engine_loop_kit.h"
#include "text/TextHistoryBuffer.h"
#include "text/TextHistoryWindow.h"
#include "ui/screen2d/Screen2D.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Labels.h"
#include "ui/wui/ListBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nuvo::imagecompo::Component;
using nuvo::math::Point;
using nuvo::math::Rect;

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;
constexpr int32_t kChoiceWait = 112;
constexpr int32_t kClickWait = 96;
constexpr double kContrast = 4.5;
// A pixel this close to a text's colour in every channel is taken as part of the text.
constexpr int kNear = 48;

double channel(uint32_t v)
{
    const double c = double(v & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(uint32_t rgb) { return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb); }
double contrast(uint32_t a, uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
int distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}
std::string hex(uint32_t rgb)
{
    char s[8];
    std::snprintf(s, sizeof s, "#%06X", rgb & 0xFFFFFF);
    return s;
}

// The pixels a text covers (alpha of half or more) drawn as the renderer is set,
// over those it covers with the renderer's decoration pass left out.
double inkWithDecoration(nuvo::image::TextRasterizer& renderer, const std::string& text)
{
    const uint32_t body = renderer.getBodyPass().colour, decor = renderer.getDecorPass().colour;
    renderer.setBodyColor(0xFF000000u | body);
    const Rect bounds = renderer.measurePaintBounds(text.c_str(), 0, 0);
    auto covered = [&] {
        auto image = nuvo::image::createImageBARGB(bounds.width + 8, bounds.height + 8, true);
        renderer.drawText(*image, 4 - bounds.x, 4 - bounds.y, text.c_str(), 0, 0);
        int n = 0;
        for (int32_t y = 0; y < image->height; ++y)
            for (int32_t x = 0; x < image->width; ++x)
                n += image->getAlpha(x, y) >= 128 ? 1 : 0;
        return n;
    };
    const int withDecoration = covered();
    renderer.setDecorColor(0);
    const int glyphs = covered();
    renderer.setDecorColor(decor);
    renderer.setBodyColor(body);
    return glyphs > 0 ? double(withDecoration) / double(glyphs) : 0.0;
}

// A text as the window draws it: where, in which colour, with which renderer.
struct DrawnText {
    std::string what;
    Rect area;     // the rectangle it is drawn in, screen coordinates
    Rect visible;  // the part of it not clipped away
    uint32_t colour = 0;
    std::string text;
    nuvo::wui::TextRendererPtr renderer;
    int32_t dy = 0;
    int32_t fullHeight = 0; // the height the text may take: a button centres it on its whole height
    bool scrolled = false;  // a row of a list, which may be scrolled partly out of view
    bool caption = false;   // the window's caption
};

std::string describe(const Component* c)
{
    auto* w = dynamic_cast<const nuvo::wui::UIComponent*>(c);
    std::string s = w ? w->getTypeName() : std::string("Component");
    if (w && !w->getId().empty())
        s += "#" + w->getId();
    if (w && !w->getClassName().empty())
        s += "." + w->getClassName();
    return s;
}

struct DemoWindowsTest : assemblykit::EngineLoopTest {
    const nuvo::util::MessageCatalog* savedCatalogue = nuvo::util::getCurrentMessageCatalog();

    DemoWindowsTest()
    {
        EXPECT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
        nuvo::util::selectMessageCatalog("RO2SYS");
    }
    ~DemoWindowsTest() override
    {
        stop();
        nuvo::util::setCurrentMessageCatalog(savedCatalogue);
    }

    Component* screenRoot() { return assembly->getScreenInputComponent().get(); }
    template <class T>
    T* cmd(const char* name)
    {
        return command<T>(name);
    }

    // The demo from its title into the first page of the story.
    void startStory()
    {
        startFile(RO2_DEMO_SCENARIO);
        ASSERT_TRUE(runUntil([&] { return waitingAt(kChoiceWait); }));
        tapKey("Down");
        ASSERT_TRUE(runUntil([&] { return assembly->getSelectCmdExecutor()->getCurrent() == 0; }));
        tapKey("Return");
        ASSERT_TRUE(runUntil([&] { return waitingAt(kClickWait); }));
        settle();
    }
    // A few passes, so that the screen shows what the components drew.
    void settle(int passes = 8)
    {
        for (int i = 0; i < passes; ++i)
            app->getMainLoop().run();
    }

    Rect onScreen(const Component* c)
    {
        Point p(0, 0);
        Component::convertPoint(c, p, screenRoot());
        return Rect(p.x, p.y, c->getRect().width, c->getRect().height);
    }
    // The part of the component that its ancestors let show.
    Rect visiblePart(const Component* c)
    {
        Rect r = onScreen(c);
        for (const Component* p = c->getParent(); p && p != screenRoot(); p = p->getParent())
            if (p->clipChildren)
                r = Rect::intersect(r, onScreen(p));
        return r;
    }
    static bool shown(const Component* c, const Component* top)
    {
        for (const Component* p = c; p; p = p->getParent()) {
            if (!p->isVisible())
                return false;
            if (p != c && !p->isChildrenVisible())
                return false;
            if (p == top)
                return true;
        }
        return true;
    }

    // Every shown component of the window with its texts.
    void collect(Component* top, Component* c, std::vector<Component*>& all)
    {
        if (!shown(c, top))
            return;
        all.push_back(c);
        for (Component* child : c->getChildren())
            collect(top, child, all);
    }

    static Component* findById(Component* from, const std::string& id)
    {
        for (Component* c : from->getChildren()) {
            auto* w = dynamic_cast<nuvo::wui::UIComponent*>(c);
            if (w && w->getId() == id)
                return c;
            if (Component* found = findById(c, id))
                return found;
        }
        return nullptr;
    }

    static bool inList(const Component* c)
    {
        for (const Component* p = c->getParent(); p; p = p->getParent())
            if (dynamic_cast<const nuvo::wui::ListBox*>(p))
                return true;
        return false;
    }

    std::vector<DrawnText> texts(Component* top, const std::vector<Component*>& all)
    {
        std::vector<DrawnText> out;
        for (Component* c : all) {
            if (auto* label = dynamic_cast<nuvo::wui::TextLabel*>(c)) {
                if (label->text.empty() || !label->textRenderer)
                    continue;
                DrawnText t;
                t.what = describe(c);
                t.area = label->getContentRect();
                const Rect r = onScreen(c);
                t.area = Rect::translated(t.area, r.x - label->getRect().x, r.y - label->getRect().y);
                t.visible = Rect::intersect(t.area, visiblePart(c));
                t.colour = label->textColor;
                t.text = label->text;
                t.renderer = label->textRenderer;
                t.fullHeight = t.area.height + 2;
                t.scrolled = inList(c);
                t.caption = label->getId() == "caption";
                out.push_back(t);
            } else if (auto* button = dynamic_cast<nuvo::wui::AbstractButton*>(c)) {
                const auto& view = button->getView();
                if (button->getText().empty() || !view || !view->textRenderer || !button->isEnabled() ||
                    !button->hasBoundedInsets())
                    continue;
                const Rect r = onScreen(c);
                const Rect local(0, 0, r.width, r.height);
                const Rect content = nuvo::wui::deflateRect(button->getPaddedInsets(button->getAvailableSize()), local);
                const size_t state = size_t(button->model.getViewState());
                DrawnText t;
                t.what = describe(c);
                t.area = Rect::translated(content, r.x, r.y);
                t.visible = Rect::intersect(t.area, visiblePart(c));
                t.colour = view->textColor[state];
                t.text = button->getText();
                t.renderer = view->textRenderer;
                t.dy = view->textTop[state];
                t.fullHeight = r.height;
                t.scrolled = inList(c);
                out.push_back(t);
            } else if (auto* box = dynamic_cast<qel::TextHistoryBox*>(c)) {
                DrawnText t;
                t.what = describe(c);
                t.area = onScreen(c);
                t.visible = Rect::intersect(t.area, visiblePart(c));
                t.colour = box->getTextColor();
                t.renderer = box->getRenderer();
                out.push_back(t);
            }
        }
        (void)top;
        return out;
    }

    // The checks of one window, its name in every message.
    void checkWindow(const std::string& name, Component* window)
    {
        ASSERT_NE(window, nullptr) << name;
        settle();
        const Rect screen(0, 0, kScreenWidth, kScreenHeight);
        std::vector<Component*> all;
        collect(window, window, all);
        ASSERT_FALSE(all.empty()) << name;
        // Inside the screen: every component, as far as its ancestors let it show.
        for (Component* c : all) {
            const Rect v = visiblePart(c);
            if (v.isEmpty())
                continue;
            EXPECT_TRUE(Rect::intersect(v, screen) == v)
                << name << ": " << describe(c) << " at " << v.x << "," << v.y << " " << v.width << " x " << v.height
                << " leaves the screen";
        }
        // A caption is drawn in words.
        for (Component* c : all)
            if (auto* caption = dynamic_cast<nuvo::wui::TextLabel*>(c); caption && caption->getId() == "caption") {
                EXPECT_FALSE(caption->text.empty()) << name << ": the caption has no words";
                EXPECT_TRUE(caption->textRenderer) << name << ": the caption \"" << caption->text << "\" is not drawn";
            }
        const nuvo::image::ImagePtr image = assembly->getScreen()->getImage();
        ASSERT_TRUE(image) << name;
        for (const DrawnText& t : texts(window, all)) {
            const std::string what = name + ": " + t.what + " \"" + t.text + "\"";
            // The whole text fits the rectangle it is drawn in, and that rectangle shows whole.
            if (!t.text.empty()) {
                const nuvo::math::Size size = nuvo::wui::measureText(t.text, *t.renderer);
                // (A pressed button moves its text by a pixel or so, into its padding.)
                EXPECT_LE(size.width, t.area.width) << what << " is cut at its right";
                EXPECT_LE(size.height + std::max(0, t.dy), t.fullHeight) << what << " is cut at its bottom";
                if (!t.scrolled) {
                    EXPECT_TRUE(t.visible == t.area) << what << " is partly hidden";
                }
            }
            // A list's rows are looked at where they show whole.
            if (t.visible.isEmpty() || (t.scrolled && !(t.visible == t.area)))
                continue;
            // The pixels: the background is what most of the area shows; the
            // text is there in its colour, and the two contrast enough.
            std::map<uint32_t, int> counts;
            int inColour = 0;
            for (int32_t y = t.visible.y; y < t.visible.getBottom(); ++y)
                for (int32_t x = t.visible.x; x < t.visible.getRight(); ++x) {
                    const uint32_t p = image->getPixel(x, y) & 0xFFFFFF;
                    if (distance(p, t.colour) <= kNear)
                        ++inColour;
                    ++counts[p & 0xF8F8F8];
                }
            uint32_t background = 0;
            int most = 0;
            for (const auto& [colour, n] : counts)
                if (n > most && distance(colour, t.colour) > kNear)
                    most = n, background = colour | 0x040404;
            EXPECT_GE(inColour, 1) << what << ": no pixel of its colour " << hex(t.colour) << " shows";
            if (t.caption) {
                // The caption's letters are drawn no heavier than the glyphs
                // themselves: an outline around dark strokes at this size fills in
                // the gaps of kanji.
                const double heavier = inkWithDecoration(*t.renderer, t.text);
                EXPECT_LE(heavier, 1.25) << what << ": its letters take " << heavier
                                         << " times the pixels of the glyphs alone";
            }
            EXPECT_GE(contrast(t.colour, background), kContrast)
                << what << ": " << hex(t.colour) << " on " << hex(background) << " is "
                << contrast(t.colour, background) << ":1";
        }
    }
};

TEST_F(DemoWindowsTest, EveryEngineWindowFitsTheScreenWithItsTextsWholeAndReadable)
{
    ASSERT_NO_FATAL_FAILURE(startStory());
    qel::UserCmdManager& commands = *assembly->getUserCmdManager();

    // The main menu at the pointer.
    ASSERT_TRUE(commands.execute("MainMenu"));
    ASSERT_TRUE(runUntil([&] {
        auto* menu = cmd<qel::UserCmdMainMenuWui>("MainMenu")->getMenu();
        return menu && menu->isOpen() && menu->getRect().width > 0;
    }));
    checkWindow("main menu", cmd<qel::UserCmdMainMenuWui>("MainMenu")->getMenu());
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !cmd<qel::UserCmdMainMenuWui>("MainMenu")->isRunning(); }));

    // The configuration window, each of its pages.
    ASSERT_TRUE(commands.execute("Config"));
    ASSERT_TRUE(runUntil([&] {
        auto* w = cmd<qel::UserCmdConfigWui>("Config")->getWindow();
        return w && w->isOpen() && w->getRect().width > 0;
    }));
    qel::ConfigWindowWui* config = cmd<qel::UserCmdConfigWui>("Config")->getWindow();
    // The screen mode is offered, and every setting shows its name in both languages, not its key.
    EXPECT_NE(findById(config, "panel_ScreenMode"), nullptr);
    for (const char* key : {"UserMessageSpeed", "AutoClickWait", "VisualEffect", "ScreenMode"}) {
        auto* name = dynamic_cast<nuvo::wui::TextLabel*>(findById(config, std::string("name_") + key));
        ASSERT_NE(name, nullptr) << key;
        EXPECT_NE(name->text, key);
        EXPECT_NE(name->text.find(' '), std::string::npos) << key << ": \"" << name->text << "\"";
    }
    auto* invincible = dynamic_cast<nuvo::wui::AbstractButton*>(findById(config, "checkbox_PlayInvincibleMode"));
    ASSERT_NE(invincible, nullptr);
    EXPECT_NE(invincible->getText(), "PlayInvincibleMode");
    nuvo::wui::ButtonGroup& tabs = config->getTabHeader()->getGroup();
    ASSERT_EQ(tabs.getButtonCount(), 3);
    for (int32_t tab = 0; tab < tabs.getButtonCount(); ++tab) {
        clickOn(tabs.getButton(tab));
        ASSERT_TRUE(runUntil([&] { return tabs.getSelectedIndex() == tab; }));
        checkWindow("configuration page " + std::to_string(tab + 1), config);
    }
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !cmd<qel::UserCmdConfigWui>("Config")->isRunning(); }));

    // The save window and its confirmation of slot 1.
    ASSERT_TRUE(commands.execute("Save"));
    ASSERT_TRUE(runUntil([&] {
        auto* w = cmd<qel::UserCmdSaveLoadWui>("Save")->getWindow();
        return w && w->isOpen() && w->getRect().width > 0;
    }));
    qel::SaveWindowWui* save = cmd<qel::UserCmdSaveLoadWui>("Save")->getWindow();
    checkWindow("save window", save);
    clickOn(save->slotButtons[0]);
    ASSERT_TRUE(runUntil([&] { return save->getConfirmWindow() && save->getConfirmWindow()->getRect().width > 0; }));
    checkWindow("save confirmation", save->getConfirmWindow());
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !save->getConfirmWindow(); }));
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !cmd<qel::UserCmdSaveLoadWui>("Save")->isRunning(); }));

    // The load window with nothing saved says so.
    ASSERT_TRUE(commands.execute("Load"));
    ASSERT_TRUE(runUntil([&] {
        auto* w = cmd<qel::UserCmdSaveLoadWui>("Load")->getWindow();
        return w && w->isOpen() && w->getRect().width > 0;
    }));
    qel::SaveWindowWui* load = cmd<qel::UserCmdSaveLoadWui>("Load")->getWindow();
    ASSERT_NE(load->noSavesText, nullptr);
    EXPECT_TRUE(load->noSavesText->isVisible());
    checkWindow("load window", load);
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !cmd<qel::UserCmdSaveLoadWui>("Load")->isRunning(); }));

    // The message history.
    ASSERT_TRUE(commands.execute("MessageHistory"));
    ASSERT_TRUE(runUntil([&] {
        auto* w = cmd<qel::UserCmdMsgHistWui>("MessageHistory")->getWindow();
        return w && w->isOpen() && w->getRect().width > 0;
    }));
    checkWindow("history", cmd<qel::UserCmdMsgHistWui>("MessageHistory")->getWindow());
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !cmd<qel::UserCmdMsgHistWui>("MessageHistory")->isRunning(); }));

    // The box that says there is no quick save.
    ASSERT_TRUE(commands.execute("QuickLoad"));
    ASSERT_TRUE(runUntil([&] {
        auto* box = dynamic_cast<qel::MessageBoxWui*>(cmd<qel::UserCmdQuickLoadWui>("QuickLoad")->getMessageBox());
        return box && box->getWindow() && box->getWindow()->getRect().width > 0;
    }));
    checkWindow("no quick save",
                dynamic_cast<qel::MessageBoxWui*>(cmd<qel::UserCmdQuickLoadWui>("QuickLoad")->getMessageBox())->getWindow());
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] {
        qel::MessageBoxBase* box = cmd<qel::UserCmdQuickLoadWui>("QuickLoad")->getMessageBox();
        return !box || box->getResult() != 0;
    }));

    // The rewind's notice that there is nothing earlier: the story has just begun.
    ASSERT_TRUE(commands.execute("Rewind"));
    ASSERT_TRUE(runUntil([&] {
        auto* box = dynamic_cast<qel::MessageBoxWui*>(cmd<qel::UserCmdRewind>("Rewind")->getNoticeBox());
        return box && box->getWindow() && box->getWindow()->getRect().width > 0;
    }));
    checkWindow("nothing to rewind",
                dynamic_cast<qel::MessageBoxWui*>(cmd<qel::UserCmdRewind>("Rewind")->getNoticeBox())->getWindow());
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] {
        qel::MessageBoxBase* box = cmd<qel::UserCmdRewind>("Rewind")->getNoticeBox();
        return !box || box->getResult() != 0;
    }));

    // The exit question, answered no.
    ASSERT_TRUE(commands.execute("Exit"));
    ASSERT_TRUE(runUntil([&] {
        auto* box = dynamic_cast<qel::MessageBoxWui*>(cmd<qel::UserCmdExit>("Exit")->getConfirmBox());
        return box && box->getWindow() && box->getWindow()->getRect().width > 0;
    }));
    checkWindow("exit question", dynamic_cast<qel::MessageBoxWui*>(cmd<qel::UserCmdExit>("Exit")->getConfirmBox())->getWindow());
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !cmd<qel::UserCmdExit>("Exit")->isRunning(); }));
}

// The message frame's buttons (quick save, quick load, auto mode, skip) say
// in their tool tips, in both languages, what they do: the words drawn in the
// bubble as the program draws text.
TEST_F(DemoWindowsTest, TheFrameButtonsToolTipsSayWhatTheButtonsDo)
{
    ASSERT_NO_FATAL_FAILURE(startStory());
    constexpr int32_t kFirstButton = 160;
    const char* const words[4] = {"クイックセーブ Quick save", "クイックロード Quick load", "オートモード Auto mode",
                                  "既読スキップ Skip read text"};
    nuvo::image::TextRasterizer renderer;
    ASSERT_TRUE(renderer.setFont("sans-serif", 14, 0, 400, false, false, false));
    renderer.setBodyColor(0xFF000000u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(words[k]);
        auto* button =
            dynamic_cast<qel::UserCmdLayer*>(assembly->getLayerManager()->getLayer(kFirstButton + k).get());
        ASSERT_NE(button, nullptr);
        const nuvo::image::ImagePtr tip = button->getToolTipImage();
        ASSERT_TRUE(tip);
        // The words alone, as a mask of the pixels they cover.
        std::string text;
        ASSERT_TRUE(compat::utf8ToCodePage(932, words[k], text));
        const Rect bounds = renderer.measurePaintBounds(text.c_str(), 0, 0);
        ASSERT_LE(bounds.width, tip->width) << "the bubble is narrower than its words";
        auto mask = nuvo::image::createImageBARGB(bounds.width, bounds.height, true);
        renderer.drawText(*mask, -bounds.x, -bounds.y, text.c_str(), 0, 0);
        // Ink in the bubble: a pixel much darker than the paper around the words.
        auto inked = [&](int32_t x, int32_t y) {
            const uint32_t p = tip->getPixel(x, y);
            return tip->getAlpha(x, y) >= 128 && luminance(p & 0xFFFFFF) < 0.3;
        };
        // The best place of the words in the bubble: where the most pixels agree.
        double best = 0;
        for (int32_t dy = 0; dy + bounds.height <= tip->height; ++dy)
            for (int32_t dx = 0; dx + bounds.width <= tip->width; ++dx) {
                int agree = 0, total = 0;
                for (int32_t y = 0; y < bounds.height; ++y)
                    for (int32_t x = 0; x < bounds.width; ++x) {
                        const bool word = mask->getAlpha(x, y) >= 128;
                        const bool faint = mask->getAlpha(x, y) > 0 && !word;
                        if (faint)
                            continue;
                        agree += word == inked(dx + x, dy + y) ? 1 : 0;
                        ++total;
                    }
                best = std::max(best, total ? double(agree) / total : 0.0);
            }
        EXPECT_GE(best, 0.97) << "the tool tip does not show its words";
    }
}

} // namespace
