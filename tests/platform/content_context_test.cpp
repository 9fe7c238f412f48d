// Content contexts with their load paths, and the date-time helpers.
#include "platform/util/ContentContext.h"
#include "platform/util/DateTime.h"

#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace nuvo::util;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Changes the process's current folder for one scope and restores the old one on destruction. The
// search test uses it to find "local.png" relative to a known folder, and later tests are not left
// inside the temporary folder.
struct ScopedCurrentFolder {
    explicit ScopedCurrentFolder(const std::filesystem::path& to) : old(std::filesystem::current_path())
    {
        std::filesystem::current_path(to);
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(old); }
    std::filesystem::path old;
};

struct ScopedTimeZone {
    // tzset makes the C library read TZ again. "JST-9" is the POSIX form for nine hours east of
    // UTC, so epoch 0 formats as 09:00.
    explicit ScopedTimeZone(const char* zone) : env("TZ", zone) { tzset(); }
    ~ScopedTimeZone() { tzset(); }
    testsupport::ScopedEnv env;
};

} // namespace

// A lookup falls through to the parent only when the child has no entry of that name. An entry of
// the wrong type ends the search with null and never reaches the parent's value.
TEST(ContentContext, LookupsGoUpTheChainAndStopAtAnEntryOfAnotherType)
{
    auto root = std::make_shared<ContentContext>();
    auto child = std::make_shared<ContentContext>(root);
    root->set("RenderDevice", 42);
    EXPECT_EQ(*child->get<int>("RenderDevice"), 42);
    EXPECT_EQ(child->get<std::string>("RenderDevice"), nullptr);
    EXPECT_EQ(child->findLocal("RenderDevice"), nullptr);

    addLoadPath(root.get(), "a");
    // The child has no list of its own, so findLoadPath returns the root's list. Adding through
    // the child then appends to that shared list.
    ASSERT_NE(findLoadPath(child.get()), nullptr);
    addLoadPath(child.get(), "b"); // the parent's list, shared
    EXPECT_EQ(*root->get<LoadPath>(kLoadPathEntry), (LoadPath{"a", "b"}));
    EXPECT_EQ(child->findLocal(kLoadPathEntry), nullptr);

    child->set(kLoadPathEntry, std::string("not a list"));
    EXPECT_EQ(findLoadPath(child.get()), nullptr);
    addLoadPath(child.get(), "c"); // replaces the entry of another type
    EXPECT_EQ(*child->get<LoadPath>(kLoadPathEntry), (LoadPath{"c"}));
    EXPECT_EQ(*root->get<LoadPath>(kLoadPathEntry), (LoadPath{"a", "b"}));

    addLoadPath(nullptr, "ignored");
    EXPECT_EQ(findLoadPath(nullptr), nullptr);
}

TEST(ContentContext, FilesAreFoundInTheFolderAddedFirstThenTheCurrentFolder)
{
    TempDir dir;
    writeFile(dir / "first" / "tex.png", "1");
    writeFile(dir / "second" / "tex.png", "2");
    writeFile(dir / "second" / "only.png", "2");
    writeFile(dir / "here" / "local.png", "3");
    // Only first ends in "/", and the two cases show how results are joined. "tex.png" is appended
    // to first as it is, while second gets a backslash inserted, giving second + "\\only.png".
    std::string first = (dir / "first").string() + "/";
    std::string second = (dir / "second").string();
    ScopedCurrentFolder cwd(dir / "here");

    auto root = std::make_shared<ContentContext>();
    auto child = std::make_shared<ContentContext>(root);
    EXPECT_EQ(findFileInLoadPath(".png", "tex", child.get()), "tex"); // no list: the name unchanged
    addLoadPath(root.get(), first);
    addLoadPath(root.get(), second);

    struct Case {
        const char* name;
        std::string expected;
    };
    // "tex" exists in both folders, and the folder added first wins. "local" is found only in the
    // current folder and comes back relative. A name found nowhere, or an empty one, comes back
    // unchanged, without the extension.
    for (const Case& c : {Case{"tex", first + "tex.png"}, Case{"only", second + "\\only.png"},
                          Case{"local", "local.png"}, Case{"missing", "missing"}, Case{"", ""}}) {
        EXPECT_EQ(findFileInLoadPath(".png", c.name, child.get()), c.expected) << c.name;
    }
    EXPECT_EQ(findFileInDirectory("", first, ".png"), "");
    EXPECT_EQ(findFileInDirectory("tex", first, ".jpg"), "");
}

TEST(ContentContext, ProgramFolderPathsEndInTheRelativeFolder)
{
    ContentContext context;
    addLoadPathInProgramDir(&context, "sysres\\texture");
    LoadPath* list = findLoadPath(&context);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    std::string path = list->front();
    // 14 is the length of "sysres\\texture" (6 + 1 + 7 characters). Everything before it must name
    // an existing folder.
    EXPECT_EQ(path.substr(path.size() - 14), "sysres\\texture");
    EXPECT_TRUE(std::filesystem::is_directory(path.substr(0, path.size() - 14)));
}

TEST(DateTime, LocalTimeTextAndFields)
{
    ScopedTimeZone zone("JST-9");
    EXPECT_EQ(formatDateTime(0), "1970-01-01 09:00:00");
    // 86400 * 365 is exactly one year, because 1970 has no 29 February, and 3661 seconds is
    // 1:01:01. So UTC 1971-01-01 01:01:01 reads as 10:01:01 nine hours east.
    LocalDateTime d = toLocalDateTime(86400 * 365 + 3661);
    EXPECT_EQ(d.year, 1971);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 10);
    EXPECT_EQ(d.minute, 1);
    EXPECT_EQ(d.second, 1);
    int64_t now = getCurrentTime();
    EXPECT_LE(std::llabs(now - int64_t(std::time(nullptr))), 2);
}

TEST(DateTime, ATimeThatDoesNotConvertGivesNothing)
{
    // 2^60 seconds is about 3.7e10 years, more than an int year field can hold. For each time
    // here, both helpers must report failure as empty text and all-zero fields.
    for (int64_t t : {INT64_MIN, INT64_MAX, int64_t(1) << 60}) {
        EXPECT_EQ(formatDateTime(t), "") << t;
        LocalDateTime d = toLocalDateTime(t);
        EXPECT_EQ(d.year, 0);
        EXPECT_EQ(d.month, 0);
        EXPECT_EQ(d.day, 0);
        EXPECT_EQ(d.hour, 0);
        EXPECT_EQ(d.minute, 0);
        EXPECT_EQ(d.second, 0);
    }
}
