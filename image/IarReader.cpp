/*
 * Reads numbered images out of iar archives held in a file or in a module resource. Each kind of
 * source parses the archive header and index record, then finds an entry through the offset table
 * and returns its header widened to 64 bytes, followed by the stored palette and pixel data.
 * buildEntry splits and checks those bytes and decodes plain entries directly. For difference
 * entries it first follows base indices back through the same source, then patches rows on the way
 * out. Failure reasons travel in the source's failure field to the public file functions, while
 * resource reads only return an empty image.
 */
#include "image/IarReader.h"

#include "compat/win32/resource.h"
#include "image/DecodeSupport.h"
#include "platform/io/Path.h"
#include "platform/io/ScopedFileHandle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace nuvo::image {

using namespace decode;

namespace {

// Upper bounds that headerAcceptable applies to header sizes and sides; each test uses >=, so a
// value equal to a limit is already rejected.
constexpr uint32_t kPaletteLimit = 0x100000;
constexpr uint32_t kPixelLimit = 0x4000000;
constexpr int32_t kSideLimit = 0x20000;
constexpr int64_t kAreaLimit = 0x1000000;
constexpr size_t kEntryHeader = 64;

struct ArchiveHeader {
    uint32_t version = 0;
    uint32_t headerSize = 0;
};

// Reads the 12-byte archive header: magic, a 16-bit version at byte 4 and the header size at byte
// 8. Only versions 1 to 3 with a header of at least 12 bytes are accepted.
bool parseArchiveHeader(const uint8_t* p, ArchiveHeader& out)
{
    if (std::memcmp(p, "iar ", 4) != 0) {
        return false;
    }
    out.version = u16(p + 4);
    out.headerSize = u32(p + 8);
    return out.headerSize >= 12 && out.version >= 1 && out.version <= 3;
}

struct IndexRecord {
    uint32_t size = 0;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

// The 20-byte index record found at the header size. Its size field is where the offset table
// starts relative to the record, so it cannot be shorter than the record itself.
bool parseIndexRecord(const uint8_t* p, IndexRecord& out)
{
    out.size = u32(p);
    out.capacity = u32(p + 12);
    out.count = u32(p + 16);
    return out.size >= 20 && out.capacity >= out.count;
}

// Version 1 entries have a 48-byte header. Callers widen it into a zeroed 64-byte buffer so
// parseEntryHeader reads the same layout for every version.
size_t entryHeaderSize(int versionCode)
{
    return versionCode == 1000 ? 48 : 64;
}

IarEntryHeader parseEntryHeader(const uint8_t* p)
{
    IarEntryHeader h;
    h.type = u16(p);
    h.paletteCompression = p[2];
    h.pixelCompression = p[3];
    h.paletteSize = u32(p + 4);
    h.pixelSize = u32(p + 8);
    h.paletteStoredSize = u32(p + 12);
    h.pixelStoredSize = u32(p + 16);
    h.paletteCount = u32(p + 20);
    h.originX = static_cast<int32_t>(u32(p + 24));
    h.originY = static_cast<int32_t>(u32(p + 28));
    h.width = static_cast<int32_t>(u32(p + 32));
    h.height = static_cast<int32_t>(u32(p + 36));
    h.pitch = static_cast<int32_t>(u32(p + 40));
    return h;
}

// The kinds decodePlain can build, plus the two difference kinds (0x81C RGB, 0x83C ARGB) that
// buildEntry handles itself.
bool isKnownKind(uint32_t kind)
{
    switch (kind) {
    case 0x001:
    case 0x002:
    case 0x01C:
    case 0x03C:
    case 0x11C:
    case 0x13C:
    case 0x81C:
    case 0x83C:
        return true;
    default:
        return false;
    }
}

// Rejects a header before any allocation. It needs a nonzero low type field, compression flags of
// 0 or 1, a nonzero pixel size under the caps, and a palette size that matches its count.
bool headerAcceptable(const IarEntryHeader& h)
{
    if ((h.type & 0x3F) == 0 || h.paletteCompression > 1 || h.pixelCompression > 1) {
        return false;
    }
    if (h.paletteSize >= kPaletteLimit || h.paletteStoredSize >= kPaletteLimit) {
        return false;
    }
    if (h.pixelSize == 0 || h.pixelSize >= kPixelLimit || h.pixelStoredSize == 0 ||
        h.pixelStoredSize >= kPixelLimit) {
        return false;
    }
    // The area is computed in 64 bits so the product cannot wrap. For example, 4096 x 4096 gives
    // 0x1000000, which reaches kAreaLimit and is refused.
    if (h.width < 0 || h.width >= kSideLimit || h.height < 0 || h.height >= kSideLimit ||
        int64_t(h.width) * h.height >= kAreaLimit) {
        return false;
    }
    // Palette entries are 4 bytes each, so 256 colours must declare a paletteSize of exactly 1024.
    if (h.hasPalette() && uint64_t(h.paletteCount) * 4 != h.paletteSize) {
        return false;
    }
    return isKnownKind(h.kind());
}

// Where the entries of one archive come from: an open file or resource bytes.
class EntrySource {
public:
    virtual ~EntrySource() = default;
    // The entry of index n (header widened to 64 bytes, then the stored data).
    virtual bool entry(uint32_t n, std::vector<uint8_t>& out) = 0;
    // The archive version times 1000 (1000, 2000 or 3000). It selects the entry header size and
    // the width of the offset table.
    int versionCode = 0;
    // Why the last call answered false.
    ImageReadFailure failure = ImageReadFailure::None;
};

// Checks a widened entry and points palette and pixels into it. The stored data must fit in bytes,
// so a vector truncated by MemorySource::widen is refused here.
bool splitEntry(const std::vector<uint8_t>& bytes, IarEntryHeader& h, const uint8_t*& palette,
                const uint8_t*& pixels)
{
    if (bytes.size() < kEntryHeader) {
        return false;
    }
    h = parseEntryHeader(bytes.data());
    if (!headerAcceptable(h)) {
        return false;
    }
    // Summed in 64 bits, so two large stored sizes cannot wrap past the vector size.
    const uint64_t need = kEntryHeader + uint64_t(h.paletteStoredSize) + h.pixelStoredSize;
    if (need > bytes.size()) {
        return false;
    }
    palette = bytes.data() + kEntryHeader;
    pixels = palette + h.paletteStoredSize;
    return true;
}

// The image of one non-difference entry, or the unpacked difference data.
ImagePtr decodePlain(const IarEntryHeader& h, const uint8_t* palette, const uint8_t* pixels)
{
    std::vector<uint8_t> paletteBytes;
    if (h.hasPalette() && h.paletteCount != 0) {
        paletteBytes.resize(size_t(h.paletteCount) * 4);
        if (!unpack(palette, h.paletteStoredSize, paletteBytes.size(), h.paletteCompression == 1,
                    paletteBytes.data())) {
            return ImagePtr();
        }
    }
    // The pixel block's ownership moves into buildImage when decoding succeeds.
    Block block(allocateImageMemory(h.pixelSize));
    if (!unpack(pixels, h.pixelStoredSize, h.pixelSize, h.pixelCompression == 1, block.get())) {
        return ImagePtr();
    }
    Kind kind;
    switch (h.kind()) {
    case 0x001:
        kind = Kind::Indexed;
        break;
    case 0x002:
        kind = Kind::Mask;
        break;
    case 0x01C:
        kind = Kind::Rgb;
        break;
    case 0x03C:
        kind = Kind::Argb;
        break;
    case 0x11C:
        kind = Kind::RunRgb;
        break;
    case 0x13C:
        kind = Kind::RunArgb;
        break;
    default:
        return ImagePtr();
    }
    // The full palette is unpacked, but at most 256 colours are handed on. For example, a count of
    // 300 passes 256.
    const int count = paletteBytes.empty() ? 0 : static_cast<int>(std::min<uint32_t>(h.paletteCount, 256));
    return buildImage(kind, std::move(block), h.pixelSize, h.width, h.height, h.originX, h.originY, h.pitch,
                      paletteBytes.empty() ? nullptr : paletteBytes.data(), count);
}

// One difference entry held while its base is looked up: its header and its unpacked row data.
struct DiffStep {
    IarEntryHeader header;
    std::vector<uint8_t> data;
};

// Follows the chain of difference entries without recursion: collect the
// steps down to the first plain entry, then patch outward.
ImagePtr buildEntry(EntrySource& source, std::vector<uint8_t> bytes)
{
    // seen holds every base index followed. A repeated base means the chain loops, and it ends as
    // DamagedImage instead of running forever.
    std::vector<DiffStep> chain;
    std::set<uint32_t> seen;
    ImagePtr image;
    for (;;) {
        IarEntryHeader h;
        const uint8_t* palette = nullptr;
        const uint8_t* pixels = nullptr;
        if (!splitEntry(bytes, h, palette, pixels)) {
            source.failure = ImageReadFailure::DamagedImage;
            return ImagePtr();
        }
        if (h.kind() != 0x81C && h.kind() != 0x83C) {
            image = decodePlain(h, palette, pixels);
            break;
        }
        // The unpacked data must hold at least the 12-byte prefix: base index, first row and row
        // count.
        DiffStep step{h, std::vector<uint8_t>(h.pixelSize)};
        if (!unpack(pixels, h.pixelStoredSize, h.pixelSize, h.pixelCompression == 1, step.data.data()) ||
            step.data.size() < 12) {
            source.failure = ImageReadFailure::DamagedImage;
            return ImagePtr();
        }
        const uint32_t base = u32(step.data.data());
        if (!seen.insert(base).second) {
            source.failure = ImageReadFailure::DamagedImage;
            return ImagePtr();
        }
        chain.push_back(std::move(step));
        // The next iteration parses the base entry in place of the current one. For example, entry
        // 5 based on 3, based on plain entry 1, leaves chain = [step of 5, step of 3] and image =
        // entry 1.
        if (!source.entry(base, bytes)) {
            // A base the archive does not have spoils this image only.
            if (source.failure == ImageReadFailure::ImageNotFound || source.failure == ImageReadFailure::None)
                source.failure = ImageReadFailure::DamagedImage;
            return ImagePtr();
        }
    }
    // Applied from the innermost step outward, so in the example above step 3 patches entry 1 and
    // step 5 then patches that result. An empty result stops the loop.
    for (size_t i = chain.size(); i-- > 0 && image;) {
        const DiffStep& step = chain[i];
        image = step.header.kind() == 0x81C
                    ? applyIarDifferenceRgb(step.header, step.data.data(), step.data.size(), *image)
                    : applyIarDifferenceArgb(step.header, step.data.data(), step.data.size(), *image);
    }
    if (!image)
        source.failure = ImageReadFailure::DamagedImage;
    return image;
}

// Builds a difference image into result, whose pixel size is bpp: 3 for RGB, 4 for ARGB.
ImagePtr applyDifference(const IarEntryHeader& h, const uint8_t* data, size_t size, const Image& base,
                         ImagePtr result, int bpp)
{
    // The base's pixel 0 is at minus its origin, a coordinate the lowest
    // origin does not have: no drawing reaches such a base.
    if (base.originX == INT32_MIN || base.originY == INT32_MIN) {
        return ImagePtr();
    }
    result->originX = h.originX;
    result->originY = h.originY;
    // The whole base is copied with its pixel 0 at minus its origin; the patches below then
    // overwrite parts of that copy.
    result->copy(&base, -base.originX, -base.originY, -base.originX, -base.originY, base.width, base.height);
    if (size < 12) {
        return ImagePtr();
    }
    const uint32_t first = u32(data + 4);
    const uint32_t rows = u32(data + 8);
    // Checked in 64 bits, so first + rows cannot wrap in the loop below, and every patched row
    // index is below the height.
    if (uint64_t(first) + rows > uint64_t(result->height)) {
        return ImagePtr();
    }
    size_t pos = 12;
    for (uint32_t r = first; r < first + rows; ++r) {
        if (pos + 2 > size) {
            return ImagePtr();
        }
        // Each row starts with a 16-bit patch count. Each patch is a 16-bit skip, a 16-bit length
        // and length pixels of bpp bytes.
        const unsigned patches = u16(data + pos);
        pos += 2;
        uint8_t* row = result->getPixelAddress(0, static_cast<int>(r));
        uint64_t x = 0;
        for (unsigned i = 0; i < patches; ++i) {
            if (pos + 4 > size) {
                return ImagePtr();
            }
            const unsigned skip = u16(data + pos);
            const unsigned length = u16(data + pos + 2);
            pos += 4;
            // The skip counts from the end of the previous patch. For example, skip 3 and length 2
            // at bpp 3 copy 6 bytes to byte 9 of the row and leave x at 5.
            x += skip;
            const size_t bytes = size_t(length) * bpp;
            // A patch that runs past the row width or past the data ends the whole image as empty.
            if (x + length > uint64_t(result->width) || pos + bytes > size) {
                return ImagePtr();
            }
            std::memcpy(row + x * bpp, data + pos, bytes);
            pos += bytes;
            x += length;
        }
    }
    return result;
}

// Entries of an archive file, read through one open handle.
class FileSource : public EntrySource {
public:
    nuvo::io::ScopedFileHandle file;
    uint64_t fileSize = 0;
    uint64_t tableStart = 0;
    uint32_t count = 0;

