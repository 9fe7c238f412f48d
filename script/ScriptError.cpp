#include "script/ScriptError.h"

#include <string>
#include <vector>

namespace qel {

std::vector<std::string> g_pendingReports; // REPORT-PENDING

void reportScriptError(const char* englishText)
{
    g_pendingReports.push_back(englishText); // REPORT-PENDING
}

} // namespace qel
