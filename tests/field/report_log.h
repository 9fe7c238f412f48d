// Captures the reports that reach a given level while it lives.
#pragma once

#include "platform/util/Report.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace fieldtest {

class ReportLog {
public:
    // The output's name comes from the level alone, so two live logs of one level share a name,
    // and removal goes by that name.
    explicit ReportLog(int level) : name_("FieldTestLog" + std::to_string(level))
    {
        output_ = boost::make_shared<Capture>();
        nuvo::util::addReportOutput(name_, output_, level);
    }
    // Removes its output by name. An index at or past the end is taken as not found, and then
    // nothing is erased.
    ~ReportLog()
    {
        auto& outputs = nuvo::util::getReportOutputs();
        const size_t i = nuvo::util::findReportOutput(name_);
        if (i < outputs.size())
            outputs.erase(outputs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Copying is disabled, since each copy's destructor would remove an output of the same name.
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    const std::vector<std::string>& texts() const { return output_->texts; }
    // How many captured lines end with the text (the time stamp comes first).
    int count(const std::string& text) const
    {
        return static_cast<int>(std::count_if(texts().begin(), texts().end(), [&](const std::string& line) {
            // Suffix match. A line shorter than the text never counts: "done" matches "[t] done"
            // but not "one".
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        }));
    }

private:
    struct Capture : nuvo::util::Output {
        // Keeps each written text in the order it arrived.
        void write(const char* text) override { texts.emplace_back(text); }
        std::vector<std::string> texts;
    };
    std::string name_;
    boost::shared_ptr<Capture> output_;
};

} // namespace fieldtest
