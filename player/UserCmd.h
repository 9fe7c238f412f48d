// Named player actions. Disabling is counted (several owners may disable one
// command at once); a started command runs until it calls finish. Observers hear
// every change of the enabled or running state.
//
// Header-only: the script machine's save front and context commands use these
// classes too, and the script library cannot link the player library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qel {

class UserCmd;

// Told the result of a command it started.
class UserCmdSender {
public:
    virtual ~UserCmdSender() = default;
    virtual void onUserCmdFinished(UserCmd* cmd, bool result) = 0;
};

class UserCmdStateObserver {
public:
    virtual ~UserCmdStateObserver() = default;
    // cmd is null when an observer asks itself for a refresh.
    virtual void onUserCmdStateChanged(UserCmd* cmd) = 0;
};

class UserCmd {
public:
    virtual ~UserCmd() = default;
    // The registry key and the key of key bindings (compared byte for byte).
    virtual const char* getName() const = 0;
    virtual int32_t getPriority() const { return 0; }
    virtual bool isExclusive() const { return false; }
    // Does the work; a command that ends at once calls finish before returning.
    virtual void execute() = 0;
    virtual bool query() const { return false; }

    void disable()
    {
        if (++disableCount == 1)
            notifyStateChanged();
    }
    void enable()
    {
        if (--disableCount == 0)
            notifyStateChanged();
    }
    bool isEnabled() const { return disableCount <= 0; }
    int32_t getDisableCount() const { return disableCount; }
    bool isRunning() const { return running; }

    void finish(bool result)
    {
        if (!running)
            return;
        running = false;
        if (resultListener)
            resultListener->onUserCmdFinished(this, result);
        notifyStateChanged();
    }

    void notifyStateChanged()
    {
        // Observers may remove themselves while told.
        std::vector<UserCmdStateObserver*> list = stateObservers;
        for (UserCmdStateObserver* o : list)
            o->onUserCmdStateChanged(this);
    }

    void addStateObserver(UserCmdStateObserver* observer) { stateObservers.push_back(observer); }
    void removeStateObserver(UserCmdStateObserver* observer)
    {
        if (!observer)
            return;
        auto it = std::find(stateObservers.begin(), stateObservers.end(), observer);
        if (it != stateObservers.end())
            stateObservers.erase(it);
    }

    // The one way to start a command: refused (false) while disabled or running.
    bool run(UserCmdSender* sender)
    {
        if (disableCount > 0 || running)
            return false;
        resultListener = sender;
        running = true;
        execute();
        if (running)
            notifyStateChanged();
        return true;
    }

    // A slot keeps at most one disable count on one command.
    static void holdDisabled(UserCmd* cmd, UserCmd*& slot, bool enabled)
    {
        if (!enabled) {
            if (slot == cmd)
                return;
            if (slot) {
                UserCmd* old = slot;
                slot = nullptr;
                old->enable();
            }
            if (cmd) {
                cmd->disable();
                slot = cmd;
            }
        } else if (slot) {
            UserCmd* old = slot;
            slot = nullptr;
            old->enable();
        }
    }

    int32_t disableCount = 0;
    bool running = false;
    UserCmdSender* resultListener = nullptr;
    std::vector<UserCmdStateObserver*> stateObservers;
};

} // namespace qel
