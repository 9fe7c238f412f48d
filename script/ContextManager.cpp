/*
 * Keeps the game and system contexts and stores them as files. A file holds the header id and its
 * 0 byte, then, for game files only, a count and named, versioned summary items, then the stored
 * body and its digest block. Writes go through a temporary file renamed over the target. Loads
 * take the whole file into memory, check the layout and digest, then feed the body to a collector.
 * Snapshots replaced by takeSnapshot form a bounded rewind history, and the hashes of block-less
 * files that once loaded whole are remembered so checkContextFile can call them good.
 */
#include "script/ContextManager.h"

#include "compat/windows.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/EasyCryptStream.h"
#include "platform/io/ScopedFileHandle.h"
#include "platform/io/FileInputStream.h"
#include "platform/io/FileOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/io/Path.h"
#include "script/ContextDigest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace qel {

namespace {

void writeUInt16(nuvo::io::OutputStream& out, uint16_t v)
{
    // Low byte first; readUInt16 reads the bytes back in the same order.
    out.writeByte(v & 0xFF);
    out.writeByte(v >> 8);
}

void writeUInt32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, static_cast<int32_t>(v)); }

uint16_t readUInt16(nuvo::io::InputStream& in)
{
    int lo = nuvo::io::readByteChecked(in);
    int hi = nuvo::io::readByteChecked(in);
    return static_cast<uint16_t>(lo | (hi << 8));
}

// Reads at most `limit` bytes of another stream; reads beyond give the end.
class BoundedInputStream : public nuvo::io::InputStream {
public:
    BoundedInputStream(nuvo::io::InputStream& source, uint32_t limit) : source_(source), left_(limit) {}
    uint32_t read(void* buffer, uint32_t n) override
    {
        // The request is cut to what is left, so a summarizer's readItem cannot read into the next
        // item, and the count drops by what the source really gave.
        uint32_t got = source_.read(buffer, std::min(n, left_));
        left_ -= got;
        return got;
    }
    int readByte() override
    {
        if (left_ == 0)
            return -1;
        int b = source_.readByte();
        // A failed read (negative) leaves the count as it was.
        if (b >= 0)
            --left_;
        return b;
    }
    uint32_t skip(uint32_t n) override
    {
        uint32_t got = source_.skip(std::min(n, left_));
        left_ -= got;
        return got;
    }
    uint32_t left() const { return left_; }

private:
    nuvo::io::InputStream& source_;
    uint32_t left_;
};

void skipExactly(nuvo::io::InputStream& in, uint32_t n)
{
    while (n > 0) {
        uint32_t got = in.skip(n);
        // A skip that moves nothing means the stream ended inside the item; it becomes a format
        // error instead of looping forever.
        if (got == 0)
            throw nuvo::io::IOFormatException();
        n -= got;
    }
}

// Bytes up to the first 0 byte when they equal the header; false otherwise.
// Reads at most the header's length + 1 bytes.
bool readHeader(nuvo::io::InputStream& in, const std::string& header)
{
    for (char c : header) {
        int b = in.readByte();
        if (b < 0 || static_cast<char>(b) != c)
            return false;
    }
    // The id must be followed straight away by a 0 byte, so a file whose id only starts with the
    // header is refused.
    return in.readByte() == 0;
}

// The whole file, or false when it cannot be read or is larger than the limit.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    nuvo::io::ScopedFileHandle file(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
    if (!file.isOpen())
        return false;
    bytes.clear();
    try {
        // Read in 64 KiB pieces; the size is checked before each append, so no more than
        // kMaxFileSize bytes are ever held.
        uint8_t chunk[65536];
        for (;;) {
            uint32_t got = file->read(chunk, sizeof chunk);
            if (got == 0)
                break;
            if (bytes.size() + got > ContextManager::kMaxFileSize)
                return false;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    } catch (const nuvo::io::IOException&) {
        return false;
    }
    return true;
}

