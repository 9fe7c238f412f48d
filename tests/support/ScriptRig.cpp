/*
 * Builds a script machine for tests from a builder scenario, and captures report text while a
 * ReportCapture lives. loadScenario turns the builder into bytes and loads them from memory,
 * failing the test if they are refused. ScriptRig then creates the variable manager over the
 * loaded reader and the code reader over both, so the scenario must be loaded first. ReportCapture
 * registers one named output the first time it is needed and finds it again by name. Each
 * construction clears that output's texts, and destruction removes it.
 */
#include "tests/support/ScriptRig.h"

#include "platform/util/Report.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace testsupport {

void loadScenario(qel::ZetReader& reader, const ZetBuilder& builder)
{
    // The bytes are kept in a local string so the pointer handed to readMemory stays valid for the
    // whole call.
    std::string b = builder.bytes();
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

ScriptRig::ScriptRig(const ZetBuilder& builder)
{
    loadScenario(zet, builder);
    // Both objects take raw pointers to zet. The struct declares zet first, so it is destroyed
    // after them.
    variables = std::make_unique<qel::VariableManager>(&zet);
    reader = std::make_unique<qel::CodeReader>(&zet, variables.get());
}

} // namespace testsupport

namespace testsupport {

namespace {

const char kCaptureName[] = "ScriptTestCapture";

class CaptureOutput : public nuvo::util::Output {
public:
    void write(const char* text) override
    {
        // Drop the "YY-MM-DD HH:MM:SS " stamp.
        std::string line(text);
        // A line shorter than the 18-character stamp is kept whole.
        texts.push_back(line.size() >= 18 ? line.substr(18) : line);
    }
    std::vector<std::string> texts;
};

CaptureOutput* capture()
{
    auto& outputs = nuvo::util::getReportOutputs();
    size_t i = nuvo::util::findReportOutput(kCaptureName);
    return i < outputs.size() ? static_cast<CaptureOutput*>(outputs[i].output.get()) : nullptr;
}

} // namespace

ReportCapture::ReportCapture()
{
    if (!capture())
        nuvo::util::addReportOutput(kCaptureName, boost::make_shared<CaptureOutput>(), 2);
    capture()->texts.clear();
}

ReportCapture::~ReportCapture()
{
    auto& outputs = nuvo::util::getReportOutputs();
    size_t i = nuvo::util::findReportOutput(kCaptureName);
    if (i < outputs.size())
        outputs.erase(outputs.begin() + std::ptrdiff_t(i));
}

const std::vector<std::string>& ReportCapture::texts() const
{
    return capture()->texts;
}

void ReportCapture::clear()
{
    capture()->texts.clear();
}

} // namespace testsupport
