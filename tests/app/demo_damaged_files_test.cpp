// Damaged files the demo meets, each run in a process of its own (see
// demo_driver.h): a picture archive that is empty, random or of a version
// this program does not know leaves the story going on and is told once in
// user.log, in both languages, with the file and the cause; a replay file cut,
// changed or random is told as a damaged replay on the replay's screen and
// once in the log, not as a stage that cannot be opened.
#include "tests/app/demo_stage_kit.h"

#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "script/ContextManager.h"
#include "text/TextAreaLayer.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using demoplay::cp932;
using demoplay::Driver;

constexpr int32_t kStageTextLayer = 203;
const char* const kReplayDamageVariable = "RO2_DEMO_REPLAY_DAMAGE";

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The user.log somewhere below a folder, or an empty text.
std::string userLogBelow(const fs::path& folder)
{
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename() == "user.log")
            return readAll(e.path());
    return {};
}

// The log's lines that hold the text.
std::vector<std::string> linesWith(const std::string& log, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::string randomBytes(size_t n, uint32_t seed)
{
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return bytes;
}

std::string notesOf(const demoplay::RunResult& run)
{
    std::string text;
    for (const std::string& note : run.notes)
        text += note + "\n";
    return text;
}

// A page of the story is shown and the script waits for a click; its wait
// mark may have no picture.
bool storyPageShown(Driver& d)
{
    auto area = d.messageArea();
    return area && d.waitingAt(demoplay::kClickWait) && !area->isRevealing() && !area->getInlines().empty() &&
           area->getShownCount() == area->getInlines().size() && !d.assembly().getGraphArea()->isTransitionRunning();
}

// ---- pictures ----

// Start, the story's first two pages, then Exit from the menu.
TEST(DemoRun, DISABLED_StoryWithDamagedPictures)
{
    Driver d;
    std::vector<std::string> notes;
    d.addTitleChoiceSteps(0);
    for (const char* page : {"the story's first page", "the story's second page"})
        d.steps.push_back({page, [&d, &notes, page] {
                               if (!storyPageShown(d) || d.holding(3))
                                   return false;
                               notes.push_back(std::string("shown: ") + page);
                               d.clickOn(d.assembly().getScreenArea().get());
                               return true;
                           }});
    d.steps.push_back({"the next page", [&d] { return storyPageShown(d); }});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
    demoplay::playInThisProcess(d, notes);
}

TEST(DemoPlay, ADamagedPictureArchiveIsToldOnceInTheLogAndTheStoryGoesOn)
{
    const fs::path demo = fs::path(RO2_DEMO_SCENARIO).parent_path();
    ASSERT_TRUE(fs::exists(demo / "img" / "system.iar")) << "the build writes the demo beside the program";
    struct Case {
        const char* name;
        const char* archive;
        std::function<std::string(const std::string&)> damage;
        std::string cause;
    };
    const Case cases[] = {
        {"empty frame and buttons", "system.iar", [](const std::string&) { return std::string(); },
         cp932("画像ファイルが空です。") + " the image file is empty."},
        {"random frame and buttons", "system.iar",
         [](const std::string& bytes) { return randomBytes(bytes.size(), 7); },
         cp932("画像アーカイブのファイルではありません。") + " the file is not an image archive."},
        {"backgrounds of an unknown version", "scene.iar",
         [](const std::string& bytes) {
             std::string damaged = bytes;
             damaged.replace(4, 4, "\xFF\xFF\xFF\x7F", 4);
             return damaged;
         },
         cp932("この画像アーカイブのバージョンには対応していません。") + " the image archive's version is not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir home, folder, copy;
        fs::copy(demo, copy.path() / "demo", fs::copy_options::recursive);
        const fs::path archive = copy.path() / "demo" / "img" / c.archive;
        writeAll(archive, c.damage(readAll(archive)));
        const demoplay::RunResult run =
            demoplay::runChild("pictures", "StoryWithDamagedPictures", home.path(), folder.path(),
                               std::string(demoplay::kScenarioVariable) + "='" + (copy.path() / "demo" / "demo.zet").string() + "'");
        demoplay::expectCleanRun(run, "yes to exit");
        EXPECT_EQ(notesOf(run), "shown: the story's first page\nshown: the story's second page\n");

        const std::string log = userLogBelow(home.path());
        const std::vector<std::string> told = linesWith(log, std::string("/img/") + c.archive);
        ASSERT_EQ(told.size(), 1u) << log;
        const std::string file = (copy.path() / "demo" / "img" / c.archive).string();
        const std::string line = cp932("から画像を読み込めません。") + " Pictures cannot be read from " + file + ": " + c.cause;
        EXPECT_NE(told[0].find(file + " " + line), std::string::npos) << told[0];
    }
}

// ---- replays ----

// The newest replay of the stage, damaged as the parent asks.
void damageNewestReplay(Driver& d)
{
    const auto record = d.assembly().getPlayingRecord()->findFieldRecord(demostage::kStageField);
    ASSERT_TRUE(record && !record->recent.empty());
    const std::string path = d.assembly().getContextManager()->makeAbsolutePath(record->recent[0]->replayName + ".rep");
    const std::string bytes = readAll(path);
    ASSERT_GT(bytes.size(), 100u);
    const std::string how = std::getenv(kReplayDamageVariable) ? std::getenv(kReplayDamageVariable) : "";
    std::string damaged;
    if (how == "cut") {
        damaged = bytes.substr(0, bytes.size() / 2);
    } else if (how == "changed") {
        // 40 bytes: the field number becomes 254, and 36 bytes of the words change.
        damaged = bytes;
        damaged.replace(8, 4, "\xFE\0\0\0", 4);
        const size_t words = uint8_t(bytes[38]) | size_t(uint8_t(bytes[39])) << 8;
        ASSERT_GT(words, 36u);
        for (size_t i = 0; i < 36; ++i)
            damaged[42 + 4 * (i * words / 36) + 1] ^= 0x5A;
    } else {
        damaged = randomBytes(bytes.size(), 11);
    }
    writeAll(path, damaged);
}

std::string stageText(Driver& d)
{
    auto area = boost::dynamic_pointer_cast<qel::textarealayer::TextAreaLayer>(
        d.assembly().getLayerManager()->getLayer(kStageTextLayer));
    return area ? testsupport::TextScriptRig::text(*area) : std::string();
}

// "Action stage", given up; at the result the replay is damaged and watched;
// what the screen says is noted; back at the title, Exit.
TEST(DemoRun, DISABLED_DamagedReplay)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>& notes) {
        demostage::addStartSteps(d, nullptr);
        // Long enough a play for 40 changed bytes among its words.
        demostage::addKeyAfterStep(d, "give up", 120, "G");
        d.steps.push_back({"the result, its replay damaged", [&d] {
                               if (!demostage::stageMenuWaiting(d) || d.holding(3))
                                   return false;
                               damageNewestReplay(d);
                               demostage::tapDown(d, 1);
                               return true;
                           }});
        d.addDecideSteps(demostage::kReplayChoice, "watch the replay");
        d.steps.push_back({"what the replay's screen says", [&d, &notes] {
                               const std::string text = stageText(d);
                               if (!d.waitingAt(demoplay::kClickWait) || text.empty() || d.holding(3))
                                   return false;
                               const size_t line = text.find('\n');
                               notes.push_back("japanese " + text.substr(0, line));
                               notes.push_back("english " + (line == std::string::npos ? "" : text.substr(line + 1)));
                               d.clickOn(d.assembly().getScreenArea().get());
                               return true;
                           }});
        demostage::addExitFromTitleSteps(d);
    });
}

