// Movie layers and their commands on real MPEG-1 clips, with the graph's
// events pumped by the test in place of the main loop.
#include "scene/MovieLayer.h"
#include "scene/MovieLayerCmdExecutor.h"
#include "script/ContextCollector.h"

#include "compat/testing/audio.h"
#include "compat/testing/movie.h"
#include "media/sound/AudioManager.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "tests/support/movie_clips.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/hob_writer.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using testsupport::MovieClips;
using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::ZetBuilder;
using E = testsupport::Expr;

// Reads a whole file in binary mode into a string.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Resources: 0 the 2 s clip, 1 an image, 2 the short clip in a hob archive,
// 3 a hob entry without extension, 4 the short clip as a file, 5 a missing
// file, then the extra ones a test gives.
// A video resource the scene adds after its own: name, sub-kind and file (for
// "file-hob", the entry in the scene's archive).
struct ExtraVideo {
    // Resource name in the scenario.
    std::string name;
    // Sub-kind; "file-hob" routes file to an entry of the scene's archive instead of a path.
    std::string format;
    std::string file;
};

// Scene for the movie tests. A scenario with the fixed resources 0-5 plus the given extras from 6
// on, and the script with a closing blocking command 900 appended. It holds a layer manager whose
// graph area is global layer -3, an audio manager, the movie layer type, and the movie command
// executor ahead of the blocker.
struct MovieScene {
    explicit MovieScene(const ScriptAssembler& a = {}, const std::vector<ExtraVideo>& extra = {})
    {
        const MovieClips& clips = MovieClips::get();
        // One archive per process, in a folder of its own (the clips' folder
        // is shared by every test process).
        static const testsupport::TempDir scratch;
        // The scratch folder is static, so every scene in the process uses one archive path, and
        // the archive is written only when it is absent.
        hobPath = (scratch / "movies.hob").string();
        if (!std::filesystem::exists(hobPath)) {
            testsupport::HobWriter w;
            std::string bytes = readAll(clips.mpeg);
            // The same clip bytes are stored twice: under "movie.mpg" for resource 2 and without
            // extension under "movie" for resource 3.
            uint32_t clip = w.addData(bytes);
            uint32_t bare = w.addData(bytes);
            testsupport::HobCollection root;
            root.children.push_back(testsupport::HobChild::block("movie.mpg", clip));
            root.children.push_back(testsupport::HobChild::block("movie", bare));
            w.setRoot(w.addCollection(root));
            std::ofstream(hobPath, std::ios::binary) << w.build();
        }
        // Resource ids follow the order of these calls, so the extras start at 6, which is why the
        // tests pass 6 + i as the movie.
        ZetBuilder b;
        b.videoFile("long", "file-mpg", clips.longer);
        b.imageFile("picture", "file-pxg", "picture.pxg", 0);
        b.hobVideo("hob", hobPath, "/movie.mpg");
        b.hobVideo("bare", hobPath, "/movie");
        b.videoFile("short", "file-mpg", clips.mpeg);
        // This file is never written, so resource 5 always points at a path that does not exist.
        b.videoFile("missing", "file-avi", (scratch / "missing.avi").string());
        for (const ExtraVideo& v : extra) {
            if (v.format == "file-hob")
                b.hobVideo(v.name, hobPath, v.file);
            else
                b.videoFile(v.name, v.format, v.file);
        }
        // A copy, so the caller's assembler is left without the appended 900 and end.
        ScriptAssembler code = a;
        code.cmd(900).end();
        b.code(code);
        d = std::make_unique<DecoderRig>(b);
        graphArea->visible = true;
        layers->addGlobalLayer(-3, boost::make_shared<qel::ManagedGlobalLayer>(graphArea));
        audio = boost::make_shared<qel::AudioManager>(&d->zet);
        // The type gets the audio manager, so layers derive their level from audio class 0, as the
        // volume tests show.
        type = boost::make_shared<qel::MovieLayerType>(&d->zet, nullptr, audio.get());
        layers->registerLayerType(type);
        commands = std::make_unique<qel::MovieLayerCmdExecutor>(layers);
        d->decoder->addExecutor(commands.get());
        d->decoder->addExecutor(&blocker);
    }
    ~MovieScene()
    {
        // The executor is released first, then every layer is removed, and one more pump runs
        // after the removals.
        commands.reset();
        layers->removeLayersByType();
        d->pump();
    }

    // Null when the id is absent or the layer is not a movie layer.
    qel::MovieLayer* movie(int32_t id) const { return dynamic_cast<qel::MovieLayer*>(layers->getLayer(id).get()); }
    boost::shared_ptr<qel::MovieLayer> newLayer()
    {
        // Makes a layer outside the manager. The static cast takes create() to return a
        // MovieLayer, and the shared pointer owns it.
        return boost::shared_ptr<qel::MovieLayer>(static_cast<qel::MovieLayer*>(type->create()));
    }

