/*
 * Binds the application object to Win32. App's constructor marks itself current, starts the clock
 * and puts the window-message pump, the global timer tasks and the message pump into its main
 * loop. start runs onInit, shows the main window and runs the loop until WM_QUIT or another object
 * ends it, then destroys the window and drains the queue. One function-local AppWin32 serves every
 * App. It listens to the main window's raw messages, so WM_DESTROY reaches the App and
 * WM_NCDESTROY posts the quit.
 */
#include "platform/core/App.h"

#include "platform/core/AppStartup.h"
#include "platform/core/Clock.h"
#include "platform/core/Message.h"
#include "platform/core/TimerTask.h"

#include <cctype>
#include <climits>
#include <cstdint>

namespace nuvo::core {

namespace {
// The most recently constructed App; its destructor clears this only while it still points to that
// App.
App* currentApp = nullptr;
}

App* getCurrentApp() { return currentApp; }

// ---- free functions ----

AppWin32& getAppWin32()
{
    // Built on first call and destroyed at process exit, which is when its single-instance mutex
    // is released.
    static AppWin32 instance;
    return instance;
}

bool pumpWindowMessages(int& exitCode)
{
    MSG msg{};
    // Peeking first keeps this from blocking: GetMessageA would wait on an empty queue, and the
    // main loop does its own waiting.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // GetMessageA returns 0 only for WM_QUIT; its wParam carries the PostQuitMessage code, and
        // false ends the main loop.
        if (GetMessageA(&msg, nullptr, 0, 0) == 0) {
            exitCode = static_cast<int>(msg.wParam);
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

bool createSingleInstanceMutex(HANDLE& mutex, const char* name)
{
    // A mutex held from an earlier call passes again without creating another.
    if (mutex != nullptr)
        return true;
    std::string generated;
    if (name == nullptr) {
        char path[260];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
        if (n == 0)
            return true;
        // GetModuleFileNameA returns the buffer size when it truncates, so the length is capped at
        // 260.
        generated.assign(path, n < sizeof(path) ? n : sizeof(path));
        // Kernel object names may not contain backslashes outside a namespace prefix, so
        // C:\game\a.exe becomes C:|game|a.exe.
        for (char& c : generated) {
            if (c == '\\')
                c = '|';
        }
        name = generated.c_str();
    }
    HANDLE h = CreateMutexA(nullptr, TRUE, name);
    // If no name can be built or the mutex cannot be created, the check passes.
    if (h == nullptr)
        return true;
    // Another process already created this name: the handle is dropped and false reports a running
    // instance.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        ReleaseMutex(h);
        CloseHandle(h);
        return false;
    }
    // Held open until ~AppWin32, so the name stays taken for the life of the process.
    mutex = h;
    return true;
}

int parseArgInt(const std::string& word)
{
    size_t i = 0;
    while (i < word.size() && std::isspace(static_cast<unsigned char>(word[i])))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    int64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        value = value * 10 + (word[i] - '0');
        // Clamping at INT_MAX + 1 stops long digit runs overflowing and still lets "-2147483648"
        // reach INT_MIN; "99999999999" ends as INT_MAX and "  -12abc" as -12.
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        return value >= static_cast<int64_t>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// ---- message pump ----

uint32_t MainLoopMsgPumpWin32::getWaitMilliseconds(uint64_t) { return 0xFFFFFFFFu; }

bool MainLoopMsgPumpWin32::onLoop() { return pumpWindowMessages(exitCode); }

// ---- AppWin32 ----

AppWin32::~AppWin32()
{
    if (singleInstanceMutex_ != nullptr) {
        ReleaseMutex(singleInstanceMutex_);
        CloseHandle(singleInstanceMutex_);
        singleInstanceMutex_ = nullptr;
    }
}

void AppWin32::setApp(App& app)
{
    app_ = &app;
    // The window pump joins the loop's time objects, so the window queue is drained after every
    // wait.
    app.getMainLoop().addTimeWaitObject(&pump_);
}

void AppWin32::clearApp() { app_ = nullptr; }

bool AppWin32::initPlatform() { return true; }

bool AppWin32::pumpMessages() { return pumpWindowMessages(pump_.exitCode); }

bool AppWin32::attachMainWindow()
{
    if (app_ == nullptr)
        return false;
    boost::shared_ptr<Window> window = app_->getMainWindow();
    // Having no main window is not an error: the loop runs without one.
    if (!window)
        return true;
    auto* win32 = dynamic_cast<WindowWin32*>(window->getPlatform());
    if (win32 == nullptr)
        return false;
    // From here on, onRawMessage sees the main window's messages.
    win32->getRaw().addListener(this);
    return true;
}

int AppWin32::getExitCode() { return pump_.exitCode; }

int AppWin32::getArgCount() { return static_cast<int>(getAppArgs().size()); }

std::string AppWin32::getArg(int index)
{
    const auto& args = getAppArgs();
    if (index < 0 || static_cast<size_t>(index) >= args.size())
        return {};
    return args[static_cast<size_t>(index)];
}

bool AppWin32::checkSingleInstance(const char* name) { return createSingleInstanceMutex(singleInstanceMutex_, name); }

void AppWin32::onRawWindowDestroy() {}

LRESULT AppWin32::onRawMessage(HWND, UINT message, WPARAM, LPARAM, bool& handled)
{
    // The message is never claimed, so the window's own handling still runs.
    handled = false;
    if (message == WM_DESTROY) {
        if (app_ != nullptr)
            app_->onMainWindowDestroy();
    } else if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is a window's last message, so the quit is posted only after destruction
        // has finished. The pump then sees WM_QUIT with code 0.
        PostQuitMessage(0);
    }
    return 0;
}

// ---- App ----

App::App(std::string name) : name_(std::move(name)), platform_(&getAppWin32())
{
    currentApp = this;
    raiseTimerResolution();
    startClock();
    // Being added inside setApp makes the window pump the first time object, ahead of the timer
    // tasks and the message pump.
    platform_->setApp(*this);
    mainLoop_.addTimeWaitObject(&GlobalTimerTaskManager::getInstance());
    mainLoop_.addTimeWaitObject(MessagePump::getInstance());
}

App::~App()
{
    platform_->clearApp();
    if (currentApp == this)
        currentApp = nullptr;
}

void App::run() { mainLoop_.run(); }

void App::onMainWindowDestroy() {}

void App::start()
{
    if (!platform_->initPlatform())
        return;
    // When onInit or the attach fails, the loop never runs, but the window is still destroyed
    // below.
    if (onInit() && platform_->attachMainWindow()) {
        if (mainWindow_)
            mainWindow_->show();
        run();
    }
    if (mainWindow_)
        mainWindow_->destroy();
    // Delivers the messages left in the queue after the window is destroyed; the result is not
    // needed.
    platform_->pumpMessages();
}

int App::getExitCode() { return platform_->getExitCode(); }

int App::getArgCount() { return platform_->getArgCount(); }

std::string App::getArg(int index) { return platform_->getArg(index); }

int App::getArgInt(int index)
{
    std::string word = getArg(index);
    // An index out of range gives "" and so 0.
    return word.empty() ? 0 : parseArgInt(word);
}

bool App::checkSingleInstance(const char* name) { return platform_->checkSingleInstance(name); }

void App::setMainWindow(const boost::shared_ptr<Window>& window)
{
    // A null window, or any window once one is set, is ignored.
    if (window && !mainWindow_)
        mainWindow_ = window;
}

} // namespace nuvo::core
