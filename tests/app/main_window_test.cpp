// The main window from the scenario's options, its saved position checked
// against the monitors, and the single-instance mutex name; with the option
// readers' answers for wrongly typed options.
#include "app/MainWindow.h"

#include "compat/testing/display.h"
#include "compat/testing/registry.h"
#include "compat/windows.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"
#include "platform/input/WindowJoyToKey.h"
#include "platform/input/WindowKeyboard.h"
#include "platform/input/WindowMouse.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using testsupport::OptionValue;

namespace nuvo::math {
// gtest prints a value from a failed EXPECT_EQ through a PrintTo overload found by
// argument-dependent lookup, so these overloads sit in the namespace of Point and Size to make a
// wrong place or size print as "(x, y)" or "w x h".
inline void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* out) { *out << s.width << " x " << s.height; }
} // namespace nuvo::math

namespace {

// The defaults "M" and "A" match the key path SOFTWARE\M\A, which savePosition and storedPosition
// use directly; other names are passed only to the mutex-name cases.
OptionValue registryNames(const std::string& m = "M", const std::string& a = "A")
{
    return OptionValue::map({{"Manufacturer", OptionValue::string(m)}, {"Application", OptionValue::string(a)}});
}

// The options are serialised to scenario bytes and read back from memory. A failed ASSERT_TRUE
// here returns only from this helper, so the caller's test goes on with whatever the reader holds.
void load(qel::ZetReader& reader, const OptionValue& root)
{
    std::string b = testsupport::ZetBuilder().options(root).bytes();
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

// Work area equals bounds, so there is no taskbar unless a test shrinks it, and the desktop mode
// is the only mode offered; for example, monitor(1920, 0, 1280, 1024) covers 1920..3200 x 0..1024.
compat::testing::MonitorSpec monitor(LONG left, LONG top, LONG width, LONG height)
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{left, top, left + width, top + height};
    m.work = m.bounds;
    m.desktop = {static_cast<DWORD>(width), static_cast<DWORD>(height), 32, 60};
    m.modes = {m.desktop};
    return m;
}

// Each coordinate is written as a REG_DWORD or deleted when absent, so every case starts from
// exactly the pair it names, whatever an earlier case left. A negative value keeps its bit pattern
// through the DWORD cast.
void savePosition(std::optional<int> x, std::optional<int> y)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              LSTATUS(ERROR_SUCCESS));
    for (auto [name, v] : {std::pair<const char*, std::optional<int>>{"MainWindowPosX", x}, {"MainWindowPosY", y}}) {
        if (v) {
            DWORD d = static_cast<DWORD>(*v);
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4);
        } else {
            RegDeleteValueA(key, name);
        }
    }
    RegCloseKey(key);
}

struct MainWindowTest : ::testing::Test {
    testsupport::SettingsSandbox sandbox;
    // Two monitors side by side: 0..1920 x 0..1080 and 1920..3200 x 0..1024.
    MainWindowTest() { compat::testing::setMonitors({monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)}); }
    // Clearing the monitor list here keeps the two fixture monitors from leaking into tests that
    // do not use this fixture.
    ~MainWindowTest() override { compat::testing::setMonitors({}); }
};

} // namespace

// Properties are looked up by name and type together, as the false result for "WindowKeyboard"
// with the mouse type shows, while findProperty matches by type alone.
TEST_F(MainWindowTest, WithoutOptionsTheClientIs640By480WithItsInputObjectsByName)
{
    qel::ZetReader reader;
    load(reader, OptionValue::map({{"Title", OptionValue::string("Game")}}));
    std::shared_ptr<nuvo::core::Window> window = qel::createMainWindow(reader);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->getClientSize(), nuvo::math::Size(640, 480));
    EXPECT_TRUE(window->getProperty<boost::shared_ptr<nuvo::core::WindowMouse>>("WindowMouse"));
    EXPECT_TRUE(window->getProperty<boost::shared_ptr<nuvo::core::WindowKeyboard>>("WindowKeyboard"));
    EXPECT_TRUE(window->getProperty<boost::shared_ptr<nuvo::core::WindowJoyToKey>>("WindowJoyToKey"));
    EXPECT_TRUE(window->getProperty<boost::shared_ptr<nuvo::core::WindowMouseHider>>("WindowMouseHider"));
    EXPECT_FALSE(window->getProperty<boost::shared_ptr<nuvo::core::WindowMouse>>("WindowKeyboard"));
    // The screen's input finds the mouse and the keyboard by their type.
    EXPECT_TRUE(window->findProperty<boost::shared_ptr<nuvo::core::WindowMouse>>());
    EXPECT_TRUE(window->findProperty<boost::shared_ptr<nuvo::core::WindowKeyboard>>());
}