    // Main-loop passes with every movie layer's graph events, until the condition holds.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000,
                   std::vector<qel::MovieLayer*> extra = {})
    {
        // Deadline after which pumpUntil gives up and returns false.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Rebuilt each pass because the script can add or remove layers. Layers made with
            // newLayer() are not registered, so tests pass them in extra to get their graph events
            // processed.
            std::vector<qel::MovieLayer*> all = extra;
            for (const auto& [id, info] : layers->getLayers())
                if (auto* m = movie(id))
                    all.push_back(m);
            for (qel::MovieLayer* m : all)
                m->graph().processEvents();
            // One main-loop pass of the decoder rig after the graph events.
            d->pass();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string hobPath;
    std::unique_ptr<DecoderRig> d;
    boost::shared_ptr<nuvo::imagecompo::Component> graphArea = boost::make_shared<nuvo::imagecompo::Component>();
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    boost::shared_ptr<qel::AudioManager> audio;
    boost::shared_ptr<qel::MovieLayerType> type;
    std::unique_ptr<qel::MovieLayerCmdExecutor> commands;
    testsupport::StubExecutor blocker{{900}, true};
};

// Each test first checks that the support clips exist and fails with a pointer to the fixture that
// makes them.
class MovieLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MovieClips::get().ok) << "the clips were not made (CTest fixture movie_clips)";
    }
};

TEST_F(MovieLayerTest, OneCommitOpensSeeksAndRuns)
{
    MovieScene s;
    auto layer = s.newLayer();
    // State, position and movie are staged together, and one commit opens resource 0, seeks to
    // 1000 ms and runs. State 2 is running.
    layer->setValue(qel::kChannelMovieState, 2);
    layer->setValue(qel::kChannelMoviePosition, 1000);
    layer->setValue(qel::kChannelMovie, 0);
    // The staged value reads back before commit.
    EXPECT_EQ(layer->getValue(qel::kChannelMovie), 0); // pending
    layer->commit();
    EXPECT_EQ(layer->getMovieResource(), 0);
    EXPECT_EQ(layer->getValue(qel::kChannelMovieState), 2);
    int position = static_cast<int>(layer->getValue(qel::kChannelMoviePosition));
    EXPECT_GE(position, 1000);
    // The upper bound leaves room for where the seek lands and for the playback that follows.
    EXPECT_LT(position, 1600);
    // 2048 is the default rate; the next test shows 4096 giving a graph rate of 2.0, so 2048 is
    // normal speed.
    EXPECT_EQ(layer->getValue(qel::kChannelMovieRate), 2048);
    // The layer is unregistered, so it is passed to pumpUntil to have its graph events processed.
    ASSERT_TRUE(s.pumpUntil([&] { return layer->getSourceImage() != nullptr; }, 10000, {layer.get()}));
    EXPECT_EQ(layer->getSourceImage()->width, 64);
}

TEST_F(MovieLayerTest, RateChannelPlaysFaster)
{
    MovieScene s;
    auto layer = s.newLayer();
    layer->setValue(qel::kChannelMovie, 0);
    layer->commit();
    EXPECT_EQ(layer->getValue(qel::kChannelMovieRate), 2048);
    layer->setValue(qel::kChannelMovieRate, 4096);
    layer->setValue(qel::kChannelMovieState, 2);
    layer->commit();
    EXPECT_EQ(layer->getValue(qel::kChannelMovieRate), 4096);
    // The graph plays at twice the clip's speed (how the clock keeps a rate is
    // the graph's own test), and the movie runs to its end at that rate.
    double rate = 0;
    // 4096 / 2048 = 2.0, the rate the graph reports.
    ASSERT_EQ(layer->graph().seeking()->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    bool ended = false;
    // Any event the graph reports sets the flag.
    struct EndListener : nuvo::movie::MovieListener {
        bool* ended;
        void onMovieEvent(const nuvo::movie::MovieEvent&) override { *ended = true; }
    } listener;
    listener.ended = &ended;
    layer->graph().addListener(&listener);
    ASSERT_TRUE(s.pumpUntil([&] { return ended; }, 10000, {layer.get()}));
    layer->graph().removeListener(&listener);
    // Once the movie has ended the layer has no source image.
    EXPECT_FALSE(layer->getSourceImage());
}

TEST_F(MovieLayerTest, MovieChannelOpensOnlyWhatChanged)
{
    MovieScene s;
    compat::testing::setMovieGraphWithoutClock(false);
    auto layer = s.newLayer();
    layer->setValue(qel::kChannelMovie, 0);
    layer->setValue(qel::kChannelMovieState, 1);
    layer->commit();
    ASSERT_TRUE(s.pumpUntil([&] { return layer->getSourceImage() != nullptr; }, 10000, {layer.get()}));
    // The builder pointer identifies the open graph, so an unchanged pointer after committing the
    // same resource means it was not reopened.
    IGraphBuilder* builder = layer->graph().builder();
    layer->setValue(qel::kChannelMovie, 0);
    layer->commit();
    EXPECT_EQ(layer->graph().builder(), builder); // not reopened
    EXPECT_EQ(layer->getValue(qel::kChannelMovieState), 1);

    // Resource -1 closes the graph, drops both images and resets the state to 0, while the channel
    // keeps -1.
    layer->setValue(qel::kChannelMovie, -1);
    layer->commit();
    EXPECT_FALSE(layer->graph().isOpen());
    EXPECT_FALSE(layer->getSourceImage());
    EXPECT_FALSE(layer->image);
    EXPECT_EQ(layer->getValue(qel::kChannelMovie), -1);
    EXPECT_EQ(layer->getValue(qel::kChannelMovieState), 0);
}

TEST_F(MovieLayerTest, ResourcesOpenByKind)
{
    struct Case {
        int32_t resource;
        bool opens;
        const char* source; // filter expected in the graph
    };
    // Image resource 1, the extensionless archive entry 3, the missing file 5 and the absent id 99
    // do not open; the channel keeps the id but the state falls to 0. The archive entry 2 and the
    // plain file 4 open with the named source filter.
    const Case cases[] = {
        {1, false, nullptr}, {3, false, nullptr}, {5, false, nullptr}, {99, false, nullptr},
        {2, true, "StreamSourceFilter"}, {4, true, "Source"},
    };
    MovieScene s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        // A fresh layer per case, all in one scene.
        auto layer = s.newLayer();
        layer->setValue(qel::kChannelMovie, c.resource);
        layer->setValue(qel::kChannelMovieState, 2);
        layer->commit();
        EXPECT_EQ(layer->graph().isOpen(), c.opens);
        EXPECT_EQ(layer->getValue(qel::kChannelMovie), c.resource);
        EXPECT_EQ(layer->getValue(qel::kChannelMovieState), c.opens ? 2 : 0);
        if (c.source != nullptr) {
            auto names = compat::testing::movieGraphFilterNames(layer->graph().builder());
            EXPECT_NE(std::find(names.begin(), names.end(), c.source), names.end());
            ASSERT_TRUE(s.pumpUntil([&] { return layer->getSourceImage() != nullptr; }, 10000, {layer.get()}));
        }
    }
}