// True when the file's last bytes start with the digest block's magic.
bool endsInDigestMagic(const std::string& path)
{
    nuvo::io::ScopedFileHandle file(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
    if (!file.isOpen())
        return false;
    try {
        // The size is the answer of the seek to the end; a file shorter than a block cannot end in
        // one.
        const uint64_t size = file->seek(0, 2);
        if (size < kContextDigestBlockSize)
            return false;
        file->seek(static_cast<int64_t>(size - kContextDigestBlockSize), 0);
        char magic[8];
        file->readFully(magic, sizeof magic);
        return std::memcmp(magic, kContextDigestMagic, sizeof magic) == 0;
    } catch (const nuvo::io::IOException&) {
        return false;
    }
}

// Where the body starts: after the header id, its 0 byte, the item count (at
// most maxItems) and that many items. 0 when the bytes are no such file.
size_t findBody(const std::vector<uint8_t>& bytes, const std::string& header, bool withItems, uint32_t maxItems)
{
    size_t n = bytes.size();
    size_t p = header.size();
    // The id must match and be followed by its 0 byte; e.g. header "a:b:1" puts the 0 at index 5,
    // and without items the body starts at 6.
    if (n <= p || std::memcmp(bytes.data(), header.data(), p) != 0 || bytes[p] != 0)
        return 0;
    ++p;
    if (!withItems)
        return p;
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    // Example with one item named "ab" after that header: count at 6..9, name and 0 at 10..12,
    // version and revision at 13..16, size at 17..20, payload from 21, body at 21 plus the size.
    // Each bound is checked before reading, so a cut file gives 0.
    if (n - p < 4)
        return 0;
    uint32_t count = u32(p);
    p += 4;
    if (count > maxItems)
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(bytes.data() + p, 0, n - p));
        if (!end)
            return 0;
        p = static_cast<size_t>(end - bytes.data()) + 1;
        if (n - p < 8)
            return 0;
        uint32_t size = u32(p + 4);
        p += 8;
        if (n - p < size)
            return 0;
        p += size;
    }
    return p;
}

// A file whose header id is not this game's: another scenario or another
// version of it when both ids are game ids of the form "<kind>:<title>:<version>",
// else damaged.
ContextFileState classifyForeignHeader(const std::vector<uint8_t>& bytes, const std::string& header)
{
    if (bytes.empty())
        return ContextFileState::kDamaged;
    // Only the first 4096 bytes are searched for the end of the file's id.
    const size_t limit = std::min<size_t>(bytes.size(), 4096);
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(bytes.data(), 0, limit));
    if (!zero)
        return ContextFileState::kDamaged;
    const std::string text(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(zero - bytes.data()));
    const size_t kindEnd = header.find(':');
    // An identical id means this game's file failed the layout check, so it is damaged; an id
    // without a colon, or with a different part before the first colon, is damaged too.
    if (text == header || kindEnd == std::string::npos || text.compare(0, kindEnd + 1, header, 0, kindEnd + 1) != 0)
        return ContextFileState::kDamaged;
    const size_t ownVersion = header.rfind(':');
    const size_t fileVersion = text.rfind(':');
    // An id with a single colon has no version part and is damaged. E.g. own "a:T:2" against
    // "a:T:1" gives other version, and against "a:U:1" other scenario.
    if (ownVersion == kindEnd || fileVersion == kindEnd)
        return ContextFileState::kDamaged;
    const std::string ownTitle = header.substr(kindEnd + 1, ownVersion - kindEnd - 1);
    const std::string fileTitle = text.substr(kindEnd + 1, fileVersion - kindEnd - 1);
    return ownTitle == fileTitle ? ContextFileState::kOtherVersion : ContextFileState::kOtherScenario;
}

} // namespace

