// The script's save and load commands (64-71): saving and loading by slot or
// file, the player's save and load windows, the save and load groups, the
// chapter title, the system context, testing for a save, and the snapshot.
#pragma once

#include "player/UserCmdManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextManager.h"
#include "script/ContextSummarizers.h"
#include "script/UserSaveLoadProxy.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace qel {

class ContextCmdExecutor : public NoBlockCodeCmdExecutorImpl<ContextCmdExecutor> {
public:
    ContextCmdExecutor(UserCmdManager* userCmds, const boost::shared_ptr<ContextManager>& manager,
                       ContextSummarizerChapter* chapter, const boost::shared_ptr<UserSaveLoadProxy>& proxy);

    static const CommandTableEntry<ContextCmdExecutor>* commandTable();

    void cmdSave();
    void cmdSetSaveOptions();
    void cmdLoad();
    void cmdSetLoadEnabled();
    void cmdSetChapter();
    void cmdSaveSystemContext();
    void cmdTestSaveFile();
    void cmdSnapshot();

private:
    // Starts the player command of that name when it exists and is not running;
    // its enabled state is not consulted and the script does not wait for it.
    void startUserCmd(const char* name);
    // The file name when one was given, else the slot's file; empty for neither.
    std::string pathOf(int32_t slot, const std::string& fileName) const;

    UserCmdManager* userCmds_;
    boost::shared_ptr<ContextManager> manager_;
    ContextSummarizerChapter* chapter_;
    boost::shared_ptr<UserSaveLoadProxy> proxy_;
};

} // namespace qel