TEST_F(MovieLayerTest, VolumeLevelFromClassAndLayer)
{
    struct Case {
        bool enabled;
        int32_t classVolume, layerVolume, level;
    };
    // The level is in hundredths of a decibel from the product of the class and layer volumes over
    // 10000 each. 5000 gives 0.5, 20·log10(0.5) = -6.02 dB, so -602; 5000 twice gives 0.25, so
    // -1204. A disabled class or a zero or negative volume gives -10000, and volumes above 10000,
    // even 2000000000, stay at 0.
    const Case cases[] = {
        {true, 10000, 10000, 0},  {true, 5000, 10000, -602},   {true, 5000, 5000, -1204},
        {false, 10000, 10000, -10000}, {true, 10000, 0, -10000}, {true, 10000, 400000, 0},
        {true, 10000, 2000000000, 0}, {true, 5000, -5, -10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qel::MovieLayer::movieLevel(c.enabled, c.classVolume, c.layerVolume), c.level)
            << c.enabled << " " << c.classVolume << " " << c.layerVolume;

    MovieScene s;
    auto layer = s.newLayer();
    // The layer takes its level from audio class 0.
    s.audio->getAudioClass(0)->volume = 5000;
    layer->setValue(qel::kChannelMovieVolume, 5000);
    layer->commit();
    EXPECT_EQ(layer->graph().getVolume(), -1204);
    EXPECT_EQ(layer->getValue(qel::kChannelMovieVolume), 5000);
    s.audio->getAudioClass(0)->enabled = false;
    // Changing the class does not reach the graph by itself; applyVolume recomputes the level from
    // the class and the layer.
    layer->applyVolume();
    EXPECT_EQ(layer->graph().getVolume(), -10000);
}

TEST_F(MovieLayerTest, RecordReopensAtTheSavedPosition)
{
    MovieScene s;
    auto layer = s.newLayer();
    layer->setValue(qel::kChannelMovie, 0);
    layer->setValue(qel::kChannelMoviePosition, 1500);
    layer->setValue(qel::kChannelMovieState, 2);
    layer->setValue(qel::kChannelMovieLoopCount, 4);
    layer->setValue(qel::kChannelX, 12);
    layer->commit();
    nuvo::io::ByteArrayOutputStream out;
    layer->save(out);
    // The first layer is released before loading, so only the copy holds a graph.
    layer.reset();
    const std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
    // The record starts with the tag "MovL" and a zero version word.
    EXPECT_EQ(bytes.substr(0, 8), std::string("MovL\0\0\0\0", 8));

    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    // createFromStream hands over a raw pointer, owned here by the unique_ptr.
    std::unique_ptr<qel::ManagedLayer> loaded(s.type->createFromStream(in));
    auto* copy = dynamic_cast<qel::MovieLayer*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMovieResource(), 0);
    EXPECT_EQ(copy->getValue(qel::kChannelMovieState), 2);
    int position = static_cast<int>(copy->getValue(qel::kChannelMoviePosition));
    EXPECT_GE(position, 1200); // the key frame at or before 1.5 s
    EXPECT_LT(position, 1900);
    EXPECT_EQ(copy->getValue(qel::kChannelMovieLoopCount), 4);
    EXPECT_EQ(copy->getValue(qel::kChannelX), 12);

    std::string wrongVersion = bytes;
    // Unlike the manager record, a wrong version here throws.
    wrongVersion[4] = 1;
    nuvo::io::MemoryInputStream badVersion(wrongVersion.data(), wrongVersion.size());
    EXPECT_THROW(s.type->createFromStream(badVersion), nuvo::io::IOFormatException);
    // Cuts inside the header, at half and one byte short each throw a format error.
    for (size_t cut : {size_t(0), size_t(3), size_t(8), size_t(12), bytes.size() / 2, bytes.size() - 1}) {
        std::string shortBytes = bytes.substr(0, cut);
        nuvo::io::MemoryInputStream shortIn(shortBytes.data(), shortBytes.size());
        EXPECT_THROW(s.type->createFromStream(shortIn), nuvo::io::IOFormatException) << cut;
    }
}

