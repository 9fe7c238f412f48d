// Reports: one printf-style line stamped with the local time, written to every
// registered output whose level admits it. Levels: 1 fatal, 2 error,
// 3 warning, 4 information (up to 6); an output of level L takes reports of
// level L and below. The registry starts with "MessageBox" (level 2) and
// "DebugString" (level 3).
#pragma once

#include "platform/io/ScopedFileHandle.h"

#include <boost/shared_ptr.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace nuvo::util {

class Output {
public:
    virtual ~Output();
    virtual void write(const char* text) = 0;
    // A report's line, whose first stampLength bytes are its time stamp (0
    // when it has none). Every output but the message box writes it whole.
    virtual void writeReport(const char* line, size_t stampLength);
};

// A task-modal, topmost message box captioned "Report". It shows a report
// without its time stamp: the player reads the message, the log keeps the time.
class OutputToMessageBox : public Output {
public:
    void write(const char* text) override;
    void writeReport(const char* line, size_t stampLength) override;
};

// The debugger output, each text followed by a line break.
class OutputToDebugString : public Output {
public:
    void write(const char* text) override;
};

// A log file; each text is followed by "\r\n". A file that cannot be opened
// swallows its texts, and a failed write is ignored.
class OutputToFile : public Output {
public:
    // append false: the file is created afresh; true: kept and written at its end.
    OutputToFile(const std::string& path, bool append);
    ~OutputToFile() override;
    void write(const char* text) override;
    bool isOpen() const { return file_.isOpen(); }

private:
    io::ScopedFileHandle file_;
};

struct ReportOutputEntry {
    std::string name;
    boost::shared_ptr<Output> output;
    int level;
};

inline constexpr size_t kReportLineSize = 2048;

// Formats the line (at most kReportLineSize - 1 bytes, cut when longer) and writes it.
void report(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void writeReportText(int level, const char* text);

// As report, but a message whose text (without the time stamp) was reported
// once already in this run is dropped: a sound, picture or file that fails
// each time it is used is told once. True when the line was written.
bool reportOnce(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Forgets which messages reportOnce has written (for tests).
void forgetReportedOnce();

bool addReportOutput(const std::string& name, boost::shared_ptr<Output> output, int level);
bool addReportFileOutput(const std::string& name, int level, const std::string& path, bool append);
// False when there is no output of that name (nothing is remembered for later).
bool setReportLevel(const std::string& name, int level);
// The entry's index, or the number of entries when there is none.
size_t findReportOutput(const std::string& name);
std::vector<ReportOutputEntry>& getReportOutputs();

// Where report takes the time from (std::time when null). For tests.
using ReportClock = std::time_t (*)();
void setReportClock(ReportClock clock);

} // namespace nuvo::util
