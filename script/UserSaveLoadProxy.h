// The save and load front of the player's commands: refuses while the script
// has disabled saving or loading, optionally takes a snapshot first, hands the
// comment to its summarizer. A game holder (the snapshot-before-save flag).
#pragma once

#include "player/UserCmdEnabled.h"
#include "script/ContextHolder.h"
#include "script/ContextManager.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace qel {

class UserSaveLoadProxy : public ContextHolder {
public:
    // Creates the save and load groups and registers them with the game context.
    explicit UserSaveLoadProxy(const boost::shared_ptr<ContextManager>& manager);

    void addSaveCommand(const UserCmdPtr& cmd) { saveGroup_->addCommand(cmd); }
    void addLoadCommand(const UserCmdPtr& cmd) { loadGroup_->addCommand(cmd); }

    bool saveWithComment(const std::string& path, const std::string& comment);
    // A failed load ends in the new-game state.
    bool load(const std::string& path);

    // The manager that reads the summaries of save files.
    ContextManager* getContextManager() const { return manager_.get(); }
    const boost::shared_ptr<UserCmdEnabled>& getSaveGroup() const { return saveGroup_; }
    const boost::shared_ptr<UserCmdEnabled>& getLoadGroup() const { return loadGroup_; }
    void setSnapshotBeforeSave(bool on) { snapshotBeforeSave_ = on; }
    bool getSnapshotBeforeSave() const { return snapshotBeforeSave_; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    boost::shared_ptr<ContextManager> manager_;
    boost::shared_ptr<UserCmdEnabled> saveGroup_;
    boost::shared_ptr<UserCmdEnabled> loadGroup_;
    bool snapshotBeforeSave_ = false;
};

} // namespace qel
