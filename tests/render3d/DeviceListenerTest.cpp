/*
 * Tests DeviceListenerContainer with listeners that record each call into a shared log. The tests
 * cover the notification order, ignored duplicate and null registrations, the combined answer of
 * notifyAll, and listeners removed while a notification is running.
 */
#include "render3d/DeviceListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nuvo::d3d;

namespace {

// Records "name:event" for every call; answers false for the events named.
struct Recorder : DeviceListener {
    // record logs "name:event", runs the optional hook and answers false when failing contains the
    // event name. With failing empty, every event answers true.
    Recorder(std::string name_, std::vector<std::string>& log_) : name(std::move(name_)), log(log_) {}
    bool record(const char* event)
    {
        log.push_back(name + ":" + event);
        if (onCall)
            onCall(event);
        return failing.find(event) == std::string::npos;
    }
    bool onDeviceLost(RenderDevice&) override { return record("lost"); }
    bool onDeviceReset(RenderDevice&) override { return record("reset"); }
    bool onDeviceDestroyed(RenderDevice&) override { return record("destroyed"); }
    bool onDeviceCreated(RenderDevice&) override { return record("created"); }

    std::string name;
    std::vector<std::string>& log;
    std::string failing;
    std::function<void(const char*)> onCall;
};

// The listeners never look at the device in these tests (the device class is
// only declared here), so a reference to an aligned dummy address stands in.
RenderDevice& noDevice() { return *reinterpret_cast<RenderDevice*>(alignof(std::max_align_t)); }

// Notification runs newest first (C, B, A). The duplicate and null additions leave three
// listeners, kept in insertion order. B failing on reset makes notifyAll false, yet A is still
// told.
TEST(DeviceListenerContainer, TellsTheLatestFirstAndEveryoneDespiteFailures)
{
    std::vector<std::string> log;
    Recorder a("A", log), b("B", log), c("C", log);
    DeviceListenerContainer container;
    container.add(&a);
    container.add(&b);
    container.add(&a); // registered once
    container.add(nullptr);
    container.add(&c);
    b.failing = "reset";
    EXPECT_TRUE(container.notifyAll(&DeviceListener::onDeviceLost, noDevice()));
    EXPECT_FALSE(container.notifyAll(&DeviceListener::onDeviceReset, noDevice()));
    EXPECT_EQ(log, (std::vector<std::string>{"C:lost", "B:lost", "A:lost", "C:reset", "B:reset", "A:reset"}));
    EXPECT_EQ(container.getListeners(), (std::vector<DeviceListener*>{&a, &b, &c}));
}

// C is called first and removes B and itself; B is then skipped, but A is still called.
TEST(DeviceListenerContainer, ListenersRemovedDuringANotificationAreNotCalled)
{
    std::vector<std::string> log;
    Recorder a("A", log), b("B", log), c("C", log);
    DeviceListenerContainer container;
    container.add(&a);
    container.add(&b);
    container.add(&c);
    c.onCall = [&](const char*) {
        container.remove(&b);
        container.remove(&c);
    };
    EXPECT_TRUE(container.notifyAll(&DeviceListener::onDeviceDestroyed, noDevice()));
    EXPECT_EQ(log, (std::vector<std::string>{"C:destroyed", "A:destroyed"}));
    EXPECT_EQ(container.getListeners(), (std::vector<DeviceListener*>{&a}));
}

// Only loss and reset are overridden, so created and destroyed fall to the base answers, true; the
// overridden loss still makes notifyAll false.
TEST(DeviceListenerContainer, DefaultCreateAndDestroyAnswerTrue)
{
    struct OnlyLoss : DeviceListener {
        bool onDeviceLost(RenderDevice&) override { return false; }
        bool onDeviceReset(RenderDevice&) override { return false; }
    } plain;
    DeviceListenerContainer container;
    container.add(&plain);
    EXPECT_TRUE(container.notifyAll(&DeviceListener::onDeviceCreated, noDevice()));
    EXPECT_TRUE(container.notifyAll(&DeviceListener::onDeviceDestroyed, noDevice()));
    EXPECT_FALSE(container.notifyAll(&DeviceListener::onDeviceLost, noDevice()));
}

} // namespace
