/*
 * Gathers the records of the registered holders into one snapshot buffer and feeds bytes back
 * through them in the same order; a one-byte key, when not 0, scrambles the stored form. Loading
 * resets every holder, loads each record, runs the after-load hooks and retakes the snapshot, so
 * after a good load the snapshot equals what was loaded. The restore and read-through paths reuse
 * that same load to bring the holders back to a known state.
 */
#include "script/ContextCollector.h"

#include "platform/io/EasyCryptStream.h"
#include "platform/io/InputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/io/OutputStream.h"

namespace qel {

ContextCollector::ContextCollector() : snapshot_(std::make_unique<SnapshotBuffer>()) {}

ContextCollector::~ContextCollector() = default;

void ContextCollector::addHolder(ContextHolder* holder)
{
    if (holder)
        holders_.push_back(holder);
}

void ContextCollector::resetAll()
{
    for (ContextHolder* h : holders_)
        h->resetContext();
    snapshot();
}

void ContextCollector::snapshot() { replaceSnapshot(); }

std::unique_ptr<SnapshotBuffer> ContextCollector::replaceSnapshot()
{
    // Built aside, so a holder's exception leaves the current snapshot in place.
    auto fresh = std::make_unique<SnapshotBuffer>();
    for (ContextHolder* h : holders_)
        h->saveContext(*fresh);
    // After the swap snapshot_ holds the new records and fresh holds the old ones, which go back
    // to the caller.
    std::swap(fresh, snapshot_);
    return fresh;
}

bool ContextCollector::loadFrom(nuvo::io::InputStream& in)
{
    if (key_ == 0)
        return loadHolders(in);
    nuvo::io::EasyDecryptStream plain(&in, key_);
    return loadHolders(plain);
}

bool ContextCollector::loadHolders(nuvo::io::InputStream& in)
{
    // Every holder is reset before the first record is read, and records are then read in
    // registration order, the order they were written.
    for (ContextHolder* h : holders_)
        if (!h->resetContextForLoad())
            return false;
    try {
        for (ContextHolder* h : holders_)
            if (!h->loadContext(in))
                return false;
        for (ContextHolder* h : holders_)
            if (!h->afterLoadContext())
                return false;
        // Retaken from the loaded holders, so a successful load replaces the previous snapshot.
        snapshot();
    } catch (const nuvo::io::IOException&) {
        return false;
    }
    return true;
}

bool ContextCollector::loadHoldersOrRestore(nuvo::io::InputStream& in)
{
    if (loadHolders(in))
        return true;
    bool restored = false;
    if (hasSnapshot()) {
        // The restore replaces the snapshot with equal bytes; read from a copy.
        std::vector<uint8_t> last(snapshot_->data(), snapshot_->data() + snapshot_->size());
        nuvo::io::MemoryInputStream again(last.data(), last.size());
        restored = loadHolders(again);
    }
    if (!restored) {
        // Reset is the last fallback: its IOException is swallowed, and the answer is false even
        // when the restore worked.
        try {
            resetAll();
        } catch (const nuvo::io::IOException&) {
        }
    }
    return false;
}

bool ContextCollector::readThrough(nuvo::io::InputStream& in)
{
    SnapshotBuffer current;
    try {
        for (ContextHolder* h : holders_)
            h->saveContext(current);
    } catch (const nuvo::io::IOException&) {
        return false;
    }
    // The kept snapshot is set aside and replaced by an empty buffer, so the two loads, which each
    // retake snapshot_, never touch it; it comes back at the end.
    std::unique_ptr<SnapshotBuffer> kept = std::move(snapshot_);
    snapshot_ = std::make_unique<SnapshotBuffer>();
    const bool loaded = loadHolders(in);
    nuvo::io::MemoryInputStream again(current.data(), current.size());
    // The holders' own records from before are loaded back whether or not the body loaded.
    if (!loadHolders(again)) {
        try {
            resetAll();
        } catch (const nuvo::io::IOException&) {
        }
    }
    snapshot_ = std::move(kept);
    return loaded;
}

bool ContextCollector::writeSnapshot(nuvo::io::OutputStream& out)
{
    if (snapshot_->size() == 0)
        return false;
    try {
        if (key_ == 0) {
            out.write(snapshot_->data(), snapshot_->size());
        } else {
            nuvo::io::EasyEncryptStream scrambled(&out, key_);
            scrambled.write(snapshot_->data(), snapshot_->size());
            // Flushed before the scrambling stream ends, so all scrambled bytes reach out inside
            // the try.
            scrambled.flush();
        }
    } catch (const nuvo::io::IOException&) {
        return false;
    }
    return true;
}

} // namespace qel
