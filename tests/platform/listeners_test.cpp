/*
 * Checks that action and change events posted to listener lists reach their listeners only when
 * the shared message pump is drained. Delivery follows list order and skips listeners destroyed
 * before dispatch. The file also checks the vector helpers for unique append and value erase, and
 * the seven-slot system option table. Each message test drains the pump first so that events left
 * over from earlier tests do not show up in its log.
 */
#include "platform/core/ActionListener.h"
#include "platform/core/SystemOption.h"
#include "platform/util/Vectors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace nuvo::core;

namespace {

// Calls dispatchOne until it reports that no message is left, so every queued event has been
// delivered when this returns.
void dispatchAll()
{
    while (MessagePump::getInstance()->dispatchOne()) {
    }
}

struct Both : ActionListener, ChangeListener {
    Both(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void onAction(const ActionEvent& e) override
    {
        // Logs command bytes 0 and 2 as decimal numbers, so 7 and 9 give action79.
        log.push_back(name + ":action" + std::to_string(e.command[0]) + std::to_string(e.command[2]));
    }
    void onChange(const ChangeEvent& e) override
    {
        log.push_back(name + ":change" + std::to_string(e.changed) + "/" + std::to_string(e.value));
    }
    std::string name;
    std::vector<std::string>& log;
};

} // namespace

TEST(ListenerMessagesTest, ActionAndChangeEventsArriveOnDispatchInListOrder)
{
    dispatchAll();
    std::vector<std::string> log;
    Both a("a", log), b("b", log);
    ListenerList<ActionListener> actions;
    actions.addListener(&b);
    actions.addListener(&a);
    // Adding b a second time changes nothing: the expected log has one b action, not two.
    actions.addListener(&b);
    ActionEvent ae;
    ae.command[0] = 7;
    ae.command[2] = 9;
    ActionEventMessage::postToListeners(ae, actions);

    // The null entry is skipped, and only a and b receive the change.
    std::vector<ChangeListener*> changes{&a, nullptr, &b};
    ChangeEvent ce;
    ce.source = &a;
    ce.changed = 0x10000;
    ce.value = 3;
    ChangeEventMessage::postToListeners(ce, changes);
    Both late("late", log);
    changes.push_back(&late); // added after the post: gets nothing
    EXPECT_TRUE(log.empty());
    dispatchAll();
    EXPECT_EQ(log, (std::vector<std::string>{"b:action79", "a:action79", "a:change65536/3", "b:change65536/3"}));
}

TEST(ListenerMessagesTest, DestroyedListenerGetsNothing)
{
    dispatchAll();
    std::vector<std::string> log;
    auto gone = std::make_unique<Both>("gone", log);
    Both stays("stays", log);
    std::vector<ActionListener*> list{gone.get(), &stays};
    ActionEventMessage::postToListeners(ActionEvent{}, list);
    // Destroying the listener after posting but before dispatch must keep the queued event from
    // reaching it.
    gone.reset();
    dispatchAll();
    EXPECT_EQ(log, std::vector<std::string>{"stays:action00"});
}

TEST(VectorListsTest, AppendUniqueAndEraseValue)
{
    int a = 0, b = 0;
    std::vector<int*> list;
    nuvo::util::appendUnique(list, &a);
    nuvo::util::appendUnique(list, &b);
    // Duplicates and null are not appended, so the list stays {&a, &b}.
    nuvo::util::appendUnique(list, &a);
    nuvo::util::appendUnique(list, static_cast<int*>(nullptr));
    EXPECT_EQ(list, (std::vector<int*>{&a, &b}));
    // Erasing null, or a value that was already removed, leaves the list unchanged.
    nuvo::util::eraseValue(list, static_cast<int*>(nullptr));
    nuvo::util::eraseValue(list, &a);
    nuvo::util::eraseValue(list, &a);
    EXPECT_EQ(list, std::vector<int*>{&b});
}

TEST(SystemOptionTest, SevenValuesByIdOthersIgnored)
{
    for (int id = 1; id <= 7; ++id)
        setSystemOption(id, id * 10);
    // Ids outside 1..7 are ignored when set and read back as 0.
    setSystemOption(0, 99);
    setSystemOption(8, 99);
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ(getSystemOption(id), id * 10);
    EXPECT_EQ(getSystemOption(0), 0);
    EXPECT_EQ(getSystemOption(8), 0);
    // The test expects kOptionFullscreenWidth to be id 3.
    setSystemOption(kOptionFullscreenWidth, 1024);
    EXPECT_EQ(getSystemOption(3), 1024);
}
