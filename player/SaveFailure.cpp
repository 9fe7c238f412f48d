#include "player/SaveFailure.h"

#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

#include <string>

namespace qel {

std::string describeWriteError(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS: return {};
    case ERROR_DISK_FULL: return nuvo::util::translate("The disk is full.");
    // Past the file-size limit the system sets this process (ulimit -f).
    case ERROR_FILE_TOO_LARGE: return nuvo::util::translate("The file is larger than the system allows.");
    case ERROR_ACCESS_DENIED: return nuvo::util::translate("There is no permission to write the file.");
    case ERROR_WRITE_PROTECT: return nuvo::util::translate("The folder is read-only.");
    // A folder of the path is gone, or a file of its name stands there.
    case ERROR_PATH_NOT_FOUND: return nuvo::util::translate("A folder of the path is missing, or a file stands in its place.");
    // A folder of the path cannot be made: a file of its name is there.
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return nuvo::util::translate("A file stands where a folder of the path belongs.");
    default: break;
    }
    std::string text = nuvo::util::translate("The file could not be written (error %u).");
    // The translation names the number once in each of its languages.
    const std::string number = std::to_string(error);
    for (size_t at = text.find("%u"); at != std::string::npos; at = text.find("%u", at + number.size()))
        text.replace(at, 2, number);
    return text;
}

std::string saveFailureText(const char* englishHeadline, const std::string& path, DWORD error)
{
    std::string text = nuvo::util::translate(englishHeadline);
    if (const std::string cause = describeWriteError(error); !cause.empty())
        text += "\n" + cause;
    text += "\n[" + nuvo::io::toDisplayPath(path) + "]";
    return text;
}

std::string describeSaveFailure(const char* englishHeadline, const std::string& path, DWORD error)
{
    const std::string cause = describeWriteError(error);
    nuvo::util::report(3, nuvo::util::translate("Saving %s failed: %s"), path.c_str(),
                       cause.empty() ? nuvo::util::translate("saving is not possible now.") : cause.c_str());
    return saveFailureText(englishHeadline, path, error);
}

} // namespace qel
