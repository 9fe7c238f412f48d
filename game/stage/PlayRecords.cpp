/*
 * Keeps each field's play records: a recent list, a kept list, and best and history lists per
 * exit, all holding shared play records. saveContext writes each field's plays once, as a table,
 * with the lists as indices into it, so a play held by several lists is one object again after
 * loadContext. A play record deletes its replay file when its last owner releases it, through a
 * shared deleter that can be switched off. loadContext and the failed-save path of recordPlay
 * switch the deleter off while releasing records, so only files chosen explicitly are deleted.
 * recordPlay writes the replay file, adds the play, saves the system context and reports anything
 * that was not kept.
 */
#include "game/stage/PlayRecords.h"

#include "game/objects/PlayerToken.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/io/Path.h"
#include "platform/util/DateTime.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "player/SaveFailure.h"
#include "script/ContextManager.h"
#include "script/DatedCopy.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

namespace ro2 {

namespace {

// Bounds how many names recordPlay tries when the replay file already exists.
constexpr int kReplayNameAttempts = 100;

PlayList makeList()
{
    PlayList list;
    // Room for one more than the limit, because addPlay inserts first and trims after.
    list.reserve(kPlayListLimit + 1);
    return list;
}

void trim(PlayList& list)
{
    // Drops from the end: the oldest plays in recent and history, the slowest in best. A dropped
    // play that no other list holds is destroyed, and its replay file goes with it.
    if (list.size() > kPlayListLimit)
        list.resize(kPlayListLimit);
}

// The form of a list in the record: u32 count, then indices into the plays.
void writeList(nuvo::io::OutputStream& out, const PlayList& list, const std::vector<const Ro2FieldPlayRecord*>& plays)
{
    // Each play is found in the table that saveContext built from these same lists after
    // dropEmpty, so the index written is its position there.
    nuvo::io::writeInt32(out, static_cast<int32_t>(list.size()));
    for (const Ro2FieldPlayRecordPtr& p : list) {
        const auto it = std::find(plays.begin(), plays.end(), p.get());
        nuvo::io::writeInt32(out, static_cast<int32_t>(it - plays.begin()));
    }
}

// An index out of range is skipped. `damaged` is set by such an index and by
// an index the list holds twice: no list written so does either. `picked`
// marks the plays the list holds.
void readList(nuvo::io::InputStream& in, PlayList& list, const std::vector<Ro2FieldPlayRecordPtr>& plays,
              std::vector<bool>& picked, bool& damaged)
{
    const uint32_t count = nuvo::io::readUInt32(in);
    // A count over the limit is a format error rather than damage; the throw ends the whole load.
    if (count > kPlayListLimit)
        throw nuvo::io::IOFormatException();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = nuvo::io::readInt32(in);
        if (index < 0 || static_cast<size_t>(index) >= plays.size()) {
            damaged = true;
            continue;
        }
        const Ro2FieldPlayRecordPtr& play = plays[static_cast<size_t>(index)];
        if (std::find(list.begin(), list.end(), play) != list.end())
            damaged = true;
        // A repeated play is still appended after marking the file damaged.
        list.push_back(play);
        picked[static_cast<size_t>(index)] = true;
    }
}

// Every play record of a field record, each once.
void collectPlays(const Ro2FieldRecord& f, std::vector<Ro2FieldPlayRecordPtr>& plays)
{
    // Null pointers and repeats are skipped, so each play appears once, in the order recent, kept,
    // then each exit's best and history.
    auto add = [&plays](const PlayList& list) {
        for (const Ro2FieldPlayRecordPtr& p : list)
            if (p && std::find(plays.begin(), plays.end(), p) == plays.end())
                plays.push_back(p);
    };
    add(f.recent);
    add(f.kept);
    for (const Ro2FieldExitRecordPtr& e : f.exitRecords) {
        add(e->best);
        add(e->history);
    }
}

// Saturates at the int32 maximum instead of wrapping.
int32_t plusOne(int32_t count) { return count < std::numeric_limits<int32_t>::max() ? count + 1 : count; }

// The order plays are collected in here sets the indices that writeList stores.
void collect(const PlayList& list, std::vector<const Ro2FieldPlayRecord*>& plays)
{
    for (const Ro2FieldPlayRecordPtr& p : list)
        if (p && std::find(plays.begin(), plays.end(), p.get()) == plays.end())
            plays.push_back(p.get());
}

// A list read back holds no empty pointer, so none is written.
void dropEmpty(PlayList& list) { list.erase(std::remove(list.begin(), list.end(), nullptr), list.end()); }

} // namespace