// Writes through a temporary file beside the target, flushed and renamed over
// it only when `write` answers true; the temporary file is removed otherwise.
// A failure leaves the cause of the first failing call as the last error.
bool writeFileReplacing(const std::string& path, const std::function<bool(nuvo::io::OutputStream&)>& write)
{
    std::string temporary = path + ".tmp";
    bool ok = false;
    DWORD cause = ERROR_SUCCESS;
    {
        nuvo::io::FileOutputStream out(temporary);
        if (!out.isOpen())
            return false;
        try {
            ok = write(out);
            if (ok) {
                out.flush();
                // The file's buffers are flushed before the rename, so the target is replaced only
                // after every write call succeeded.
                ok = FlushFileBuffers(out.handle().get()) != FALSE;
            }
        } catch (const nuvo::io::IOException&) {
            ok = false;
        }
        if (!ok)
            cause = GetLastError();
        // Closed inside the block, so the handle is released before the move.
        out.close();
    }
    if (ok) {
        // Replaces an existing target; with write-through the call returns only once the move has
        // been written.
        ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        if (!ok)
            cause = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temporary.c_str());
        SetLastError(cause);
    }
    return ok;
}

int removeLeftoverTemporaryFiles(const std::string& folder)
{
    int removed = 0;
    // These are the temporary names writeFileReplacing forms for targets with these endings;
    // directories are skipped and only successful deletions are counted.
    for (const char* pattern : {"*.kzd.tmp", "*.cfg.tmp", "*.rep.tmp", "*.kzg.tmp", "*.bak.tmp"}) {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA(nuvo::io::joinPath(folder, pattern).c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            if (DeleteFileA(nuvo::io::joinPath(folder, entry.cFileName).c_str()))
                ++removed;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    return removed;
}

ContextManager::ContextManager() = default;

ContextManager::~ContextManager() = default;

void ContextManager::setKey(int key)
{
    // One key for both contexts, cut to its low byte: e.g. 0x1234 becomes 0x34; 0 stores bodies
    // plain.
    game_.setKey(static_cast<uint8_t>(key));
    system_.setKey(static_cast<uint8_t>(key));
}

void ContextManager::resetAll() { game_.resetAll(); }

// The replaced snapshot goes into the history; a holder's IOException passes before anything
// changes.
void ContextManager::takeSnapshot() { pushRewindHistory(game_.replaceSnapshot()); }

bool ContextManager::trySnapshot()
{
    try {
        // Unlike takeSnapshot, this leaves the rewind history alone and turns the exception into
        // false.
        game_.snapshot();
    } catch (const nuvo::io::IOException&) {
        return false;
    }
    return true;
}

void ContextManager::pushRewindHistory(std::unique_ptr<SnapshotBuffer> previous)
{
    // A limit of 0 keeps no history and clears what was kept.
    if (rewindLimit_ <= 0) {
        history_.clear();
        return;
    }
    history_.push_back(std::shared_ptr<SnapshotBuffer>(std::move(previous)));
    // Oldest out first; e.g. with limit 3 and three kept, a fourth push drops the oldest.
    while (history_.size() > static_cast<size_t>(rewindLimit_))
        history_.pop_front();
}

void ContextManager::setRewindLimit(int limit)
{
    // Negative limits count as 0, and lowering the limit drops the oldest entries at once.
    rewindLimit_ = limit < 0 ? 0 : limit;
    while (history_.size() > static_cast<size_t>(rewindLimit_))
        history_.pop_front();
}

bool ContextManager::rewind()
{
    if (history_.empty())
        return false;
    std::shared_ptr<SnapshotBuffer> entry = history_.back();
    // The entry is taken off even when it then fails, and the load's own snapshot is not pushed,
    // so repeated rewinds step back one entry each.
    history_.pop_back();
    // An empty entry, such as the buffer held before any snapshot was taken, ends the rewind with
    // false.
    if (!entry || entry->size() == 0)
        return false;
    nuvo::io::MemoryInputStream in(entry->data(), entry->size());
    return game_.loadHoldersOrRestore(in);
}

bool ContextManager::saveContextFile(const std::string& path)
{
    // Only the last snapshot is saved, so the file holds the state at that snapshot, not at the
    // moment of the call.
    if (!game_.hasSnapshot())
        return false;
    return writeFileReplacing(path, [this](nuvo::io::OutputStream& out) {
        const std::string& header = game_.getHeaderId();
        out.write(header.data(), static_cast<uint32_t>(header.size()));
        out.writeByte(0);
        writeUInt32(out, static_cast<uint32_t>(summarizers_.size()));
        for (ContextSummarizer* s : summarizers_) {
            // Each payload is built in memory first, so its exact size can be written before it.
            nuvo::io::ByteArrayOutputStream payload;
            s->writePayload(payload);
            std::string name = s->getName();
            // The name goes out with its terminating 0 byte.
            out.write(name.c_str(), static_cast<uint32_t>(name.size() + 1));
            writeUInt16(out, s->getVersion());
            writeUInt16(out, s->getRevision());
            writeUInt32(out, payload.size());
            out.write(payload.data(), payload.size());
        }
        // The body as stored, then its digest block.
        nuvo::io::ByteArrayOutputStream body;
        // Built in memory first, so the digest covers the stored, possibly scrambled bytes, the
        // same bytes checkContextDigest hashes on load.
        if (!game_.writeSnapshot(body))
            return false;
        out.write(body.data(), body.size());
        const std::vector<uint8_t> block = makeContextDigestBlock(body.data(), body.size());
        out.write(block.data(), static_cast<uint32_t>(block.size()));
        return true;
    });
}

bool ContextManager::loadContextFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes))
        return false;
    size_t body = findBody(bytes, game_.getHeaderId(), true, kMaxSummaryItems);
    if (body == 0)
        return false;
    size_t bodySize = 0;
    // A file without the block loads as a whole; only a mismatching block refuses it, and then no
    // holder is touched.
    if (checkContextDigest(bytes.data() + body, bytes.size() - body, bodySize) == ContextDigestCheck::kMismatch)
        return false;
    nuvo::io::MemoryInputStream in(bytes.data() + body, bodySize);
    // The digest was checked on the stored bytes; unscrambling happens only after it.
    if (game_.getKey() == 0)
        return game_.loadHoldersOrRestore(in);
    nuvo::io::EasyDecryptStream plain(&in, game_.getKey());
    return game_.loadHoldersOrRestore(plain);
}