TEST(MainWindowIcon, TheProgramCarriesItsIcon)
{
    // Loads the icon resource from the test executable itself, so this passes only when the
    // program's resources are linked into it.
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), "ID_ICON_APP"), nullptr);
}

// Each size is read on its own: a string width falls back to 640 while the integer height 600
// stays, and a tuple where a map is expected loses both.
TEST_F(MainWindowTest, WronglyTypedSizeOptionsGiveTheDefaults)
{
    struct Case {
        const char* what;
        OptionValue root;
        nuvo::math::Size size;
    };
    const Case cases[] = {
        {"sizes given", OptionValue::map({{"MainWindow", OptionValue::map({{"ClientWidth", OptionValue::integer(800)},
                                                                            {"ClientHeight", OptionValue::integer(600)}})}}),
         {800, 600}},
        {"width as a string", OptionValue::map({{"MainWindow", OptionValue::map({{"ClientWidth", OptionValue::string("800")},
                                                                                  {"ClientHeight", OptionValue::integer(600)}})}}),
         {640, 600}},
        {"MainWindow a tuple", OptionValue::map({{"MainWindow", OptionValue::tuple({OptionValue::integer(800)})}}),
         {640, 480}},
    };
    for (const Case& c : cases) {
        qel::ZetReader reader;
        load(reader, c.root);
        auto window = qel::createMainWindow(reader);
        ASSERT_TRUE(window) << c.what;
        EXPECT_EQ(window->getClientSize(), c.size) << c.what;
    }
}

// With the fixture's monitors (0..1920 x 0..1080 and 1920..3200 x 0..1024) and a 640 x 480 client,
// a place comes back only when both values are stored and it lands on a monitor; -200 is pulled to
// 0, while 3100 puts the client centre near 3420, right of every monitor.
TEST_F(MainWindowTest, SavedPositionsAreRestoredOnlyOnAMonitor)
{
    qel::ZetReader reader;
    load(reader, OptionValue::map({{"Registry", registryNames()}}));
    struct Case {
        const char* what;
        std::optional<int> x, y;
        std::optional<nuvo::math::Point> restored;
    };
    const Case cases[] = {
        {"nothing saved", std::nullopt, std::nullopt, std::nullopt},
        {"only x saved", 100, std::nullopt, std::nullopt},
        {"on the first monitor", 100, 50, nuvo::math::Point(100, 50)},
        {"on the second monitor", 2000, 100, nuvo::math::Point(2000, 100)},
        {"negative, partly off the first", -200, 10, nuvo::math::Point(0, 10)},
        {"10000 pixels right of every monitor", 3200 + 10000, 100, std::nullopt},
        {"caption strip touches, client centre below every monitor", 100, 1079, std::nullopt},
        {"caption strip above every monitor", 100, -1, std::nullopt},
        {"client centre right of every monitor, caption strip touching", 3200 - 100, 100, std::nullopt},
        // The ends of the int range lie off every monitor; adding the frame
        // and the client size to them must not wrap around onto one.
        {"x at the top of the int range", INT32_MAX, 100, std::nullopt},
        {"y at the top of the int range", 100, INT32_MAX, std::nullopt},
        {"both at the top of the int range", INT32_MAX, INT32_MAX, std::nullopt},
        {"both at the bottom of the int range", INT32_MIN, INT32_MIN, std::nullopt},
        {"a client size short of the top", INT32_MAX - 700, 50, std::nullopt},
    };
    // One reader serves every case; only the stored values change between them.
    for (const Case& c : cases) {
        savePosition(c.x, c.y);
        std::optional<nuvo::math::Point> p = qel::restoreMainWindowPos(reader, 640, 480);
        EXPECT_EQ(p, c.restored) << c.what;
    }
    // Without a Registry option no place is read, even though values are still stored under
    // SOFTWARE\M\A.
    qel::ZetReader unnamed;
    load(unnamed, OptionValue::map({}));
    EXPECT_FALSE(qel::restoreMainWindowPos(unnamed, 640, 480));

    // A client area as wide as the int range puts the centre off every
    // monitor, whatever the corner.
    savePosition(100, 50);
    EXPECT_FALSE(qel::restoreMainWindowPos(reader, INT32_MAX, INT32_MAX));
    // The same stored place restores with a normal size, so the false above comes from the size
    // alone.
    EXPECT_TRUE(qel::restoreMainWindowPos(reader, 640, 480));
}