// ---- deleter and records ----

bool Ro2FieldReplayDeleter::isDeletableName(const std::string& name)
{
    return !name.empty() && name.find_first_of(".:\\/?*") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void Ro2FieldReplayDeleter::deleteReplayFile(const std::string& name)
{
    // While the deleter is not alive, the request is dropped, not queued.
    if (!alive_ || !isDeletableName(name))
        return;
    removeFile(name);
}

void Ro2FieldReplayDeleter::removeFile(const std::string& name)
{
    if (!contexts_)
        return;
    // Without a context manager, no file is deleted.
    nuvo::io::deleteFileOrDirectory(contexts_->makeAbsolutePath(name + ".rep"));
}

Ro2FieldPlayRecord::~Ro2FieldPlayRecord()
{
    // An empty replay name, as for script plays or failed replay writes, is refused by
    // isDeletableName, so nothing is removed.
    if (deleter)
        deleter->deleteReplayFile(replayName);
}

std::string formatPlayDate(const Ro2FieldPlayRecord& record)
{
    // The time is converted to local time and printed as year-month-day hour:minute with zero
    // padding.
    const nuvo::util::LocalDateTime d = nuvo::util::toLocalDateTime(record.dateTime);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    return text;
}

void removePlayAt(PlayList& list, size_t position)
{
    // A position past the end is ignored.
    if (position < list.size())
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
}

Ro2FieldExitRecord::Ro2FieldExitRecord(int32_t exitIndex, int32_t destinationField)
    : exitIndex(exitIndex), destinationField(destinationField), best(makeList()), history(makeList())
{
}

Ro2FieldRecord::Ro2FieldRecord(int32_t fieldNumber) : fieldNumber(fieldNumber), recent(makeList()), kept(makeList())
{
}

void Ro2FieldRecord::addPlay(const Ro2FieldPlayRecordPtr& play, const lumo::FieldExit* exit)
{
    // A null play is ignored. Each play goes to the front of recent, but only cleared plays count
    // as clears or reach the exit lists.
    if (!play)
        return;
    recent.insert(recent.begin(), play);
    trim(recent);
    if (!play->cleared)
        return;
    // The clear count is held at or below playCount, which countPlay raises. For example, with 3
    // plays and 3 clears, it stays 3.
    clearCount = std::min(plusOne(clearCount), playCount);
    if (!exit)
        return;
    const Ro2FieldExitRecordPtr record = getExitRecord(*exit);
    record->clearCount = plusOne(record->clearCount);
    // best stays sorted by rising play time. The new play goes before the first strictly slower
    // one, so among equal times the earlier play stays first: with times 500, 700, 700, a new 700
    // goes last.
    const auto at = std::find_if(record->best.begin(), record->best.end(), [&](const Ro2FieldPlayRecordPtr& p) {
        return p->playTime > play->playTime;
    });
    record->best.insert(at, play);
    trim(record->best);
    // history takes a play only when it beats the front, so it records each new best time, newest
    // first. With a front of 600, a play of 550 is added and one of 650 is not.
    if (record->history.empty() || play->playTime < record->history.front()->playTime) {
        record->history.insert(record->history.begin(), play);
        trim(record->history);
    }
}

// An empty pointer means no play has cleared through that exit.
Ro2FieldExitRecordPtr Ro2FieldRecord::findExitRecord(int32_t exitIndex) const
{
    for (const Ro2FieldExitRecordPtr& r : exitRecords)
        if (r->exitIndex == exitIndex)
            return r;
    return {};
}

Ro2FieldExitRecordPtr Ro2FieldRecord::getExitRecord(const lumo::FieldExit& exit)
{
    if (Ro2FieldExitRecordPtr r = findExitRecord(exit.getIndex()))
        return r;
    // The destination is taken from the first clear through this exit and is not updated later.
    auto r = std::make_shared<Ro2FieldExitRecord>(exit.getIndex(), exit.getDestinationField());
    exitRecords.push_back(r);
    return r;
}

bool Ro2FieldRecord::keepPlay(const Ro2FieldPlayRecordPtr& play)
{
    // Returns false for null, for a play already kept, and when the list is full; kept never
    // pushes out an older play.
    if (!play || isKept(play) || kept.size() >= kPlayListLimit)
        return false;
    kept.push_back(play);
    return true;
}

bool Ro2FieldRecord::isKept(const Ro2FieldPlayRecordPtr& play) const
{
    return play && std::find(kept.begin(), kept.end(), play) != kept.end();
}

// ---- holder ----

Ro2GamePlayingRecord::Ro2GamePlayingRecord(std::shared_ptr<qel::ContextManager> contexts,
                                           Ro2FieldReplayDeleterPtr deleter)
    : contexts_(std::move(contexts)),
      deleter_(deleter ? std::move(deleter) : std::make_shared<Ro2FieldReplayDeleter>(contexts_))
{
}

Ro2GamePlayingRecord::~Ro2GamePlayingRecord()
{
    // The deleter is switched off first, so releasing the records deletes no replay file, even if
    // it is shared and outlives this holder.
    deleter_->setAlive(false);
    fieldRecords_.clear();
}

bool Ro2GamePlayingRecord::resetContext()
{
    // The records are released with the deleter in whatever state it has, so plays released for
    // the last time may delete their files.
    replaced_.clear();
    fieldRecords_.clear();
    return true;
}

bool Ro2GamePlayingRecord::resetContextForLoad()
{
    // The current records are set aside, not released, so loadContext can decide which of their
    // files to delete once it knows the loaded records.
    replaced_.insert(replaced_.end(), fieldRecords_.begin(), fieldRecords_.end());
    fieldRecords_.clear();
    return true;
}

void Ro2GamePlayingRecord::saveContext(nuvo::io::OutputStream& out)
{
    // Per field, the order is: number, play count, clear count, the play table, recent, kept, the
    // exit count, then each exit's index, destination, clear count, best and history. loadContext
    // reads in the same order.
    nuvo::io::writeInt32(out, static_cast<int32_t>(fieldRecords_.size()));
    for (const Ro2FieldRecordPtr& f : fieldRecords_) {
        dropEmpty(f->recent);
        dropEmpty(f->kept);
        for (const Ro2FieldExitRecordPtr& e : f->exitRecords) {
            dropEmpty(e->best);
            dropEmpty(e->history);
        }
        nuvo::io::writeInt32(out, f->fieldNumber);
        nuvo::io::writeInt32(out, f->playCount);
        nuvo::io::writeInt32(out, f->clearCount);
        std::vector<const Ro2FieldPlayRecord*> plays;
        collect(f->recent, plays);
        collect(f->kept, plays);
        for (const Ro2FieldExitRecordPtr& e : f->exitRecords) {
            collect(e->best, plays);
            collect(e->history, plays);
        }
        nuvo::io::writeInt32(out, static_cast<int32_t>(plays.size()));
        for (const Ro2FieldPlayRecord* p : plays) {
            // The signed time is written as an unsigned 64-bit value and cast back on reading, so
            // it round-trips unchanged.
            nuvo::io::writeUInt64(out, static_cast<uint64_t>(p->dateTime));
            nuvo::io::writeInt32(out, p->playTime);
            nuvo::io::writeBool(out, p->cleared);
            nuvo::io::writeInt32(out, p->endReason);
            nuvo::io::writeInt32(out, p->endExitIndex);
            nuvo::io::writeString(out, p->replayName);
        }
        writeList(out, f->recent, plays);
        writeList(out, f->kept, plays);
        nuvo::io::writeInt32(out, static_cast<int32_t>(f->exitRecords.size()));
        for (const Ro2FieldExitRecordPtr& e : f->exitRecords) {
            nuvo::io::writeInt32(out, e->exitIndex);
            nuvo::io::writeInt32(out, e->destinationField);
            nuvo::io::writeInt32(out, e->clearCount);
            writeList(out, e->best, plays);
            writeList(out, e->history, plays);
        }
    }
}

bool Ro2GamePlayingRecord::loadContext(nuvo::io::InputStream& in)
{
    // Nothing is deleted while the record is read: a record that fails half
    // way, and the records it replaces, leave every replay file in place.
    const bool wasAlive = deleter_->isAlive();
    std::vector<Ro2FieldRecordPtr> loaded;
    bool damaged = false;
    deleter_->setAlive(false);
    try {
        const uint32_t fieldCount = nuvo::io::readUInt32(in);
        for (uint32_t i = 0; i < fieldCount; ++i) {
            auto f = std::make_shared<Ro2FieldRecord>(nuvo::io::readInt32(in));
            f->playCount = nuvo::io::readInt32(in);
            f->clearCount = nuvo::io::readInt32(in);
            const uint32_t playCount = nuvo::io::readUInt32(in);
            std::vector<Ro2FieldPlayRecordPtr> plays;
            for (uint32_t p = 0; p < playCount; ++p) {
                const int64_t date = static_cast<int64_t>(nuvo::io::readUInt64(in));
                const int32_t time = nuvo::io::readInt32(in);
                const bool cleared = nuvo::io::readBool(in);
                const int32_t reason = nuvo::io::readInt32(in);
                const int32_t exitIndex = nuvo::io::readInt32(in);
                // The name length is capped by kMaxReplayNameLength.
                std::string name = nuvo::io::readString(in, kMaxReplayNameLength);
                plays.push_back(std::make_shared<Ro2FieldPlayRecord>(deleter_, date, time, cleared, reason,
                                                                     exitIndex, std::move(name)));
            }
            std::vector<bool> picked(plays.size(), false);
            readList(in, f->recent, plays, picked, damaged);
            readList(in, f->kept, plays, picked, damaged);
            const uint32_t exitCount = nuvo::io::readUInt32(in);
            for (uint32_t e = 0; e < exitCount; ++e) {
                const int32_t index = nuvo::io::readInt32(in);
                const int32_t destination = nuvo::io::readInt32(in);
                auto exit = std::make_shared<Ro2FieldExitRecord>(index, destination);
                exit->clearCount = nuvo::io::readInt32(in);
                readList(in, exit->best, plays, picked, damaged);
                readList(in, exit->history, plays, picked, damaged);
                f->exitRecords.push_back(std::move(exit));
            }
            // Every play written is held by some list, so a play that no list
            // picks shows an index turned into another one: the file is
            // damaged, and that play's replay is not deleted.
            if (std::find(picked.begin(), picked.end(), false) != picked.end())
                damaged = true;
            loaded.push_back(std::move(f));
        }
    } catch (...) {
        // The records set aside for this load go without their files.
        loaded.clear();
        // With the deleter still off, releasing these deletes nothing. fieldRecords_ keeps what it
        // held.
        replaced_.clear();
        deleter_->setAlive(wasAlive);
        throw;
    }

    // The files the loaded records name stay, whatever else named them.
    std::set<std::string> named;
    for (const Ro2FieldRecordPtr& f : loaded) {
        std::vector<Ro2FieldPlayRecordPtr> plays;
        collectPlays(*f, plays);
        for (const Ro2FieldPlayRecordPtr& p : plays)
            named.insert(p->replayName);
    }
    // The files of the replaced records that no loaded record names go once
    // all of them are released; a damaged file deletes nothing.
    std::set<std::string> dropped;
    // old holds both the records set aside by resetContextForLoad and any records still current,
    // so records replaced without that call are compared too.
    std::vector<Ro2FieldRecordPtr> old = std::move(replaced_);
    replaced_.clear();
    old.insert(old.end(), fieldRecords_.begin(), fieldRecords_.end());
    if (!damaged) {
        for (const Ro2FieldRecordPtr& f : old) {
            std::vector<Ro2FieldPlayRecordPtr> plays;
            collectPlays(*f, plays);
            for (const Ro2FieldPlayRecordPtr& p : plays)
                if (named.count(p->replayName) == 0)
                    dropped.insert(p->replayName);
        }
    }
    // old is released while the deleter is still off. If it were turned back on first, the
    // destructors would delete files that the loaded records still name. Files are then deleted by
    // name, and only if the deleter was alive before the load.
    fieldRecords_.swap(loaded);
    loaded.clear();
    old.clear();
    deleter_->setAlive(wasAlive);
    for (const std::string& name : dropped)
        deleter_->deleteReplayFile(name);
    if (damaged)
        keepDamagedFile();
    return true;
}

void Ro2GamePlayingRecord::keepDamagedFile()
{
    // Does nothing when there is no context path or no file there. An empty result from
    // keepDatedCopy means no copy was made, and the report says so.
    const std::string path = contexts_ ? contexts_->getSystemContextPath() : std::string();
    if (path.empty() || !nuvo::io::fileExists(path))
        return;
    const std::string copy = qel::keepDatedCopy(path);
    if (copy.empty())
        nuvo::util::report(2, nuvo::util::translate("The play records in %s are damaged. No replay file was deleted, but a copy of the file could not be kept."),
                           path.c_str());
    else
        nuvo::util::report(2, nuvo::util::translate("The play records in %s are damaged. No replay file was deleted, and the file as it was is kept as %s."),
                           path.c_str(), copy.c_str());
}

Ro2FieldRecordPtr Ro2GamePlayingRecord::findFieldRecord(int32_t fieldNumber) const
{
    for (const Ro2FieldRecordPtr& f : fieldRecords_)
        if (f->fieldNumber == fieldNumber)
            return f;
    return {};
}

// Creates and appends a record on first use. recordPlay and addScriptPlay only find records, so a
// field must be counted with countPlay before its plays are recorded.
Ro2FieldRecordPtr Ro2GamePlayingRecord::getFieldRecord(int32_t fieldNumber)
{
    if (Ro2FieldRecordPtr f = findFieldRecord(fieldNumber))
        return f;
    auto f = std::make_shared<Ro2FieldRecord>(fieldNumber);
    fieldRecords_.push_back(f);
    return f;
}

void Ro2GamePlayingRecord::countPlay(int32_t fieldNumber)
{
    const Ro2FieldRecordPtr f = getFieldRecord(fieldNumber);
    f->playCount = plusOne(f->playCount);
}

std::string Ro2GamePlayingRecord::getReplayPath(const std::string& name) const
{
    // Without a context manager, the bare name + ".rep" is used as the path.
    return contexts_ ? contexts_->makeAbsolutePath(name + ".rep") : name + ".rep";
}

void Ro2GamePlayingRecord::recordPlay(int32_t fieldNumber, const lumo::FieldModel* model,
                                      const ReplayStageBlock* block)
{
    const Ro2FieldRecordPtr record = findFieldRecord(fieldNumber);
    // A field that was never counted, or a missing model, records nothing.
    if (!record || !model)
        return;
    const int64_t now = nuvo::util::getCurrentTime();
    const int32_t playTime = roundToHundredths(model->getElapsedTime());
    const uint32_t reason = model->getEndReason();
    // Only these two end reasons count as cleared. Without an end exit, the index stored is 0.
    const bool cleared = reason == lumo::FieldModel::kEndReachedExit || reason == lumo::FieldModel::kEndRequestedWithFlag;
    const lumo::FieldExit* exit = model->getEndExit();
    const int32_t exitIndex = exit ? exit->getIndex() : 0;

    std::string name;
    // The replay that could not be written and why; the player is told at once.
    std::string failedReplay;
    DWORD replayError = ERROR_SUCCESS;
    const auto player = boost::dynamic_pointer_cast<PlayerToken>(model->getPlayer());
    // Only a play whose player is a player token gets a replay. Otherwise the name stays empty and
    // no replay failure is reported.
    if (player) {
        // A name whose file exists is skipped, so two plays never share a
        // file; any other failure would fail under every name alike.
        for (int counter = 0; counter < kReplayNameAttempts; ++counter) {
            const std::string candidate = makeReplayName(fieldNumber, now, counter);
            const std::string path = getReplayPath(candidate);
            // Cleared before each write so GetLastError describes this attempt. After 100 existing
            // names, the name stays empty and the last path is reported.
            SetLastError(ERROR_SUCCESS);
            if (writeReplayFile(path, fieldNumber, now, playTime, cleared, static_cast<int32_t>(reason), exitIndex,
                                model->getRandomSeed(), model->isInvincibleMode(), player->getFrameLog(), block)) {
                name = candidate;
                break;
            }
            failedReplay = path;
            replayError = GetLastError();
            if (replayError != ERROR_FILE_EXISTS && replayError != ERROR_ALREADY_EXISTS)
                break;
        }
    }
    auto play = std::make_shared<Ro2FieldPlayRecord>(deleter_, now, playTime, cleared, static_cast<int32_t>(reason),
                                                     exitIndex, name);
    // The plays the lists drop keep their files until the records that no
    // longer name them are on disk; when that write fails, the files stay.
    std::vector<Ro2FieldPlayRecordPtr> before;
    // before holds the plays that addPlay may trim out. On success, they are released at return
    // with the deleter as it was, which deletes their files. On failure, they are released with
    // the deleter off, so the files stay.
    collectPlays(*record, before);
    record->addPlay(play, exit);
    DWORD recordsError = ERROR_SUCCESS;
    bool recordsSaved = true;
    if (contexts_ && !contexts_->getSystemContextPath().empty()) {
        SetLastError(ERROR_SUCCESS);
        recordsSaved = contexts_->saveSystemContext();
        if (!recordsSaved) {
            recordsError = GetLastError();
            const bool wasAlive = deleter_->isAlive();
            deleter_->setAlive(false);
            before.clear();
            deleter_->setAlive(wasAlive);
        }
    }
    // A records failure already told, for the same cause and with no write
    // between that worked, is not told again.
    const bool tellRecords = !recordsSaved && contexts_->takeUntoldSystemContextFailure(recordsError);
    // contexts_ is non-null here whenever recordsSaved is false, because only the branch above
    // clears it.
    if ((player && name.empty()) || tellRecords)
        reportUnkeptPlay(fieldNumber, player && name.empty(), failedReplay, replayError, tellRecords, recordsError);
}

void Ro2GamePlayingRecord::reportUnkeptPlay(int32_t fieldNumber, bool replayLost, const std::string& replayPath,
                                            DWORD replayError, bool recordsLost, DWORD recordsError) const
{
    std::string text;
    // Each cause adds its description, when describeWriteError gives one, and then the path in
    // brackets.
    auto addCause = [&text](DWORD error, const std::string& path) {
        if (const std::string cause = qel::describeWriteError(error); !cause.empty())
            text += "\n" + cause;
        if (!path.empty())
            text += "\n[" + path + "]";
    };
    if (replayLost) {
        char headline[512];
        // The headline is formatted into a 512-byte buffer, so longer text is cut off.
        std::snprintf(headline, sizeof headline,
                      nuvo::util::translate("Could not write the replay file of the play of field %d."), fieldNumber);
        text = headline;
        text += "\n";
        text += nuvo::util::translate("There is no replay of this play to watch.");
        addCause(replayError, replayPath);
    }
    // Said at the end of the stage, not only when the program ends.
    if (recordsLost) {
        if (!text.empty())
            text += "\n";
        text += nuvo::util::translate("The records of play (cleared stages, read text) could not be saved.");
        addCause(recordsError, contexts_ ? contexts_->getSystemContextPath() : std::string());
    }
    nuvo::util::report(2, "%s", text.c_str());
}

void Ro2GamePlayingRecord::addScriptPlay(int32_t fieldNumber, int32_t exitIndex, int32_t destinationField,
                                         int32_t destinationEntrance, int32_t playTime)
{
    const Ro2FieldRecordPtr record = findFieldRecord(fieldNumber);
    if (!record)
        return;
    // A script play has no replay, always counts as cleared, and does not raise playCount. With
    // playCount 0, addPlay therefore leaves clearCount at 0.
    auto play = std::make_shared<Ro2FieldPlayRecord>(deleter_, nuvo::util::getCurrentTime(), playTime, true,
                                                     static_cast<int32_t>(lumo::FieldModel::kEndRequestedWithFlag),
                                                     exitIndex, std::string());
    // The exit exists only for this call: getExitRecord copies its index and destination, and
    // addPlay keeps no pointer to it.
    const lumo::FieldExit exit(exitIndex, lumo::FieldExit::Vector3(), destinationField, destinationEntrance, false,
                               lumo::FieldExit::Vector3());
    record->addPlay(play, &exit);
}

Ro2GameReplayDataPtr Ro2GamePlayingRecord::loadReplay(const std::string& name) const
{
    auto data = std::make_shared<Ro2GameReplayData>();
    // An empty pointer means the replay could not be read.
    if (!data->read(getReplayPath(name)))
        return {};
    return data;
}

} // namespace ro2
