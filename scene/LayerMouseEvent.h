// Mouse actions on layers as script events ("MOUSE_ON_LAYER_EVENT"): the
// event, the handler that binds a layer and an action to a script routine, and
// the source that listens to the routed mouse events of exactly the layer
// components that have handlers. Main thread only.
#pragma once

#include "scene/LayerManager.h"
#include "script/ManagedEvent.h"
#include "ui/compo/InputableComponent.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace qel {

class EventManager;
class PauseState;
class ZetReader;
class LayerMouseEventSource;

// Actions: 0 entered, 1 left, 2/3 left down/up, 5/6 right down/up, 8/9
// middle down/up, 11 moved, 12 wheel.
enum LayerMouseAction : int32_t {
    kLayerMouseEnter = 0,
    kLayerMouseLeave = 1,
    kLayerMouseLeftDown = 2,
    kLayerMouseLeftUp = 3,
    kLayerMouseRightDown = 5,
    kLayerMouseRightUp = 6,
    kLayerMouseMiddleDown = 8,
    kLayerMouseMiddleUp = 9,
    kLayerMouseMove = 11,
    kLayerMouseWheel = 12,
};

inline constexpr const char* kLayerMouseEventName = "MOUSE_ON_LAYER_EVENT";

class LayerMouseEvent : public ManagedEvent {
public:
    LayerMouseEvent(int32_t layerId, int32_t action, int32_t x, int32_t y, int32_t wheel, int32_t keyState)
        : layerId(layerId), action(action), x(x), y(y), wheel(wheel), keyState(keyState)
    {
    }
    std::string getTypeName() const override { return kLayerMouseEventName; }
    int32_t getParam(int index) const override;

    int32_t layerId;
    int32_t action;
    int32_t x; // in the layer component's coordinates
    int32_t y;
    int32_t wheel;    // the wheel delta for action 12, else 0
    int32_t keyState; // the mouse message's MK_ flags
};

class LayerMouseEventHandler : public ManagedEventHandlerBase {
public:
    // Registers itself with the source (may be null).
    LayerMouseEventHandler(int32_t codePosition, int32_t activationCount, int32_t layerId, int32_t action,
                           LayerMouseEventSource* source);
    ~LayerMouseEventHandler() override;
    std::string getTypeName() const override { return kLayerMouseEventName; }
    bool accepts(const ManagedEvent& event) const override;

    int32_t getLayerId() const { return layerId_; }
    int32_t getAction() const { return action_; }
    // The source is going away.
    void detach() { source_ = nullptr; }

private:
    int32_t layerId_;
    int32_t action_;
    LayerMouseEventSource* source_;
};

class LayerMouseEventSource : public ManagedEventType,
                              public nuvo::imagecompo::RoutedMouseEventListener,
                              public ManagedLayerDeleteListener {
public:
    // Registers itself as a delete listener of the layer manager.
    LayerMouseEventSource(EventManager* eventManager, boost::shared_ptr<LayerManager> layerManager,
                          ZetReader* zetReader, PauseState* pauseState);
    // Leaves the layer components and the layer manager; handlers that outlive
    // it forget it.
    ~LayerMouseEventSource() override;
    LayerMouseEventSource(const LayerMouseEventSource&) = delete;
    LayerMouseEventSource& operator=(const LayerMouseEventSource&) = delete;

    // A new handler, registered with this source (not with the event manager).
    ManagedEventHandlerPtr createHandler(int32_t codePosition, int32_t activationCount, int32_t layerId,
                                         int32_t action);
    bool addHandler(LayerMouseEventHandler* handler);
    void removeHandler(LayerMouseEventHandler* handler);
    const std::multimap<int32_t, LayerMouseEventHandler*>& getHandlers() const { return handlers_; }

    // The routed list of an action, or -1 for none.
    static int routedListOf(int32_t action);

    void onMouseEnter(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseEnter); }
    void onMouseLeave(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseLeave); }
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseLeftDown); }
    void onMouseLButtonUp(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseLeftUp); }
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseRightDown); }
    void onMouseRButtonUp(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseRightUp); }
    void onMouseMButtonDown(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseMiddleDown); }
    void onMouseMButtonUp(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseMiddleUp); }
    void onMouseMove(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseMove); }
    void onMouseWheel(nuvo::imagecompo::RoutedEventArgs& a) override { handle(a, kLayerMouseWheel); }

    void onLayerDeleted(int32_t id, ManagedLayer* layer) override;

    std::string getTypeName() const override { return kLayerMouseEventName; }
    void saveEvent(nuvo::io::OutputStream& out, const ManagedEvent& event) override;
    ManagedEventPtr loadEvent(nuvo::io::InputStream& in) override;
    void saveHandler(nuvo::io::OutputStream& out, const ManagedEventHandler& handler) override;
    ManagedEventHandlerPtr loadHandler(nuvo::io::InputStream& in) override;

private:
    void handle(nuvo::imagecompo::RoutedEventArgs& args, int32_t action);
    void subscribe(int32_t layerId, int32_t action, bool on);

    EventManager* eventManager_;
    boost::shared_ptr<LayerManager> layerManager_;
    ZetReader* zetReader_;
    PauseState* pauseState_;
    std::multimap<int32_t, LayerMouseEventHandler*> handlers_;
};

} // namespace qel