// A place kept on one screen is used on another: the window comes back
// wholly inside the work area of the monitor that holds most of it, moved no
// further than that needs.
TEST_F(MainWindowTest, ARestoredWindowLiesWhollyInsideTheMonitorThatHoldsIt)
{
    qel::ZetReader reader;
    load(reader, OptionValue::map({{"Registry", registryNames()}}));
    // Here the desktop draws the frame outside the window's rectangle.
    ASSERT_EQ(qel::mainWindowOuterSize(800, 600), nuvo::math::Size(800, 600));

    // Only the work area's bottom is raised; the bounds stay, as a taskbar would leave them.
    auto withTaskbar = [](compat::testing::MonitorSpec m, LONG height) {
        m.work.bottom -= height;
        return m;
    };
    const std::vector<compat::testing::MonitorSpec> small = {monitor(0, 0, 1024, 768)};
    const std::vector<compat::testing::MonitorSpec> taskbar = {withTaskbar(monitor(0, 0, 1024, 768), 40)};
    const std::vector<compat::testing::MonitorSpec> tiny = {monitor(0, 0, 640, 480)};
    const std::vector<compat::testing::MonitorSpec> pair = {monitor(0, 0, 1024, 768), monitor(1024, 0, 1280, 1024)};
    const std::vector<compat::testing::MonitorSpec> leftOfMain = {monitor(0, 0, 1024, 768),
                                                                  monitor(-1280, 0, 1280, 1024)};
    struct Case {
        const char* what;
        const std::vector<compat::testing::MonitorSpec>& monitors;
        int x, y;
        std::optional<nuvo::math::Point> restored;
    };
    // Outer size equals client size here, so an 800 x 600 window on 1024 x 768 may start at most
    // at (224, 168). Under a 40-pixel taskbar y is at most 728 - 600 = 128. On the second monitor
    // of the pair (1024..2304 x 0..1024) the limits are 1504 and 424. At x = 700 the window has
    // 324 columns on the first monitor and 476 on the second, so it moves to 1024; at 400 it keeps
    // 624 on the first and moves to 224.
    const Case cases[] = {
        {"kept on 1280 x 1024, restored on 1024 x 768", small, 240, 212, nuvo::math::Point(224, 168)},
        {"wholly inside: where it was", small, 100, 50, nuvo::math::Point(100, 50)},
        {"touching the right and bottom edges", small, 224, 168, nuvo::math::Point(224, 168)},
        {"partly off the left", small, -300, 5, nuvo::math::Point(0, 5)},
        {"under the taskbar", taskbar, 100, 160, nuvo::math::Point(100, 128)},
        {"larger than the screen: at its top left", tiny, 10, 10, nuvo::math::Point(0, 0)},
        {"past the right edge of the second monitor", pair, 1800, 500, nuvo::math::Point(1504, 424)},
        {"across two monitors, most on the second", pair, 700, 100, nuvo::math::Point(1024, 100)},
        {"across two monitors, most on the first", pair, 400, 100, nuvo::math::Point(224, 100)},
        {"past the left edge of a monitor left of the main one", leftOfMain, -1400, 100,
         nuvo::math::Point(-1280, 100)},
        {"off every monitor: the default place", small, 3000, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case replaces the fixture's monitors with its own list.
        compat::testing::setMonitors(c.monitors);
        savePosition(c.x, c.y);
        EXPECT_EQ(qel::restoreMainWindowPos(reader, 800, 600), c.restored) << c.what;
    }

    // The window made from the kept place is where the restore put it.
    compat::testing::setMonitors(small);
    // Same place as the first case, so the created 800 x 600 window must land where
    // restoreMainWindowPos clamps it.
    savePosition(240, 212);
    qel::ZetReader sized;
    load(sized, OptionValue::map({{"Registry", registryNames()},
                                  {"MainWindow", OptionValue::map({{"ClientWidth", OptionValue::integer(800)},
                                                                   {"ClientHeight", OptionValue::integer(600)}})}}));
    auto window = qel::createMainWindow(sized);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->getPosition(), nuvo::math::Point(224, 168));
}

