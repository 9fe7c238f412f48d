// A scenario that holds every image the built-in style sheet names (less
// those a test leaves out), images decoded as small blank pictures, and a
// report output that keeps the warnings.
#pragma once

#include "platform/util/Report.h"
#include "script/ZetReader.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>
#include <vector>

namespace playertest {

// The names listed beside the built-in sheet, in their order.
std::vector<std::string> builtInImageNames();
// The built-in sheet's text as the program embeds it.
std::string builtInStyleSheet();

class StyleScenario {
public:
    explicit StyleScenario(const std::set<std::string>& leftOut = {});
    ~StyleScenario();
    qel::ZetReader* reader() { return &reader_; }

private:
    qel::ZetReader reader_;
};

// Collects reports at level 3 and below while it lives.
class ReportCollector {
public:
    ReportCollector();
    ~ReportCollector();
    bool contains(const std::string& part) const;

    struct Output : nuvo::util::Output {
        void write(const char* text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    };

private:
    boost::shared_ptr<Output> output_;
};

} // namespace playertest
