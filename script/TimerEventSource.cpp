/*
 * Owns the script's timers by id and turns their ticks into timer events for the EventManager.
 * Each TimerEventTimer is a platform timer task; when it runs it posts a TimerEvent with its id
 * and a count and dispatches at once. A repeating timer whose tick is late, or finds the manager
 * busy, only counts a miss, and onDispatchStateChanged posts those misses later when the manager
 * is idle. Handlers are owned elsewhere: the source keeps weak pointers per timer id, so removing
 * a timer also removes its handlers from the manager. pause and resume keep and restore a running
 * timer's remaining time, and the context calls save or rebuild the timers with that state.
 */
#include "script/TimerEventSource.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/EventManager.h"
#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

void writeUInt32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, static_cast<int32_t>(v)); }

int32_t atLeastZero(int32_t v) { return v < 0 ? 0 : v; }

} // namespace

// The weak pointer to this handler has already expired here, so pruning drops it from the index. A
// source that is already gone is skipped.
TimerEventHandler::~TimerEventHandler()
{
    if (auto source = source_.lock())
        source->pruneHandlerIndex(timerId_);
}

bool TimerEventHandler::accepts(const ManagedEvent& event) const
{
    // The type name is checked first, and the cast then confirms the type before the id is
    // compared.
    if (event.getTypeName() != "TIMER_EVENT")
        return false;
    auto* timer = dynamic_cast<const TimerEvent*>(&event);
    return timer && timer->timerId == timerId_;
}

TimerEventTimer::TimerEventTimer(TimerEventSource* source, int32_t id, int32_t delayMs, int32_t intervalMs,
                                 bool fixedRate)
    : source_(source), id_(id), delayMs_(atLeastZero(delayMs)), intervalMs_(atLeastZero(intervalMs)),
      fixedRate_(fixedRate)
{
}

void TimerEventTimer::schedule(int64_t firstNs, uint64_t periodNs)
{
    if (periodNs != 0) {
        // A repeating timer with no time left starts one period out: delay 0 with interval 100 ms
        // gives a first tick at 100 ms.
        uint64_t first = firstNs <= 0 ? periodNs : uint64_t(firstNs);
        if (fixedRate_)
            nuvo::core::scheduleTimerTaskFixedRateAtTickNs(this, first, periodNs);
        else
            nuvo::core::scheduleTimerTaskFixedDelayAtTickNs(this, first, periodNs);
    } else {
        nuvo::core::scheduleTimerTaskAtTickNs(this, firstNs <= 0 ? 0 : uint64_t(firstNs));
    }
}

void TimerEventTimer::start()
{
    if (running_)
        return;
    running_ = true;
    // While the source is paused nothing is scheduled. The time left is kept as schedule would
    // compute it, so delay 0 with interval 50 ms keeps 50,000,000 ns.
    if (source_->isPaused()) {
        // Scheduled by the next resume.
        paused_ = true;
        timeLeftNs_ = int64_t(delayMs_) * 1000000;
        if (timeLeftNs_ <= 0 && intervalMs_ > 0)
            timeLeftNs_ = int64_t(getIntervalNs());
        return;
    }
    paused_ = false;
    schedule(int64_t(delayMs_) * 1000000, getIntervalNs());
}

void TimerEventTimer::stop()
{
    if (!running_)
        return;
    running_ = false;
    paused_ = false;
    missed_ = 0;
    nuvo::core::cancelTimerTask(this);
}

void TimerEventTimer::pause()
{
    // Only a timer actually waiting on a task has a due time to measure. The remaining nanoseconds
    // go back to schedule on resume.
    if (!running_ || paused_ || !isScheduled())
        return;
    timeLeftNs_ = static_cast<int64_t>(getDue() - nuvo::core::getTimerTaskTime());
    paused_ = true;
    nuvo::core::cancelTimerTask(this);
}

void TimerEventTimer::resume()
{
    if (!running_ || !paused_)
        return;
    paused_ = false;
    schedule(timeLeftNs_, getIntervalNs());
}

int64_t TimerEventTimer::getTimeToNextNs() const
{
    if (paused_)
        return timeLeftNs_;
    if (!isScheduled())
        return 0;
    return static_cast<int64_t>(getDue() - nuvo::core::getTimerTaskTime());
}

void TimerEventTimer::restoreRunning(int32_t missed, int64_t timeToNextNs, bool paused)
{
    running_ = true;
    missed_ = missed;
    // When the source is paused, the restored timer waits for the next resume, as start does.
    if (paused) {
        paused_ = true;
        timeLeftNs_ = timeToNextNs;
        return;
    }
    paused_ = false;
    schedule(timeToNextNs, getIntervalNs());
}

