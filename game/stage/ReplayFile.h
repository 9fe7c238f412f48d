// Replay files (".rep"): the random seed, the invincible flag and one input
// word per frame of a play, so that the play can be run again exactly; and
// the texts the records show of a play (time, date, file name).
//
// Layout, little-endian, packed: "RO2R", u32 version 2, i32 field number,
// i64 date and time (calendar seconds), i32 play time (hundredths), u8
// cleared, i32 end reason, i32 end exit index, u32 seed, u8 invincible, u32
// word count n (42 bytes so far), then n u32 words.
//
// After the words a file may carry the stage block, which makes a replay
// independent of the scenario that ran it: "RO2X", u32 2, u32 the countdown
// step in which the player started play early (0: not early), u64 the field
// file's size, u64 its 64-bit FNV-1a, u32 change count, then each change of
// the model the scene made: u32 kind, u32 frame words logged when it came,
// u32 the model's step count then, and the kind's values (see
// ReplayChange); last the u64 FNV-1a of every byte of the file before it, so
// that a replay damaged anywhere is known as damaged. A block of version 1 has
// no such sum and ends the file. Bytes after the words that do not begin with
// "RO2X" are not read, unless a block lies among them (a damaged word count
// moved it) or they end with the sum of the file before them (a block whose
// magic was damaged); a block that begins so but is damaged fails the read,
// and so does a word with any of the top five bits, which no input sets (a
// word count damaged upwards took in a block).
#pragma once

#include "platform/util/Guid.h"
#include "platform/math/Vector.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ro2 {

constexpr uint32_t kReplayFileVersion = 2;
constexpr uint32_t kReplayHeaderSize = 42;
// Five hours of frames at 60 a second, less one.
constexpr uint32_t kReplayMaxWords = 1079999;
constexpr int32_t kReplayMaxFieldNumber = 99999999;
// The end of the year 3000 (UTC): later dates, and dates before 1970, are refused.
constexpr int64_t kReplayMaxDate = 32535215999LL;
constexpr uint32_t kReplayBlockVersion = 2;
// The block's version before it ended with the file's sum.
constexpr uint32_t kReplayBlockVersionWithoutSum = 1;
// Arguments of one recorded object command.
constexpr uint32_t kReplayMaxCommandArgs = 4096;
// The largest file read: every word, and a stage block of up to 16 MiB.
constexpr uint64_t kReplayMaxFileSize = kReplayHeaderSize + 4ull * kReplayMaxWords + (16ull << 20);

// One change of the model the scene made on the scenario's command.
struct ReplayChange {
    enum Kind : uint32_t {
        kPlacePlayer = 1,   // entrance
        kPrepareField = 2,  //
        kStartPlay = 3,     // play started (input given, field manager ticking)
        kEndRequest = 4,    // flag, exit
        kObjectCommand = 5, // instance id, command, arguments
    };

    uint32_t kind = 0;
    // The player's frame words logged when the change came.
    uint32_t wordCount = 0;
    // The model's step count when the change came: it is made again right
    // after that step (0: before the first step).
    uint32_t step = 0;

    int32_t entrance = 0;

    bool flag = false;
    // Written as u8 present, then i32 index, 3 floats position, i32
    // destination field, i32 destination entrance, u8 closed, 3 floats facing.
    struct Exit {
        int32_t index = 0;
        nuvo::math::vecmath::Vector3 position;
        int32_t destinationField = 0;
        int32_t destinationEntrance = 0;
        bool closed = false;
        nuvo::math::vecmath::Vector3 facing;
    };
    std::optional<Exit> exit;

    // 16 bytes, i32 command, u32 argument count, the i32 arguments.
    nuvo::util::Guid instanceId;
    int32_t command = 0;
    std::vector<int32_t> args;

    bool operator==(const ReplayChange& o) const;
};

struct ReplayStageBlock {
    uint32_t earlyStartStep = 0;
    uint64_t fieldFileSize = 0;
    uint64_t fieldFileHash = 0;
    std::vector<ReplayChange> changes;

    bool operator==(const ReplayStageBlock& o) const
    {
        return earlyStartStep == o.earlyStartStep && fieldFileSize == o.fieldFileSize &&
               fieldFileHash == o.fieldFileHash && changes == o.changes;
    }
};

