/*
 * Builds, writes, checks and reads the headerless thumbnail files. Each entry point first turns
 * the context manager, field number, kind and exit number into a path through
 * makeFieldThumbnailFileName, and an empty path ends it. saving scales the source into a fresh
 * 184×138 picture and writes its rows through writeFileReplacing. Because the file has no header,
 * its size is the only completeness check, in fieldThumbnailExists and in readFieldThumbnail's
 * short-read handling.
 */
#include "game/stage/FieldThumbnail.h"

#include "compat/windows.h"
#include "image/ImageMemory.h"
#include "platform/io/FileHandle.h"
#include "platform/io/FileInputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/Path.h"
#include "platform/io/ScopedFileHandle.h"
#include "script/ContextManager.h"

#include <cstdio>

namespace ro2 {

std::string makeFieldThumbnailFileName(const qel::ContextManager* contexts, int fieldNumber, int kind,
                                       int exitNumber)
{
    // The range bound keeps the longest name, a six-digit field with a ten-digit negative exit,
    // well inside the 64-byte buffer.
    if (contexts == nullptr || fieldNumber < 0 || fieldNumber > 999999)
        return {};
    char name[64];
    // %03d pads to at least three digits: field 7 entrance gives "f007_ent.thumbnail.kzg", and
    // field 1234 exit 2 gives "f1234_ext2.thumbnail.kzg".
    if (kind == kFieldThumbnailEntrance)
        std::snprintf(name, sizeof name, "f%03d_ent.thumbnail.kzg", fieldNumber);
    else if (kind == kFieldThumbnailExit)
        std::snprintf(name, sizeof name, "f%03d_ext%d.thumbnail.kzg", fieldNumber, exitNumber);
    else
        return {};
    return contexts->makeAbsolutePath(name);
}

bool saveFieldThumbnail(const qel::ContextManager* contexts, int fieldNumber, int kind, int exitNumber,
                        const nuvo::image::Image* source)
{
    if (source == nullptr)
        return false;
    const std::string path = makeFieldThumbnailFileName(contexts, fieldNumber, kind, exitNumber);
    if (path.empty())
        return false;
    auto picture = nuvo::image::createImageBRGB(kFieldThumbnailWidth, kFieldThumbnailHeight);
    // The whole source is stretched to exactly 184×138 whatever its aspect ratio.
    picture->stretchCopyFiltered(source, 0, 0, kFieldThumbnailWidth, kFieldThumbnailHeight, 0, 0, source->width,
                                 source->height);
    return qel::writeFileReplacing(path, [&](nuvo::io::OutputStream& out) {
        // Writes row by row through getPixelAddress, so any padding the image keeps between rows
        // is left out. The file is 552 × 138 = 76,176 bytes.
        for (int y = 0; y < kFieldThumbnailHeight; ++y)
            out.write(picture->getPixelAddress(0, y), kFieldThumbnailRowBytes);
        return true;
    });
}

bool fieldThumbnailExists(const qel::ContextManager* contexts, int fieldNumber, int kind, int exitNumber)
{
    const std::string path = makeFieldThumbnailFileName(contexts, fieldNumber, kind, exitNumber);
    if (path.empty() || !nuvo::io::fileExists(path))
        return false;
    nuvo::io::ScopedFileHandle file(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
    if (!file.get().isOpen())
        return false;
    DWORD high = 0;
    // The high word must be 0 and the low word exactly 76,176; a longer file also fails this
    // check, though loading would accept it.
    const DWORD low = GetFileSize(file.get().get(), &high);
    return high == 0 && low == static_cast<DWORD>(kFieldThumbnailFileSize);
}

nuvo::image::ImagePtr readFieldThumbnail(nuvo::io::InputStream& in)
{
    auto picture = nuvo::image::createImageBRGB(kFieldThumbnailWidth, kFieldThumbnailHeight);
    // readFully throws IOException on a short read, and that becomes an empty pointer rather than
    // a partly filled picture.
    try {
        for (int y = 0; y < kFieldThumbnailHeight; ++y)
            nuvo::io::readFully(in, picture->getPixelAddress(0, y), kFieldThumbnailRowBytes);
    } catch (const nuvo::io::IOException&) {
        return {};
    }
    return picture;
}

nuvo::image::ImagePtr loadFieldThumbnail(const qel::ContextManager* contexts, int fieldNumber, int kind,
                                         int exitNumber)
{
    const std::string path = makeFieldThumbnailFileName(contexts, fieldNumber, kind, exitNumber);
    if (path.empty())
        return {};
    nuvo::io::FileInputStream in(path);
    if (!in.isOpen())
        return {};
    return readFieldThumbnail(in);
}

} // namespace ro2