// The test display's lookups at the corners of the int range: no monitor holds such a point, the
// nearest one is still found, and a rectangle over the whole range meets a monitor.
TEST_F(MainWindowTest, MonitorLookupsAtTheEndsOfTheIntRangeFindNone)
{
    for (LONG x : {INT32_MIN, INT32_MAX})
        for (LONG y : {INT32_MIN, INT32_MAX}) {
            EXPECT_EQ(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL), nullptr) << x << "," << y;
            // The nearest monitor of a far point is still one of them.
            EXPECT_NE(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), nullptr) << x << "," << y;
            RECT far{x, y, x, y};
            EXPECT_NE(MonitorFromRect(&far, MONITOR_DEFAULTTONEAREST), nullptr) << x << "," << y;
        }
    RECT everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_NE(MonitorFromRect(&everything, MONITOR_DEFAULTTONULL), nullptr);
}

TEST_F(MainWindowTest, ThePositionIsSavedFromAWindowAndUsedForTheNextOne)
{
    qel::ZetReader reader;
    load(reader, OptionValue::map({{"Registry", registryNames()}}));
    savePosition(300, 200);
    auto window = qel::createMainWindow(reader);
    ASSERT_TRUE(window);
    nuvo::math::Point p = window->getPosition();
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);

    window->setPosition(120, 80);
    // The place is saved from the moved window and then read back after forgetSettings, so the
    // restore must match the window's position.
    qel::saveMainWindowPos(reader, window.get());
    compat::testing::forgetSettings();
    std::optional<nuvo::math::Point> restored = qel::restoreMainWindowPos(reader, 640, 480);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->x, window->getPosition().x);
    EXPECT_EQ(restored->y, window->getPosition().y);
    // A null window is accepted and saves nothing; the call only has to return.
    qel::saveMainWindowPos(reader, nullptr); // nothing
}

// Both coordinates must be present, or no place is reported. size is reset before the second query
// because RegQueryValueExA overwrites it with the length it read.
std::optional<nuvo::math::Point> storedPosition()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD x = 0, y = 0, size = 4;
    bool found = RegQueryValueExA(key, "MainWindowPosX", nullptr, nullptr, reinterpret_cast<BYTE*>(&x), &size) ==
                 ERROR_SUCCESS;
    size = 4;
    found = found && RegQueryValueExA(key, "MainWindowPosY", nullptr, nullptr, reinterpret_cast<BYTE*>(&y), &size) ==
                         ERROR_SUCCESS;
    RegCloseKey(key);
    return found ? std::optional(nuvo::math::Point(int(x), int(y))) : std::nullopt;
}

// Saves the place when the window is told it is being destroyed, as the
// application does.
struct SaveOnDestroy : nuvo::core::WindowWin32RawListener {
    // Held by reference: the reader must outlive the listener.
    const qel::ZetReader& reader;
    nuvo::core::Window* window;
    SaveOnDestroy(const qel::ZetReader& r, nuvo::core::Window* w) : reader(r), window(w) {}
    void onRawWindowDestroy() override {}
    LRESULT onRawMessage(HWND, UINT message, WPARAM, LPARAM, bool& handled) override
    {
        // Leaving handled false lets the window's own handling of every message go on; this
        // listener only saves on WM_DESTROY.
        handled = false;
        if (message == WM_DESTROY)
            qel::saveMainWindowPos(reader, window);
        return 0;
    }
};