// --- Commands ------------------------------------------------------------------

TEST_F(MovieLayerTest, CreateWithOnlyAnIdGivesAnEmptyLayer)
{
    ScriptAssembler a;
    // Two values for parameter 0: only the first, 7, makes a layer.
    a.cmd(240, {{0, E::i(7)}, {0, E::i(8)}});
    MovieScene s(a);
    s.d->decoder->start(0);
    s.d->runUntilIdle(1000);
    // The script went through to the closing 900.
    EXPECT_TRUE(s.blocker.running());
    qel::MovieLayer* layer = s.movie(7);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(s.movie(8), nullptr);
    EXPECT_TRUE(layer->visible);
    // Defaults of a layer made by command 240: visible, z-order minus the id, under the graph
    // area, volume 10000, no movie and a closed graph.
    EXPECT_EQ(layer->zOrder, -7);
    EXPECT_EQ(layer->getParent(), s.graphArea.get());
    EXPECT_EQ(layer->getVolume(), 10000);
    EXPECT_EQ(layer->getMovieResource(), -1);
    EXPECT_FALSE(layer->graph().isOpen());
}

TEST_F(MovieLayerTest, WaitHoldsTheScriptUntilTheMovieEnds)
{
    ScriptAssembler a;
    // Parameter 80 is the resource and 81 the state (2 runs); command 242 then waits on layer 3.
    a.cmd(240, {{0, E::i(3)}, {80, E::i(4)}, {81, E::i(2)}});
    a.cmd(242, {{0, E::i(3)}});
    MovieScene s(a);
    s.d->decoder->start(0);
    s.d->runUntilIdle(1000);
    ASSERT_NE(s.movie(3), nullptr);
    // The executor holds the script, so the blocker after it has not started.
    EXPECT_TRUE(s.commands->isWaiting());
    EXPECT_FALSE(s.blocker.running());
    // Pumps until the movie ends and the script reaches 900.
    ASSERT_TRUE(s.pumpUntil([&] { return s.blocker.running(); }));
    EXPECT_FALSE(s.commands->isWaiting());
    // At the end the state is back to 0 and the layer shows nothing.
    EXPECT_EQ(s.movie(3)->getValue(qel::kChannelMovieState), 0);
    EXPECT_FALSE(s.movie(3)->image);
}

