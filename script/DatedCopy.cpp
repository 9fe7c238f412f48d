/*
 * Keeps a copy of a file under a name stamped with the current local time. keepDatedCopy reads the
 * whole file into memory, then writes it through writeFileReplacing to the first name from
 * datedCopyName that does not exist yet. It answers the copy's path, or an empty string when the
 * file cannot be opened or read, is too large, has no free name, or the write fails.
 */
#include "script/DatedCopy.h"

#include "compat/windows.h"
#include "platform/io/FileInputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/OutputStream.h"
#include "platform/io/Path.h"
#include "platform/util/DateTime.h"
#include "script/ContextManager.h"

#include <cstdio>
#include <vector>

namespace qel {

namespace {

constexpr int kCopyAttempts = 100;

} // namespace

std::string datedCopyName(const std::string& path, int64_t time, int counter)
{
    const nuvo::util::LocalDateTime d = nuvo::util::toLocalDateTime(time);
    char stamp[64];
    // Counter 1 adds no number, giving path plus ".YYYYMMDD-hhmmss.bak"; counter 2 gives
    // "...-hhmmss-2.bak".
    if (counter <= 1)
        std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d.bak", d.year, d.month, d.day, d.hour,
                      d.minute, d.second);
    else
        std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d-%d.bak", d.year, d.month, d.day, d.hour,
                      d.minute, d.second, counter);
    return path + stamp;
}

std::string keepDatedCopy(const std::string& path)
{
    std::vector<uint8_t> bytes;
    {
        nuvo::io::FileInputStream in(path);
        if (!in.isOpen())
            return {};
        try {
            uint8_t chunk[65536];
            for (;;) {
                const uint32_t got = in.read(chunk, sizeof chunk);
                if (got == 0)
                    break;
                // The check comes before appending, so the buffer never grows past kMaxFileSize.
                if (bytes.size() + got > ContextManager::kMaxFileSize)
                    return {};
                bytes.insert(bytes.end(), chunk, chunk + got);
            }
        } catch (const nuvo::io::IOException&) {
            return {};
        }
    }
    const int64_t now = nuvo::util::getCurrentTime();
    // Every attempt uses the same time, so the names differ only by the counter.
    for (int counter = 1; counter <= kCopyAttempts; ++counter) {
        const std::string name = datedCopyName(path, now, counter);
        if (nuvo::io::fileExists(name))
            continue;
        const bool written = writeFileReplacing(name, [&bytes](nuvo::io::OutputStream& out) {
            // An empty source still gives a zero-length copy.
            if (!bytes.empty())
                out.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            return true;
        });
        // Only the first free name is tried; a failed write ends the attempts.
        return written ? name : std::string();
    }
    return {};
}

} // namespace qel