    // Records the reason in failure and returns false, so callers can write return fail(...).
    bool fail(ImageReadFailure why)
    {
        failure = why;
        return false;
    }

    bool openArchive(const char* path)
    {
        // If the open fails, the reason is FileNotReadable when the path exists and FileNotFound
        // otherwise.
        file->open(path, nuvo::io::kOpenRead, nuvo::io::kShareRead);
        if (!file.isOpen()) {
            return fail(nuvo::io::fileExists(path) ? ImageReadFailure::FileNotReadable
                                                   : ImageReadFailure::FileNotFound);
        }
        // Seeking to the end gives the size; the seek back to 0 is needed before the header read.
        fileSize = file->seek(0, 2);
        file->seek(0, 0);
        if (fileSize == 0) {
            return fail(ImageReadFailure::EmptyFile);
        }
        uint8_t header[12] = {};
        // Files shorter than 12 bytes are read whole.
        const unsigned headerBytes = fileSize < 12 ? static_cast<unsigned>(fileSize) : 12u;
        file->readFully(header, headerBytes);
        // A file too short for its header is an archive cut short only when
        // what there is of it begins as one.
        if (std::memcmp(header, "iar ", std::min(headerBytes, 4u)) != 0) {
            return fail(ImageReadFailure::NotAnArchive);
        }
        if (headerBytes < 12) {
            return fail(ImageReadFailure::CutShort);
        }
        ArchiveHeader ah;
        if (!parseArchiveHeader(header, ah)) {
            // parseArchiveHeader fails either on the version range or on a header size below 12,
            // and the two are reported apart.
            return fail(ah.version < 1 || ah.version > 3 ? ImageReadFailure::UnsupportedVersion
                                                         : ImageReadFailure::DamagedArchive);
        }
        versionCode = int(ah.version) * 1000;
        // The index record must fit in the file after the header.
        if (uint64_t(ah.headerSize) + 20 > fileSize) {
            return fail(ImageReadFailure::CutShort);
        }
        uint8_t index[20];
        file->seek(ah.headerSize, 0);
        file->readFully(index, 20);
        IndexRecord ir;
        if (!parseIndexRecord(index, ir)) {
            return fail(ImageReadFailure::DamagedArchive);
        }
        // The offset table begins at the header size plus the record's own size.
        tableStart = uint64_t(ah.headerSize) + ir.size;
        count = ir.count;
        return true;
    }