TEST_F(MovieLayerTest, WaitEndsByFeedAbortOrAtOnce)
{
    struct Case {
        const char* name;
        int32_t state;  // 81
        bool loopForever;
        int32_t skippable; // -1: not given
        bool waits;
        const char* action; // "feed", "abort"
        bool endsByAction;
    };
    // A paused or stopped movie gives no wait. Without parameter 1 the wait is skippable and a
    // feed ends it; with 1 = 0 a feed does not, and only an abort does. The endless cases set
    // parameters 85 and 86.
    const Case cases[] = {
        {"paused", 1, false, -1, false, "", false},
        {"stopped", 0, false, -1, false, "", false},
        {"skippable", 2, false, -1, true, "feed", true},
        {"not skippable", 2, false, 0, true, "feed", false},
        {"endless, skipped", 2, true, 1, true, "feed", true},
        {"endless, aborted", 2, true, 0, true, "abort", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssembler a;
        // Layer 3 playing resource 0 in the state of the case.
        std::vector<std::pair<uint8_t, E>> create = {{0, E::i(3)}, {80, E::i(0)}, {81, E::i(c.state)}};
        if (c.loopForever) {
            create.push_back({85, E::i(1)});
            create.push_back({86, E::i(-1)});
        }
        a.cmd(240, create);
        if (c.skippable >= 0)
            a.cmd(242, {{0, E::i(3)}, {1, E::i(c.skippable)}});
        else
            a.cmd(242, {{0, E::i(3)}});
        MovieScene s(a);
        s.d->decoder->start(0);
        s.d->runUntilIdle(1000);
        EXPECT_EQ(s.commands->isWaiting(), c.waits);
        EXPECT_EQ(s.blocker.running(), !c.waits);
        if (!c.waits)
            continue;
        if (std::string(c.action) == "feed")
            s.commands->feedCommand();
        else
            s.commands->abortCommand();
        EXPECT_EQ(s.commands->isWaiting(), !c.endsByAction);
        // Lets the script reach the blocker once the wait has ended.
        s.d->runUntilIdle(1000);
        EXPECT_EQ(s.blocker.running(), c.endsByAction);
        // A skip leaves the movie playing.
        EXPECT_EQ(s.movie(3)->getValue(qel::kChannelMovieState), 2);
    }
}

TEST_F(MovieLayerTest, WaitOnAnImageLayerOrNothingEndsAtOnce)
{
    ScriptAssembler a;
    // No layer 12 exists, and the second wait gives no layer id; neither holds the script.
    a.cmd(242, {{0, E::i(12)}});
    a.cmd(242, {{1, E::i(0)}});
    MovieScene s(a);
    s.d->decoder->start(0);
    s.d->runUntilIdle(1000);
    EXPECT_TRUE(s.blocker.running());
    EXPECT_FALSE(s.commands->isWaiting());
}

TEST_F(MovieLayerTest, RunningWaitIsSavedAndRestored)
{
    ScriptAssembler a;
    a.cmd(240, {{0, E::i(3)}, {80, E::i(0)}, {81, E::i(2)}});
    a.cmd(242, {{0, E::i(3)}, {1, E::i(0)}});
    MovieScene s(a);
    s.d->decoder->start(0);
    s.d->runUntilIdle(1000);
    ASSERT_TRUE(s.commands->isWaiting());
    nuvo::io::ByteArrayOutputStream out;
    s.commands->saveRunningCommand(out);
    const std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
    // The waited id 3 as a little-endian word, then a zero byte; the script passed parameter 1 as
    // 0 and the restored wait is not skippable.
    EXPECT_EQ(bytes, std::string("\x03\0\0\0\0", 5));

    // A second executor restores the record against a decoder of its own.
    ZetBuilder spareScenario;
    ScriptAssembler spareCode;
    spareCode.cmd(900).end();
    spareScenario.code(spareCode);
    // A decoder of its own for the restores, with a script of only 900.
    DecoderRig spare(spareScenario);
    qel::MovieLayerCmdExecutor other(s.layers);
    nuvo::io::ByteArrayOutputStream none;
    // An executor with no running wait throws when asked to save one.
    EXPECT_THROW(other.saveRunningCommand(none), nuvo::io::IOException);
    // An empty record, a cut inside the id word and one just after it each throw a format error.
    for (size_t cut : {size_t(0), size_t(2), size_t(4)}) {
        std::string part = bytes.substr(0, cut);
        nuvo::io::MemoryInputStream in(part.data(), part.size());
        EXPECT_THROW(other.restoreRunningCommand(in, 242, spare.decoder->getReader(), *spare.decoder, false),
                     nuvo::io::IOFormatException);
    }
    {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        other.restoreRunningCommand(in, 242, spare.decoder->getReader(), *spare.decoder, false);
        EXPECT_TRUE(other.isWaiting());
        EXPECT_EQ(other.getWaitedLayerId(), 3);
        EXPECT_FALSE(other.isSkippable());
        // Ends the restored wait so it does not hold the spare decoder.
        other.abortCommand();
    }
    // A movie that no longer runs lets the script go on: the wait ends, and
    // the game it belongs to is loaded all the same.
    s.movie(3)->stop();
    {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        EXPECT_NO_THROW(other.restoreRunningCommand(in, 242, spare.decoder->getReader(), *spare.decoder, false));
        EXPECT_FALSE(other.isWaiting());
    }
    // Releases the wait the script itself started.
    s.commands->abortCommand();
}

// A game saved while the movie plays (the menu holds it paused) and loaded
// after the movie has ended: the movie reopens at the saved place, its wait
// resumes, and the graph's state waits on the way (the pause reached after
// the seek, the run) are not cut short by their time-outs: both renderers
// get their first samples although the pictures come well ahead of the
// sound in the file.
TEST_F(MovieLayerTest, LoadingAGameSavedDuringTheMovieWaitsForNoTimeOut)
{
    ScriptAssembler a;
    a.cmd(240, {{0, E::i(3)}, {80, E::i(0)}, {81, E::i(2)}});
    // Parameter 1 is 1 here, so this wait is skippable.
    a.cmd(242, {{0, E::i(3)}, {1, E::i(1)}});
    MovieScene s(a);
    s.d->decoder->start(0);
    s.d->runUntilIdle(1000);
    ASSERT_TRUE(s.commands->isWaiting());
    // Waits until the movie is at least 800 ms in, so the saved place lies well inside the clip.
    ASSERT_TRUE(s.pumpUntil([&] { return s.movie(3)->getValue(qel::kChannelMoviePosition) >= 800; }));
    // The executor's pause sets the layer state to 1 while the game is saved.
    s.commands->pauseCommand();
    ASSERT_EQ(s.movie(3)->getValue(qel::kChannelMovieState), 1);
    const int saved = static_cast<int>(s.movie(3)->getValue(qel::kChannelMoviePosition));
    nuvo::io::ByteArrayOutputStream layerRecord;
    nuvo::io::ByteArrayOutputStream waitRecord;
    // The layer record and the wait record are saved at the same moment, as a game would hold
    // them.
    s.layers->saveContext(layerRecord);
    s.commands->saveRunningCommand(waitRecord);
    // Back in the game the movie plays to its end.
    s.commands->resumeCommand();
    ASSERT_TRUE(s.pumpUntil([&] { return s.blocker.running(); }));

    // The graph's count of state waits that timed out, read before the load for comparison
    // afterwards.
    const int timeouts = compat::testing::movieGraphStateTimeouts();
    ZetBuilder spareScenario;
    ScriptAssembler spareCode;
    spareCode.cmd(900).end();
    spareScenario.code(spareCode);
    DecoderRig spare(spareScenario);
    qel::MovieLayerCmdExecutor loaded(s.layers);
    nuvo::io::MemoryInputStream layers(layerRecord.data(), layerRecord.size());
    // Resetting drops the ended layer; the record rebuilds layer 3 and reopens the clip before the
    // wait is restored against it.
    ASSERT_TRUE(s.layers->resetContext());
    ASSERT_TRUE(s.layers->loadContext(layers));
    nuvo::io::MemoryInputStream wait(waitRecord.data(), waitRecord.size());
    loaded.restoreRunningCommand(wait, 242, spare.decoder->getReader(), *spare.decoder, false);
    EXPECT_TRUE(loaded.isWaiting());
    ASSERT_NE(s.movie(3), nullptr);
    // The layer was saved while the executor held it paused with state 1, yet it loads running
    // with state 2.
    EXPECT_EQ(s.movie(3)->getValue(qel::kChannelMovieState), 2);
    const int position = static_cast<int>(s.movie(3)->getValue(qel::kChannelMoviePosition));
    EXPECT_GE(position, saved - 400); // the key frame at or before the saved place
    EXPECT_LT(position, 2000);
    // No state wait of the reopened graph timed out during the load.
    EXPECT_EQ(compat::testing::movieGraphStateTimeouts(), timeouts);
    // The restored wait then ends when the movie does.
    ASSERT_TRUE(s.pumpUntil([&] { return !loaded.isWaiting(); }));
}

} // namespace

