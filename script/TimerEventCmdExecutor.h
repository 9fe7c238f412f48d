// Commands 464-468: timer-event handlers, and creating, removing, starting and
// stopping timers.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/EventManager.h"
#include "script/TimerEventSource.h"

#include <boost/shared_ptr.hpp>

#include <functional>

namespace qel {

class TimerEventCmdExecutor : public NoBlockCodeCmdExecutorImpl<TimerEventCmdExecutor> {
public:
    TimerEventCmdExecutor(EventManager* manager, const boost::shared_ptr<TimerEventSource>& source);

    static const CommandTableEntry<TimerEventCmdExecutor>* commandTable();

    void cmdAddHandler();
    void cmdCreateTimer();
    void cmdRemoveTimers();
    void cmdStartTimers();
    void cmdStopTimers();

private:
    // Tag 0 one id, tag 1 a first id, tag 2 every id from first to last, tag 3 all.
    void forSelection(const std::function<void(int32_t)>& one, const std::function<void()>& all);

    EventManager* manager_;
    boost::shared_ptr<TimerEventSource> source_;
};

} // namespace qel
