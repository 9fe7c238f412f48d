/*
 * Encodes and decodes replay files byte by byte in little-endian order, and writes and reads them
 * on disk. Writer appends fixed-width values to a byte vector, and Reader takes them back from a
 * byte range, returning false rather than reading past its end; writeChange, readChange and
 * readBlock use the pair for the stage block. encodeReplayFile builds the whole image that
 * writeReplayFile puts under a temporary name and then moves into place. readReplayFile loads the
 * whole file and hands it to decodeReplayFile, which checks every value and reports the first
 * failure as a ReplayReadFailure. fnv1a64 sums the block's bytes and whole files, and the last
 * functions turn play times, dates and names into text.
 */
#include "game/stage/ReplayFile.h"

#include "game/objects/PlayerInput.h"

#include "compat/windows.h"
#include "platform/io/FileHandle.h"
#include "platform/io/ScopedFileHandle.h"
#include "platform/io/IOException.h"
#include "platform/io/Path.h"
#include "platform/util/DateTime.h"
#include "platform/util/MessageCatalog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ro2 {

namespace {

// The first four bytes of every replay; decodeReplayFile compares a file shorter than four bytes
// with as many of them as it has.
const char kMagic[4] = {'R', 'O', '2', 'R'};
// Opens the optional stage block after the frame words; decodeReplayFile also searches stray
// trailing bytes for it.
const char kBlockMagic[4] = {'R', 'O', '2', 'X'};

// Appends to the caller's vector, which it holds by reference and which must outlive it;
// multi-byte values go low byte first whatever the host's byte order.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            out_.push_back(b[i]);
    }
    void u8(uint8_t v) { out_.push_back(v); }
    // Example: 0x01020304 goes out as the bytes 04 03 02 01.
    void u32(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // Low half first, so the eight bytes are little-endian as a whole.
    void u64(uint64_t v)
    {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Stores the float's bit pattern, so NaN payloads and the sign of zero survive a round trip.
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void vec(const nuvo::math::vecmath::Vector3& v)
    {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }

private:
    std::vector<uint8_t>& out_;
};

// Reads from a byte range; every read checks what is left.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    // A short read copies nothing and leaves the position where it was, so the out value stays
    // untouched when the caller reports CutShort.
    bool bytes(void* out, size_t n)
    {
        if (left() < n)
            return false;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    bool u8(uint8_t& v) { return bytes(&v, 1); }
    bool u32(uint32_t& v)
    {
        uint8_t b[4];
        if (!bytes(b, 4))
            return false;
        // Rebuilt low byte first, the inverse of Writer::u32.
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool i32(int32_t& v)
    {
        uint32_t u;
        if (!u32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool u64(uint64_t& v)
    {
        uint32_t lo, hi;
        if (!u32(lo) || !u32(hi))
            return false;
        v = uint64_t(lo) | uint64_t(hi) << 32;
        return true;
    }
    bool f32(float& v)
    {
        uint32_t bits;
        if (!u32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool vec(nuvo::math::vecmath::Vector3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
    // Any non-zero byte reads as true, so values other than the writer's 0 and 1 are accepted.
    bool flag(bool& v)
    {
        uint8_t b;
        if (!u8(b))
            return false;
        v = b != 0;
        return true;
    }
    // Lets decodeReplayFile peek ahead and readBlock count the bytes that lie before the sum.
    const uint8_t* position() const { return p_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Only kinds with values write more than the 12 bytes of kind, word count and step; kPrepareField,
// kStartPlay and unknown kinds stop there, which is the minimum size readBlock relies on.
void writeChange(Writer& w, const ReplayChange& c)
{
    w.u32(c.kind);
    w.u32(c.wordCount);
    w.u32(c.step);
    switch (c.kind) {
    case ReplayChange::kPlacePlayer:
        w.i32(c.entrance);
        break;
    case ReplayChange::kEndRequest:
        w.u8(c.flag ? 1 : 0);
        // Presence byte of the optional exit; readChange reads the exit's values only when this
        // byte is non-zero.
        w.u8(c.exit ? 1 : 0);
        if (c.exit) {
            w.i32(c.exit->index);
            w.vec(c.exit->position);
            w.i32(c.exit->destinationField);
            w.i32(c.exit->destinationEntrance);
            w.u8(c.exit->closed ? 1 : 0);
            w.vec(c.exit->facing);
        }
        break;
    case ReplayChange::kObjectCommand:
        w.bytes(c.instanceId.bytes, 16);
        w.i32(c.command);
        // The count comes before the arguments so that readChange can bound it before it resizes.
        w.u32(static_cast<uint32_t>(c.args.size()));
        for (int32_t a : c.args)
            w.i32(a);
        break;
    default:
        break;
    }
}

// None when the change reads whole.
ReplayReadFailure readChange(Reader& r, ReplayChange& c)
{
    // Input that ends early is CutShort; a value that no writer produces is Damaged.
    constexpr ReplayReadFailure cut = ReplayReadFailure::CutShort;
    if (!r.u32(c.kind) || !r.u32(c.wordCount) || !r.u32(c.step))
        return cut;
    switch (c.kind) {
    case ReplayChange::kPlacePlayer:
        return r.i32(c.entrance) ? ReplayReadFailure::None : cut;
    case ReplayChange::kPrepareField:
    case ReplayChange::kStartPlay:
        return ReplayReadFailure::None;
    case ReplayChange::kEndRequest: {
        bool hasExit = false;
        if (!r.flag(c.flag) || !r.flag(hasExit))
            return cut;
        if (hasExit) {
            ReplayChange::Exit e;
            if (!r.i32(e.index) || !r.vec(e.position) || !r.i32(e.destinationField) ||
                !r.i32(e.destinationEntrance) || !r.flag(e.closed) || !r.vec(e.facing))
                return cut;
            c.exit = e;
        }
        return ReplayReadFailure::None;
    }
    case ReplayChange::kObjectCommand: {
        uint32_t count = 0;
        if (!r.bytes(c.instanceId.bytes, 16) || !r.i32(c.command) || !r.u32(count))
            return cut;
        // Checked before the size test, so an absurd count reports Damaged rather than CutShort.
        if (count > kReplayMaxCommandArgs)
            return ReplayReadFailure::Damaged;
        // Dividing the bytes left by 4, instead of multiplying count by 4, cannot overflow; once
        // this passes, every i32 read below succeeds, so their results go unchecked.
        if (r.left() / 4 < count)
            return cut;
        c.args.resize(count);
        for (int32_t& a : c.args)
            r.i32(a);
        return ReplayReadFailure::None;
    }
    default:
        // An unknown kind has no known length, so the rest of the block cannot be read.
        return ReplayReadFailure::Damaged;
    }
}

// The block after its magic; None when it reads whole. file is the whole
// file, for the sum at the block's end.
ReplayReadFailure readBlock(Reader& r, ReplayStageBlock& block, const uint8_t* file)
{
    uint32_t version = 0;
    uint32_t count = 0;
    if (!r.u32(version))
        return ReplayReadFailure::CutShort;
    // Both versions are read; only version 2 ends with the sum.
    if (version != kReplayBlockVersion && version != kReplayBlockVersionWithoutSum)
        return ReplayReadFailure::Damaged;
    if (!r.u32(block.earlyStartStep) || !r.u64(block.fieldFileSize) || !r.u64(block.fieldFileHash) ||
        !r.u32(count))
        return ReplayReadFailure::CutShort;
    // Each change takes at least 12 bytes: the count cannot ask for more
    // than the file holds.
    if (r.left() / 12 < count)
        return ReplayReadFailure::CutShort;
    // Checks across changes: steps never go back, kStartPlay comes at most once, and before it
    // only step 0 is allowed. Example: steps 0, 0 (the start) and 5 pass; a change at step 3
    // before the start fails.
    uint32_t lastStep = 0;
    bool started = false;
    for (uint32_t i = 0; i < count; ++i) {
        ReplayChange c;
        const ReplayReadFailure changeFailure = readChange(r, c);
        if (changeFailure != ReplayReadFailure::None)
            return changeFailure;
        // Changes come in the order they were made; play starts once.
        if (c.step < lastStep || (c.kind == ReplayChange::kStartPlay && started) ||
            (c.step != 0 && !started))
            return ReplayReadFailure::Damaged;
        if (c.kind == ReplayChange::kStartPlay)
            started = true;
        lastStep = c.step;
        block.changes.push_back(std::move(c));
    }
    // A version 1 block must end the file exactly; any bytes after it mark the file damaged.
    if (version == kReplayBlockVersionWithoutSum)
        return r.left() == 0 ? ReplayReadFailure::None : ReplayReadFailure::Damaged;
    // Every byte from the file's start up to the sum's own position is summed, header and words
    // included.
    const size_t summed = static_cast<size_t>(r.position() - file);
    uint64_t sum = 0;
    if (!r.u64(sum))
        return ReplayReadFailure::CutShort;
    if (sum != fnv1a64(file, summed))
        return ReplayReadFailure::Damaged;
    return ReplayReadFailure::None;
}

} // namespace

// Fields that a kind does not carry still take part, so two changes are equal only when their
// unused defaults match too.
bool ReplayChange::operator==(const ReplayChange& o) const
{
    // Compares floats by bit pattern, which matches the bit-exact encoding: NaN equals itself, and
    // +0 differs from -0.
    auto sameVec = [](const nuvo::math::vecmath::Vector3& a, const nuvo::math::vecmath::Vector3& b) {
        return std::memcmp(&a.x, &b.x, 4) == 0 && std::memcmp(&a.y, &b.y, 4) == 0 && std::memcmp(&a.z, &b.z, 4) == 0;
    };
    if (kind != o.kind || wordCount != o.wordCount || step != o.step || entrance != o.entrance || flag != o.flag ||
        instanceId != o.instanceId || command != o.command || args != o.args || exit.has_value() != o.exit.has_value())
        return false;
    // Neither change has an exit here, since presence was compared above.
    if (!exit)
        return true;
    return exit->index == o.exit->index && sameVec(exit->position, o.exit->position) &&
           exit->destinationField == o.exit->destinationField &&
           exit->destinationEntrance == o.exit->destinationEntrance && exit->closed == o.exit->closed &&
           sameVec(exit->facing, o.exit->facing);
}

// Passing an earlier result as hash continues the sum over more bytes, as hashFile and
// isBlockWithDamagedMagic do piece by piece.
uint64_t fnv1a64(const void* data, size_t size, uint64_t hash)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        // The 64-bit FNV prime.
        hash *= 1099511628211ull;
    }
    return hash;
}

bool hashFile(const std::string& path, uint64_t& size, uint64_t& hash)
{
    // The outputs are written only after the whole file has been read.
    nuvo::io::ScopedFileHandle scoped(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
    nuvo::io::FileHandle& file = scoped.get();
    if (!file.isOpen())
        return false;
    uint64_t total = 0;
    uint64_t h = kFnv1aOffsetBasis;
    std::vector<uint8_t> buffer(1 << 16);
    try {
        for (;;) {
            // Reads until a call returns no bytes; an IOException fails the whole hash.
            const uint32_t n = file.read(buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (n == 0)
                break;
            h = fnv1a64(buffer.data(), n, h);
            total += n;
        }
    } catch (const nuvo::io::IOException&) {
        return false;
    }
    size = total;
    hash = h;
    return true;
}

std::vector<uint8_t> encodeReplayFile(const ReplayHeader& header, const std::vector<uint32_t>& words,
                                      const ReplayStageBlock* block)
{
    std::vector<uint8_t> out;
    // Only a capacity hint: a wrong block estimate does not change the result.
    out.reserve(kReplayHeaderSize + 4 * words.size() + (block ? 64 + 48 * block->changes.size() : 0));
    Writer w(out);
    w.bytes(kMagic, 4);
    w.u32(kReplayFileVersion);
    w.i32(header.fieldNumber);
    w.u64(static_cast<uint64_t>(header.dateTime));
    w.i32(header.playTime);
    w.u8(header.cleared ? 1 : 0);
    w.i32(header.endReason);
    w.i32(header.endExitIndex);
    w.u32(header.randomSeed);
    w.u8(header.invincible ? 1 : 0);
    // The word count follows the header's 38 bytes, which together make up kReplayHeaderSize.
    w.u32(static_cast<uint32_t>(words.size()));
    // The words as one block of little-endian bytes.
    const size_t at = out.size();
    out.resize(at + 4 * words.size());
    uint8_t* p = out.data() + at;
    // On a little-endian host the words' memory is already in file order and is copied in one go;
    // on other hosts each word is split by hand.
    if constexpr (std::endian::native == std::endian::little) {
        if (!words.empty())
            std::memcpy(p, words.data(), 4 * words.size());
    } else {
        for (uint32_t v : words) {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
            p[3] = uint8_t(v >> 24);
            p += 4;
        }
    }
    if (block) {
        w.bytes(kBlockMagic, 4);
        w.u32(kReplayBlockVersion);
        w.u32(block->earlyStartStep);
        w.u64(block->fieldFileSize);
        w.u64(block->fieldFileHash);
        w.u32(static_cast<uint32_t>(block->changes.size()));
        for (const ReplayChange& c : block->changes)
            writeChange(w, c);
        // Sums every byte written so far, from the magic through the change list, which matches
        // what readBlock checks.
        w.u64(fnv1a64(out.data(), out.size()));
    }
    return out;
}

namespace {

// Bytes after the words that end with the sum of the file before them, as
// written or as it was before the first four of them changed, are a stage
// block whose magic was damaged.
bool isBlockWithDamagedMagic(const uint8_t* data, size_t size, const uint8_t* after)
{
    // start is where the stray bytes begin; they need room for at least a 4-byte magic and an
    // 8-byte sum.
    const size_t start = static_cast<size_t>(after - data);
    if (size < start + 12)
        return false;
    const size_t summed = size - 8;
    uint64_t stored = 0;
    // A little-endian u64 taken from the file's last eight bytes.
    for (int i = 7; i >= 0; --i)
        stored = stored << 8 | data[summed + i];
    // The prefix before the stray bytes is hashed once and then continued two ways: over the bytes
    // as they are, and over the written magic followed by the rest.
    const uint64_t before = fnv1a64(data, start);
    const uint64_t asItIs = fnv1a64(after, summed - start, before);
    const uint64_t asWritten = fnv1a64(after + 4, summed - start - 4, fnv1a64(kBlockMagic, 4, before));
    return stored == asItIs || stored == asWritten;
}

} // namespace

bool decodeReplayFile(const uint8_t* data, size_t size, ReplayHeader& header, std::vector<uint32_t>* words,
                      std::optional<ReplayStageBlock>* block, ReplayReadFailure* failure)
{
    // Records the cause only when asked and always returns false, so that each check can return
    // fail(...).
    auto fail = [&](ReplayReadFailure why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (failure)
        *failure = ReplayReadFailure::None;
    // Checked first because the magic comparison below reads at least one byte.
    if (size == 0)
        return fail(ReplayReadFailure::EmptyFile);
    Reader r(data, size);
    char magic[4];
    uint32_t version = 0;
    ReplayHeader h;
    uint64_t date = 0;
    uint32_t count = 0;
    // A file too short for its magic is a replay cut short only when what
    // there is of it begins as one.
    if (std::memcmp(data, kMagic, std::min<size_t>(size, 4)) != 0)
        return fail(ReplayReadFailure::NotAReplay);
    if (!r.bytes(magic, 4) || !r.u32(version))
        return fail(ReplayReadFailure::CutShort);
    if (version != kReplayFileVersion)
        return fail(ReplayReadFailure::UnsupportedVersion);
    if (!r.i32(h.fieldNumber))
        return fail(ReplayReadFailure::CutShort);
    if (h.fieldNumber < 0 || h.fieldNumber > kReplayMaxFieldNumber)
        return fail(ReplayReadFailure::Damaged);
    if (!r.u64(date))
        return fail(ReplayReadFailure::CutShort);
    h.dateTime = static_cast<int64_t>(date);
    // Checked before any conversion, whatever range the C library handles.
    if (h.dateTime < 0 || h.dateTime > kReplayMaxDate || nuvo::util::toLocalDateTime(h.dateTime).year == 0)
        return fail(ReplayReadFailure::Damaged);
    if (!r.i32(h.playTime))
        return fail(ReplayReadFailure::CutShort);
    if (h.playTime < 0)
        return fail(ReplayReadFailure::Damaged);
    if (!r.flag(h.cleared) || !r.i32(h.endReason))
        return fail(ReplayReadFailure::CutShort);
    if (h.endReason < 0 || h.endReason > 6)
        return fail(ReplayReadFailure::Damaged);
    if (!r.i32(h.endExitIndex) || !r.u32(h.randomSeed) || !r.flag(h.invincible) || !r.u32(count))
        return fail(ReplayReadFailure::CutShort);
    // Bounded before the allocation below, so a damaged count cannot ask for more than the words
    // of five hours of frames.
    if (count > kReplayMaxWords)
        return fail(ReplayReadFailure::Damaged);
    // Together with the bound above, this keeps the vector from growing past what the file holds.
    if (r.left() / 4 < count)
        return fail(ReplayReadFailure::CutShort);
    std::vector<uint32_t> read(count);
    if constexpr (std::endian::native == std::endian::little) {
        if (count != 0)
            r.bytes(read.data(), 4 * size_t(count));
    } else {
        for (uint32_t& v : read)
            r.u32(v);
    }
    // No input sets the top bits of a frame word: a word that has them is
    // a byte of something else, such as a stage block that a word count
    // damaged upwards took in among the words.
    for (uint32_t v : read) {
        if (v & kPlayerInputUnusedBits)
            return fail(ReplayReadFailure::Damaged);
    }
    std::optional<ReplayStageBlock> stage;
    char blockMagic[4];
    // Fewer than four trailing bytes cannot hold a magic and are ignored.
    if (r.left() >= 4) {
        // Peeks without advancing, so the search below covers the trailing bytes in full when they
        // do not match.
        std::memcpy(blockMagic, r.position(), 4);
        if (std::memcmp(blockMagic, kBlockMagic, 4) == 0) {
            r.bytes(blockMagic, 4);
            stage.emplace();
            const ReplayReadFailure blockFailure = readBlock(r, *stage, data);
            if (blockFailure != ReplayReadFailure::None)
                return fail(blockFailure);
        } else if (std::search(r.position(), data + size, kBlockMagic, kBlockMagic + 4) != data + size ||
                   isBlockWithDamagedMagic(data, size, r.position())) {
            // Stray bytes are not read, but a block among them was moved
            // there by a damaged word count, or is one whose magic changed.
            return fail(ReplayReadFailure::Damaged);
        }
    }
    // Only here are the outputs touched, so any failure above leaves them as they were.
    header = h;
    if (words)
        *words = std::move(read);
    if (block)
        *block = std::move(stage);
    return true;
}

bool writeReplayFile(const std::string& path, int32_t fieldNumber, int64_t dateTime, int32_t playTime,
                     bool cleared, int32_t endReason, int32_t endExitIndex, uint32_t randomSeed, bool invincible,
                     const std::vector<uint32_t>& words, const ReplayStageBlock* block)
{
    // Every failure sets the thread's last error before returning, so callers can always read
    // GetLastError.
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Refuses an existing name up front; the move below refuses it again if the name is taken in
    // between.
    if (nuvo::io::fileExists(path)) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    ReplayHeader header;
    header.fieldNumber = fieldNumber;
    header.dateTime = dateTime;
    header.playTime = playTime;
    header.cleared = cleared;
    header.endReason = endReason;
    header.endExitIndex = endExitIndex;
    header.randomSeed = randomSeed;
    header.invincible = invincible;
    const std::vector<uint8_t> bytes = encodeReplayFile(header, words, block);
    // The write below passes the length as 32 bits.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }

    const std::string temporary = path + ".tmp";
    // The cause of the first failure, kept past the clean-up below.
    DWORD error = ERROR_SUCCESS;
    bool ok = false;
    {
        nuvo::io::ScopedFileHandle scoped(temporary, nuvo::io::kOpenWrite, nuvo::io::kShareAuto);
        nuvo::io::FileHandle& file = scoped.get();
        if (!file.isOpen()) {
            error = GetLastError();
            // Falls back to a generic error when the failed open left none, so the caller never
            // reads success.
            SetLastError(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
            return false;
        }
        try {
            file.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            // On the disk before the rename: a crash never leaves a short file under the name.
            ok = FlushFileBuffers(file.get()) != FALSE;
        } catch (const nuvo::io::IOException&) {
            ok = false;
        }
        if (!ok)
            error = GetLastError();
        // The handle is closed here, before the temporary file is moved or deleted.
        file.close();
    }
    // Without the replace flag the move fails when the name has been taken.
    if (ok) {
        ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
        if (!ok)
            error = GetLastError();
    }
    if (!ok) {
        // Removes the temporary file whichever step failed; the error saved earlier is restored
        // afterwards.
        DeleteFileA(temporary.c_str());
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
    }
    return ok;
}

bool readReplayFile(const std::string& path, int32_t& fieldNumber, int64_t& dateTime, int32_t& playTime,
                    bool& cleared, int32_t& endReason, int32_t& endExitIndex, uint32_t& randomSeed,
                    bool& invincible, std::vector<uint32_t>* words, std::optional<ReplayStageBlock>* block,
                    ReplayReadFailure* failure)
{
    auto fail = [&](ReplayReadFailure why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (failure)
        *failure = ReplayReadFailure::None;
    // Only a failed open checks whether the file exists, which tells a missing file from an
    // unreadable one.
    nuvo::io::ScopedFileHandle scoped(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
    nuvo::io::FileHandle& file = scoped.get();
    if (!file.isOpen())
        return fail(nuvo::io::fileExists(path) ? ReplayReadFailure::FileNotReadable : ReplayReadFailure::FileNotFound);
    std::vector<uint8_t> bytes;
    try {
        DWORD high = 0;
        const DWORD low = GetFileSize(file.get(), &high);
        // INVALID_FILE_SIZE is also a valid low half of a large size, so only a set last error
        // marks a failure.
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
            return fail(ReplayReadFailure::FileNotReadable);
        const uint64_t size = (uint64_t(high) << 32) | low;
        // Refused before allocating; the cap also keeps the size within the 32-bit length given to
        // readFully.
        if (size > kReplayMaxFileSize)
            return fail(ReplayReadFailure::TooLarge);
        bytes.resize(static_cast<size_t>(size));
        if (!bytes.empty())
            file.readFully(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } catch (const nuvo::io::IOException&) {
        return fail(ReplayReadFailure::FileNotReadable);
    }
    ReplayHeader h;
    // decodeReplayFile sets failure itself, None included on success.
    if (!decodeReplayFile(bytes.data(), bytes.size(), h, words, block, failure))
        return false;
    // The outputs change only after decoding succeeded.
    fieldNumber = h.fieldNumber;
    dateTime = h.dateTime;
    playTime = h.playTime;
    cleared = h.cleared;
    endReason = h.endReason;
    endExitIndex = h.endExitIndex;
    randomSeed = h.randomSeed;
    invincible = h.invincible;
    return true;
}

bool Ro2GameReplayData::read(const std::string& path, ReplayReadFailure* failure)
{
    // Fills the members in place; readReplayFile and decodeReplayFile write nothing on failure, so
    // a failed read leaves the object as it was.
    return readReplayFile(path, fieldNumber, dateTime, playTime, cleared, endReason, endExitIndex, randomSeed,
                          invincible, &frameWords, &stage, failure);
}

const char* describeReplayReadFailure(ReplayReadFailure failure)
{
    switch (failure) {
    case ReplayReadFailure::None:
        // No text for success.
        return "";
    case ReplayReadFailure::FileNotFound:
        return nuvo::util::translate("the replay file does not exist.");
    case ReplayReadFailure::FileNotReadable:
        return nuvo::util::translate("the replay file cannot be opened or read.");
    case ReplayReadFailure::EmptyFile:
        return nuvo::util::translate("the replay file is empty.");
    case ReplayReadFailure::NotAReplay:
        return nuvo::util::translate("the file is not a replay.");
    case ReplayReadFailure::UnsupportedVersion:
        return nuvo::util::translate("the replay's version is not supported.");
    case ReplayReadFailure::CutShort:
        return nuvo::util::translate("the replay file is cut short.");
    case ReplayReadFailure::Damaged:
        return nuvo::util::translate("the replay file is damaged.");
    case ReplayReadFailure::TooLarge:
        return nuvo::util::translate("the file is larger than any replay.");
    }
    // Reached only for a value outside the enumerators.
    return "";
}

int roundToHundredths(double seconds)
{
    // Example: 0.125 s gives floor(12.5 + 0.5) = 13 hundredths.
    const double v = std::floor(seconds * 100.0 + 0.5);
    // Written as a negated comparison, so NaN, for which every comparison is false, also yields 0.
    if (!(v > 0.0))
        return 0;
    // Clamped before the cast, which would be undefined for a value out of int range.
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int>(v);
}

std::string formatPlayTime(int32_t hundredths)
{
    // Widened first, so negating INT32_MIN cannot overflow.
    int64_t value = hundredths;
    const char* sign = "";
    if (value < 0) {
        sign = "-";
        value = -value;
    }
    char text[64];
    // Example: 12345 gives 12345 / 6000 = 2 minutes, 123 % 60 = 3 seconds and 45 hundredths, "
    // 2:03.45"; -150 gives "- 0:01.50".
    std::snprintf(text, sizeof text, "%s%2lld:%02lld.%02lld", sign, static_cast<long long>(value / 6000),
                  static_cast<long long>(value / 100 % 60), static_cast<long long>(value % 100));
    return text;
}

std::string makeReplayName(int32_t fieldNumber, int64_t dateTime, int counter)
{
    // The name uses local time, so the same moment can give different names in different time
    // zones.
    const nuvo::util::LocalDateTime d = nuvo::util::toLocalDateTime(dateTime);
    char text[96];
    // Example: field 7 and counter 3 give a name that starts with f007_ and ends with _03; larger
    // values widen their fields rather than being cut.
    std::snprintf(text, sizeof text, "f%03d_%04d%02d%02d%02d%02d%02d_%02d", fieldNumber, d.year, d.month, d.day,
                  d.hour, d.minute, d.second, counter);
    return text;
}

} // namespace ro2
