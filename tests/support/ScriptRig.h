// The script machine assembled from a builder scenario, for tests.
#pragma once

#include "script/CodeReader.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <memory>
#include <string>

namespace testsupport {

// Loads bytes into a reader (no file, no listeners told); fails the test when refused.
void loadScenario(qel::ZetReader& reader, const ZetBuilder& builder);

struct ScriptRig {
    explicit ScriptRig(const ZetBuilder& builder);

    qel::ZetReader zet;
    std::unique_ptr<qel::VariableManager> variables;
    std::unique_ptr<qel::CodeReader> reader;
};

// Captures the reports of level 2 and below while it lives.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;
    const std::vector<std::string>& texts() const;
    void clear();
};

} // namespace testsupport
