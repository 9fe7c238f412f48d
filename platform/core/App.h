// The application object, its Win32 platform binding, the window-message pump
// of the main loop and the single-instance check.
#pragma once

#include "compat/windows.h"
#include "platform/core/MainLoop.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace nuvo::core {

class App;

class AppPlatformImpl {
public:
    virtual void setApp(App& app) = 0;
    virtual void clearApp() = 0;
    virtual bool initPlatform() = 0;
    virtual bool pumpMessages() = 0;
    virtual bool attachMainWindow() = 0;
    virtual int getExitCode() = 0;
    virtual int getArgCount() = 0;
    virtual std::string getArg(int index) = 0;
    virtual bool checkSingleInstance(const char* name) = 0;

protected:
    ~AppPlatformImpl() = default;
};

// Pumps window messages on every main-loop pass; ends the loop on WM_QUIT.
class MainLoopMsgPumpWin32 : public MainLoopTimeWaitObject {
public:
    uint32_t getWaitMilliseconds(uint64_t now) override;
    bool onLoop() override;
    int exitCode = 0;
};

class AppWin32 : public AppPlatformImpl, public WindowWin32RawListener {
public:
    AppWin32() = default;
    // Releases and closes the single-instance mutex.
    virtual ~AppWin32();

    void setApp(App& app) override;
    void clearApp() override;
    bool initPlatform() override;
    bool pumpMessages() override;
    bool attachMainWindow() override;
    int getExitCode() override;
    int getArgCount() override;
    std::string getArg(int index) override;
    bool checkSingleInstance(const char* name) override;

    void onRawWindowDestroy() override;
    LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    App* getApp() const { return app_; }

private:
    App* app_ = nullptr;
    MainLoopMsgPumpWin32 pump_;
    HANDLE singleInstanceMutex_ = nullptr;
};

class App {
public:
    explicit App(std::string name);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    virtual ~App();
    virtual bool onInit() = 0;
    virtual void run();
    virtual void onMainWindowDestroy();

    // The whole life of the application: init, loop, closing.
    void start();
    int getExitCode();
    int getArgCount();
    std::string getArg(int index);
    // The word as a decimal number (leading blanks, a sign, digits up to the
    // first other character); 0 without digits; saturates at INT_MIN and INT_MAX.
    int getArgInt(int index);
    bool checkSingleInstance(const char* name);

    // Stores the window only when none is set yet.
    void setMainWindow(const boost::shared_ptr<Window>& window);
    boost::shared_ptr<Window> getMainWindow() const { return mainWindow_; }
    MainLoop& getMainLoop() { return mainLoop_; }
    const std::string& getName() const { return name_; }

private:
    std::string name_;
    MainLoop mainLoop_;
    boost::shared_ptr<Window> mainWindow_;
    AppPlatformImpl* platform_;
};

// The live application, null when there is none.
App* getCurrentApp();

AppWin32& getAppWin32();
bool createSingleInstanceMutex(HANDLE& mutex, const char* name);
bool pumpWindowMessages(int& exitCode);

// The word as getArgInt reads it.
int parseArgInt(const std::string& word);

} // namespace nuvo::core
