/*
 * Guards the player's save and load behind two enable groups, which the constructor registers as
 * game context holders, and leaves the file work to the ContextManager. A save may first demand a
 * snapshot and passes the comment to the "comment" summarizer before writing. A failed load falls
 * back to a full reset. The proxy's own context record is a single byte holding the
 * snapshot-before-save flag, which reset clears.
 */
#include "script/UserSaveLoadProxy.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ContextSummarizers.h"

#include <boost/make_shared.hpp>

namespace qel {

UserSaveLoadProxy::UserSaveLoadProxy(const boost::shared_ptr<ContextManager>& manager)
    : manager_(manager), saveGroup_(boost::make_shared<UserCmdEnabled>()),
      loadGroup_(boost::make_shared<UserCmdEnabled>())
{
    manager_->addGameContextHolder(saveGroup_.get());
    manager_->addGameContextHolder(loadGroup_.get());
}

bool UserSaveLoadProxy::saveWithComment(const std::string& path, const std::string& comment)
{
    if (!saveGroup_->isEnabled())
        return false;
    // When the flag is set and the snapshot fails, nothing is written and the save reports false.
    if (snapshotBeforeSave_ && !manager_->trySnapshot())
        return false;
    // The comment is stored only if a summarizer named "comment" exists and is of this class;
    // otherwise it is dropped.
    if (auto* c = dynamic_cast<ContextSummarizerComment*>(manager_->findSummarizer("comment")))
        c->setText(comment);
    return manager_->saveContextFile(path);
}

bool UserSaveLoadProxy::load(const std::string& path)
{
    if (!loadGroup_->isEnabled())
        return false;
    if (manager_->loadContextFile(path))
        return true;
    // An IOException from the reset is swallowed, so a failed load returns false in every case.
    try {
        manager_->resetAll();
    } catch (const nuvo::io::IOException&) {
    }
    return false;
}

bool UserSaveLoadProxy::resetContext()
{
    snapshotBeforeSave_ = false;
    return true;
}

void UserSaveLoadProxy::saveContext(nuvo::io::OutputStream& out) { out.writeByte(snapshotBeforeSave_ ? 1 : 0); }

bool UserSaveLoadProxy::loadContext(nuvo::io::InputStream& in)
{
    snapshotBeforeSave_ = nuvo::io::readByteChecked(in) != 0;
    return true;
}

} // namespace qel
