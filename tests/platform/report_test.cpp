/*
 * Tests nuvo::util's report log. Each report is formatted printf-style, stamped with local time
 * from a replaceable clock, and sent to each registered output whose level is at or above the
 * report's level. Outputs sit in a process-wide registry that starts with MessageBox and
 * DebugString, takes more by name and refuses a repeated name. ReportTest fixes the clock and time
 * zone, registers one Capture for the whole run, and hooks debug strings and message boxes through
 * compat::testing, so each test reads what each sink got. TearDown restores the default levels
 * that other tests rely on.
 */
#include "compat/testing/codepage.h"
#include "compat/testing/debug_output.h"
#include "compat/testing/messagebox.h"
#include "compat/windows.h"
#include "platform/util/Report.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

class Capture : public nuvo::util::Output {
public:
    // Each line is copied into a std::string, so it no longer depends on the caller's buffer.
    void write(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// 2026-03-04 05:06:07 UTC
std::time_t fixedClock() { return 1772600767; }

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TZ is saved so TearDown can restore it exactly, the unset case included.
        const char* tz = std::getenv("TZ");
        savedTz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
        // UTC0 makes the fixed clock print its UTC time; tzset rereads TZ.
        setenv("TZ", "UTC0", 1);
        tzset();
        nuvo::util::setReportClock(&fixedClock);
        // The static lambda registers Capture once per process. The registry refuses a repeated
        // name, so later fixtures reuse the same object and only clear its lines.
        static const boost::shared_ptr<Capture> shared = [] {
            auto c = boost::make_shared<Capture>();
            nuvo::util::addReportOutput("TestCapture", c, 6);
            return c;
        }();
        capture_ = shared;
        capture_->lines.clear();
        // Level 6 lets every level used here reach the capture, whatever an earlier test set.
        nuvo::util::setReportLevel("TestCapture", 6);
        // Drains message boxes left over from earlier tests.
        compat::testing::takeMessageBoxes();
        debugLines_.clear();
        // The hook captures this, so TearDown clears it before the fixture is gone.
        compat::testing::setDebugStringHook([this](const std::string& text) { debugLines_.push_back(text); });
    }

