/*
 * Runs the timer commands, each reading tagged parameters until 0xFF and skipping the expression
 * of unknown tags. cmdAddHandler and cmdCreateTimer gather their values first and then call the
 * TimerEventSource once. The remove, start and stop commands share forSelection, which applies the
 * per-id or all-timers action as each tag is read, so tags act in the order they appear.
 */
#include "script/TimerEventCmdExecutor.h"

#include <vector>

namespace qel {

TimerEventCmdExecutor::TimerEventCmdExecutor(EventManager* manager, const boost::shared_ptr<TimerEventSource>& source)
    : manager_(manager), source_(source)
{
}

const CommandTableEntry<TimerEventCmdExecutor>* TimerEventCmdExecutor::commandTable()
{
    static const CommandTableEntry<TimerEventCmdExecutor> table[] = {
        {464, 0, &TimerEventCmdExecutor::cmdAddHandler},
        {465, 0, &TimerEventCmdExecutor::cmdCreateTimer},
        {466, 0, &TimerEventCmdExecutor::cmdRemoveTimers},
        {467, 0, &TimerEventCmdExecutor::cmdStartTimers},
        {468, 0, &TimerEventCmdExecutor::cmdStopTimers},
        {0, 1, nullptr},
    };
    return table;
}

void TimerEventCmdExecutor::cmdAddHandler()
{
    bool hasId = false, hasPosition = false, hasTimer = false;
    int32_t id = 0, position = 0, count = 0, timerId = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            id = reader_->readInt();
            hasId = true;
        } else if (tag == 1) {
            position = reader_->readInt();
            hasPosition = true;
        } else if (tag == 2) {
            count = reader_->readInt();
        } else if (tag == 3) {
            timerId = reader_->readInt();
            hasTimer = true;
        } else {
            reader_->skipExpression();
        }
    }
    // Code position and timer id are required. The count defaults to 0, and without tag 0 the
    // manager supplies the next handler id.
    if (!hasPosition || !hasTimer)
        return;
    ManagedEventHandlerPtr handler = source_->createHandler(position, count, timerId);
    // createHandler gives null when no timer has that id, and then nothing is added.
    if (handler)
        manager_->addHandler(handler, hasId ? id : manager_->nextHandlerId());
}

void TimerEventCmdExecutor::cmdCreateTimer()
{
    bool hasId = false;
    int32_t id = 0, delay = 0, interval = 0;
    bool fixedRate = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            id = reader_->readInt();
            hasId = true;
        } else if (tag == 1) {
            delay = reader_->readInt();
        } else if (tag == 2) {
            interval = reader_->readInt();
        } else if (tag == 3) {
            fixedRate = reader_->readBool();
        } else {
            reader_->skipExpression();
        }
    }
    // Without an id nothing is created; delay and interval default to 0. An existing timer with
    // this id is replaced, together with its handlers.
    if (hasId)
        source_->createTimer(id, delay, interval, fixedRate);
}

void TimerEventCmdExecutor::forSelection(const std::function<void(int32_t)>& one, const std::function<void()>& all)
{
    bool hasFirst = false;
    int32_t first = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            one(reader_->readInt());
        } else if (tag == 1) {
            first = reader_->readInt();
            hasFirst = true;
        } else if (tag == 2) {
            int32_t last = reader_->readInt();
            // A last id with no earlier first id is read and ignored. A later tag 1 changes first
            // for the ranges that follow it.
            if (!hasFirst)
                continue;
            // The range is inclusive over the ids that exist now: first 3 and last 5 with timers
            // 1, 4, 5 and 9 act on 4 and 5, and first above last selects none. Ids are collected
            // before any action runs, so removing timers does not disturb the scan.
            std::vector<int32_t> ids;
            for (int32_t id : source_->getTimerIds())
                if (id >= first && id <= last)
                    ids.push_back(id);
            for (int32_t id : ids)
                one(id);
        } else if (tag == 3) {
            // The bool is read even when false, which keeps the stream in step.
            if (reader_->readBool())
                all();
        } else {
            reader_->skipExpression();
        }
    }
}

void TimerEventCmdExecutor::cmdRemoveTimers()
{
    forSelection([this](int32_t id) { source_->removeTimer(id); }, [this] { source_->removeAllTimers(); });
}

void TimerEventCmdExecutor::cmdStartTimers()
{
    forSelection([this](int32_t id) { source_->startTimer(id); }, [this] { source_->startAllTimers(); });
}

void TimerEventCmdExecutor::cmdStopTimers()
{
    forSelection([this](int32_t id) { source_->stopTimer(id); }, [this] { source_->stopAllTimers(); });
}

} // namespace qel
