/*
 * Reads images out of pxg archives held in a file or in a module resource. An archive starts with
 * the "PXG0" tag and an image count, then a table of 4-byte offsets counted from the end of that
 * table. Each offset leads to a 48-byte record header whose data lies dataOffset bytes past the
 * header. Both readers find the record and pass it to decodePxgRecord, which checks the header,
 * picks the pixel kind, unpacks into a new block and builds the image. Only the file reader
 * reports why it failed.
 */
#include "image/PxgReader.h"

#include "compat/win32/resource.h"
#include "image/DecodeSupport.h"
#include "platform/io/Path.h"
#include "platform/io/ScopedFileHandle.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace nuvo::image {

using namespace decode;

namespace {

constexpr size_t kRecordHeader = 48;
// The limits are exclusive: a side of 0x1FFFF passes and 0x20000 fails, and 4096 x 4096 =
// 0x1000000 fails the area limit.
constexpr int32_t kSideLimit = 0x20000;
constexpr int64_t kAreaLimit = 0x1000000;
constexpr uint32_t kPixelLimit = 0x4000000;

} // namespace

ImagePtr decodePxgRecord(const uint8_t* record, size_t size)
{
    if (record == nullptr || size < kRecordHeader) {
        return ImagePtr();
    }
    const uint32_t flags = u32(record);
    const uint32_t indexedField = u32(record + 4);
    const uint32_t unpacked = u32(record + 8);
    const uint32_t dataOffset = u32(record + 12);
    const uint32_t stored = u32(record + 16);
    const int32_t originX = static_cast<int32_t>(u32(record + 20));
    const int32_t originY = static_cast<int32_t>(u32(record + 24));
    const int32_t width = static_cast<int32_t>(u32(record + 28));
    const int32_t height = static_cast<int32_t>(u32(record + 32));
    const unsigned kind = u16(record + 36);
    const unsigned bpp = u16(record + 38);
    const unsigned pitch = u16(record + 40);

    // A zero width or height passes these tests, but a zero unpacked size never does.
    if (unpacked == 0 || unpacked >= kPixelLimit || width < 0 || width >= kSideLimit || height < 0 ||
        height >= kSideLimit || int64_t(width) * height >= kAreaLimit) {
        return ImagePtr();
    }
    Kind k;
    // Kind and bytes per pixel must be one of five pairs. Kind 2 with one byte per pixel is
    // Indexed when the field at offset 4 is non-zero, and Mask otherwise.
    if (kind == 2 && bpp == 3) {
        k = Kind::Rgb;
    } else if (kind == 6 && bpp == 4) {
        k = Kind::Argb;
    } else if (kind == 1 && bpp == 3) {
        k = Kind::RunRgb;
    } else if (kind == 5 && bpp == 4) {
        k = Kind::RunArgb;
    } else if (kind == 2 && bpp == 1) {
        k = indexedField != 0 ? Kind::Indexed : Kind::Mask;
    } else {
        return ImagePtr();
    }
    // start is 64-bit, so a dataOffset near 2^32 cannot wrap. The test is written as size - start
    // so that start + stored is never computed.
    const uint64_t start = kRecordHeader + uint64_t(dataOffset);
    if (start > size || stored > size - start) {
        return ImagePtr();
    }
    try {
        // Bit 1 of flags goes to unpack as its flag argument. A bad_alloc from allocating or
        // building is caught below and gives an empty pointer.
        Block block(allocateImageMemory(unpacked));
        if (!unpack(record + start, stored, unpacked, (flags & 2) != 0, block.get())) {
            return ImagePtr();
        }
        return buildImage(k, std::move(block), unpacked, width, height, originX, originY, static_cast<int>(pitch),
                          nullptr, 0);
    } catch (const std::bad_alloc&) {
    }
    return ImagePtr();
}

ImagePtr readPxgImageFile(const char* path, int index)
{
    ImageReadFailure failure;
    return readPxgImageFile(path, index, failure);
}