void TimerEventTimer::post(int32_t count)
{
    EventManager* manager = source_->getEventManager();
    manager->postEvent(boost::make_shared<TimerEvent>(id_, count));
    // Misses are cleared before dispatching, so anything the dispatch triggers sees them as
    // already posted.
    missed_ = 0;
    manager->dispatchEvents();
}

void TimerEventTimer::run()
{
    EventManager* manager = source_->getEventManager();
    if (!manager)
        return;
    if (intervalMs_ > 0) {
        // A tick is posted only when it is on time and the manager is idle and waiting; otherwise
        // it becomes a miss. The next post includes the misses, so two misses followed by an
        // on-time tick post a count of 3.
        if (getElapsedTicks() < getIntervalNs() && manager->isQueueEmpty() && manager->isWaiting())
            fire();
        else
            ++missed_;
    } else {
        // A one-shot timer fires once, then stops, which also cancels its task.
        fire();
        stop();
    }
}

void TimerEventTimer::fire() { post(missed_ + 1); }

bool TimerEventTimer::flushMissed()
{
    // Returns whether anything was posted, which lets onDispatchStateChanged stop after one flush.
    if (!running_ || missed_ < 1 || !source_->getEventManager())
        return false;
    post(missed_);
    return true;
}

TimerEventSource::TimerEventSource(ZetReader* zetReader) : zetReader_(zetReader) {}

TimerEventSource::~TimerEventSource() = default;

TimerEventTimer* TimerEventSource::findTimer(int32_t id) const
{
    auto it = timers_.find(id);
    return it == timers_.end() ? nullptr : it->second.get();
}

std::vector<int32_t> TimerEventSource::getTimerIds() const
{
    std::vector<int32_t> ids;
    for (const auto& t : timers_)
        ids.push_back(t.first);
    return ids;
}

void TimerEventSource::removeHandlersOf(int32_t id)
{
    auto it = handlers_.find(id);
    if (it == handlers_.end())
        return;
    // The entry leaves handlers_ before any handler is removed. A removal may destroy a handler
    // whose destructor prunes the index, and that destructor must then find no entry to change.
    std::vector<boost::weak_ptr<ManagedEventHandler>> list;
    list.swap(it->second);
    handlers_.erase(it);
    if (!eventManager_)
        return;
    for (const auto& weak : list)
        if (auto h = weak.lock())
            eventManager_->removeHandler(h.get());
}

void TimerEventSource::pruneHandlerIndex(int32_t timerId)
{
    auto it = handlers_.find(timerId);
    if (it == handlers_.end())
        return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    if (list.empty())
        handlers_.erase(it);
}

void TimerEventSource::createTimer(int32_t id, int32_t delayMs, int32_t intervalMs, bool fixedRate)
{
    // An existing timer with the same id is removed first, with its handlers.
    removeTimer(id);
    timers_[id] = boost::make_shared<TimerEventTimer>(this, id, delayMs, intervalMs, fixedRate);
}

void TimerEventSource::removeTimer(int32_t id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    removeHandlersOf(id);
    timers_.erase(id);
}

void TimerEventSource::removeAllTimers()
{
    // Ids are copied because removeHandlersOf erases from handlers_ during the loop.
    std::vector<int32_t> ids;
    for (const auto& h : handlers_)
        ids.push_back(h.first);
    for (int32_t id : ids)
        removeHandlersOf(id);
    timers_.clear();
}

void TimerEventSource::startTimer(int32_t id)
{
    if (TimerEventTimer* t = findTimer(id))
        t->start();
}

void TimerEventSource::stopTimer(int32_t id)
{
    if (TimerEventTimer* t = findTimer(id))
        t->stop();
}

void TimerEventSource::startAllTimers()
{
    for (auto& t : timers_)
        t.second->start();
}

void TimerEventSource::stopAllTimers()
{
    for (auto& t : timers_)
        t.second->stop();
}

ManagedEventHandlerPtr TimerEventSource::createHandler(int32_t codePosition, int32_t activationCount,
                                                       int32_t timerId)
{
    if (!findTimer(timerId))
        return ManagedEventHandlerPtr();
    // The index holds only a weak pointer; the caller's shared pointer owns the handler.
    auto handler = boost::make_shared<TimerEventHandler>(codePosition, activationCount, timerId, weak_from_this());
    handlers_[timerId].push_back(handler);
    return handler;
}

void TimerEventSource::pause(const PauseEvent&) { pauseTimers(); }

void TimerEventSource::resume(const PauseEvent&) { resumeTimers(); }

void TimerEventSource::pauseTimers()
{
    // The flag also decides whether loadContext restores running timers as paused.
    paused_ = true;
    for (auto& t : timers_)
        t.second->pause();
}

