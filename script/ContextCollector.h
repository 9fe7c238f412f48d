// One context: its holders in registration order and the last snapshot, the
// concatenation of their records. The registration order is the file layout.
#pragma once

#include "platform/io/ByteArrayOutputStream.h"
#include "script/ContextHolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

using SnapshotBuffer = nuvo::io::ByteArrayOutputStream;

class ContextCollector {
public:
    ContextCollector();
    virtual ~ContextCollector();

    // A null holder is ignored.
    void addHolder(ContextHolder* holder);
    const std::vector<ContextHolder*>& getHolders() const { return holders_; }

    // Resets every holder (answers ignored), then takes a snapshot.
    void resetAll();
    // Every holder appends its record to a new buffer, which then replaces the
    // snapshot. A holder's IOException passes and the previous snapshot stays.
    void snapshot();
    // As snapshot, handing back the previous buffer.
    std::unique_ptr<SnapshotBuffer> replaceSnapshot();

    // Unscrambles with the key when it is not 0, then loadHolders.
    bool loadFrom(nuvo::io::InputStream& in);
    // Reset, load and after-load every holder, then a snapshot. False on the first
    // false answer or IOException; the holders are then left as far as the load got.
    bool loadHolders(nuvo::io::InputStream& in);
    // loadHolders; on failure the holders are brought back to the last snapshot
    // (which a failed load leaves unchanged), and reset when that fails too.
    bool loadHoldersOrRestore(nuvo::io::InputStream& in);
    // Reads a body through every holder as a load does (plain bytes), then
    // brings every holder back to the state it had before (its records saved
    // first and loaded again; reset when that fails) and keeps the snapshot
    // as it was. For holders on which nothing runs yet, as when the scenario
    // starts: the load and the return replace the holders' objects. True
    // when the body loaded.
    bool readThrough(nuvo::io::InputStream& in);
    // The snapshot scrambled with the key when it is not 0; false for an empty
    // snapshot (nothing written) or an IOException.
    bool writeSnapshot(nuvo::io::OutputStream& out);

    const SnapshotBuffer& getSnapshot() const { return *snapshot_; }
    bool hasSnapshot() const { return snapshot_->size() > 0; }

    void setKey(uint8_t key) { key_ = key; }
    uint8_t getKey() const { return key_; }
    void setHeaderId(const std::string& id) { headerId_ = id; }
    const std::string& getHeaderId() const { return headerId_; }

private:
    std::vector<ContextHolder*> holders_;
    std::unique_ptr<SnapshotBuffer> snapshot_;
    uint8_t key_ = 0;
    std::string headerId_;
};

} // namespace qel
