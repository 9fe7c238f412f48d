/*
 * Runs the scenario's user-command script commands and keeps the names the scenario disabled as
 * saved game context. Each handler reads tagged arguments until 0xFF and then acts through
 * UserCmdManager. A disable goes through setUserCmdEnabled, which stores the name in disabled_
 * together with the command found at that moment, so the matching enable gives back exactly the
 * count it took. resetContext, saveContext and loadContext clear, write and rebuild that map, and
 * a load disables each saved name again.
 */
#include "player/UserCmdCmdExecutor.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

namespace qel {

UserCmdCmdExecutor::UserCmdCmdExecutor(boost::shared_ptr<UserCmdManager> manager) : manager_(std::move(manager)) {}

const CommandTableEntry<UserCmdCmdExecutor>* UserCmdCmdExecutor::commandTable()
{
    static const CommandTableEntry<UserCmdCmdExecutor> table[] = {
        {176, 0, &UserCmdCmdExecutor::startUserCmd},
        {177, 0, &UserCmdCmdExecutor::enableUserCmd},
        {0, 1, nullptr},
    };
    return table;
}

void UserCmdCmdExecutor::startUserCmd()
{
    std::string name;
    // Tag 0 is the name; the expression of any other tag is skipped so the reader stays aligned on
    // the next tag.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            name = reader_->readString();
        else
            reader_->skipExpression();
    }
    // The script goes on; the command may stay running.
    if (!name.empty() && manager_)
        manager_->execute(name);
}

void UserCmdCmdExecutor::enableUserCmd()
{
    std::string name;
    bool hasState = false;
    bool state = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            name = reader_->readString();
        } else if (tag == 1) {
            state = reader_->readInt() != 0;
            hasState = true;
        } else {
            reader_->skipExpression();
        }
    }
    // An enable command without a state argument (tag 1) does nothing.
    if (!name.empty() && hasState)
        setUserCmdEnabled(name, state);
}

bool UserCmdCmdExecutor::setUserCmdEnabled(const std::string& name, bool enabled)
{
    if (name.empty())
        return false;
    auto it = disabled_.find(name);
    if (enabled) {
        if (it == disabled_.end())
            return false;
        // The pointer is copied out before erase destroys the map entry.
        UserCmdPtr cmd = it->second;
        disabled_.erase(it);
        if (cmd)
            cmd->enable();
        return true;
    }
    if (it != disabled_.end())
        return false;
    // A name with no command is still recorded, so a later enable succeeds and a second disable is
    // refused; no count is taken for it.
    UserCmdPtr cmd = manager_ ? manager_->find(name) : UserCmdPtr();
    if (cmd)
        cmd->disable();
    disabled_.emplace(name, cmd);
    return true;
}

bool UserCmdCmdExecutor::resetContext()
{
    std::map<std::string, UserCmdPtr> old;
    // Swapping first leaves disabled_ empty before enable() notifies any observers.
    old.swap(disabled_);
    for (auto& [name, cmd] : old)
        if (cmd)
            cmd->enable();
    return true;
}

void UserCmdCmdExecutor::saveContext(nuvo::io::OutputStream& out)
{
    nuvo::io::writeInt32(out, static_cast<int32_t>(disabled_.size()));
    for (const auto& [name, cmd] : disabled_)
        nuvo::io::writeString(out, name);
}

bool UserCmdCmdExecutor::loadContext(nuvo::io::InputStream& in)
{
    // No reset happens here. A name already in the map, whether from before the load or repeated
    // in the record, fails the load.
    const uint32_t count = nuvo::io::readUInt32(in);
    if (count > kMaxSavedNames)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = nuvo::io::readString(in, kMaxNameLength);
        if (!setUserCmdEnabled(name, false))
            return false;
    }
    return true;
}

} // namespace qel
