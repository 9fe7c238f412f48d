// The main window built from the scenario's options, its position kept in the
// registry across runs (never restored off every monitor), and the name of the
// mutex that keeps a second copy of the same game from running.
#pragma once

#include "platform/math/Rect.h"

#include <memory>
#include <optional>
#include <string>

namespace nuvo::core {
class Window;
class WindowWin32Raw;
} // namespace nuvo::core

namespace qel {

class ZetReader;

// Names under which the window's input objects are stored as properties, each
// a boost::shared_ptr of its class (the screen's input finds them by that type).
inline constexpr const char* kWindowMouseProperty = "WindowMouse";
inline constexpr const char* kWindowKeyboardProperty = "WindowKeyboard";
inline constexpr const char* kWindowJoyToKeyProperty = "WindowJoyToKey";
inline constexpr const char* kWindowMouseHiderProperty = "WindowMouseHider";

// The client area of "MainWindow"."ClientWidth" x "ClientHeight" (640 x 480),
// titled "Title", with the icon "ID_ICON_APP", a fixed frame and the restored
// position; empty when the window cannot be created.
std::shared_ptr<nuvo::core::Window> createMainWindow(const ZetReader& reader);

// The saved outer top-left corner when both values exist and the caption strip
// touches a monitor and the client centre lies on one; moved as little as
// needed for the whole window (the client area in the main window's frame)
// to lie inside the work area of the monitor that holds most of it, at its
// left and top edges when it is larger than that area.
std::optional<nuvo::math::Point> restoreMainWindowPos(const ZetReader& reader, int clientWidth, int clientHeight);

// The outer size of the main window around a client area of that size.
nuvo::math::Size mainWindowOuterSize(int clientWidth, int clientHeight);

// Where the window is, as the place to keep: none without a window, in full
// screen, minimised, or once the window is gone (a window being destroyed
// still has its place while it is told so).
std::optional<nuvo::math::Point> mainWindowPosToKeep(nuvo::core::Window* window);

// Stores the window's position; nothing when mainWindowPosToKeep has none.
void saveMainWindowPos(const ZetReader& reader, nuvo::core::Window* window);

// "SingleAppMutexName" as it stands, else a name made of the registry names;
// "" (no single-instance check) when either of those is empty.
std::string makeSingleAppMutexName(const ZetReader& reader);

// The raw Win32 side of a window (null without one or on another platform).
nuvo::core::WindowWin32Raw* rawWindowOf(nuvo::core::Window* window);

} // namespace qel