namespace {

// The frame whose colour is nearest, or -1 when none is within 8 on every channel.
int frameOfColour(uint32_t rgb, int frames)
{
    // Splits the colour into its 8-bit channels: red from bits 16-23, green from bits 8-15, blue
    // from the low byte.
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    // Checks the frames in order and returns the first whose expected colour lies within 8 on all
    // three channels.
    for (int n = 0; n < frames; ++n) {
        int fr, fg, fb;
        testsupport::movieFrameColour(n, fr, fg, fb);
        if (std::abs(fr - r) <= 8 && std::abs(fg - g) <= 8 && std::abs(fb - b) <= 8)
            return n;
    }
    return -1;
}

TEST_F(MovieLayerTest, ScenarioPlaysTheClipFrameByFrame)
{
    ScriptAssembler a;
    // The short clip, resource 4, played and waited on.
    a.cmd(240, {{0, E::i(3)}, {80, E::i(4)}, {81, E::i(2)}});
    a.cmd(242, {{0, E::i(3)}});
    MovieScene s(a);
    s.d->decoder->start(0);
    s.d->runUntilIdle(1000);
    qel::MovieLayer* layer = s.movie(3);
    ASSERT_NE(layer, nullptr);
    std::vector<int> shown;
    const nuvo::image::Image* last = nullptr;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.pumpUntil([&] {
        const nuvo::image::ImagePtr& image = layer->image;
        // A new image object counts as a new frame; its pixel at (32, 24) is matched to a frame
        // number.
        if (image && image.get() != last) {
            last = image.get();
            shown.push_back(frameOfColour(image->getPixel(32, 24), 10));
        }
        return s.blocker.running();
    }));
    // Ten frames at 25 per second play for about 0.4 s.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_GE(shown[i], 0) << i;
        if (i > 0) {
            // Frame numbers must rise strictly: no frame repeats or goes back, but skipped frames
            // are allowed.
            EXPECT_GT(shown[i], shown[i - 1]) << i;
        }
    }
    EXPECT_FALSE(layer->image); // a finished movie shows nothing
    EXPECT_FALSE(s.commands->isWaiting());
}

