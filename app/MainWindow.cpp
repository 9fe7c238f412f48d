#include "app/MainWindow.h"

#include "compat/windows.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"
#include "platform/input/WindowJoyToKey.h"
#include "platform/input/WindowKeyboard.h"
#include "platform/input/WindowMouse.h"
#include "player/AppSettings.h"
#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>

namespace qel {

nuvo::core::WindowWin32Raw* rawWindowOf(nuvo::core::Window* window)
{
    auto* win32 = window ? dynamic_cast<nuvo::core::WindowWin32*>(window->getPlatform()) : nullptr;
    return win32 ? &win32->getRaw() : nullptr;
}

std::shared_ptr<nuvo::core::Window> createMainWindow(const ZetReader& reader)
{
    ZetOptionMapPtr options = reader.readMapOption("MainWindow");
    int width = readIntOption(options, "ClientWidth", 640);
    int height = readIntOption(options, "ClientHeight", 480);

    auto window = std::make_shared<nuvo::core::Window>();
    window->setTitle(reader.readStringOption("Title", ""));
    window->setIcon("ID_ICON_APP");
    window->setContentSize(width, height);
    window->setStyleFixedFrame();
    if (std::optional<nuvo::math::Point> position = restoreMainWindowPos(reader, width, height))
        window->setPosition(position->x, position->y);
    if (!window->create())
        return nullptr;

    auto mouse = boost::make_shared<nuvo::core::WindowMouse>(*window);
    auto keyboard = boost::make_shared<nuvo::core::WindowKeyboard>(*window);
    auto joyToKey = boost::make_shared<nuvo::core::WindowJoyToKey>(*window);
    auto hider = boost::make_shared<nuvo::core::WindowMouseHider>(*window);
    window->setProperty(kWindowMouseProperty, mouse);
    window->setProperty(kWindowKeyboardProperty, keyboard);
    window->setProperty(kWindowJoyToKeyProperty, joyToKey);
    window->setProperty(kWindowMouseHiderProperty, hider);
    return window;
}

std::optional<nuvo::math::Point> restoreMainWindowPos(const ZetReader& reader, int clientWidth, int clientHeight)
{
    AppSettingsReader settings(reader, "");
    if (!settings.isOpen() || !settings.hasValue("MainWindowPosX") || !settings.hasValue("MainWindowPosY"))
        return std::nullopt;
    int x = settings.readInt("MainWindowPosX", 0);
    int y = settings.readInt("MainWindowPosY", 0);

    // Worked out in 64 bits: a saved corner near either end of the int range
    // lies off every monitor, it does not wrap onto one.
    const int64_t frameX = GetSystemMetrics(SM_CXSIZEFRAME);
    const int64_t frameY = GetSystemMetrics(SM_CYSIZEFRAME);
    const int64_t caption = std::max(GetSystemMetrics(SM_CYCAPTION), 1);
    const int64_t left = int64_t(x) + frameX;
    const int64_t top = int64_t(y) + frameY;
    const int64_t right = left + clientWidth;
    const int64_t bottom = top + caption;
    const int64_t centreX = left + clientWidth / 2;
    const int64_t centreY = bottom + clientHeight / 2;
    // Monitors lie inside the int range: the strip is cut to it, and a centre
    // past it is on none.
    auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (centreX != clamp(centreX) || centreY != clamp(centreY))
        return std::nullopt;

    RECT strip{clamp(left), clamp(top), clamp(right), clamp(bottom)};
    if (MonitorFromRect(&strip, MONITOR_DEFAULTTONULL) == nullptr)
        return std::nullopt;
    POINT centre{clamp(centreX), clamp(centreY)};
    if (MonitorFromPoint(centre, MONITOR_DEFAULTTONULL) == nullptr)
        return std::nullopt;

    // A place kept from a larger screen, or from a monitor laid out
    // otherwise, may leave part of the window off this one: the window goes
    // wholly inside the work area of the monitor that holds most of it.
    const nuvo::math::Size outer = mainWindowOuterSize(clientWidth, clientHeight);
    RECT placed{clamp(x), clamp(y), clamp(int64_t(x) + outer.width), clamp(int64_t(y) + outer.height)};
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    if (!GetMonitorInfoA(MonitorFromRect(&placed, MONITOR_DEFAULTTONEAREST), &info))
        return nuvo::math::Point(x, y);
    const RECT& work = info.rcWork;
    auto fit = [](int64_t at, int64_t size, int64_t low, int64_t high) {
        if (at + size > high)
            at = high - size;
        return std::max(at, low);
    };
    return nuvo::math::Point(int(fit(x, outer.width, work.left, work.right)),
                             int(fit(y, outer.height, work.top, work.bottom)));
}

nuvo::math::Size mainWindowOuterSize(int clientWidth, int clientHeight)
{
    // A window that is never created, framed as createMainWindow frames the main one.
    nuvo::core::Window probe;
    probe.setStyleFixedFrame();
    auto* win32 = dynamic_cast<nuvo::core::WindowWin32*>(probe.getPlatform());
    if (win32 == nullptr)
        return nuvo::math::Size(clientWidth, clientHeight);
    const nuvo::core::WindowWin32RawCreateParam& param = win32->getCreateParam();
    RECT r{0, 0, clientWidth, clientHeight};
    if (!AdjustWindowRectEx(&r, param.style, param.menu != nullptr, param.exStyle))
        return nuvo::math::Size(clientWidth, clientHeight);
    return nuvo::math::Size(r.right - r.left, r.bottom - r.top);
}

std::optional<nuvo::math::Point> mainWindowPosToKeep(nuvo::core::Window* window)
{
    if (window == nullptr || window->isFullscreen())
        return std::nullopt;
    // A window that is gone answers (0, 0) for its place, and a minimised
    // one where the system keeps its icon: neither is where the player had it.
    nuvo::core::WindowWin32Raw* raw = rawWindowOf(window);
    const HWND handle = raw ? raw->getHandle() : nullptr;
    if (handle == nullptr || !IsWindow(handle) || IsIconic(handle))
        return std::nullopt;
    return window->getPosition();
}

void saveMainWindowPos(const ZetReader& reader, nuvo::core::Window* window)
{
    const std::optional<nuvo::math::Point> position = mainWindowPosToKeep(window);
    if (!position)
        return;
    AppSettingsWriter settings(reader, "");
    if (!settings.isOpen())
        return;
    settings.writeInt("MainWindowPosX", position->x);
    settings.writeInt("MainWindowPosY", position->y);
}

std::string makeSingleAppMutexName(const ZetReader& reader)
{
    // A copy: the reader answers a reference, to the default itself when the option is absent.
    std::string name = reader.readStringOption("SingleAppMutexName", "");
    if (!name.empty())
        return name;
    RegistryNames names = readRegistryNames(reader);
    if (names.manufacturer.empty() || names.application.empty())
        return {};
    return "qel5-t97y@908u SingleAppMutex Manufacturer:[" + names.manufacturer + "] Application:[" +
           names.application + "]";
}

} // namespace qel
