// Arbitrary bytes as the play-record holder's record in the system context:
// an IOException or a load, never more. A failed load deletes no replay; a
// load saves a record that loads again to the same bytes.
#include "game/stage/PlayRecords.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Counts the files it is asked to delete and deletes none.
struct CountingDeleter : ro2::Ro2FieldReplayDeleter {
    CountingDeleter() : Ro2FieldReplayDeleter(nullptr) {}
    void removeFile(const std::string&) override { ++count; }
    int count = 0;
};

std::string saved(ro2::Ro2GamePlayingRecord& holder)
{
    nuvo::io::ByteArrayOutputStream out;
    holder.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto deleter = std::make_shared<CountingDeleter>();
    std::string first;
    {
        ro2::Ro2GamePlayingRecord holder(nullptr, deleter);
        nuvo::io::MemoryInputStream in(data, size);
        try {
            holder.loadContext(in);
        } catch (const nuvo::io::IOException&) {
            if (deleter->count != 0)
                std::abort();
            return 0;
        }
        first = saved(holder);
    }
    ro2::Ro2GamePlayingRecord again(nullptr, deleter);
    nuvo::io::MemoryInputStream in(first.data(), first.size());
    try {
        again.loadContext(in);
    } catch (const nuvo::io::IOException&) {
        std::abort();
    }
    if (saved(again) != first)
        std::abort();
    return 0;
}