// The clip's tone reaches the sound output at the level of audio class 0
// times the layer's volume: class 0 at 2500 (-12.04 dB) plays a quarter as
// loud as at 10000, and a disabled class plays nothing.
TEST_F(MovieLayerTest, ScenarioToneFollowsTheLevelOfAudioClassZero)
{
    struct Case {
        bool enabled;
        int32_t classVolume;
    };
    // Full level, class 0 at a quarter, and a disabled class.
    const Case cases[] = {{true, 10000}, {true, 2500}, {false, 10000}};
    std::vector<int> peaks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classVolume);
        ScriptAssembler a;
        a.cmd(240, {{0, E::i(3)}, {80, E::i(4)}, {81, E::i(2)}});
        a.cmd(242, {{0, E::i(3)}});
        MovieScene s(a);
        s.audio->getAudioClass(0)->volume = c.classVolume;
        s.audio->getAudioClass(0)->enabled = c.enabled;
        // Taking the capture before enabling it empties whatever an earlier run left.
        compat::testing::takeAudioCapture();
        compat::testing::setAudioCapture(true);
        s.d->decoder->start(0);
        s.d->runUntilIdle(1000);
        // The result is kept and checked only after capture is switched off, so a time-out does
        // not leave capture running.
        bool ended = s.pumpUntil([&] { return s.blocker.running(); });
        compat::testing::setAudioCapture(false);
        std::vector<int16_t> heard = compat::testing::takeAudioCapture();
        ASSERT_TRUE(ended);
        int peak = 0;
        // The peak is the largest absolute sample of the whole run.
        for (int16_t sample : heard)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        peaks.push_back(peak);
    }
    // The source tone peaks near 4096 (an eighth of full scale).
    EXPECT_GT(peaks[0], 2000);
    // 2500 / 10000 is a quarter, and the ratio may be off by 0.05.
    EXPECT_NEAR(static_cast<double>(peaks[1]) / peaks[0], 0.25, 0.05);
    EXPECT_EQ(peaks[2], 0);
}

} // namespace

namespace {

// Reports as an output of the given level takes them.
class LevelCapture : public nuvo::util::Output {
public:
    // Keeps every report text it is given, in order.
    void write(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// The outputs a player's program has: user.log takes levels up to 4, the
// message box up to 2. Both are this test's while it lives.
struct ProgramOutputs {
    // Clears the record of once-only reports first, so earlier tests do not hide what these
    // report.
    ProgramOutputs()
    {
        nuvo::util::forgetReportedOnce();
        // The log takes levels up to 4, the box only up to 2.
        nuvo::util::addReportOutput("movie test log", log, 4);
        nuvo::util::addReportOutput("movie test box", box, 2);
    }
    ~ProgramOutputs()
    {
        // Each output is looked up by name before its erase, because erasing the first shifts the
        // index of the second.
        for (const char* name : {"movie test log", "movie test box"}) {
            auto& outputs = nuvo::util::getReportOutputs();
            outputs.erase(outputs.begin() + static_cast<long>(nuvo::util::findReportOutput(name)));
        }
        nuvo::util::forgetReportedOnce();
    }
    boost::shared_ptr<LevelCapture> log = boost::make_shared<LevelCapture>();
    boost::shared_ptr<LevelCapture> box = boost::make_shared<LevelCapture>();
};

// Number of lines that contain the given text anywhere.
size_t countOf(const std::vector<std::string>& lines, const std::string& part)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

} // namespace

// Movies that cannot be played, each started by the script twice: the script
// does not wait on them and goes on, and user.log tells each once, naming its
// file and the cause; none reaches the message box. A movie without a picture
// on the graph that takes its sound alone plays that sound and says so once.
TEST_F(MovieLayerTest, AMovieThatCannotBePlayedIsSkippedAndToldOnceInTheLog)
{
    const MovieClips& clips = MovieClips::get();
    const testsupport::TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream((dir / name).string(), std::ios::binary) << bytes;
        return (dir / name).string();
    };
    // 4096 bytes from a fixed seed, so the junk files hold the same bytes on every run.
    std::string random(4096, '\0');
    uint32_t seed = 12345;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    using nuvo::util::translate;
    // Translated the same way as the program, so the expected lines match under the active
    // catalog.
    const std::string cannot = translate("The movie cannot be played:");
    const std::string damaged = translate("The file is cut, damaged or not a movie this program can play.");
    struct Case {
        ExtraVideo video;
        std::string head;
        std::string cause;
    };
    // The extras become resources 6 onward in this order. The missing file is never written and
    // the archive has no such entry. Only the sound-only avi plays, with its own head and no
    // cause.
    const Case cases[] = {
        {{"cut", "file-mpg", write("cut.mpg", readAll(clips.mpeg).substr(0, 16))}, cannot, damaged},
        {{"random", "file-mpg", write("random.mpg", random)}, cannot, damaged},
        {{"random avi", "file-avi", write("random.avi", random)}, cannot, damaged},
        {{"empty", "file-mpg", write("empty.mpg", "")}, cannot, damaged},
        {{"sound only", "file-mpg", write("sound.mpg", readAll(clips.soundOnly))}, cannot,
         translate("The movie has no picture.")},
        {{"missing", "file-mpg", (dir / "missing.mpg").string()}, cannot, translate("The movie file cannot be found.")},
        {{"not in the archive", "file-hob", "/missing.mpg"}, cannot,
         translate("The movie is not in its archive, or the archive cannot be read.")},
        {{"sound only avi", "file-avi", clips.soundOnly}, translate("The movie has no picture; only its sound plays:"),
         ""},
    };
    std::vector<ExtraVideo> extra;
    for (const Case& c : cases)
        extra.push_back(c.video);
    // Each movie in turn, the whole row twice.
    ScriptAssembler a;
    // After each wait the blocking 900 stops the script, so the test can step through the movies
    // one by one.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < extra.size(); ++i) {
            a.cmd(240, {{0, E::i(7)}, {80, E::i(int32_t(6 + i))}, {81, E::i(2)}});
            // The wait is not skippable, so the script only goes on because the movie cannot be
            // played.
            a.cmd(242, {{0, E::i(7)}, {1, E::i(0)}});
            a.cmd(900);
        }
    // The outputs are installed before the scene starts reporting.
    ProgramOutputs outputs;
    MovieScene s(a, extra);
    s.d->decoder->start(0);
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.video.name + (round == 0 ? "" : ", again"));
            ASSERT_TRUE(s.pumpUntil([&] { return s.blocker.running(); })) << "the script goes on";
            EXPECT_FALSE(s.commands->isWaiting());
            // Releases the blocker so the script moves to the next movie.
            s.blocker.finish();
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video.name);
        // An archive movie is named by the archive's display path with the entry in parentheses; a
        // file by its own display path.
        const std::string named = c.video.format == "file-hob"
                                      ? nuvo::io::toDisplayPath(s.hobPath) + " (" + c.video.file + ")"
                                      : nuvo::io::toDisplayPath(c.video.file);
        // The head, the name, then the cause when there is one.
        const std::string line = c.head + " " + named + (c.cause.empty() ? "" : " " + c.cause);
        // Exactly once although every movie was started twice.
        EXPECT_EQ(countOf(outputs.log->texts, line), 1u) << line;
    }
    // No other line reached the log: one line per case.
    EXPECT_EQ(outputs.log->texts.size(), std::size(cases));
    // The streamed front() is evaluated only when the check fails, which is when the box holds a
    // text.
    EXPECT_TRUE(outputs.box->texts.empty()) << outputs.box->texts.front();
}

