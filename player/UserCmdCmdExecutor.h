// Commands 176 and 177: the scenario starts a user command by name, and
// disables or enables one. What the scenario disabled is part of the game
// context; each disabled name holds one disable count on its command.
#pragma once

#include "player/UserCmdManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace qel {

class UserCmdCmdExecutor : public NoBlockCodeCmdExecutorImpl<UserCmdCmdExecutor>, public ContextHolder {
public:
    // Counts of a saved record beyond this make the load fail.
    static constexpr uint32_t kMaxSavedNames = 10000;
    static constexpr uint32_t kMaxNameLength = 256;

    explicit UserCmdCmdExecutor(boost::shared_ptr<UserCmdManager> manager);

    static const CommandTableEntry<UserCmdCmdExecutor>* commandTable();

    void startUserCmd();
    void enableUserCmd();

    // False for an empty name, an enable of a name not disabled by the
    // scenario and a second disable of the same name.
    bool setUserCmdEnabled(const std::string& name, bool enabled);

    // The names the scenario disabled, with the command each found (empty when none).
    const std::map<std::string, UserCmdPtr>& getDisabledNames() const { return disabled_; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

private:
    boost::shared_ptr<UserCmdManager> manager_;
    std::map<std::string, UserCmdPtr> disabled_;
};

} // namespace qel
