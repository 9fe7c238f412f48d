// Command 184: copies whether a user setting exists, and its integer value,
// into script variables. It never changes a setting.
#pragma once

#include "player/UserSettingManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/VariableManager.h"

#include <boost/shared_ptr.hpp>

namespace qel {

class UserSettingCmdExecutor : public NoBlockCodeCmdExecutorImpl<UserSettingCmdExecutor> {
public:
    UserSettingCmdExecutor(boost::shared_ptr<UserSettingManager> settings, VariableManager* variables);

    static const CommandTableEntry<UserSettingCmdExecutor>* commandTable();

    void getUserSetting();

private:
    boost::shared_ptr<UserSettingManager> settings_;
    VariableManager* variables_;
};

} // namespace qel
