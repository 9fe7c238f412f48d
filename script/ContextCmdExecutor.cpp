/*
 * Runs the script's context commands. Each handler pulls tagged parameters from the shared code
 * reader until the end tag. It then saves, loads, tests or snapshots through the ContextManager,
 * or changes save and load settings through the proxy and the chapter summarizer. When neither a
 * slot nor a file is given, save and load start the player's command of that name instead.
 * Handlers that take a next position jump there only after success; otherwise the script carries
 * on after the command.
 */
#include "script/ContextCmdExecutor.h"

#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

namespace qel {

ContextCmdExecutor::ContextCmdExecutor(UserCmdManager* userCmds, const boost::shared_ptr<ContextManager>& manager,
                                       ContextSummarizerChapter* chapter,
                                       const boost::shared_ptr<UserSaveLoadProxy>& proxy)
    : userCmds_(userCmds), manager_(manager), chapter_(chapter), proxy_(proxy)
{
}

const CommandTableEntry<ContextCmdExecutor>* ContextCmdExecutor::commandTable()
{
    // Each row pairs a command number with its handler; the row with a null handler ends the
    // table.
    static const CommandTableEntry<ContextCmdExecutor> table[] = {
        {64, 0, &ContextCmdExecutor::cmdSave},
        {65, 0, &ContextCmdExecutor::cmdSetSaveOptions},
        {66, 0, &ContextCmdExecutor::cmdLoad},
        {67, 0, &ContextCmdExecutor::cmdSetLoadEnabled},
        {68, 0, &ContextCmdExecutor::cmdSetChapter},
        {69, 0, &ContextCmdExecutor::cmdSaveSystemContext},
        {70, 0, &ContextCmdExecutor::cmdTestSaveFile},
        {71, 1, &ContextCmdExecutor::cmdSnapshot},
        {0, 1, nullptr},
    };
    return table;
}

void ContextCmdExecutor::startUserCmd(const char* name)
{
    UserCmdPtr cmd = userCmds_ ? userCmds_->find(name) : UserCmdPtr();
    // A missing command, or one already running, is left alone.
    if (!cmd || cmd->running)
        return;
    cmd->running = true;
    cmd->resultListener = nullptr;
    cmd->execute();
    // Notifies only when execute returned with the command still running; one that finished inside
    // execute sends nothing.
    if (cmd->running)
        cmd->notifyStateChanged();
}

std::string ContextCmdExecutor::pathOf(int32_t slot, const std::string& fileName) const
{
    // The file name wins over the slot; e.g. slot 3 with no name gives save03.kzd in the save
    // folder, and slot -1 with no name gives an empty path.
    if (!fileName.empty())
        return manager_->makeAbsolutePath(fileName);
    if (slot != -1)
        return manager_->slotFileName(slot);
    return std::string();
}

void ContextCmdExecutor::cmdSave()
{
    int32_t slot = -1;
    int32_t next = -1;
    std::string fileName;
    // Tags: 0 slot, 1 file name, 3 next position; any other tag's value is evaluated and dropped,
    // so unknown parameters are stepped over.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            slot = reader_->readInt();
        else if (tag == 1)
            fileName = reader_->readString();
        else if (tag == 3)
            next = reader_->readInt();
        else
            reader_->skipExpression();
    }
    std::string path = pathOf(slot, fileName);
    if (path.empty()) {
        startUserCmd("Save");
        return;
    }
    // The file receives the last snapshot, not the live state; without a snapshot the save answers
    // false and no jump happens.
    if (manager_->saveContextFile(path) && next != -1)
        reader_->setPosition(next);
}

void ContextCmdExecutor::cmdSetSaveOptions()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Tag 0 turns the save group on or off; tag 1 sets whether a snapshot is taken before
        // saving.
        if (tag == 0)
            proxy_->getSaveGroup()->setEnabled(reader_->readBool());
        else if (tag == 1)
            proxy_->setSnapshotBeforeSave(reader_->readBool());
        else
            reader_->skipExpression();
    }
}

void ContextCmdExecutor::cmdLoad()
{
    int32_t slot = -1;
    std::string fileName;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            slot = reader_->readInt();
        else if (tag == 1)
            fileName = reader_->readString();
        else
            reader_->skipExpression();
    }
    std::string path = pathOf(slot, fileName);
    if (path.empty()) {
        startUserCmd("Load");
        return;
    }
    // The command ends first, so that the loaded Decoder state (which may hold a
    // running command of its own) is restored outside of this one. A failed load
    // leaves the game at its last snapshot.
    finishCommand(true);
    manager_->loadContextFile(path);
}

void ContextCmdExecutor::cmdSetLoadEnabled()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            proxy_->getLoadGroup()->setEnabled(reader_->readBool());
        else
            reader_->skipExpression();
    }
}

void ContextCmdExecutor::cmdSetChapter()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Repeated tags each overwrite the chapter text, so the last one wins.
        if (tag == 0)
            chapter_->setText(reader_->readString());
        else
            reader_->skipExpression();
    }
}

void ContextCmdExecutor::cmdSaveSystemContext()
{
    int32_t next = -1;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            next = reader_->readInt();
        else
            reader_->skipExpression();
    }
    // The system context is snapshotted and written; the jump happens only when the file was
    // written and a position was given.
    if (manager_->saveSystemContext() && next != -1)
        reader_->setPosition(next);
}

void ContextCmdExecutor::cmdTestSaveFile()
{
    int32_t ifExists = -1;
    int32_t ifAbsent = -1;
    std::string path;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Here the slot is tag 2 and the file name tag 3, unlike cmdSave; a later path tag
        // replaces an earlier one.
        if (tag == 0)
            ifExists = reader_->readInt();
        else if (tag == 1)
            ifAbsent = reader_->readInt();
        else if (tag == 2)
            path = manager_->slotFileName(reader_->readInt());
        else if (tag == 3)
            path = manager_->makeAbsolutePath(reader_->readString());
        else
            reader_->skipExpression();
    }
    if (path.empty())
        return;
    // A file counts as existing only when it has a readable summary under this game's header. E.g.
    // with ifExists 120 and ifAbsent -1, a missing or foreign file leaves the cursor after the
    // command.
    int32_t next = manager_->readFileSummary(path, nullptr) ? ifExists : ifAbsent;
    if (next != -1)
        reader_->setPosition(next);
}

void ContextCmdExecutor::cmdSnapshot()
{
    // Ended first: the snapshot then holds no running command and the position
    // after this one, so a load or rewind to it continues right after it.
    finishCommand(true);
    try {
        // The previous snapshot moves into the rewind history; on an IOException both the old
        // snapshot and the history stay as they were.
        manager_->takeSnapshot();
    } catch (const nuvo::io::IOException&) {
        nuvo::util::report(2, "%s",
                           nuvo::util::translate(
                               "Failed to take a snapshot of the game context; the previous one is kept."));
    }
}

} // namespace qel
