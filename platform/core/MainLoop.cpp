/*
 * Runs the main loop. Each pass collects the signal objects' handles and waits on them and on
 * window input, for at most the shortest time any time object asks. It then calls onSignaled on
 * the owner of a signalled handle and onLoop on every time object. A false from any of them sets
 * quit_, which is checked only when the pass ends. The system timer resolution is also raised once
 * per process.
 */
#include "platform/core/MainLoop.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <cstdlib>

namespace nuvo::core {

void MainLoop::addSignalWaitObject(MainLoopSignalWaitObject* object)
{
    // Null and duplicates are ignored, so an object added twice is still called once per pass.
    if (object && std::find(signalObjects_.begin(), signalObjects_.end(), object) == signalObjects_.end())
        signalObjects_.push_back(object);
}

void MainLoop::addTimeWaitObject(MainLoopTimeWaitObject* object)
{
    if (object && std::find(timeObjects_.begin(), timeObjects_.end(), object) == timeObjects_.end())
        timeObjects_.push_back(object);
}

void MainLoop::removeSignalWaitObject(MainLoopSignalWaitObject* object)
{
    if (!object)
        return;
    auto it = std::find(signalObjects_.begin(), signalObjects_.end(), object);
    if (it != signalObjects_.end())
        signalObjects_.erase(it);
}

void MainLoop::removeTimeWaitObject(MainLoopTimeWaitObject* object)
{
    auto it = std::find(timeObjects_.begin(), timeObjects_.end(), object);
    if (it == timeObjects_.end())
        return;
    const size_t index = size_t(it - timeObjects_.begin());
    timeObjects_.erase(it);
    // Inside a pass the next call goes to the object that followed the one
    // being called (outside a pass the index is not read).
    if (index <= timeIndex_)
        --timeIndex_;
}

void MainLoop::collectWaitHandles()
{
    waitHandles_.clear();
    handleOwners_.clear();
    for (MainLoopSignalWaitObject* object : signalObjects_) {
        HANDLE handle = nullptr;
        // Objects answering false sit out this wait. handleOwners_ stays parallel to waitHandles_,
        // so the wait's result index finds the owner.
        if (object->getWaitHandle(handle)) {
            waitHandles_.push_back(handle);
            handleOwners_.push_back(object);
        }
    }
}

void MainLoop::computeTimeout()
{
    uint64_t now = getTimeNs();
    // 0xFFFFFFFF is INFINITE, so with no time objects, or all of them answering that, only a
    // handle or input ends the wait.
    timeout_ = 0xFFFFFFFFu;
    for (MainLoopTimeWaitObject* object : timeObjects_)
        timeout_ = std::min(timeout_, object->getWaitMilliseconds(now));
}

void MainLoop::processTimeWaitObjects()
{
    // Indexed: an object may register further time objects, or take some
    // out, while it runs.
    for (timeIndex_ = 0; timeIndex_ < timeObjects_.size(); ++timeIndex_) {
        if (!timeObjects_[timeIndex_]->onLoop())
            quit_ = true;
    }
}

void MainLoop::run()
{
    do {
        collectWaitHandles();
        computeTimeout();
        DWORD count = static_cast<DWORD>(waitHandles_.size());
        DWORD result = MsgWaitForMultipleObjects(count, count ? waitHandles_.data() : nullptr, FALSE, timeout_,
                                                 QS_ALLINPUT);
        // Input gives WAIT_OBJECT_0 + count and a timeout gives WAIT_TIMEOUT; both fail this test,
        // so only a signalled handle reaches onSignaled, one per pass.
        if (result < WAIT_OBJECT_0 + count) {
            if (!handleOwners_[result - WAIT_OBJECT_0]->onSignaled())
                quit_ = true;
        }
        // Time objects run on every pass, whatever ended the wait.
        processTimeWaitObjects();
    } while (!quit_);
}

namespace {
bool resolutionRaised = false;
UINT resolutionPeriod = 0;

void lowerTimerResolution()
{
    if (resolutionRaised)
        timeEndPeriod(resolutionPeriod);
}
} // namespace

void raiseTimerResolution()
{
    if (resolutionRaised)
        return;
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR)
        return;
    // At least 1 ms and within the device's range; for example, a range of 1 to 1000000 gives 1.
    UINT period = std::max<UINT>(caps.wPeriodMin, 1);
    if (period > caps.wPeriodMax)
        period = caps.wPeriodMax;
    if (timeBeginPeriod(period) == TIMERR_NOERROR) {
        resolutionPeriod = period;
        resolutionRaised = true;
        // Ends the one period begun here when the process exits.
        std::atexit(lowerTimerResolution);
    }
}

} // namespace nuvo::core
