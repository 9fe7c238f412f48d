// Field thumbnails: small pictures of a field's entrance and of each exit the
// player left it through, kept as files in the save folder. A file holds 138
// rows of 184 pixels, top row first, 3 bytes a pixel (blue, green, red), no
// header.
#pragma once

#include "image/Image.h"
#include "platform/io/InputStream.h"

#include <string>

namespace qel {
class ContextManager;
}

namespace ro2 {

constexpr int kFieldThumbnailWidth = 184;
constexpr int kFieldThumbnailHeight = 138;
constexpr int kFieldThumbnailRowBytes = kFieldThumbnailWidth * 3;
constexpr int kFieldThumbnailFileSize = kFieldThumbnailRowBytes * kFieldThumbnailHeight;

// What the picture shows.
constexpr int kFieldThumbnailEntrance = 1;
constexpr int kFieldThumbnailExit = 2;

// The full path of the picture's file: "f%03d_ent.thumbnail.kzg" for an
// entrance, "f%03d_ext%d.thumbnail.kzg" for an exit, in the save folder.
// Empty without a context manager, for a field number outside 0..999999 or
// another kind.
std::string makeFieldThumbnailFileName(const qel::ContextManager* contexts, int fieldNumber, int kind,
                                       int exitNumber);

// Scales the whole source to the thumbnail size and writes the file through a
// temporary file, so a failure leaves the previous file (or none). False
// without a source or a name, or when the file cannot be written.
bool saveFieldThumbnail(const qel::ContextManager* contexts, int fieldNumber, int kind, int exitNumber,
                        const nuvo::image::Image* source);

// Whether a complete thumbnail file exists (exactly the size of one picture;
// a short file from an interrupted write does not count).
bool fieldThumbnailExists(const qel::ContextManager* contexts, int fieldNumber, int kind, int exitNumber);

// The picture, or empty when there is no name, no file or a short one. Bytes
// after the last row are ignored.
nuvo::image::ImagePtr loadFieldThumbnail(const qel::ContextManager* contexts, int fieldNumber, int kind,
                                         int exitNumber);

// The picture from a stream holding a thumbnail file; empty on a short read.
nuvo::image::ImagePtr readFieldThumbnail(nuvo::io::InputStream& in);

} // namespace ro2