    bool entry(uint32_t n, std::vector<uint8_t>& out) override
    {
        if (n >= count) {
            return fail(ImageReadFailure::ImageNotFound);
        }
        // Version 3 stores 8-byte offsets; earlier versions store 4-byte ones.
        const unsigned width = versionCode == 3000 ? 8 : 4;
        const uint64_t at = tableStart + uint64_t(n) * width;
        if (at + width > fileSize) {
            return fail(ImageReadFailure::CutShort);
        }
        uint8_t raw[8] = {};
        file->seek(static_cast<int64_t>(at), 0);
        file->readFully(raw, width);
        uint64_t offset = u32(raw);
        if (width == 8) {
            const uint32_t high = u32(raw + 4);
            // A high word with its top bit set would make an offset beyond the signed range that
            // seek takes, so it is reported as a damaged archive.
            if (high & 0x80000000u) {
                return fail(ImageReadFailure::DamagedArchive);
            }
            offset |= uint64_t(high) << 32;
        }
        const size_t headerSize = entryHeaderSize(versionCode);
        // Written as fileSize - offset after checking offset <= fileSize, so the subtraction
        // cannot underflow.
        if (offset > fileSize || fileSize - offset < headerSize) {
            return fail(ImageReadFailure::CutShort);
        }
        // Zero-filled to 64 bytes, so a 48-byte version 1 header reads as zeros past its end.
        std::vector<uint8_t> bytes(kEntryHeader, 0);
        file->seek(static_cast<int64_t>(offset), 0);
        file->readFully(bytes.data(), static_cast<uint32_t>(headerSize));
        const IarEntryHeader h = parseEntryHeader(bytes.data());
        if (!headerAcceptable(h)) {
            return fail(ImageReadFailure::DamagedImage);
        }
        const uint64_t stored = uint64_t(h.paletteStoredSize) + h.pixelStoredSize;
        // Sizes from the header are checked against the file before allocating.
        if (stored > fileSize - offset - headerSize) {
            return fail(ImageReadFailure::CutShort);
        }
        bytes.resize(kEntryHeader + stored);
        if (stored != 0) {
            file->readFully(bytes.data() + kEntryHeader, static_cast<uint32_t>(stored));
        }
        out = std::move(bytes);
        return true;
    }
};

// Entries of an archive in memory (a resource).
class MemorySource : public EntrySource {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t tableStart = 0;
    uint32_t count = 0;