    void TearDown() override
    {
        compat::testing::setDebugStringHook({});
        nuvo::util::setReportClock(nullptr);
        // Restores the default levels that LevelsCanBeChangedByName alters and
        // DefaultOutputsTakeTheirLevels expects.
        nuvo::util::setReportLevel("MessageBox", 2);
        nuvo::util::setReportLevel("DebugString", 3);
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    boost::shared_ptr<Capture> capture_;
    std::vector<std::string> debugLines_;

private:
    std::optional<std::string> savedTz_;
};

TEST_F(ReportTest, LineStartsWithTheLocalTime)
{
    // The stamp is a two-digit year, month and day, then the time and a space, 18 bytes in all.
    nuvo::util::report(4, "value %d of %s", 42, "x");
    ASSERT_EQ(capture_->lines.size(), 1u);
    EXPECT_EQ(capture_->lines[0], "26-03-04 05:06:07 value 42 of x");

    // The zone is read at each report, so a nine-hour offset moves the hour from 05 to 14.
    setenv("TZ", "JST-9", 1);
    tzset();
    nuvo::util::report(4, "%s", "later");
    ASSERT_EQ(capture_->lines.size(), 2u);
    EXPECT_EQ(capture_->lines[1], "26-03-04 14:06:07 later");
}

TEST_F(ReportTest, LongLinesAreCut)
{
    // Lines are cut to 2047 bytes with the 18-byte stamp counted, leaving 2029 x's.
    nuvo::util::report(4, "%s", std::string(5000, 'x').c_str());
    ASSERT_EQ(capture_->lines.size(), 1u);
    EXPECT_EQ(capture_->lines[0].size(), 2047u);
    EXPECT_EQ(capture_->lines[0].substr(18), std::string(2047 - 18, 'x'));

    // A double-byte character cut in half is dropped whole.
    compat::testing::ScopedCodePage pin(932);
    // After the 18-byte stamp, 2028 y's end at byte 2046. kHyou's lead would be byte 2047 and its
    // trail byte 2048, past the limit, so both are dropped and the line is 2046 bytes long.
    std::string text(2047 - 18 - 1, 'y');
    text += "\x95\x5C"; // its trail byte would be the 2048th
    nuvo::util::report(4, "%s", text.c_str());
    ASSERT_EQ(capture_->lines.size(), 2u);
    EXPECT_EQ(capture_->lines[1].size(), 2046u);
    EXPECT_EQ(capture_->lines[1].back(), 'y');
}

TEST_F(ReportTest, DefaultOutputsTakeTheirLevels)
{
    struct Case {
        int level;
        bool messageBox;
        bool debugString;
    };
    // By default MessageBox shows levels up to 2 and DebugString up to 3; level 4 reaches neither.
    for (const Case& k : {Case{1, true, true}, Case{2, true, true}, Case{3, false, true}, Case{4, false, false}}) {
        debugLines_.clear();
        nuvo::util::report(k.level, "level %d", k.level);
        std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
        ASSERT_EQ(boxes.size(), k.messageBox ? 1u : 0u) << k.level;
        if (k.messageBox) {
            EXPECT_EQ(boxes[0].text, "level " + std::to_string(k.level));
            EXPECT_EQ(boxes[0].caption, "Report");
            EXPECT_EQ(boxes[0].type, 0x52000u);
            EXPECT_EQ(boxes[0].owner, nullptr);
        }
        if (k.debugString) {
            // Debug output receives the stamped line and its newline as two separate strings.
            ASSERT_EQ(debugLines_.size(), 2u) << k.level;
            EXPECT_EQ(debugLines_[0], "26-03-04 05:06:07 level " + std::to_string(k.level));
            EXPECT_EQ(debugLines_[1], "\n");
        } else {
            EXPECT_TRUE(debugLines_.empty()) << k.level;
        }
    }
}

// The player reads the message in the box; the time stays in the log and
// the debugger output.
TEST_F(ReportTest, TheMessageBoxShowsTheReportWithoutItsTimeStamp)
{
    // The text begins with something shaped like a stamp. Only the stamp the report added is left
    // out of the box; the capture and the debug output keep it.
    nuvo::util::report(2, "%s", "12-34-56 not a stamp of the report");
    std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "12-34-56 not a stamp of the report");
    ASSERT_EQ(capture_->lines.size(), 1u);
    EXPECT_EQ(capture_->lines[0], "26-03-04 05:06:07 12-34-56 not a stamp of the report");
    ASSERT_FALSE(debugLines_.empty());
    EXPECT_EQ(debugLines_[0], capture_->lines[0]);

    // A text written as it stands has no stamp to leave out.
    nuvo::util::writeReportText(2, "as it stands");
    boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "as it stands");
    EXPECT_EQ(capture_->lines.back(), "as it stands");
}

TEST_F(ReportTest, LevelsCanBeChangedByName)
{
    // At level 0 the box no longer shows level 1 reports.
    EXPECT_TRUE(nuvo::util::setReportLevel("MessageBox", 0));
    nuvo::util::report(1, "fatal");
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
    // At -1 only reports at -1 or below appear, so the level 0 report is held back.
    EXPECT_TRUE(nuvo::util::setReportLevel("MessageBox", -1));
    nuvo::util::report(0, "zero");
    nuvo::util::report(-1, "below");
    EXPECT_EQ(compat::testing::takeMessageBoxes().size(), 1u); // only the level -1 report
    EXPECT_TRUE(nuvo::util::setReportLevel("MessageBox", 2));
    nuvo::util::report(2, "error");
    EXPECT_EQ(compat::testing::takeMessageBoxes().size(), 1u);
}

TEST_F(ReportTest, UnknownNamesAreNotRemembered)
{
    auto& outputs = nuvo::util::getReportOutputs();
    // A name not found is reported as the registry's size.
    EXPECT_EQ(nuvo::util::findReportOutput("LateOutput"), outputs.size());
    // Setting a level on an unknown name fails and is not kept: the later add still takes level 5.
    EXPECT_FALSE(nuvo::util::setReportLevel("LateOutput", 1));
    auto late = boost::make_shared<Capture>();
    ASSERT_TRUE(nuvo::util::addReportOutput("LateOutput", late, 5));
    size_t i = nuvo::util::findReportOutput("LateOutput");
    ASSERT_LT(i, outputs.size());
    EXPECT_EQ(outputs[i].level, 5);
    nuvo::util::report(5, "info");
    EXPECT_EQ(late->lines.size(), 1u);
    // The late output stays registered, so it is silenced for the tests that follow.
    nuvo::util::setReportLevel("LateOutput", -1);
}