// A game saved while the movie plays, loaded when the movie can no longer be
// opened: the load succeeds, the wait ends at once and the script goes on
// after it, as it goes past a movie that cannot be played; the log tells the
// movie once.
TEST_F(MovieLayerTest, AGameSavedDuringTheMovieLoadsWhenTheMovieCanNoLongerBePlayed)
{
    const testsupport::TempDir dir;
    const std::string movie = (dir / "movie.mpg").string();
    // A copy in a folder of this test, so it can be cut later without touching the shared clips.
    std::ofstream(movie, std::ios::binary) << readAll(MovieClips::get().longer);
    ScriptAssembler a;
    // Resource 6 is the copied movie; the skippable wait on it is followed by 900.
    a.cmd(240, {{0, E::i(3)}, {80, E::i(6)}, {81, E::i(2)}});
    a.cmd(242, {{0, E::i(3)}, {1, E::i(1)}});
    a.cmd(900);
    ProgramOutputs outputs;
    MovieScene s(a, {{"movie", "file-mpg", movie}});
    // The game record collects the layer manager and the decoder as its holders.
    qel::ContextCollector game;
    game.addHolder(s.layers.get());
    game.addHolder(s.d->decoder.get());
    s.d->decoder->start(0);
    // The snapshot is taken while the wait holds the script.
    ASSERT_TRUE(s.pumpUntil([&] { return s.commands->isWaiting(); }));
    game.snapshot();
    const std::string saved(reinterpret_cast<const char*>(game.getSnapshot().data()), game.getSnapshot().size());
    // The first run ends the wait by abort, reaches 900 and lets the script finish.
    s.commands->abortCommand();
    ASSERT_TRUE(s.pumpUntil([&] { return s.blocker.running(); }));
    s.blocker.finish();
    s.d->runUntilIdle(1000);

    // The file is cut to 16 bytes, so the movie can no longer be opened when the game loads.
    std::ofstream(movie, std::ios::binary | std::ios::trunc) << readAll(MovieClips::get().longer).substr(0, 16);
    nuvo::io::MemoryInputStream in(saved.data(), saved.size());
    EXPECT_TRUE(game.loadHolders(in));
    // The restored wait ended at once instead of holding the script.
    EXPECT_FALSE(s.commands->isWaiting());
    ASSERT_TRUE(s.pumpUntil([&] { return s.blocker.running(); })) << "the script goes on after the movie";
    s.blocker.finish();
    // The log names the movie once, and the message box stays empty.
    EXPECT_EQ(countOf(outputs.log->texts, nuvo::io::toDisplayPath(movie)), 1u);
    EXPECT_TRUE(outputs.box->texts.empty());
}
