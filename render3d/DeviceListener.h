// Objects that own Direct3D resources follow the device's two states through
// these events: lost and reset (default-pool resources), destroyed and
// created (everything). A false answer means the listener failed.
#pragma once

#include <vector>

namespace nuvo::d3d {

class RenderDevice;

class DeviceListener {
public:
    virtual ~DeviceListener() = default;
    virtual bool onDeviceLost(RenderDevice& device) = 0;
    virtual bool onDeviceReset(RenderDevice& device) = 0;
    virtual bool onDeviceDestroyed(RenderDevice& device) { return true; }
    virtual bool onDeviceCreated(RenderDevice& device) { return true; }
};

// The device's registry of listeners (plain pointers, each at most once, in
// order of registration), shared by the device and the listeners that
// registered themselves.
class DeviceListenerContainer {
public:
    using Event = bool (DeviceListener::*)(RenderDevice&);

    // A null listener, or one already registered, is ignored.
    void add(DeviceListener* listener);
    // Also drops the listener from a notification in progress.
    void remove(DeviceListener* listener);
    // Tells every listener, the most recently added first, even after one
    // failed; false when any failed. Listeners added during the walk are not
    // told, removed ones are not told any more.
    bool notifyAll(Event event, RenderDevice& device);

    const std::vector<DeviceListener*>& getListeners() const { return listeners_; }

private:
    std::vector<DeviceListener*> listeners_;
    std::vector<DeviceListener*> pending_;
};

} // namespace nuvo::d3d
