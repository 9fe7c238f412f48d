#include "script/ScriptError.h"

#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

#include <atomic>
#include <set>
#include <string>
#include <utility>

namespace qel {
namespace {
std::atomic<int> errorCount{0};

// Main thread only, like the script itself.
struct Handler {
    std::function<void()> call;
    bool told = false;
    // The texts of the errors written since the handler was set.
    std::set<std::string> texts;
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
    const char* text = nuvo::util::translate(englishText);
    Handler& h = handler();
    if (isEndingOnScriptError()) {
        // The run ends on an earlier error. The command that met it still
        // reads the rest of its parameters, and each of them may meet the
        // same fault again: every text reaches the log once.
        if (h.texts.insert(text).second)
            nuvo::util::report(4, "%s", text);
        return;
    }
    if (h.call)
        h.texts.insert(text);
    nuvo::util::report(2, "%s", text);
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
    h.texts.clear();
}

bool isEndingOnScriptError()
{
    const Handler& h = handler();
    return h.call && h.told;
}

} // namespace qel