bool ContextManager::saveSystemContext()
{
    try {
        // The system context is snapshotted from its holders' live state first, unlike game saves,
        // which write the last snapshot.
        system_.snapshot();
    } catch (const nuvo::io::IOException&) {
        return false;
    }
    if (!system_.hasSnapshot() || systemPath_.empty())
        return false;
    const bool written = writeFileReplacing(systemPath_, [this](nuvo::io::OutputStream& out) {
        const std::string& header = system_.getHeaderId();
        out.write(header.c_str(), static_cast<uint32_t>(header.size() + 1));
        // The body as stored, then its digest block, as in a game file.
        nuvo::io::ByteArrayOutputStream body;
        if (!system_.writeSnapshot(body))
            return false;
        out.write(body.data(), body.size());
        const std::vector<uint8_t> block = makeContextDigestBlock(body.data(), body.size());
        out.write(block.data(), static_cast<uint32_t>(block.size()));
        return true;
    });
    if (written)
        systemFailureTold_ = false;
    return written;
}

bool ContextManager::takeUntoldSystemContextFailure(uint32_t cause)
{
    // True once per cause: e.g. causes 5, 5, 32 give true, false, true; a successful system save
    // starts over.
    if (systemFailureTold_ && systemFailureToldCause_ == cause)
        return false;
    systemFailureTold_ = true;
    systemFailureToldCause_ = cause;
    return true;
}

bool ContextManager::loadSystemContext()
{
    std::vector<uint8_t> bytes;
    if (systemPath_.empty() || !readWholeFile(systemPath_, bytes))
        return false;
    // System files carry no summary items, so the body starts right after the id's 0 byte.
    size_t body = findBody(bytes, system_.getHeaderId(), false, 0);
    if (body == 0)
        return false;
    // A body that does not match its digest is damaged and read by no holder;
    // a file of the earlier form, without the block, is read as it stands.
    size_t bodySize = 0;
    if (checkContextDigest(bytes.data() + body, bytes.size() - body, bodySize) == ContextDigestCheck::kMismatch)
        return false;
    nuvo::io::MemoryInputStream in(bytes.data() + body, bodySize);
    return system_.loadFrom(in);
}

