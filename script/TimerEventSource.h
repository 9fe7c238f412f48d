// Timer events: numbered timers that post "TIMER_EVENT" events to the event
// manager, the handlers that bind a timer id to script code, and the source
// that owns both, pauses its timers with the script machine and saves them in
// the game context ("TEvS").
#pragma once

#include "platform/core/TimerTask.h"
#include "script/ContextHolder.h"
#include "script/ManagedEvent.h"
#include "script/PauseState.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace qel {

class EventManager;
class TimerEventSource;
class ZetReader;

class TimerEvent : public ManagedEvent {
public:
    TimerEvent(int32_t timerId, int32_t count) : timerId(timerId), count(count) {}
    std::string getTypeName() const override { return "TIMER_EVENT"; }
    int32_t getParam(int index) const override { return index == 0 ? timerId : index == 1 ? count : 0; }
    int32_t timerId;
    // The timer ticks this event stands for.
    int32_t count;
};

class TimerEventHandler : public ManagedEventHandlerBase {
public:
    TimerEventHandler(int32_t codePosition, int32_t activationCount, int32_t timerId,
                      const boost::weak_ptr<TimerEventSource>& source)
        : ManagedEventHandlerBase(codePosition, activationCount), timerId_(timerId), source_(source)
    {
    }
    // Leaves the source's index (nothing when the source is gone).
    ~TimerEventHandler() override;
    std::string getTypeName() const override { return "TIMER_EVENT"; }
    bool accepts(const ManagedEvent& event) const override;
    int32_t getTimerId() const { return timerId_; }

private:
    int32_t timerId_;
    boost::weak_ptr<TimerEventSource> source_;
};

class TimerEventTimer : public nuvo::core::TimerTask {
public:
    // Negative delays and intervals count as 0.
    TimerEventTimer(TimerEventSource* source, int32_t id, int32_t delayMs, int32_t intervalMs, bool fixedRate);

    void start();
    void stop();
    void pause();
    void resume();
    void run() override;
    void fire();
    // Delivers the missed ticks as one event; false when there are none.
    bool flushMissed();
    // Schedules from the timer manager's tick time; a first delay of 0 or less
    // becomes one period for a periodic timer.
    void schedule(int64_t firstNs, uint64_t periodNs);

    // Time to the next firing: the time left while paused, else due - now.
    int64_t getTimeToNextNs() const;
    // A loaded running timer: scheduled, or paused with that time when the source is paused.
    void restoreRunning(int32_t missed, int64_t timeToNextNs, bool paused);

    int32_t getId() const { return id_; }
    int32_t getDelayMs() const { return delayMs_; }
    int32_t getIntervalMs() const { return intervalMs_; }
    bool isFixedRate() const { return fixedRate_; }
    bool isRunning() const { return running_; }
    bool isPaused() const { return paused_; }
    int32_t getMissed() const { return missed_; }
    uint64_t getIntervalNs() const { return uint64_t(intervalMs_) * 1000000ull; }

private:
    void post(int32_t count);

    TimerEventSource* source_;
    int32_t id_;
    int32_t delayMs_;
    int32_t intervalMs_;
    bool fixedRate_;
    bool running_ = false;
    bool paused_ = false;
    int32_t missed_ = 0;
    int64_t timeLeftNs_ = 0;
};

class TimerEventSource : public ManagedEventType,
                         public PauseListener,
                         public ContextHolder,
                         public boost::enable_shared_from_this<TimerEventSource> {
public:
    explicit TimerEventSource(ZetReader* zetReader);
    ~TimerEventSource() override;

    void setEventManager(EventManager* manager) { eventManager_ = manager; }
    EventManager* getEventManager() const { return eventManager_; }

    void createTimer(int32_t id, int32_t delayMs, int32_t intervalMs, bool fixedRate);
    void removeTimer(int32_t id);
    void removeAllTimers();
    void startTimer(int32_t id);
    void stopTimer(int32_t id);
    void startAllTimers();
    void stopAllTimers();
    TimerEventTimer* findTimer(int32_t id) const;
    size_t getTimerCount() const { return timers_.size(); }
    // Ascending.
    std::vector<int32_t> getTimerIds() const;
    // Null when the id has no timer.
    ManagedEventHandlerPtr createHandler(int32_t codePosition, int32_t activationCount, int32_t timerId);
    // Drops index entries whose handler is gone.
    void pruneHandlerIndex(int32_t timerId);
    bool isPaused() const { return paused_; }

    void pause(const PauseEvent& event) override;
    void resume(const PauseEvent& event) override;
    void pauseTimers();
    void resumeTimers();

    std::string getTypeName() const override { return "TIMER_EVENT"; }
    void saveEvent(nuvo::io::OutputStream& out, const ManagedEvent& event) override;
    ManagedEventPtr loadEvent(nuvo::io::InputStream& in) override;
    void saveHandler(nuvo::io::OutputStream& out, const ManagedEventHandler& handler) override;
    ManagedEventHandlerPtr loadHandler(nuvo::io::InputStream& in) override;
    void onDispatchStateChanged() override;

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    void removeHandlersOf(int32_t id);

    ZetReader* zetReader_;
    EventManager* eventManager_ = nullptr;
    std::map<int32_t, boost::shared_ptr<TimerEventTimer>> timers_;
    std::map<int32_t, std::vector<boost::weak_ptr<ManagedEventHandler>>> handlers_;
    bool paused_ = false;
};

} // namespace qel
