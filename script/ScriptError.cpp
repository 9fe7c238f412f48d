#include "script/ScriptError.h"

#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

namespace qel {

void reportScriptError(const char* englishText)
{
    nuvo::util::report(2, "%s", nuvo::util::translate(englishText));
}

} // namespace qel