bool ContextManager::loadSystemContextOrReset()
{
    if (loadSystemContext())
        return true;
    try {
        // Reset errors are swallowed, and the answer stays false.
        system_.resetAll();
    } catch (const nuvo::io::IOException&) {
    }
    return false;
}

void ContextManager::addSummarizer(ContextSummarizer* summarizer)
{
    // Null and already added summarizers are ignored; the order of adding is the order items are
    // written.
    if (summarizer && std::find(summarizers_.begin(), summarizers_.end(), summarizer) == summarizers_.end())
        summarizers_.push_back(summarizer);
}

ContextSummarizer* ContextManager::findSummarizer(const std::string& name) const
{
    for (ContextSummarizer* s : summarizers_)
        if (s->getName() == name)
            return s;
    return nullptr;
}

std::shared_ptr<ContextSummary> ContextManager::collectCurrentSummary()
{
    auto summary = std::make_shared<ContextSummary>();
    for (ContextSummarizer* s : summarizers_)
        if (ContextSummaryItemPtr item = s->getCurrentItem())
            summary->emplace_back(s->getName(), item);
    return summary;
}

std::shared_ptr<ContextSummary> ContextManager::readSlotSummary(int slot, std::vector<std::string>* names)
{
    return readFileSummary(slotFileName(slot), names);
}

std::shared_ptr<ContextSummary> ContextManager::readFileSummary(const std::string& path,
                                                                std::vector<std::string>* names)
{
    nuvo::io::FileInputStream in(path);
    if (!in.isOpen())
        return nullptr;
    try {
        // Only the header and items are read here; the body and its digest are not checked.
        if (!readHeader(in, game_.getHeaderId()))
            return nullptr;
        uint32_t count = nuvo::io::readUInt32(in);
        if (count > kMaxSummaryItems)
            return nullptr;
        auto summary = std::make_shared<ContextSummary>();
        // An empty names list asks for nothing and gets an empty summary once the count has passed
        // its check.
        if (names && names->empty())
            return summary;
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            for (;;) {
                int b = nuvo::io::readByteChecked(in);
                if (b == 0)
                    break;
                // Names are capped at 4096 bytes before their 0.
                if (name.size() >= 4096)
                    return nullptr;
                name.push_back(static_cast<char>(b));
            }
            uint16_t version = readUInt16(in);
            uint16_t revision = readUInt16(in);
            uint32_t size = nuvo::io::readUInt32(in);
            std::vector<std::string>::iterator wanted;
            if (names)
                wanted = std::find(names->begin(), names->end(), name);
            if (names && wanted == names->end()) {
                skipExactly(in, size);
                continue;
            }
            ContextSummarizer* s = findSummarizer(name);
            // The version must match exactly, and the revision may be at most the summarizer's
            // own; items that fail this are skipped, as are items with unknown names.
            if (!s || s->getVersion() != version || revision > s->getRevision()) {
                skipExactly(in, size);
                continue;
            }
            BoundedInputStream payload(in, size);
            ContextSummaryItemPtr item = s->readItem(payload);
            // One unusable item makes the whole summary null.
            if (!item)
                return nullptr;
            summary->emplace_back(name, item);
            // Found names are struck off, and reading stops once every asked-for name is found,
            // leaving the rest unread.
            if (names) {
                names->erase(wanted);
                if (names->empty())
                    break;
            }
            // Whatever readItem left of its payload is skipped, so the next item starts in the
            // right place.
            skipExactly(in, payload.left());
        }
        return summary;
    } catch (const nuvo::io::IOException&) {
        return nullptr;
    }
}