    // The resource must hold at least 32 bytes and a valid header. A false return leaves count at
    // 0, so any later entry lookup fails.
    bool openArchive(const uint8_t* bytes, size_t n)
    {
        data = bytes;
        size = n;
        ArchiveHeader ah;
        if (bytes == nullptr || n < 32 || !parseArchiveHeader(bytes, ah)) {
            return false;
        }
        versionCode = int(ah.version) * 1000;
        if (uint64_t(ah.headerSize) + 20 > n) {
            return false;
        }
        IndexRecord ir;
        if (!parseIndexRecord(bytes + ah.headerSize, ir)) {
            return false;
        }
        tableStart = uint64_t(ah.headerSize) + ir.size;
        count = ir.count;
        return true;
    }

    // Offset and length of entry n inside the resource.
    bool locate(uint32_t n, uint64_t& offset)
    {
        if (n >= count) {
            return false;
        }
        const unsigned width = versionCode == 3000 ? 8 : 4;
        const uint64_t at = tableStart + uint64_t(n) * width;
        if (at + width > size) {
            return false;
        }
        offset = u32(data + at);
        // Only offsets that fit in 32 bits are accepted from a version 3 table.
        if (width == 8 && u32(data + at + 4) != 0) {
            return false;
        }
        // Only the entry header has to fit. widen trims the stored data, and splitEntry rejects an
        // entry whose data turns out short.
        return offset + entryHeaderSize(versionCode) <= size;
    }