void TimerEventSource::resumeTimers()
{
    paused_ = false;
    for (auto& t : timers_)
        t.second->resume();
}

void TimerEventSource::saveEvent(nuvo::io::OutputStream& out, const ManagedEvent& event)
{
    // Two params are written; loadEvent reads them back as the timer id and the count.
    writeUInt32(out, uint32_t(event.getParam(0)));
    writeUInt32(out, uint32_t(event.getParam(1)));
}

ManagedEventPtr TimerEventSource::loadEvent(nuvo::io::InputStream& in)
{
    int32_t id = nuvo::io::readInt32(in);
    int32_t count = nuvo::io::readInt32(in);
    return boost::make_shared<TimerEvent>(id, count);
}

void TimerEventSource::saveHandler(nuvo::io::OutputStream& out, const ManagedEventHandler& handler)
{
    auto* h = dynamic_cast<const TimerEventHandler*>(&handler);
    zetReader_->writeCodePosition(out, handler.getCodePosition());
    // A handler of another type writes zeros for both fields.
    writeUInt32(out, h ? uint32_t(h->getActivationCount()) : 0);
    writeUInt32(out, h ? uint32_t(h->getTimerId()) : 0);
}

ManagedEventHandlerPtr TimerEventSource::loadHandler(nuvo::io::InputStream& in)
{
    int32_t position = zetReader_->readCodePosition(in);
    int32_t count = nuvo::io::readInt32(in);
    int32_t timerId = nuvo::io::readInt32(in);
    // Loading goes through createHandler, so a handler whose timer id is not in timers_ loads as
    // null.
    return createHandler(position, count, timerId);
}

void TimerEventSource::onDispatchStateChanged()
{
    // Misses are flushed only while the queue is empty and the manager waits, the same condition
    // run needs for an on-time post.
    if (!eventManager_ || !eventManager_->isQueueEmpty() || !eventManager_->isWaiting())
        return;
    // Copies: a delivery may run script-side changes of the timers.
    std::vector<boost::shared_ptr<TimerEventTimer>> timers;
    for (auto& t : timers_)
        timers.push_back(t.second);
    // At most one timer flushes per call: its post dispatches at once, after which the manager may
    // no longer be idle.
    for (auto& t : timers)
        if (t->flushMissed())
            break;
}

bool TimerEventSource::resetContext()
{
    // The handler index is dropped without removing anything from the event manager.
    handlers_.clear();
    timers_.clear();
    return true;
}

void TimerEventSource::saveContext(nuvo::io::OutputStream& out)
{
    out.write("TEvS", 4);
    writeUInt32(out, uint32_t(timers_.size()));
    // Per timer the record holds id, delay, interval, a fixed-rate byte and a running byte. A
    // running timer adds its misses and its time to the next tick, which is the kept time when
    // paused.
    for (auto& entry : timers_) {
        const TimerEventTimer& t = *entry.second;
        writeUInt32(out, uint32_t(t.getId()));
        writeUInt32(out, uint32_t(t.getDelayMs()));
        writeUInt32(out, uint32_t(t.getIntervalMs()));
        out.writeByte(t.isFixedRate() ? 1 : 0);
        out.writeByte(t.isRunning() ? 1 : 0);
        if (t.isRunning()) {
            writeUInt32(out, uint32_t(t.getMissed()));
            nuvo::io::writeUInt64(out, uint64_t(t.getTimeToNextNs()));
        }
    }
}

bool TimerEventSource::loadContext(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    if (std::memcmp(tag, "TEvS", 4) != 0)
        return false;
    uint32_t count = nuvo::io::readUInt32(in);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = nuvo::io::readInt32(in);
        int32_t delay = nuvo::io::readInt32(in);
        int32_t interval = nuvo::io::readInt32(in);
        bool fixedRate = nuvo::io::readByteChecked(in) != 0;
        bool running = nuvo::io::readByteChecked(in) != 0;
        int32_t missed = 0;
        int64_t timeToNext = 0;
        if (running) {
            missed = nuvo::io::readInt32(in);
            timeToNext = static_cast<int64_t>(nuvo::io::readUInt64(in));
        }
        // The record is read in full before a duplicate id is skipped, so the stream stays
        // aligned, and the timer already present is kept.
        if (timers_.count(id))
            continue;
        auto timer = boost::make_shared<TimerEventTimer>(this, id, delay, interval, fixedRate);
        // Negative misses become 0, and a restored timer starts paused if the source is paused.
        if (running)
            timer->restoreRunning(missed < 0 ? 0 : missed, timeToNext, paused_);
        timers_[id] = timer;
    }
    return true;
}

} // namespace qel
