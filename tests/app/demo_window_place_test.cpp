// The window's place kept across runs of the demo (see demo_driver.h): the
// first run moves the window at the title, starts the story and leaves it
// through the main menu's Exit; the settings file then holds the place the
// window had, and the next run opens the window there.
//
// The settings are also written by a look every half second while the game
// runs. The exit destroys the window before the main loop's last pass, so
// after Yes every pass is made long enough for that look to fall after the
// window is gone, as it does now and then on a busy machine.
#include "tests/app/demo_driver.h"

#include "compat/win32/registry.h"
#include "platform/core/Window.h"

#include <cstdio>

namespace {

namespace fs = std::filesystem;
using demoplay::Driver;

constexpr int kX = 100;
constexpr int kY = 50;

// The lines of the settings file that hold the place.
std::string placeLine(const char* name, int value)
{
    char line[64];
    std::snprintf(line, sizeof line, "\"%s\"=dword:%08x", name, static_cast<unsigned>(value));
    return line;
}

bool settingsHold(const std::string& line)
{
    std::ifstream in(compat::userSettingsFilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(line) != std::string::npos;
}

std::string placeOf(Driver& d)
{
    const nuvo::math::Point p = d.app().getMainWindow()->getPosition();
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Right click in the story, Exit, then Yes; from Yes on, each pass of the
// main loop takes longer than the settings' look.
void addExitFromTheStoryMenu(Driver& d)
{
    d.steps.push_back({"the story's first page", [&d] { return d.pageShown(); }});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
    demoplay::Step& yes = d.steps.back();
    yes.done = [&d, answer = yes.done] {
        if (!answer())
            return false;
        d.passMs = d.transitionPassMs = 600;
        return true;
    };
}

TEST(DemoRun, DISABLED_MoveTheWindowAndExitFromTheStory)
{
    Driver d;
    std::vector<std::string> notes;
    d.addTitleChoiceSteps(0, [&d] {
        SetWindowPos(d.handle(), nullptr, kX, kY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
    d.steps.push_back({"the place is stored", [] {
                           return settingsHold(placeLine("MainWindowPosX", kX)) &&
                                  settingsHold(placeLine("MainWindowPosY", kY));
                       }});
    addExitFromTheStoryMenu(d);
    demoplay::playInThisProcess(d, notes);
}

TEST(DemoRun, DISABLED_NotePlaceAtStart)
{
    Driver d;
    std::vector<std::string> notes;
    d.steps.push_back({"title menu", [&d, &notes] {
                           if (!d.titleMenuWaiting())
                               return false;
                           notes.push_back("place " + placeOf(d));
                           return true;
                       }});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
    demoplay::playInThisProcess(d, notes);
}

TEST(DemoPlay, ExitFromTheStorysMenuKeepsTheWindowsPlaceForTheNextRun)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    {
        SCOPED_TRACE("moved, then Exit from the story's menu");
        demoplay::expectCleanRun(demoplay::runChild("move", "MoveTheWindowAndExitFromTheStory", home.path(),
                                                    folder.path()),
                                 "yes to exit");
    }
    std::ifstream in(home.path() / "config" / "ro2" / "registry.ini");
    std::stringstream settings;
    settings << in.rdbuf();
    EXPECT_NE(settings.str().find(placeLine("MainWindowPosX", kX)), std::string::npos) << settings.str();
    EXPECT_NE(settings.str().find(placeLine("MainWindowPosY", kY)), std::string::npos) << settings.str();
    {
        SCOPED_TRACE("the next run");
        const demoplay::RunResult next = demoplay::runChild("next", "NotePlaceAtStart", home.path(), folder.path());
        demoplay::expectCleanRun(next, "yes to exit");
        EXPECT_EQ(next.notes, std::vector<std::string>{"place " + std::to_string(kX) + "," + std::to_string(kY)});
    }
}

} // namespace