    bool entry(uint32_t n, std::vector<uint8_t>& out) override
    {
        uint64_t offset = 0;
        if (!locate(n, offset)) {
            return false;
        }
        // The entry may use the rest of the resource; widen keeps only its declared stored bytes.
        out = widen(data + offset, size - offset, versionCode);
        return true;
    }

    // The entry with its header widened to 64 bytes.
    static std::vector<uint8_t> widen(const uint8_t* entry, size_t size, int versionCode)
    {
        const size_t headerSize = entryHeaderSize(versionCode);
        std::vector<uint8_t> bytes(kEntryHeader, 0);
        std::memcpy(bytes.data(), entry, std::min(size, headerSize));
        if (size <= headerSize) {
            return bytes;
        }
        const IarEntryHeader h = parseEntryHeader(bytes.data());
        // The copy is limited to what the resource holds past the header, so a header declaring
        // too much yields a short vector instead of reading beyond size.
        const uint64_t stored = std::min<uint64_t>(uint64_t(h.paletteStoredSize) + h.pixelStoredSize,
                                                   size - headerSize);
        bytes.insert(bytes.end(), entry + headerSize, entry + headerSize + stored);
        return bytes;
    }
};

// Looks up a resource of type "IAR" and locks its bytes. It fails on a null name, a missing
// resource or a failed load.
bool findResource(const char* name, HMODULE module, const uint8_t*& data, size_t& size)
{
    if (name == nullptr) {
        return false;
    }
    HRSRC res = FindResourceA(module, name, "IAR");
    if (res == nullptr) {
        return false;
    }
    size = SizeofResource(module, res);
    HGLOBAL loaded = LoadResource(module, res);
    data = loaded != nullptr ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    return data != nullptr;
}

} // namespace

ImagePtr readIarImageFile(const char* path, int index)
{
    ImageReadFailure failure;
    return readIarImageFile(path, index, failure);
}

// failure is reset to None first, so callers can tell success apart.
ImagePtr readIarImageFile(const char* path, int index, ImageReadFailure& failure)
{
    failure = ImageReadFailure::None;
    if (path == nullptr) {
        failure = ImageReadFailure::FileNotFound;
        return ImagePtr();
    }
    if (index < 0) {
        failure = ImageReadFailure::ImageNotFound;
        return ImagePtr();
    }
    FileSource source;
    try {
        std::vector<uint8_t> bytes;
        // Any failure in opening or in the first lookup is reported with the reason the source
        // recorded.
        if (!source.openArchive(path) || !source.entry(static_cast<uint32_t>(index), bytes)) {
            failure = source.failure;
            return ImagePtr();
        }
        ImagePtr image = buildEntry(source, std::move(bytes));
        // A failed build with no recorded reason is still reported as DamagedImage.
        if (!image)
            failure = source.failure != ImageReadFailure::None ? source.failure : ImageReadFailure::DamagedImage;
        return image;
    } catch (const nuvo::io::IOException&) {
        failure = ImageReadFailure::FileNotReadable;
    } catch (const std::bad_alloc&) {
        failure = ImageReadFailure::OutOfMemory;
    }
    return ImagePtr();
}

int countIarImageFile(const char* path)
{
    ImageReadFailure failure;
    return countIarImageFile(path, failure);
}

int countIarImageFile(const char* path, ImageReadFailure& failure)
{
    failure = ImageReadFailure::None;
    if (path == nullptr) {
        failure = ImageReadFailure::FileNotFound;
        return -1;
    }
    try {
        FileSource source;
        if (!source.openArchive(path)) {
            failure = source.failure;
            return -1;
        }
        // Counts that do not fit in int are refused, so a successful result is never negative and
        // -1 stays free to mean failure.
        if (source.count > 0x7FFFFFFFu) {
            failure = ImageReadFailure::DamagedArchive;
            return -1;
        }
        return static_cast<int>(source.count);
    } catch (const nuvo::io::IOException&) {
        failure = ImageReadFailure::FileNotReadable;
    }
    return -1;
}

ImagePtr readIarImageResource(const char* name, HMODULE module, int index)
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    // A negative index or a missing resource gives an empty image without any reason.
    if (index < 0 || !findResource(name, module, data, size)) {
        return ImagePtr();
    }
    try {
        MemorySource source;
        uint64_t offset = 0;
        if (!source.openArchive(data, size) || !source.locate(static_cast<uint32_t>(index), offset)) {
            return ImagePtr();
        }
        // Decodes from the located entry to the end of the resource. The resource is found again
        // inside decodeIarRecord so that difference bases can be resolved.
        return decodeIarRecord(data + offset, size - offset, source.versionCode, true, module, name);
    } catch (const std::bad_alloc&) {
    }
    return ImagePtr();
}