// Only a place the window has is kept: a window that is minimised or gone
// has none, and a later save leaves the kept place as it was.
TEST_F(MainWindowTest, OnlyThePlaceOfAWindowOnTheScreenIsKept)
{
    qel::ZetReader reader;
    load(reader, OptionValue::map({{"Registry", registryNames()}}));
    auto window = qel::createMainWindow(reader);
    ASSERT_TRUE(window);
    const HWND handle = qel::rawWindowOf(window.get())->getHandle();
    window->show();
    // Only the position changes: size, z-order and activation are kept, so the stored place is
    // exactly (120, 80).
    SetWindowPos(handle, nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    qel::saveMainWindowPos(reader, window.get());
    EXPECT_EQ(storedPosition(), nuvo::math::Point(120, 80));

    ShowWindow(handle, SW_MINIMIZE);
    // A minimised window reports no place to keep, so the save after it leaves (120, 80) stored.
    EXPECT_FALSE(qel::mainWindowPosToKeep(window.get()));
    qel::saveMainWindowPos(reader, window.get());
    EXPECT_EQ(storedPosition(), nuvo::math::Point(120, 80)) << "minimised";
    ShowWindow(handle, SW_RESTORE);

    // While it is being destroyed the window still has its place.
    SetWindowPos(handle, nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SaveOnDestroy saver(reader, window.get());
    // The stack listener is removed right after destroy so the raw window keeps no pointer to it.
    qel::rawWindowOf(window.get())->addListener(&saver);
    window->destroy();
    qel::rawWindowOf(window.get())->removeListener(&saver);
    EXPECT_EQ(storedPosition(), nuvo::math::Point(140, 90)) << "saved while being destroyed";

    // Once destroyed the window has no place either, and the place saved during destruction stays.
    EXPECT_FALSE(qel::mainWindowPosToKeep(window.get()));
    qel::saveMainWindowPos(reader, window.get());
    EXPECT_EQ(storedPosition(), nuvo::math::Point(140, 90)) << "saved once the window is gone";
}

TEST_F(MainWindowTest, NothingIsSavedInFullScreen)
{
    qel::ZetReader reader;
    load(reader, OptionValue::map({{"Registry", registryNames()}}));
    auto window = qel::createMainWindow(reader);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->setFullscreen(true));
    ASSERT_TRUE(window->isFullscreen());
    qel::saveMainWindowPos(reader, window.get());
    // In full screen nothing is written, so the sandbox's user settings file is never created.
    EXPECT_FALSE(std::filesystem::exists(sandbox.userFile()));
    // Back to windowed before the window goes away.
    window->setFullscreen(false);
}

TEST(SingleAppMutexName, FromTheOptionOrTheRegistryNames)
{
    struct Case {
        const char* what;
        OptionValue root;
        std::string name;
    };
    // The option is used as given, spaces included. Otherwise the registry names are put into a
    // fixed pattern, and an empty application gives an empty name, as do the empty option and no
    // options at all.
    const Case cases[] = {
        {"option wins unchanged",
         OptionValue::map({{"SingleAppMutexName", OptionValue::string(" My Game ")}, {"Registry", registryNames()}}),
         " My Game "},
        {"registry names", OptionValue::map({{"Registry", registryNames()}}),
         "qel5-t97y@908u SingleAppMutex Manufacturer:[M] Application:[A]"},
        {"empty application", OptionValue::map({{"Registry", registryNames("M", "")}}), ""},
        {"empty option", OptionValue::map({{"SingleAppMutexName", OptionValue::string("")}, {"Registry", registryNames("", "A")}}), ""},
        {"nothing", OptionValue::map({}), ""},
    };
    for (const Case& c : cases) {
        qel::ZetReader reader;
        load(reader, c.root);
        EXPECT_EQ(qel::makeSingleAppMutexName(reader), c.name) << c.what;
    }
}

TEST(ScenarioOptions, ResolvePathOfAnEmptyNameIsTheScenarioFolder)
{
    testsupport::TempDir dir;
    auto path = testsupport::ZetBuilder().options(OptionValue::map({{"T", OptionValue::tuple()}})).write(dir);
    qel::ZetReader reader;
    ASSERT_TRUE(reader.readFile(path.string()));
    // The folder ends with "/", so an empty name resolves to the folder itself and a name is
    // appended directly; an empty tuple option still reads as present, with no elements.
    EXPECT_EQ(reader.resolvePath(""), reader.getFolder());
    EXPECT_EQ(reader.resolvePath("save"), reader.getFolder() + "save");
    EXPECT_EQ(reader.getFolder(), dir.path().string() + "/");
    auto tuple = reader.readTupleOption("T");
    ASSERT_TRUE(tuple);
    EXPECT_EQ(tuple->begin(), tuple->end());
}
