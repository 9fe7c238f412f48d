// The game and system contexts, their files, the save summaries and the rewind
// history. Files are written whole to a temporary file beside the target and
// renamed over it only when complete; loads check a file in memory before any
// holder runs.
#pragma once

#include "script/ContextCollector.h"
#include "script/ContextDigest.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nuvo::io {
class OutputStream;
}

namespace qel {

// Writes a whole file through a temporary file beside the target, flushed and
// renamed over it only when `write` answers true (an IOException counts as
// false); the temporary file is removed otherwise, so the old file survives.
bool writeFileReplacing(const std::string& path, const std::function<bool(nuvo::io::OutputStream&)>& write);

// Removes the temporary files that a write killed half way leaves in the save
// folder: names ending in ".kzd.tmp" (game saves), ".cfg.tmp" (the system
// file), ".rep.tmp" (replays), ".kzg.tmp" (thumbnails) and ".bak.tmp" (kept
// copies). Only while no other copy of the program can be writing there, that
// is at start-up. Answers how many were removed.
int removeLeftoverTemporaryFiles(const std::string& folder);

// What a game context file holds, as far as a load can tell before it runs.
enum class ContextFileState {
    kMissing,       // no file
    kGood,          // a file of this game and version whose summary reads and whose digest matches
    kDamaged,       // unreadable, cut, or a body that does not match its digest
    kOtherScenario, // a game file of another scenario (another context title)
    kOtherVersion,  // a game file of this scenario saved by another version
};

class ContextManager {
public:
    ContextManager();
    virtual ~ContextManager();

    // Resets every game holder, then takes a game snapshot.
    virtual void resetAll();
    // A new game snapshot; the previous one then goes into the rewind history.
    // A holder's IOException passes, leaving snapshot and history unchanged.
    virtual void takeSnapshot();
    virtual bool loadContextFile(const std::string& path);
    virtual bool saveContextFile(const std::string& path);
    virtual std::shared_ptr<ContextSummary> readSlotSummary(int slot, std::vector<std::string>* names);
    // The items of a file's summary; with a names list, only those names (each
    // found name is taken out of the list). Null when the file is no game file
    // of this header or a wanted item cannot be read.
    virtual std::shared_ptr<ContextSummary> readFileSummary(const std::string& path, std::vector<std::string>* names);
    // Tells a file that would load from a missing, damaged or foreign one. A
    // file without the digest block (of the earlier form, or cut inside its
    // body) is good only when its body was read through whole by
    // readThroughUndigestedSaves; else it is damaged.
    ContextFileState checkContextFile(const std::string& path);
    // Reads through the summary and the body of every game file of this
    // header that lacks the digest block, among the "*.kzd" files of the save
    // folder and the paths given, and remembers (by the file's SHA-256) those
    // that load whole. Every game holder's state comes back as it was; the
    // holders' objects are made anew, so only while nothing runs on the game
    // context, as when the scenario starts, before its first step. Answers
    // how many were found whole.
    int readThroughUndigestedSaves(const std::vector<std::string>& more = {});

    void addGameContextHolder(ContextHolder* holder) { game_.addHolder(holder); }
    void addSystemContextHolder(ContextHolder* holder) { system_.addHolder(holder); }

    void setContextDirectory(const std::string& folder) { folder_ = folder; }
    const std::string& getContextDirectory() const { return folder_; }
    void setGameHeader(const std::string& text) { game_.setHeaderId(text); }
    void setSystemHeader(const std::string& text) { system_.setHeaderId(text); }
    // The same, under the names the engine assembly's steps use.
    void setGameFileHeader(const std::string& text) { setGameHeader(text); }
    void setSystemFileHeader(const std::string& text) { setSystemHeader(text); }
    void setKey(int key);

    // A game snapshot without the history; false when a holder throws.
    bool trySnapshot();

    void addSummarizer(ContextSummarizer* summarizer);
    ContextSummarizer* findSummarizer(const std::string& name) const;
    std::shared_ptr<ContextSummary> collectCurrentSummary();

    void setSystemContextPath(const std::string& name) { systemPath_ = makeAbsolutePath(name); }
    const std::string& getSystemContextPath() const { return systemPath_; }
    // False, before any holder runs, for a file that is missing, of another
    // header or whose body does not match its digest block; a file without
    // the block (of the earlier form) is read as it stands.
    bool loadSystemContext();
    bool loadSystemContextOrReset();
    // A system snapshot written with its digest block after the body.
    bool saveSystemContext();
    // Whether a failed write of the system file (its cause the last error
    // of saveSystemContext) is still to be told to the player; true counts
    // it as told. Every write that fails after it for the same cause is the
    // same failure, until a write succeeds: a failure after that, or one of
    // another cause, is told again.
    bool takeUntoldSystemContextFailure(uint32_t cause);

    // A relative name joined to the save folder and normalised; an absolute name unchanged.
    std::string makeAbsolutePath(const std::string& name) const;
    // The full path of "save%02d.kzd".
    std::string slotFileName(int slot) const;

    bool rewind();
    // Negative counts as 0 (no history).
    void setRewindLimit(int limit);
    int getRewindLimit() const { return rewindLimit_; }
    size_t getRewindHistorySize() const { return history_.size(); }
    const SnapshotBuffer& getRewindHistoryEntry(size_t i) const { return *history_[i]; }

    ContextCollector& getGameCollector() { return game_; }
    ContextCollector& getSystemCollector() { return system_; }

    // Largest context file read.
    static constexpr uint64_t kMaxFileSize = 1ull << 30;
    static constexpr uint32_t kMaxSummaryItems = 99;

private:
    void pushRewindHistory(std::unique_ptr<SnapshotBuffer> previous);

    std::string folder_;
    ContextCollector game_;
    ContextCollector system_;
    std::string systemPath_;
    std::vector<ContextSummarizer*> summarizers_;
    std::deque<std::shared_ptr<SnapshotBuffer>> history_;
    int rewindLimit_ = 0;
    // The cause of the system file's failed writes told since its last
    // successful write, if any.
    bool systemFailureTold_ = false;
    uint32_t systemFailureToldCause_ = 0;
    // The SHA-256 of whole files without the digest block whose body was
    // read through and loaded.
    std::set<Sha256Digest> readThrough_;
};

} // namespace qel
