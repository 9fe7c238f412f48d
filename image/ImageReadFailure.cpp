/*
 * Maps each ImageReadFailure to a translated cause and writes one log line through
 * util::reportOnce at kReportLevel. isWholeFileFailure picks the wording: a cause that lies in the
 * whole file gets a message naming only the file, and a per-picture cause names the picture by its
 * name or by its number. describeImageReadFailure supplies the cause text for every message.
 */
#include "image/ImageReadFailure.h"

#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

namespace nuvo::image {

namespace {

// Reaches the log, not the message box: the program goes on without the picture.
constexpr int kReportLevel = 3;

} // namespace

// Only the two per-picture causes and None give false; every other value, including one outside
// the enum, counts as whole-file.
bool isWholeFileFailure(ImageReadFailure failure)
{
    switch (failure) {
    case ImageReadFailure::ImageNotFound:
    case ImageReadFailure::DamagedImage:
    case ImageReadFailure::None:
        return false;
    default:
        return true;
    }
}

// The switch has no default, so the trailing return covers values outside the enum, and None gives
// the same empty text.
const char* describeImageReadFailure(ImageReadFailure failure)
{
    switch (failure) {
    case ImageReadFailure::None:
        return "";
    case ImageReadFailure::FileNotFound:
        return util::translate("the image file does not exist.");
    case ImageReadFailure::FileNotReadable:
        return util::translate("the image file cannot be opened or read.");
    case ImageReadFailure::EmptyFile:
        return util::translate("the image file is empty.");
    case ImageReadFailure::NotAnArchive:
        return util::translate("the file is not an image archive.");
    case ImageReadFailure::UnsupportedVersion:
        return util::translate("the image archive's version is not supported.");
    case ImageReadFailure::CutShort:
        return util::translate("the image file is cut short.");
    case ImageReadFailure::DamagedArchive:
        return util::translate("the image archive is damaged.");
    case ImageReadFailure::ImageNotFound:
        return util::translate("the image archive has no image of that number.");
    case ImageReadFailure::DamagedImage:
        return util::translate("the image itself is damaged.");
    case ImageReadFailure::OutOfMemory:
        return util::translate("there is not enough memory for the image.");
    }
    return "";
}

void reportImageReadFailure(const std::string& path, int number, const std::string& name,
                            ImageReadFailure failure)
{
    // None returns before the path is converted or any text is translated.
    if (failure == ImageReadFailure::None)
        return;
    const std::string file = io::toDisplayPath(path);
    const char* cause = describeImageReadFailure(failure);
    // Whole-file messages leave out the number and the name, so the text is the same whichever
    // picture of the file was asked for.
    if (isWholeFileFailure(failure)) {
        util::reportOnce(kReportLevel, util::translate("Pictures cannot be read from %s: %s"), file.c_str(), cause);
    } else if (!name.empty()) {
        util::reportOnce(kReportLevel, util::translate("The picture %s (image %d) cannot be read from %s: %s"),
                         name.c_str(), number, file.c_str(), cause);
    } else {
        util::reportOnce(kReportLevel, util::translate("Image %d cannot be read from %s: %s"), number, file.c_str(),
                         cause);
    }
}

} // namespace nuvo::image