ContextFileState ContextManager::checkContextFile(const std::string& path)
{
    // Checks go in order: existence, readable size, layout (else the foreign-id test), digest,
    // summary and, for files without a block, an earlier whole read-through.
    if (!nuvo::io::fileExists(path))
        return ContextFileState::kMissing;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes))
        return ContextFileState::kDamaged;
    const size_t body = findBody(bytes, game_.getHeaderId(), true, kMaxSummaryItems);
    if (body == 0)
        return classifyForeignHeader(bytes, game_.getHeaderId());
    size_t bodySize = 0;
    const ContextDigestCheck digest = checkContextDigest(bytes.data() + body, bytes.size() - body, bodySize);
    if (digest == ContextDigestCheck::kMismatch)
        return ContextFileState::kDamaged;
    // The summary must read too, even when the digest is good.
    if (!readFileSummary(path, nullptr))
        return ContextFileState::kDamaged;
    // Without the block nothing tells a whole body from one cut short but a
    // read through it.
    if (digest == ContextDigestCheck::kNoBlock && readThrough_.count(sha256(bytes.data(), bytes.size())) == 0)
        return ContextFileState::kDamaged;
    return ContextFileState::kGood;
}

int ContextManager::readThroughUndigestedSaves(const std::vector<std::string>& more)
{
    std::vector<std::string> paths;
    WIN32_FIND_DATAA entry;
    // Every *.kzd in the save folder plus the extra names, sorted and deduplicated so each file is
    // read once.
    HANDLE find = FindFirstFileA(nuvo::io::joinPath(folder_, "*.kzd").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                paths.push_back(makeAbsolutePath(entry.cFileName));
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    for (const std::string& name : more)
        paths.push_back(makeAbsolutePath(name));
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    int whole = 0;
    for (const std::string& path : paths) {
        // A file that ends in the block's magic needs no read: its digest decides.
        if (endsInDigestMagic(path))
            continue;
        std::vector<uint8_t> bytes;
        if (!readWholeFile(path, bytes))
            continue;
        const size_t body = findBody(bytes, game_.getHeaderId(), true, kMaxSummaryItems);
        size_t bodySize = 0;
        // Only this game's files that have no block and a readable summary are tried; the others
        // are skipped silently.
        if (body == 0 ||
            checkContextDigest(bytes.data() + body, bytes.size() - body, bodySize) != ContextDigestCheck::kNoBlock ||
            !readFileSummary(path, nullptr))
            continue;
        // The hash covers the whole file, the same key checkContextFile looks up.
        const Sha256Digest digest = sha256(bytes.data(), bytes.size());
        // A file already known as whole counts again without being loaded.
        bool loaded = readThrough_.count(digest) != 0;
        if (!loaded) {
            nuvo::io::MemoryInputStream in(bytes.data() + body, bodySize);
            if (game_.getKey() == 0) {
                // readThrough returns the game holders to their earlier records, or resets them
                // when that fails, and keeps the snapshot, so the running game is left as it was.
                loaded = game_.readThrough(in);
            } else {
                nuvo::io::EasyDecryptStream plain(&in, game_.getKey());
                loaded = game_.readThrough(plain);
            }
            if (loaded)
                readThrough_.insert(digest);
        }
        whole += loaded ? 1 : 0;
    }
    return whole;
}

std::string ContextManager::makeAbsolutePath(const std::string& name) const
{
    // A name starting with a slash or backslash is kept as it is; any other name is joined to the
    // save folder.
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return name;
    std::string joined = nuvo::io::joinPath(folder_, name);
    std::string full = nuvo::io::getFullPath(joined);
    // The plain join is used when no full path can be made.
    return full.empty() ? joined : full;
}

std::string ContextManager::slotFileName(int slot) const
{
    char name[32];
    // At least two digits: slot 3 gives save03.kzd and slot 123 gives save123.kzd.
    std::snprintf(name, sizeof name, "save%02d.kzd", slot);
    return makeAbsolutePath(name);
}

} // namespace qel
