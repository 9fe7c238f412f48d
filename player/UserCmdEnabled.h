// A group of user commands switched on and off together; the group's state is
// saved with the game ("UCE " record). While the group is disabled each member
// holds one disable count from it. Header-only (see UserCmd.h).
#pragma once

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "player/UserCmdManager.h"
#include "script/ContextHolder.h"

#include <cstring>
#include <vector>

namespace qel {

class UserCmdEnabled : public ContextHolder {
public:
    void addCommand(const UserCmdPtr& cmd)
    {
        if (!cmd)
            return;
        commands_.push_back(cmd);
        if (!enabled_)
            cmd->disable();
    }

    void setEnabled(bool enabled)
    {
        if (enabled == enabled_)
            return;
        enabled_ = enabled;
        for (const UserCmdPtr& c : commands_) {
            if (enabled)
                c->enable();
            else
                c->disable();
        }
    }

    bool isEnabled() const { return enabled_; }
    const std::vector<UserCmdPtr>& getCommands() const { return commands_; }

    bool resetContext() override
    {
        setEnabled(defaultEnabled_);
        return true;
    }

    void saveContext(nuvo::io::OutputStream& out) override
    {
        out.write("UCE ", 4);
        out.writeByte(enabled_ ? 1 : 0);
    }

    bool loadContext(nuvo::io::InputStream& in) override
    {
        char tag[4];
        nuvo::io::readFully(in, tag, 4);
        if (std::memcmp(tag, "UCE ", 4) != 0)
            return false;
        setEnabled(nuvo::io::readByteChecked(in) != 0);
        return true;
    }

private:
    bool defaultEnabled_ = false;
    bool enabled_ = false;
    std::vector<UserCmdPtr> commands_;
};

} // namespace qel