// 64-bit FNV-1a of the bytes, continuing from a previous value.
constexpr uint64_t kFnv1aOffsetBasis = 14695981039346656037ull;
uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = kFnv1aOffsetBasis);
// Size and hash of a whole file; false when it cannot be read.
bool hashFile(const std::string& path, uint64_t& size, uint64_t& hash);

// The header values of a replay.
struct ReplayHeader {
    int32_t fieldNumber = -1;
    int64_t dateTime = 0;
    int32_t playTime = 0;
    bool cleared = false;
    int32_t endReason = 0;
    int32_t endExitIndex = 0;
    uint32_t randomSeed = 0;
    bool invincible = false;
};

// Why a replay file could not be read.
enum class ReplayReadFailure {
    None,
    FileNotFound,
    // The file is there but cannot be opened or read.
    FileNotReadable,
    EmptyFile,
    // Its first bytes are not those of a replay.
    NotAReplay,
    UnsupportedVersion,
    // The file ends before the words or the block it announces.
    CutShort,
    // A value no replay has, or bytes that do not match the file's sum.
    Damaged,
    // Larger than any replay.
    TooLarge,
};

// The cause in words, through the catalogue.
const char* describeReplayReadFailure(ReplayReadFailure failure);

// The whole file as it is written.
std::vector<uint8_t> encodeReplayFile(const ReplayHeader& header, const std::vector<uint32_t>& words,
                                      const ReplayStageBlock* block);
// Parses a whole file; false at the first violation. Out values only change
// on success.
bool decodeReplayFile(const uint8_t* data, size_t size, ReplayHeader& header, std::vector<uint32_t>* words,
                      std::optional<ReplayStageBlock>* block, ReplayReadFailure* failure = nullptr);

// Writes the file from one buffer under a temporary name beside it, flushes
// it to the disk and moves it to its name only while no file has that name. False when the name is
// taken, or the file cannot be created or written; the temporary file is then
// removed, and GetLastError tells why (ERROR_FILE_EXISTS for a taken name).
bool writeReplayFile(const std::string& path, int32_t fieldNumber, int64_t dateTime, int32_t playTime,
                     bool cleared, int32_t endReason, int32_t endExitIndex, uint32_t randomSeed, bool invincible,
                     const std::vector<uint32_t>& words, const ReplayStageBlock* block = nullptr);

// Checks: magic, version 2, field number 0..99999999, date 0..kReplayMaxDate,
// play time at least 0, end reason 0..6, word count at most 1079999, the
// words present, and a stage block when one begins. Without a words vector
// the words are checked and discarded.
bool readReplayFile(const std::string& path, int32_t& fieldNumber, int64_t& dateTime, int32_t& playTime,
                    bool& cleared, int32_t& endReason, int32_t& endExitIndex, uint32_t& randomSeed,
                    bool& invincible, std::vector<uint32_t>* words,
                    std::optional<ReplayStageBlock>* block = nullptr, ReplayReadFailure* failure = nullptr);

class Ro2GameReplayData {
public:
    // failure, when given, tells why the read failed (None on success).
    bool read(const std::string& path, ReplayReadFailure* failure = nullptr);

    int32_t fieldNumber = -1;
    int64_t dateTime = 0;
    int32_t playTime = 0;
    bool cleared = false;
    int32_t endReason = 0;
    int32_t endExitIndex = 0;
    std::vector<uint32_t> frameWords;
    uint32_t randomSeed = 0;
    bool invincible = false;
    // Present when the file carries the stage block.
    std::optional<ReplayStageBlock> stage;
};

using Ro2GameReplayDataPtr = std::shared_ptr<Ro2GameReplayData>;

// floor(seconds x 100 + 0.5); 0 when negative (or not a number), INT32_MAX
// when beyond.
int roundToHundredths(double seconds);
// "%s%2d:%02d.%02d": sign, minutes (not capped), seconds, hundredths.
std::string formatPlayTime(int32_t hundredths);
// "f%03d_%04d%02d%02d%02d%02d%02d_%02d" of the field, the local date and
// time and the counter, without extension.
std::string makeReplayName(int32_t fieldNumber, int64_t dateTime, int counter);

} // namespace ro2