TEST(DemoPlay, ADamagedReplayIsToldAsADamagedReplayOnItsScreenAndOnceInTheLog)
{
    struct Case {
        const char* damage;
        std::string cause;
    };
    const Case cases[] = {
        {"cut", cp932("リプレイファイルが途中で切れています。") + " the replay file is cut short."},
        {"changed", cp932("リプレイファイルが壊れています。") + " the replay file is damaged."},
        {"random", cp932("リプレイのファイルではありません。") + " the file is not a replay."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        testsupport::TempDir home, folder;
        const demoplay::RunResult run = demoplay::runChild("replay", "DamagedReplay", home.path(), folder.path(),
                                                           std::string(kReplayDamageVariable) + "=" + c.damage);
        demoplay::expectCleanRun(run, "yes to exit");
        const std::string notes = notesOf(run);
        EXPECT_NE(notes.find("japanese " + cp932("リプレイファイルが壊れています。") + "\n"),
                  std::string::npos)
            << notes;
        EXPECT_NE(notes.find("english The replay file is damaged.\n"), std::string::npos) << notes;

        const std::string log = userLogBelow(home.path());
        const std::vector<std::string> told = linesWith(log, ".rep");
        ASSERT_EQ(told.size(), 1u) << log;
        EXPECT_NE(told[0].find(cp932("が壊れているため、再生できません。") + " The replay file "), std::string::npos)
            << told[0];
        EXPECT_NE(told[0].find(" is damaged and cannot be played: " + c.cause), std::string::npos) << told[0];
        // Nothing blames the stage or a field that the damaged bytes name.
        EXPECT_TRUE(linesWith(log, "Cannot open mgf file").empty()) << log;
        EXPECT_TRUE(linesWith(log, "action game scene").empty()) << log;
    }
}

} // namespace
