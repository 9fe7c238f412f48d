#include "script/ScriptError.h"

#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

#include <atomic>

namespace qel {
namespace {
std::atomic<int> errorCount{0};
}

void reportScriptError(const char* englishText)
{
    noteScriptError();
    nuvo::util::report(2, "%s", nuvo::util::translate(englishText));
}

void noteScriptError() { errorCount.fetch_add(1, std::memory_order_relaxed); }

int getScriptErrorCount() { return errorCount.load(std::memory_order_relaxed); }

} // namespace qel
