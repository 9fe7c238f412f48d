// Play records: per field the play and clear counts, the five latest plays,
// up to five plays the scenario keeps, and per exit the five best times and
// the history of record times. A play record owns its replay file: when the
// last list lets go of it, the record deletes the file. The holder lives in
// the system context, so the records survive across saves and runs.
#pragma once

#include "compat/win32/types.h"
#include "field/FieldModel.h"
#include "game/stage/ReplayFile.h"
#include "script/ContextHolder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel {
class ContextManager;
}

namespace ro2 {

class Ro2FieldReplayDeleter {
public:
    explicit Ro2FieldReplayDeleter(std::shared_ptr<qel::ContextManager> contexts)
        : contexts_(std::move(contexts))
    {
    }
    virtual ~Ro2FieldReplayDeleter() = default;

    // Deletes name + ".rep" in the save folder, only while alive, for a name
    // that is not empty and holds none of . : \ / ? * ; failures are ignored.
    void deleteReplayFile(const std::string& name);
    static bool isDeletableName(const std::string& name);

    void setAlive(bool alive) { alive_ = alive; }
    bool isAlive() const { return alive_; }

protected:
    // The removal itself, of a checked name.
    virtual void removeFile(const std::string& name);

private:
    std::shared_ptr<qel::ContextManager> contexts_;
    bool alive_ = true;
};

using Ro2FieldReplayDeleterPtr = std::shared_ptr<Ro2FieldReplayDeleter>;

class Ro2FieldPlayRecord {
public:
    Ro2FieldPlayRecord(Ro2FieldReplayDeleterPtr deleter, int64_t dateTime, int32_t playTime, bool cleared,
                       int32_t endReason, int32_t endExitIndex, std::string replayName)
        : deleter(std::move(deleter)), dateTime(dateTime), playTime(playTime), cleared(cleared),
          endReason(endReason), endExitIndex(endExitIndex), replayName(std::move(replayName))
    {
    }
    // Deletes the replay file of its name.
    ~Ro2FieldPlayRecord();
    Ro2FieldPlayRecord(const Ro2FieldPlayRecord&) = delete;
    Ro2FieldPlayRecord& operator=(const Ro2FieldPlayRecord&) = delete;

    Ro2FieldReplayDeleterPtr deleter;
    int64_t dateTime;
    int32_t playTime;
    bool cleared;
    int32_t endReason;
    int32_t endExitIndex;
    std::string replayName;
};

using Ro2FieldPlayRecordPtr = std::shared_ptr<Ro2FieldPlayRecord>;
// At most five entries; room for six, so that insert-then-trim never grows it.
using PlayList = std::vector<Ro2FieldPlayRecordPtr>;

constexpr size_t kPlayListLimit = 5;

// "%04d-%02d-%02d %02d:%02d" of the record's local date and time.
std::string formatPlayDate(const Ro2FieldPlayRecord& record);

// Removes the entry at the position; nothing at or beyond the size.
void removePlayAt(PlayList& list, size_t position);

class Ro2FieldExitRecord {
public:
    Ro2FieldExitRecord(int32_t exitIndex, int32_t destinationField);

    int32_t exitIndex;
    int32_t destinationField;
    int32_t clearCount = 0;
    // Ascending play time; among equal times the earlier play first.
    PlayList best;
    // Newest first, each a new best time when filed.
    PlayList history;
};

using Ro2FieldExitRecordPtr = std::shared_ptr<Ro2FieldExitRecord>;

class Ro2FieldRecord {
public:
    explicit Ro2FieldRecord(int32_t fieldNumber);

    void addPlay(const Ro2FieldPlayRecordPtr& play, const lumo::FieldExit* exit);
    Ro2FieldExitRecordPtr findExitRecord(int32_t exitIndex) const;
    Ro2FieldExitRecordPtr getExitRecord(const lumo::FieldExit& exit);
    bool keepPlay(const Ro2FieldPlayRecordPtr& play);
    bool isKept(const Ro2FieldPlayRecordPtr& play) const;

    int32_t fieldNumber;
    int32_t playCount = 0;
    int32_t clearCount = 0;
    std::vector<Ro2FieldExitRecordPtr> exitRecords;
    PlayList recent;
    PlayList kept;
};

using Ro2FieldRecordPtr = std::shared_ptr<Ro2FieldRecord>;

class Ro2GamePlayingRecord : public qel::ContextHolder {
public:
    // The deleter removes replay files in the context manager's save folder;
    // a test may hand one of its own.
    explicit Ro2GamePlayingRecord(std::shared_ptr<qel::ContextManager> contexts,
                                  Ro2FieldReplayDeleterPtr deleter = {});
    // Turns the deleter off first: ending the program deletes no replay.
    ~Ro2GamePlayingRecord() override;

    // Drops every record (their replay files go).
    bool resetContext() override;
    // Before a load: the records are set aside, and the load deletes only the
    // files of those that the loaded records do not name.
    bool resetContextForLoad() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    // Reads the whole record before it replaces the current ones; nothing is
    // deleted while reading, and a record that fails changes nothing and
    // deletes nothing. Then the files of the replaced records that the loaded
    // ones do not name go. A list holding an index out of range or an index
    // twice, or a play that no list picks up, shows a damaged file: that load
    // deletes no file, keeps a dated copy of the system file beside it and
    // tells the player. A format error throws.
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

    Ro2FieldRecordPtr findFieldRecord(int32_t fieldNumber) const;
    Ro2FieldRecordPtr getFieldRecord(int32_t fieldNumber);
    void countPlay(int32_t fieldNumber);
    // Writes the replay of an ended model and files the play; the stage
    // block, when given, goes into the replay file. The system context is
    // written before the plays the lists then drop delete their files, so
    // that the records on disk never name a deleted replay. A replay that
    // cannot be written is told at once (level 2) with its cause, and so is
    // the system context's failure then, unless that failure was told
    // already (see ContextManager::takeUntoldSystemContextFailure); the play
    // is filed without a replay.
    void recordPlay(int32_t fieldNumber, const lumo::FieldModel* model, const ReplayStageBlock* block = nullptr);
    void addScriptPlay(int32_t fieldNumber, int32_t exitIndex, int32_t destinationField,
                       int32_t destinationEntrance, int32_t playTime);
    // Name + ".rep" in the save folder; empty when it cannot be read.
    Ro2GameReplayDataPtr loadReplay(const std::string& name) const;
    // The full path of a replay name.
    std::string getReplayPath(const std::string& name) const;

    const std::vector<Ro2FieldRecordPtr>& getFieldRecords() const { return fieldRecords_; }
    const Ro2FieldReplayDeleterPtr& getDeleter() const { return deleter_; }
    const std::shared_ptr<qel::ContextManager>& getContextManager() const { return contexts_; }

    // Longest replay name a record may hold.
    static constexpr uint32_t kMaxReplayNameLength = 128;

private:
    // A dated copy of the system file beside it, and the player told.
    void keepDamagedFile();
    // What of an ended play could not be kept, each with its cause and file.
    void reportUnkeptPlay(int32_t fieldNumber, bool replayLost, const std::string& replayPath, DWORD replayError,
                          bool recordsLost, DWORD recordsError) const;

    // The records a load is about to replace.
    std::vector<Ro2FieldRecordPtr> replaced_;
    std::vector<Ro2FieldRecordPtr> fieldRecords_;
    std::shared_ptr<qel::ContextManager> contexts_;
    Ro2FieldReplayDeleterPtr deleter_;
};

using Ro2GamePlayingRecordPtr = std::shared_ptr<Ro2GamePlayingRecord>;

} // namespace ro2
