/*
 * Runs command 52, which reads tagged arguments from the script. Each listed image index is loaded
 * through the cache and counted. The counts can be written to variables, and execution can jump to
 * one of two positions depending on whether any load failed.
 */
#include "scene/ImageResourceCmdExecutor.h"

#include "scene/ImageResource.h"

namespace qel {

ImageResourceCmdExecutor::ImageResourceCmdExecutor(ZetReader* zetReader, VariableManager* variables)
    : zetReader_(zetReader), variables_(variables)
{
}

const CommandTableEntry<ImageResourceCmdExecutor>* ImageResourceCmdExecutor::commandTable()
{
    static const CommandTableEntry<ImageResourceCmdExecutor> table[] = {
        {52, 0, &ImageResourceCmdExecutor::preloadImages},
        {0, 1, nullptr},
    };
    return table;
}

void ImageResourceCmdExecutor::preloadImages()
{
    int32_t successes = 0, failures = 0;
    bool hasSuccessSlot = false, hasFailureSlot = false, hasIfAll = false, hasIfFailed = false;
    uint32_t successSlot = 0, failureSlot = 0;
    int32_t ifAll = 0, ifFailed = 0;
    // Arguments are a tag byte and its operand, ended by 0xFF; tags after 4 have their expression
    // skipped so the reader stays aligned.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0:
            if (loadImageResource(zetReader_, reader_->readInt()))
                ++successes;
            else
                ++failures;
            break;
        case 1: successSlot = static_cast<uint32_t>(reader_->readInt()); hasSuccessSlot = true; break;
        case 2: failureSlot = static_cast<uint32_t>(reader_->readInt()); hasFailureSlot = true; break;
        case 3: ifAll = reader_->readInt(); hasIfAll = true; break;
        case 4: ifFailed = reader_->readInt(); hasIfFailed = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (hasSuccessSlot)
        variables_->setInt(successSlot, successes);
    if (hasFailureSlot)
        variables_->setInt(failureSlot, failures);
    // With no images listed, failures is 0 and the "all loaded" jump is taken. With three images
    // and one failing, only the "failed" jump applies and the success count is 2.
    if (failures == 0 && hasIfAll)
        reader_->setPosition(ifAll);
    else if (failures > 0 && hasIfFailed)
        reader_->setPosition(ifFailed);
}

} // namespace qel
