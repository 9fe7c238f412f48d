// The registry of user commands, in registration order. Header-only (see UserCmd.h).
#pragma once

#include "player/UserCmd.h"

#include <boost/shared_ptr.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace qel {

using UserCmdPtr = boost::shared_ptr<UserCmd>;

class UserCmdManager {
public:
    virtual ~UserCmdManager() = default;

    // Appends unless that very object is registered already.
    void addCommand(const UserCmdPtr& cmd)
    {
        if (!cmd)
            return;
        for (const UserCmdPtr& c : commands_)
            if (c == cmd)
                return;
        commands_.push_back(cmd);
    }

    // The first command of that name, or empty.
    UserCmdPtr find(const std::string& name) const
    {
        for (const UserCmdPtr& c : commands_)
            if (name == c->getName())
                return c;
        return UserCmdPtr();
    }

    bool execute(const std::string& name)
    {
        UserCmdPtr c = find(name);
        return c && c->run(nullptr);
    }

    const std::vector<UserCmdPtr>& getCommands() const { return commands_; }

private:
    std::vector<UserCmdPtr> commands_;
};

} // namespace qel
