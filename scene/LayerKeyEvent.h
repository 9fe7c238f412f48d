// Keys taken by layers as script events ("KEY_ON_LAYER_EVENT"): the event,
// the raw handler (one key code) and the command handler (the keys bound to a
// named key command of the current key map), and the source that is a key
// listener of every layer component with handlers. Main thread only.
#pragma once

#include "scene/LayerManager.h"
#include "script/ManagedEvent.h"
#include "ui/compo/InputableComponent.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace qel {

class EventManager;
class ZetReader;
class LayerKeyEventSource;

inline constexpr const char* kLayerKeyEventName = "KEY_ON_LAYER_EVENT";

class LayerKeyEvent : public ManagedEvent {
public:
    LayerKeyEvent(int32_t layerId, int32_t keyCode, int32_t up, bool repeat, int32_t modifiers)
        : layerId(layerId), keyCode(keyCode), up(up), repeat(repeat), modifiers(modifiers)
    {
    }
    std::string getTypeName() const override { return kLayerKeyEventName; }
    int32_t getParam(int index) const override;

    int32_t layerId;
    int32_t keyCode; // virtual-key code
    int32_t up;      // 0 down, 1 up
    bool repeat;     // an automatic repeat of a held key
    int32_t modifiers; // Shift 1, Alt 2, Ctrl 4
};

class LayerKeyEventHandlerBase : public ManagedEventHandlerBase {
public:
    LayerKeyEventHandlerBase(int32_t codePosition, int32_t activationCount, int32_t layerId,
                             LayerKeyEventSource* source)
        : ManagedEventHandlerBase(codePosition, activationCount), layerId_(layerId), source_(source)
    {
    }
    // Unregisters from the source.
    ~LayerKeyEventHandlerBase() override;
    std::string getTypeName() const override { return kLayerKeyEventName; }

    int32_t getLayerId() const { return layerId_; }
    LayerKeyEventSource* getSource() const { return source_; }
    // The source is going away.
    void detach() { source_ = nullptr; }

protected:
    // The event is a layer key event of this handler's layer, or null.
    const LayerKeyEvent* ofLayer(const ManagedEvent& event) const;

    int32_t layerId_;
    LayerKeyEventSource* source_;
};

class LayerKeyEventHandlerRaw : public LayerKeyEventHandlerBase {
public:
    LayerKeyEventHandlerRaw(int32_t codePosition, int32_t activationCount, int32_t layerId, int32_t keyCode,
                            int32_t up, LayerKeyEventSource* source)
        : LayerKeyEventHandlerBase(codePosition, activationCount, layerId, source), keyCode_(keyCode), up_(up)
    {
    }
    bool accepts(const ManagedEvent& event) const override;
    int32_t getKeyCode() const { return keyCode_; }
    int32_t getUp() const { return up_; }

private:
    int32_t keyCode_;
    int32_t up_;
};

class LayerKeyEventHandlerCmd : public LayerKeyEventHandlerBase {
public:
    LayerKeyEventHandlerCmd(int32_t codePosition, int32_t activationCount, int32_t layerId, std::string command,
                            boost::weak_ptr<ManagedLayer> layer, LayerKeyEventSource* source)
        : LayerKeyEventHandlerBase(codePosition, activationCount, layerId, source), command_(std::move(command)),
          layer_(std::move(layer))
    {
    }
    // The layer still exists and takes input, and a stroke bound to the
    // command in the current key map matches the key.
    bool accepts(const ManagedEvent& event) const override;
    const std::string& getCommand() const { return command_; }

private:
    std::string command_;
    boost::weak_ptr<ManagedLayer> layer_;
};

class LayerKeyEventSource : public ManagedEventType,
                            public nuvo::imagecompo::KeyListener,
                            public ManagedLayerDeleteListener {
public:
    static constexpr uint32_t kMaxSavedString = 1048576;

    // Registers itself as a delete listener of the layer manager.
    LayerKeyEventSource(EventManager* eventManager, boost::shared_ptr<LayerManager> layerManager,
                        ZetReader* zetReader);
    ~LayerKeyEventSource() override;
    LayerKeyEventSource(const LayerKeyEventSource&) = delete;
    LayerKeyEventSource& operator=(const LayerKeyEventSource&) = delete;

    // Registered with this source; the caller hands it to the event manager.
    ManagedEventHandlerPtr createRawHandler(int32_t codePosition, int32_t activationCount, int32_t layerId,
                                            int32_t keyCode, int32_t up);
    // Null when the layer does not exist.
    ManagedEventHandlerPtr createCmdHandler(int32_t codePosition, int32_t activationCount, int32_t layerId,
                                            const std::string& command);
    bool addHandler(LayerKeyEventHandlerBase* handler);
    void removeHandler(LayerKeyEventHandlerBase* handler);
    const std::multimap<int32_t, LayerKeyEventHandlerBase*>& getHandlers() const { return handlers_; }

    void onKeyDown(const nuvo::imagecompo::KeyEvent& e) override { handle(e, 0); }
    void onKeyUp(const nuvo::imagecompo::KeyEvent& e) override { handle(e, 1); }
    bool wantsKeyFirst(const nuvo::imagecompo::KeyEvent&) override { return false; }
    bool wantsKey(const nuvo::imagecompo::KeyEvent& e) override;

    void onLayerDeleted(int32_t id, ManagedLayer* layer) override;

    std::string getTypeName() const override { return kLayerKeyEventName; }
    void saveEvent(nuvo::io::OutputStream& out, const ManagedEvent& event) override;
    ManagedEventPtr loadEvent(nuvo::io::InputStream& in) override;
    void saveHandler(nuvo::io::OutputStream& out, const ManagedEventHandler& handler) override;
    ManagedEventHandlerPtr loadHandler(nuvo::io::InputStream& in) override;

private:
    void handle(const nuvo::imagecompo::KeyEvent& e, int32_t up);
    void subscribe(int32_t layerId, bool on);

    EventManager* eventManager_;
    boost::shared_ptr<LayerManager> layerManager_;
    ZetReader* zetReader_;
    std::multimap<int32_t, LayerKeyEventHandlerBase*> handlers_;
};

} // namespace qel
