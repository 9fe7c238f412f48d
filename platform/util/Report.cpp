/*
 * Sends each report line to every registered output whose level is at least the report's level.
 * The outputs live in a function-local static vector that starts with a message box and the
 * debugger output. report writes the time stamp and then the formatted message into one fixed
 * buffer, and passes the stamp's length on so the message box can leave the stamp out. reportOnce
 * formats the text first, checks it against a mutex-guarded set and only then hands it to report.
 */
#include "platform/util/Report.h"

#include "compat/windows.h"

#include <boost/make_shared.hpp>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace nuvo::util {
namespace {

// Null means report takes the time from std::time.
ReportClock reportClock = nullptr;

// Open mode of the log file: write, keep its content, start at its end.
constexpr uint32_t kAppendMode = io::kOpenWrite | io::kOpenCreate | io::kOpenAppend;
// Write, created afresh.
constexpr uint32_t kTruncateMode = io::kOpenWrite;

// Drops a lead byte whose trail byte was cut off at the end of a line.
size_t wholeCharacters(const char* text, size_t length)
{
    // Steps from the start, one byte or one lead-trail pair at a time, because a lead byte is only
    // known by its position. Example: 4 bytes "a", lead, trail, lead: i goes 0, 1, 3; at 3 the
    // lead has no trail inside the length, so 3 is returned.
    size_t i = 0;
    while (i < length) {
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
            if (i + 1 >= length)
                return i;
            i += 2;
        } else {
            ++i;
        }
    }
    return length;
}

} // namespace

Output::~Output() = default;

// The default ignores stampLength and writes the line whole.
void Output::writeReport(const char* line, size_t) { write(line); }

void OutputToMessageBox::write(const char* text)
{
    // MessageBoxA blocks until the box is closed, so each report that reaches this output waits
    // for the user.
    MessageBoxA(nullptr, text, "Report", MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL);
}

void OutputToMessageBox::writeReport(const char* line, size_t stampLength)
{
    // A stamp length past the end of the line shows the line whole. writeReportText passes 0, so
    // its text is shown unchanged.
    write(stampLength <= std::strlen(line) ? line + stampLength : line);
}

void OutputToDebugString::write(const char* text)
{
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
}

OutputToFile::OutputToFile(const std::string& path, bool append)
{
    file_->open(path, append ? kAppendMode : kTruncateMode, io::kShareRead);
}

OutputToFile::~OutputToFile() = default;

void OutputToFile::write(const char* text)
{
    // A file that failed to open drops the text.
    if (!file_.isOpen())
        return;
    std::string line = text;
    line += "\r\n";
    try {
        file_->write(line.data(), static_cast<uint32_t>(line.size()));
    } catch (const io::IOException&) {
        // A log that cannot be written is not worth stopping for.
    }
}

std::vector<ReportOutputEntry>& getReportOutputs()
{
    // Built on the first call. The message box's level 2 admits only fatal reports and errors.
    static std::vector<ReportOutputEntry> outputs = {
        {"MessageBox", boost::make_shared<OutputToMessageBox>(), 2},
        {"DebugString", boost::make_shared<OutputToDebugString>(), 3},
    };
    return outputs;
}

namespace {

void writeReportLine(int level, const char* line, size_t stampLength)
{
    // By index: an output may register another while writing.
    auto& outputs = getReportOutputs();
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Example: an output of level 3 takes a report of level 2 but not one of level 4.
        if (outputs[i].level >= level) {
            // The local copy holds the output during writeReport, even if a push_back made while
            // writing moves the vector's storage.
            boost::shared_ptr<Output> output = outputs[i].output;
            if (output)
                output->writeReport(line, stampLength);
        }
    }
}

} // namespace

// No stamp, and the text is not used as a format, so a '%' in it is written as it is.
void writeReportText(int level, const char* text) { writeReportLine(level, text, 0); }

void report(int level, const char* format, ...)
{
    char line[kReportLineSize];
    size_t used = 0;
    // The stamp has the form "yy-mm-dd hh:mm:ss ", 18 bytes. If localtime_r fails, used stays 0
    // and the line has no stamp.
    std::time_t now = reportClock != nullptr ? reportClock() : std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        int n = std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d ", local.tm_year % 100,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        if (n > 0)
            used = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    }
    line[used] = '\0';
    // Recorded before the message is added, for outputs that skip the stamp.
    const size_t stamp = used;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(line + used, sizeof line - used, format, args);
        va_end(args);
        if (n < 0) {
            // A formatting error leaves only the stamp.
            line[used] = '\0';
        } else if (static_cast<size_t>(n) >= sizeof line - used) {
            // vsnprintf has already stopped at sizeof line - 1 bytes. Example: with an 18-byte
            // stamp, 2029 message bytes remain, and a lead byte left at the end of them is cut
            // off.
            size_t kept = sizeof line - 1 - used;
            line[used + wholeCharacters(line + used, kept)] = '\0';
        }
    }
    writeReportLine(level, line, stamp);
}

bool addReportOutput(const std::string& name, boost::shared_ptr<Output> output, int level)
{
    auto& outputs = getReportOutputs();
    // A duplicate name is refused and the existing entry is kept.
    if (findReportOutput(name) != outputs.size())
        return false;
    outputs.push_back({name, std::move(output), level});
    return true;
}

bool addReportFileOutput(const std::string& name, int level, const std::string& path, bool append)
{
    // A refused name must not create or empty its file.
    if (findReportOutput(name) != getReportOutputs().size())
        return false;
    return addReportOutput(name, boost::make_shared<OutputToFile>(path, append), level);
}

bool setReportLevel(const std::string& name, int level)
{
    auto& outputs = getReportOutputs();
    size_t i = findReportOutput(name);
    if (i == outputs.size())
        return false;
    outputs[i].level = level;
    return true;
}

size_t findReportOutput(const std::string& name)
{
    auto& outputs = getReportOutputs();
    // Returns the first match. addReportOutput refuses duplicate names, so there is at most one.
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].name == name)
            return i;
    return outputs.size();
}

void setReportClock(ReportClock clock) { reportClock = clock; }

namespace {

// The mutex makes the check and the insert one step, so two calls with the same text at the same
// time write it only once.
struct ReportedOnce {
    std::mutex lock;
    std::set<std::string> texts;
};

ReportedOnce& reportedOnce()
{
    static ReportedOnce state;
    return state;
}

} // namespace

bool reportOnce(int level, const char* format, ...)
{
    char text[kReportLineSize];
    text[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // The text is cut at 2047 bytes, so two messages that differ only past that point count as
        // the same.
        int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n < 0)
            text[0] = '\0';
    }
    {
        ReportedOnce& state = reportedOnce();
        std::lock_guard<std::mutex> guard(state.lock);
        // insert returns false in second when the text is in the set already.
        if (!state.texts.insert(text).second)
            return false;
    }
    // The lock is released before writing, so a blocking message box does not hold it. "%s" keeps
    // a '%' in the text from being read as a format.
    report(level, "%s", text);
    return true;
}

void forgetReportedOnce()
{
    ReportedOnce& state = reportedOnce();
    std::lock_guard<std::mutex> guard(state.lock);
    state.texts.clear();
}

} // namespace nuvo::util