ImagePtr decodeIarRecord(const uint8_t* entry, size_t size, int versionCode, bool fromResource, HMODULE module,
                         const char* sourceName)
{
    // Refuses unknown version codes and entries shorter than their version's header.
    if (entry == nullptr || (versionCode != 1000 && versionCode != 2000 && versionCode != 3000) ||
        size < entryHeaderSize(versionCode)) {
        return ImagePtr();
    }
    try {
        std::vector<uint8_t> bytes = MemorySource::widen(entry, size, versionCode);
        if (fromResource) {
            MemorySource source;
            const uint8_t* data = nullptr;
            size_t n = 0;
            // If the resource cannot be found, the source stays empty. Plain entries still decode,
            // but any difference entry fails when it looks up its base.
            if (findResource(sourceName, module, data, n)) {
                source.openArchive(data, n);
            }
            return buildEntry(source, std::move(bytes));
        }
        FileSource source;
        if (sourceName != nullptr) {
            try {
                source.openArchive(sourceName);
            } catch (const nuvo::io::IOException&) {
                // An I/O error while opening leaves no entries to look up, so only plain entries
                // can decode.
                source.count = 0;
            }
        }
        // When the archive did not open or has no entries, the caller's version code stands in for
        // the file's.
        if (source.count == 0) {
            source.versionCode = versionCode;
        }
        return buildEntry(source, std::move(bytes));
    } catch (const nuvo::io::IOException&) {
    } catch (const std::bad_alloc&) {
    }
    return ImagePtr();
}

ImagePtr applyIarDifferenceRgb(const IarEntryHeader& header, const uint8_t* data, size_t size, const Image& base)
{
    // RGB results use 3 bytes per pixel in applyDifference; the ARGB variant below uses 4.
    return applyDifference(header, data, size, base, createImageBRGB(header.width, header.height), 3);
}

ImagePtr applyIarDifferenceArgb(const IarEntryHeader& header, const uint8_t* data, size_t size, const Image& base)
{
    return applyDifference(header, data, size, base, createImageBARGB(header.width, header.height, true), 4);
}

} // namespace nuvo::image
