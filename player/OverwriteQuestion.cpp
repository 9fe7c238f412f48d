/*
 * Decides whether a save must ask before replacing a file. When the context manager reports a file
 * that is there but not loadable, it builds a translated Yes/No box, shows it and hands it to the
 * caller, who must keep it alive until it is answered.
 */
#include "player/OverwriteQuestion.h"

#include "platform/util/MessageCatalog.h"
#include "player/SaveSummary.h"
#include "script/ContextManager.h"

#include <cstdio>

namespace qel {

std::unique_ptr<MessageBoxBase> askBeforeOverwriting(ContextManager* manager, MessageBoxFactory* boxes,
                                                     nuvo::imagecompo::Component* parent, const std::string& path,
                                                     MessageBoxListener* listener)
{
    if (!manager || !boxes)
        return nullptr;
    const ContextFileState found = manager->checkContextFile(path);
    // Only the unusable states lead to a question; missing and good files return null so the save
    // goes on.
    if (found == ContextFileState::kMissing || found == ContextFileState::kGood)
        return nullptr;
    char text[512];
    // snprintf cuts the combined text at 511 bytes. Both the format and the state text are
    // translated separately.
    std::snprintf(text, sizeof text,
                  nuvo::util::translate("%s\nThis file holds data that cannot be loaded. Overwrite it?"),
                  nuvo::util::translate(unusableSaveText(found)));
    std::unique_ptr<MessageBoxBase> box(boxes->createWithParent(parent, text, kMessageBoxYesNo));
    if (!box)
        return nullptr;
    if (listener)
        box->addListener(listener);
    box->show();
    return box;
}

} // namespace qel
