// The main loop: sleeps until a time object is due, window input arrives or a
// signal object's handle is signalled, then calls the objects registered with it.
#pragma once

#include "compat/windows.h"

#include <cstdint>
#include <vector>

namespace nuvo::core {

class MainLoopTimeWaitObject {
public:
    virtual ~MainLoopTimeWaitObject() = default;
    // Longest sleep in ms before the next onLoop is needed; 0xFFFFFFFF for no limit.
    virtual uint32_t getWaitMilliseconds(uint64_t now) = 0;
    // Does the due work; false asks the loop to end.
    virtual bool onLoop() = 0;
};

class MainLoopSignalWaitObject {
public:
    virtual ~MainLoopSignalWaitObject() = default;
    // True and a handle when the object wants to be woken by it in this pass.
    virtual bool getWaitHandle(HANDLE& handle) = 0;
    // Its handle was signalled; false asks the loop to end.
    virtual bool onSignaled() = 0;
};

class MainLoop {
public:
    MainLoop() = default;
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    void addSignalWaitObject(MainLoopSignalWaitObject* object);
    void addTimeWaitObject(MainLoopTimeWaitObject* object);
    void removeSignalWaitObject(MainLoopSignalWaitObject* object);
    // Takes out a time object whose owner goes before the loop; the pass under
    // way, if any, goes on with the objects that followed it.
    void removeTimeWaitObject(MainLoopTimeWaitObject* object);

    // Runs passes until an object asks the loop to end (at least one pass).
    void run();

    bool isQuit() const { return quit_; }

private:
    void collectWaitHandles();
    void computeTimeout();
    void processTimeWaitObjects();

    std::vector<MainLoopSignalWaitObject*> signalObjects_;
    std::vector<MainLoopTimeWaitObject*> timeObjects_;
    // The time object being called in processTimeWaitObjects.
    size_t timeIndex_ = 0;
    std::vector<HANDLE> waitHandles_;
    std::vector<MainLoopSignalWaitObject*> handleOwners_;
    uint32_t timeout_ = 0;
    bool quit_ = false;
};

// Raises the system timer resolution once per process; lowered again at exit.
void raiseTimerResolution();

} // namespace nuvo::core
