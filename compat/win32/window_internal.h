// Shared between the message queue and the windows over SDL.
#pragma once

#include "compat/testing/input.h"
#include "compat/win32/window.h"

#include <SDL.h>

#include <deque>

namespace compat::detail {

// Makes sure SDL's video subsystem is up; false when no video driver works,
// or when a run that is not headless found no display (see openDisplay).
bool ensureSdlVideo();

// Answers raise requests of other copies of the program from now on: SIGUSR1
// raises (and restores) every shown window.
void listenForRaiseRequests();

// Keeps SDL from adding poll sentinels to its queue (see message.cpp); call
// before SDL's events start.
void disableSdlPollSentinels();

// Whether any window exists (on any thread).
bool anyWindowExists();

// Appends the window messages an SDL event stands for.
void translateSdlEvent(const SDL_Event& event, std::deque<MSG>& out);

// The first window (the given one, or any when null) waiting for WM_PAINT.
HWND findInvalidWindow(HWND filter);

// The thread whose queue receives the window's messages, 0 when it is no window.
DWORD windowThread(HWND window);

// Appends a posted message to a thread's queue; false when the thread has none.
bool postToThread(DWORD threadId, const MSG& msg);

// The window of an SDL window id, and back; the class style of a window.
HWND windowFromSdlId(Uint32 id);
Uint32 sdlIdOfWindow(HWND window);
UINT windowClassStyle(HWND window);

// A full-screen device's back-buffer size: while set (not 0 x 0) the window's
// client rectangle reads as that size and pointer positions arrive scaled
// into it, as after a display mode change, though the window covers the
// display and shows the back buffer scaled to fit with black bars.
// Setting 0 x 0 puts the window back where and as large as
// keepWindowedPlacement found it, as leaving the mode change would.
void setWindowBackBufferSize(HWND window, int width, int height);
// Remembers the window's position and size before it goes full screen.
void keepWindowedPlacement(HWND window);
// Turns SDL pixel coordinates of the window into client coordinates.
void mapPointerToClient(HWND window, int& x, int& y);

// Keyboard, text and mouse events as window messages.
void translateInputEvent(const SDL_Event& event, std::deque<MSG>& out);
// Updates the key-state table as an input message leaves the queue.
void noteInputMessageRemoved(const MSG& msg);
// Input messages that came for the windows while a box or dialog was up:
// every press of a key or button, every character and wheel turn is dropped
// (they were the box's); a release stays when its key or button is down for
// the program, in the key-state table or by a press among the messages still
// queued (`queued`, oldest first), so that no key stays down. A key or button
// whose press was dropped is remembered until its release (see
// admitInputMessage).
void fenceInputUnderModal(std::deque<MSG>& messages, const std::deque<MSG>& queued);
// False for an input message that goes on a press a box took: a repeat or
// the release of that key or button, or a character typed while such a key
// is still held; the key is forgotten at its release.
bool admitInputMessage(const MSG& msg);
// Calls the test hook of input given while a box is up, if one is set.
void giveInputUnderModal(compat::testing::ModalKind kind);
// The character message TranslateMessage adds for a key message, if any.
bool translateKeyMessage(const MSG& msg, MSG& character);
// Puts a message at the front of the calling thread's input messages.
void pushInputFront(const MSG& msg);

} // namespace compat::detail