// failure is reset to None, so it reads None exactly when an image comes back; every early return
// and every catch sets it.
ImagePtr readPxgImageFile(const char* path, int index, ImageReadFailure& failure)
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
    try {
        nuvo::io::ScopedFileHandle file(path, nuvo::io::kOpenRead, nuvo::io::kShareRead);
        if (!file.isOpen()) {
            // A handle that fails to open is split by whether the path exists.
            failure = nuvo::io::fileExists(path) ? ImageReadFailure::FileNotReadable : ImageReadFailure::FileNotFound;
            return ImagePtr();
        }
        // The size comes from a seek to the end, and the file is rewound before the tag is read.
        const uint64_t fileSize = file->seek(0, 2);
        file->seek(0, 0);
        if (fileSize == 0) {
            failure = ImageReadFailure::EmptyFile;
            return ImagePtr();
        }
        uint8_t head[8] = {};
        // A file under 8 bytes is read only as far as it goes and the tag is compared over at most
        // 4 bytes. A 3-byte file "PXG" therefore passes the tag test and is reported CutShort
        // rather than NotAnArchive.
        const unsigned headBytes = fileSize < 8 ? static_cast<unsigned>(fileSize) : 8u;
        file->readFully(head, headBytes);
        if (std::memcmp(head, "PXG0", std::min(headBytes, 4u)) != 0) {
            failure = ImageReadFailure::NotAnArchive;
            return ImagePtr();
        }
        if (headBytes < 8) {
            failure = ImageReadFailure::CutShort;
            return ImagePtr();
        }
        const uint32_t count = u32(head + 4);
        // The index is checked against the count before any table entry is read.
        if (uint32_t(index) >= count) {
            failure = ImageReadFailure::ImageNotFound;
            return ImagePtr();
        }
        // The table entry must lie inside the file: index 2 needs bytes 16-19, so the file must be
        // at least 20 bytes long.
        if (8 + 4 * uint64_t(index) + 4 > fileSize) {
            failure = ImageReadFailure::CutShort;
            return ImagePtr();
        }
        uint8_t raw[4];
        file->seek(8 + 4 * int64_t(index), 0);
        file->readFully(raw, 4);
        // Offsets count from the end of the table: with count 3 and offset 0 the record starts at
        // 8 + 12 = 20.
        const uint64_t at = 8 + 4 * uint64_t(count) + u32(raw);
        if (at + kRecordHeader > fileSize) {
            failure = ImageReadFailure::CutShort;
            return ImagePtr();
        }
        std::vector<uint8_t> record(kRecordHeader);
        file->seek(static_cast<int64_t>(at), 0);
        file->readFully(record.data(), kRecordHeader);
        // rest is the gap before the data plus the stored data, so the whole record is read and
        // decodePxgRecord sees the same layout as for a resource.
        const uint64_t rest = uint64_t(u32(record.data() + 12)) + u32(record.data() + 16);
        // Header-given sizes are checked against the file before allocating.
        if (rest > fileSize - at - kRecordHeader) {
            failure = ImageReadFailure::CutShort;
            return ImagePtr();
        }
        record.resize(kRecordHeader + rest);
        if (rest != 0) {
            file->readFully(record.data() + kRecordHeader, static_cast<uint32_t>(rest));
        }
        // Every decode failure, including an allocation failure caught inside the decoder, is
        // reported as DamagedImage.
        ImagePtr image = decodePxgRecord(record.data(), record.size());
        if (!image)
            failure = ImageReadFailure::DamagedImage;
        return image;
    } catch (const nuvo::io::IOException&) {
        failure = ImageReadFailure::FileNotReadable;
    } catch (const std::bad_alloc&) {
        failure = ImageReadFailure::OutOfMemory;
    }
    return ImagePtr();
}

// Gives an empty pointer for every failure, without a cause.
ImagePtr readPxgImageResource(const char* name, HMODULE module, int index)
{
    if (name == nullptr || index < 0) {
        return ImagePtr();
    }
    HRSRC res = FindResourceA(module, name, "PXG");
    if (res == nullptr) {
        return ImagePtr();
    }
    const size_t size = SizeofResource(module, res);
    HGLOBAL loaded = LoadResource(module, res);
    const auto* data = loaded != nullptr ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (data == nullptr || size < 8 || std::memcmp(data, "PXG0", 4) != 0) {
        return ImagePtr();
    }
    const uint32_t count = u32(data + 4);
    // The whole offset table must fit in the resource before any entry of it is read.
    if (uint32_t(index) >= count || 8 + 4 * uint64_t(count) > size) {
        return ImagePtr();
    }
    // at may equal size; decodePxgRecord then refuses the record because it is shorter than its
    // 48-byte header.
    const uint64_t at = 8 + 4 * uint64_t(count) + u32(data + 8 + 4 * size_t(index));
    if (at > size) {
        return ImagePtr();
    }
    return decodePxgRecord(data + at, size - at);
}

} // namespace nuvo::image
