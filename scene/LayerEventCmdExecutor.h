// Commands 448-450: register handlers for mouse actions on layers (448), raw
// keys on layers (449) and key commands on layers (450).
#pragma once

#include "scene/LayerKeyEvent.h"
#include "scene/LayerMouseEvent.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

namespace qel {

class EventManager;

class LayerEventCmdExecutor : public NoBlockCodeCmdExecutorImpl<LayerEventCmdExecutor> {
public:
    LayerEventCmdExecutor(EventManager* eventManager, boost::shared_ptr<LayerMouseEventSource> mouseSource,
                          boost::shared_ptr<LayerKeyEventSource> keySource)
        : eventManager_(eventManager), mouseSource_(std::move(mouseSource)), keySource_(std::move(keySource))
    {
    }

    static const CommandTableEntry<LayerEventCmdExecutor>* commandTable();

    void addMouseHandler();
    void addRawKeyHandler();
    void addCmdKeyHandler();

private:
    // The explicit id, else the event manager's next one.
    int32_t handlerId(bool given, int32_t id);

    EventManager* eventManager_;
    boost::shared_ptr<LayerMouseEventSource> mouseSource_;
    boost::shared_ptr<LayerKeyEventSource> keySource_;
};

} // namespace qel
