// Why a picture could not be read from its file, and the one line of the log
// that tells the player so.
#pragma once

#include <string>

namespace nuvo::image {

enum class ImageReadFailure {
    None,
    FileNotFound,
    // The file is there but cannot be opened or read.
    FileNotReadable,
    EmptyFile,
    // Its first bytes are not those of an image archive.
    NotAnArchive,
    UnsupportedVersion,
    // The file ends before a part that its header or index points at.
    CutShort,
    // The archive's header or index holds values no archive has.
    DamagedArchive,
    // The archive holds no image of the number asked for.
    ImageNotFound,
    // The image's own header or data is refused.
    DamagedImage,
    OutOfMemory,
};

// True when the cause lies in the file as a whole: every picture asked of it
// fails the same way.
bool isWholeFileFailure(ImageReadFailure failure);

// The cause in words, through the catalogue.
const char* describeImageReadFailure(ImageReadFailure failure);

// Tells the log (not a box) why picture `number` of the file could not be read;
// `name` is the name the picture is asked for by, or empty. A cause of the whole
// file is told once per file and cause, whatever picture was asked for; any
// other once per picture and cause. Nothing for ImageReadFailure::None.
void reportImageReadFailure(const std::string& path, int number, const std::string& name,
                            ImageReadFailure failure);

} // namespace nuvo::image