TEST_F(ReportTest, RegistryStartsWithTheDefaultsAndRefusesDuplicates)
{
    auto& outputs = nuvo::util::getReportOutputs();
    // The defaults come first, in this order, ahead of any output a test adds.
    ASSERT_GE(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].name, "MessageBox");
    EXPECT_EQ(outputs[1].name, "DebugString");
    EXPECT_EQ(nuvo::util::findReportOutput("MessageBox"), 0u);
    EXPECT_EQ(nuvo::util::findReportOutput("DebugString"), 1u);
    EXPECT_EQ(nuvo::util::findReportOutput("messagebox"), outputs.size()); // case-sensitive
    size_t before = outputs.size();
    // A duplicate add returns false and leaves the registry size unchanged.
    EXPECT_FALSE(nuvo::util::addReportOutput("DebugString", boost::make_shared<Capture>(), 6));
    EXPECT_EQ(outputs.size(), before);
}

TEST_F(ReportTest, LogFileKeepsEveryRunsLines)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "user.log").string();
    // The appending file output works at level 4, so the level 5 report below is not written.
    ASSERT_TRUE(nuvo::util::addReportFileOutput("UserLogOfTest", 4, path, true));
    nuvo::util::report(4, "first run");
    nuvo::util::report(5, "too detailed");
    // Silenced before the second writer opens the same file, so the first output adds nothing
    // more.
    nuvo::util::setReportLevel("UserLogOfTest", -1);
    {
        // A second OutputToFile with append true adds to the end; each line ends in CRLF. The
        // scope closes the file before it is read.
        nuvo::util::OutputToFile second(path, true);
        ASSERT_TRUE(second.isOpen());
        second.write("second run");
    }
    EXPECT_EQ(testsupport::readFile(path), "26-03-04 05:06:07 first run\r\nsecond run\r\n");
    // A refused name does not touch its file.
    EXPECT_FALSE(nuvo::util::addReportFileOutput("UserLogOfTest", 4, path, false));
    EXPECT_EQ(testsupport::readFile(path), "26-03-04 05:06:07 first run\r\nsecond run\r\n");
    {
        // With append false the file is truncated before writing.
        nuvo::util::OutputToFile fresh(path, false);
        fresh.write("fresh");
    }
    EXPECT_EQ(testsupport::readFile(path), "fresh\r\n");
}

TEST_F(ReportTest, UnopenableLogSwallowsReports)
{
    testsupport::TempDir dir;
    // Opening does not create the missing folder: isOpen is false and writes are dropped.
    nuvo::util::OutputToFile output((dir / "missing" / "user.log").string(), true);
    EXPECT_FALSE(output.isOpen());
    output.write("lost"); // no throw, nothing written
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace

TEST_F(ReportTest, AMessageReportedOnceIsWrittenOnlyTheFirstTime)
{
    // What reportOnce remembers is process-wide, so it is cleared first.
    nuvo::util::forgetReportedOnce();
    // reportOnce returns true when it wrote and false when the same formatted text was already
    // reported; the arguments count as part of that text.
    EXPECT_TRUE(nuvo::util::reportOnce(4, "cannot play %s: %s", "a.wav", "cut short"));
    EXPECT_FALSE(nuvo::util::reportOnce(4, "cannot play %s: %s", "a.wav", "cut short"));
    // Another file or another cause is another message.
    EXPECT_TRUE(nuvo::util::reportOnce(4, "cannot play %s: %s", "b.wav", "cut short"));
    EXPECT_TRUE(nuvo::util::reportOnce(4, "cannot play %s: %s", "a.wav", "no data"));
    // A plain report is never held back.
    nuvo::util::report(4, "cannot play %s: %s", "a.wav", "cut short");
    // Three distinct reportOnce lines plus the plain report make four.
    ASSERT_EQ(capture_->lines.size(), 4u);
    EXPECT_EQ(capture_->lines[0], "26-03-04 05:06:07 cannot play a.wav: cut short");
    EXPECT_EQ(capture_->lines[1], "26-03-04 05:06:07 cannot play b.wav: cut short");
    EXPECT_EQ(capture_->lines[2], "26-03-04 05:06:07 cannot play a.wav: no data");

    // Once forgotten, the same message is written again.
    nuvo::util::forgetReportedOnce();
    EXPECT_TRUE(nuvo::util::reportOnce(4, "cannot play %s: %s", "a.wav", "cut short"));
}
