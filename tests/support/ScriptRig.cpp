#include "tests/support/ScriptRig.h"

#include <gtest/gtest.h>

namespace testsupport {

void loadScenario(qel::ZetReader& reader, const ZetBuilder& builder)
{
    std::string b = builder.bytes();
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

ScriptRig::ScriptRig(const ZetBuilder& builder)
{
    loadScenario(zet, builder);
    variables = std::make_unique<qel::VariableManager>(&zet);
    reader = std::make_unique<qel::CodeReader>(&zet, variables.get());
}

} // namespace testsupport

namespace qel {
extern std::vector<std::string> g_pendingReports; // REPORT-PENDING
}

namespace testsupport {

ReportCapture::ReportCapture()
{
    qel::g_pendingReports.clear();
}

ReportCapture::~ReportCapture() = default;

const std::vector<std::string>& ReportCapture::texts() const
{
    return qel::g_pendingReports;
}

void ReportCapture::clear()
{
    qel::g_pendingReports.clear();
}

} // namespace testsupport
