#include "render3d/DeviceListener.h"

#include <algorithm>

namespace nuvo::d3d {

void DeviceListenerContainer::add(DeviceListener* listener)
{
    if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
        return;
    listeners_.push_back(listener);
}

void DeviceListenerContainer::remove(DeviceListener* listener)
{
    std::erase(listeners_, listener);
    std::erase(pending_, listener);
}

bool DeviceListenerContainer::notifyAll(Event event, RenderDevice& device)
{
    // A notification started from inside another one takes over the walk's
    // list; the outer walk then finds it empty.
    pending_ = listeners_;
    bool ok = true;
    while (!pending_.empty()) {
        DeviceListener* listener = pending_.back();
        pending_.pop_back();
        if (listener != nullptr && !(listener->*event)(device))
            ok = false;
    }
    return ok;
}

} // namespace nuvo::d3d
