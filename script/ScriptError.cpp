#include "script/ScriptError.h"

#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

#include <atomic>
#include <utility>

namespace qel {
namespace {
std::atomic<int> errorCount{0};

// Main thread only, like the script itself.
struct Handler {
    std::function<void()> call;
    bool told = false;
};

Handler& handler()
{
    static Handler h;
    return h;
}

void tellHandler()
{
    Handler& h = handler();
    if (!h.call || h.told)
        return;
    h.told = true;
    // A copy: the handler may replace itself.
    std::function<void()> call = h.call;
    call();
}

} // namespace

void reportScriptError(const char* englishText)
{
    errorCount.fetch_add(1, std::memory_order_relaxed);
    nuvo::util::report(isEndingOnScriptError() ? 4 : 2, "%s", nuvo::util::translate(englishText));
    tellHandler();
}

void noteScriptError()
{
    errorCount.fetch_add(1, std::memory_order_relaxed);
    tellHandler();
}

int getScriptErrorCount() { return errorCount.load(std::memory_order_relaxed); }

void setScriptErrorHandler(std::function<void()> call)
{
    Handler& h = handler();
    h.call = std::move(call);
    h.told = false;
}

bool isEndingOnScriptError()
{
    const Handler& h = handler();
    return h.call && h.told;
}

} // namespace qel
